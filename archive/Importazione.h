#pragma once

// Records brought into the archive from what people use: the exports of Firefox, Chrome
// (Chromium, Edge), Bitwarden (CSV and unencrypted JSON), KeePassXC and Klavo's own CSV,
// recognised by their headers, or any CSV whose columns carry the usual names. One reader for
// the window's preview and for klavo-cli.
//
// Each column goes to URL, UserID, Password or Informazioni by a mapping the window lets the
// person change. What has no place of its own (title, folder, TOTP, custom fields) is kept in
// Informazioni, after the notes, one line each: "Nome: ...", "Cartella: ...", "TOTP: ...".
// Rows without a password are taken.

#include "archive/Registrazioni.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <array>

namespace klavo::archivio {

enum class Formato { Klavo, Firefox, Chrome, Bitwarden, BitwardenJson, KeePassXC, Altro };
// "Firefox", "Bitwarden (JSON)", "CSV di Klavo", ...
QString NomeFormato(Formato formato);

// The labels of the lines kept in Informazioni, in their order there.
inline constexpr const char* EtichettaNome = "Nome";
inline constexpr const char* EtichettaCartella = "Cartella";
inline constexpr const char* EtichettaTotp = "TOTP";

struct Importazione {
    Formato formato = Formato::Altro;
    QStringList colonne;
    QList<QStringList> righe;
    // The column of each field, -1 for none. Columns of no field go to Informazioni as lines,
    // except the bookkeeping of their format (ids, dates, icons).
    std::array<qsizetype, NumeroCampi> mappatura{-1, -1, -1, -1};
};

// The file's table, its format and the mapping its header suggests. Throws Errore: the CSV's
// faults naming their line; a JSON that is not Bitwarden's or is encrypted; two columns naming
// the same field.
Importazione LeggiImportazione(QByteArrayView byte);

// The records of the table under its mapping.
QList<Registrazione> Converti(const Importazione& importazione);

// LeggiCsv (Csv.h) reads a file under the suggested mapping, for klavo-cli: a file with no
// column for the password is refused, since no person checks a mapping there.

struct EsitoImportazione {
    qsizetype aggiunte = 0;
    // Same URL, UserID and Password as a record already there (or earlier in the file).
    qsizetype doppie = 0;
    // Among the added ones.
    qsizetype senzaPassword = 0;
};
// Adds, in one transaction, the records that are not already there.
EsitoImportazione Importa(Registrazioni& dati, const QList<Registrazione>& registrazioni);
// "120 registrazioni importate, 3 senza password (...); 2 già presenti, saltate."
QString DescriviImportazione(const EsitoImportazione& esito);

} // namespace klavo::archivio
