#pragma once

// Records in and out of the archive as CSV (RFC 4180), the format that browsers and password
// managers export and import: UTF-8, a header naming the columns, fields quoted when they hold
// the separator, a quote, a line break or spaces at either end.

#include "archive/Registrazioni.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace klavo::archivio {

// The header URL,UserID,Password,Informazioni and one line a record, each ended by CR LF.
QByteArray ScriviCsv(const QList<Registrazione>& registrazioni);

// The records of a CSV text. The header names the columns in any order and letter case: the
// archive's own names and those of the common exports (url, login_uri, website; username,
// login, login_username; password, login_password; note, notes, extra, comments); other
// columns are ignored. The separator is the comma, or the semicolon of a header that has no
// comma (spreadsheets in Italian). UTF-8 (a byte-order mark is skipped), UTF-16 or UTF-32 with
// a byte-order mark, or code page 1252 when the text is not valid UTF-8. Blank lines are
// skipped. Throws Errore, naming the line, for a header without a password column, a row of
// another number of fields than the header, a row without a password or with a NUL, a quote
// left open; and for UTF-16 without a byte-order mark.
QList<Registrazione> LeggiCsv(QByteArrayView byte);

} // namespace klavo::archivio
