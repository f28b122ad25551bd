#pragma once

// CSV (RFC 4180), the format that browsers and password managers export and import: UTF-8, a
// header naming the columns, fields quoted when they hold the separator, a quote, a line break
// or spaces at either end. What the columns mean is the importer's and the exporter's
// (Importazione.h, Esportazione.h).

#include "archive/Registrazioni.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace klavo::archivio {

// One value as a field: quoted only where it must be, quotes doubled.
QString CampoCsv(const QString& valore);
// One line of fields joined by commas and ended by CR LF, in UTF-8.
QByteArray RigaCsv(const QStringList& campi);

// The text of a file: UTF-8 (a byte-order mark is skipped), UTF-16 or UTF-32 with a byte-order
// mark, or code page 1252 when the bytes are not valid UTF-8. Throws Errore for UTF-16 without
// a byte-order mark, or for text not valid in the encoding its mark names.
QString TestoCsv(QByteArrayView byte);

struct TabellaCsv {
    QStringList intestazione;
    int rigaIntestazione = 1;
    QList<QStringList> righe;
    // The line each row begins on, as an editor counts them.
    QList<int> numeri;
};

// The header and the rows of a CSV text. The separator is the comma, or the semicolon of a
// header that has no comma (spreadsheets in Italian). Blank lines are skipped. Throws Errore,
// naming the line, for an empty text, a row of another number of fields than the header, a
// field with a NUL, a quote left open or text after a closing quote.
TabellaCsv LeggiTabellaCsv(const QString& testo);

// Records in Klavo's own layout (URL,UserID,Password,Informazioni; Esportazione.h writes the
// others), and the records of any CSV under the mapping its header suggests, a file without a
// password column refused (Importazione.h reads them all).
QByteArray ScriviCsv(const QList<Registrazione>& registrazioni);
QList<Registrazione> LeggiCsv(QByteArrayView byte);

} // namespace klavo::archivio
