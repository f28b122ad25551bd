#pragma once

// Records out of the archive as CSV: Klavo's own layout, or the one that Firefox, Chrome,
// Bitwarden or KeePassXC imports. The lines "Nome: ...", "Cartella: ...", "TOTP: ..." that the
// importer keeps at the end of Informazioni go back to their columns where the layout has
// them, so an export read back by the importer gives the same records. Firefox has no column
// for notes: Informazioni is not written there.

#include "archive/Registrazioni.h"

#include <QByteArray>
#include <QList>

namespace klavo::archivio {

enum class Tracciato { Klavo, Firefox, Chrome, Bitwarden, KeePassXC };
inline constexpr Tracciato Tracciati[] = {Tracciato::Klavo, Tracciato::Firefox, Tracciato::Chrome,
                                          Tracciato::Bitwarden, Tracciato::KeePassXC};
// "CSV di Klavo", "Firefox", ...
QString NomeTracciato(Tracciato tracciato);
// The layout named on klavo-cli's command line: klavo, firefox, chrome, bitwarden, keepassxc.
std::optional<Tracciato> TracciatoDaNome(const QString& nome);

// The header line, then one line a record; UTF-8, each line ended by CR LF.
QByteArray IntestazioneCsv(Tracciato tracciato);
QByteArray RigaCsv(Tracciato tracciato, const Registrazione& registrazione);
QByteArray Esporta(const QList<Registrazione>& registrazioni, Tracciato tracciato);

} // namespace klavo::archivio
