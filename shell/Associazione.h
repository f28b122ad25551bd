#pragma once

// The registry script Klavo.dat that associates encrypted files (".###"), the "Cripta con Klavo"
// verb of every file and virtual-drive containers (".kevd") with the program, or removes that
// association. The script is handed to the registry importer, which carries it out.

#include <QByteArray>
#include <QString>

namespace klavo::associazione {

inline const QString NomeScript = QStringLiteral("Klavo.dat");
// The importer of the program folder that takes the registry editor's place.
inline const QString NomeImportatore = QStringLiteral("klavo-registro");

// A value as a string of the script: each backslash doubled, and each quote escaped, so that a
// path holding a quote still reads back whole.
QString ValoreScript(const QString& testo);

// The association script for the program at exe with the drive icon at icona; code page 1252,
// CR LF, with its lines of a lone CR. Throws Errore when a path has characters that code page
// 1252 cannot hold.
QByteArray ScriptAssociazione(const QString& exe, const QString& icona);
QByteArray ScriptRimozione();

} // namespace klavo::associazione
