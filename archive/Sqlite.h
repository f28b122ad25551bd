#pragma once

// What the archive's classes share over the SQLite C API: failures turned into ErroreArchivio,
// statements, values, and the case-blind comparison of Find.

#include "archive/Archivio.h"

#include <QString>

#include <sqlite3.h>

namespace klavo::archivio::sqlite {

// The class of a failure of the system (an errno).
CodiceArchivio CodiceSistema(int codice);

// The failure that the result code (and the system's errno behind an I/O failure) stands for;
// an I/O failure names the file given, or else the connection's database.
ErroreArchivio Errore(sqlite3* db, int risultato, const QString& file = {});
// Throws unless the result is SQLITE_OK.
void Verifica(sqlite3* db, int risultato);

void Esegui(sqlite3* db, const char* sql);

// One prepared statement, finalised with the object.
class Istruzione {
public:
    Istruzione(sqlite3* db, const char* sql);
    ~Istruzione() { sqlite3_finalize(st_); }
    Istruzione(const Istruzione&) = delete;
    Istruzione& operator=(const Istruzione&) = delete;
    sqlite3_stmt* get() const { return st_; }

private:
    sqlite3_stmt* st_ = nullptr;
};

sqlite3_stmt* Prepara(sqlite3* db, const char* sql);
// One step: true with a row, false when done. A failure resets the statement and throws.
bool Passo(sqlite3_stmt* st);
// Ready for new values: reset, bindings cleared.
void Azzera(sqlite3_stmt* st);

// Text bound as text, an empty one as a zero-length text (never null).
void Lega(sqlite3_stmt* st, int indice, const QString& testo);
void Lega(sqlite3_stmt* st, int indice, qint64 numero);
// A column's text; null reads as an empty text.
QString Testo(sqlite3_stmt* st, int colonna);

// Registers klavo_uguale(valore, testo) on the connection: 1 when the value equals the text,
// letter case ignored for the letters of code page 1252.
void RegistraConfronto(sqlite3* db);

} // namespace klavo::archivio::sqlite
