/*
 * Turns SQLite result codes and errno values into ErroreArchivio and wraps preparing, stepping,
 * binding and reading so that any failure throws. Text is bound as UTF-8 and the temporary copy is
 * wiped afterwards. RegistraConfronto installs klavo_uguale, the comparison the find statements
 * use. It folds the case of code page 1252 letters, one UTF-16 unit at a time.
 */
#include "archive/Sqlite.h"

#include "common/File.h"
#include "common/Segreto.h"

#include <QStringView>

#include <cerrno>

namespace klavo::archivio::sqlite {

// Permission failures and read-only media count as access denied, full disk or quota as a full
// disk, and any other errno as a generic file error.
CodiceArchivio CodiceSistema(int codice) {
    switch (codice) {
    case EACCES:
    case EPERM:
    case EROFS:
        return CodiceArchivio::AccessoNegato;
    case ENOSPC:
    case EDQUOT:
        return CodiceArchivio::DiscoPieno;
    case ENOMEM:
        return CodiceArchivio::MemoriaInsufficiente;
    default:
        return CodiceArchivio::ErroreFile;
    }
}

namespace {

// The lower-case partner of a code page 1252 letter; any other character as it is.
char16_t Piega(char16_t c) {
    // For example À (0xC0) becomes à (0xE0). 0xD7 (×) is skipped because it is no letter. ß (0xDF)
    // lies outside the range and has no upper partner, so it stays as it is.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    switch (c) {
    case 0x152: // Œ
        return 0x153;
    case 0x160: // Š
        return 0x161;
    case 0x17D: // Ž
        return 0x17E;
    case 0x178: // Ÿ
        return 0xFF;
    default:
        return c;
    }
}

// The lengths must match in UTF-16 units and each unit folds alone, so one letter never matches
// two.
bool UgualeSenzaMaiuscole(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (Piega(a[i].unicode()) != Piega(b[i].unicode()))
            return false;
    }
    return true;
}

QStringView Vista16(sqlite3_value* valore, bool& memoriaEsaurita) {
    // SQL NULL reads as empty, so a NULL field equals an empty search text. A null pointer for a
    // non-NULL value means the conversion ran out of memory.
    if (sqlite3_value_type(valore) == SQLITE_NULL)
        return {};
    const void* testo = sqlite3_value_text16(valore);
    if (!testo) {
        memoriaEsaurita = true;
        return {};
    }
    return QStringView(static_cast<const char16_t*>(testo), sqlite3_value_bytes16(valore) / 2);
}

extern "C" void Uguale(sqlite3_context* contesto, int, sqlite3_value** argomenti) {
    // Every pair of letters that differ only in case takes the same number of bytes in UTF-8
    // (the stored form), so values of another length are told apart without decoding them.
    if (sqlite3_value_bytes(argomenti[0]) != sqlite3_value_bytes(argomenti[1])) {
        sqlite3_result_int(contesto, 0);
        return;
    }
    bool memoriaEsaurita = false;
    // Both views are taken before the flag is checked, so a memory failure on either argument is
    // reported as such.
    const QStringView valore = Vista16(argomenti[0], memoriaEsaurita);
    const QStringView testo = Vista16(argomenti[1], memoriaEsaurita);
    if (memoriaEsaurita)
        sqlite3_result_error_nomem(contesto);
    else
        sqlite3_result_int(contesto, UgualeSenzaMaiuscole(valore, testo) ? 1 : 0);
}

} // namespace

ErroreArchivio Errore(sqlite3* db, int risultato, const QString& file) {
    QString percorso = file;
    if (percorso.isEmpty() && db) {
        if (const char* nome = sqlite3_db_filename(db, "main"))
            percorso = QString::fromUtf8(nome);
    }
    // The low 8 bits hold the primary code; for example SQLITE_IOERR_READ (266) & 0xff is
    // SQLITE_IOERR (10).
    switch (risultato & 0xff) {
    case SQLITE_NOTADB:
        return {CodiceArchivio::NonRiconosciuto, QStringLiteral("Archivio non riconosciuto.")};
    case SQLITE_CORRUPT:
        return {CodiceArchivio::Danneggiato, QStringLiteral("L'archivio è danneggiato.")};
    case SQLITE_NOMEM:
        return {CodiceArchivio::MemoriaInsufficiente, CausaErrore(ENOMEM)};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {CodiceArchivio::InUso, QStringLiteral("L'archivio è in uso.")};
    case SQLITE_FULL:
        return {CodiceArchivio::DiscoPieno, MessaggioScrittura(percorso, ENOSPC)};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
        int codice = db ? sqlite3_system_errno(db) : 0;
        // Without an errno, an I/O failure counts as EIO and other access failures as EACCES.
        // Short reads, failed reads and failed opens get the read message; everything else gets
        // the write message.
        if (codice == 0)
            codice = (risultato & 0xff) == SQLITE_IOERR ? EIO : EACCES;
        const bool lettura = risultato == SQLITE_IOERR_READ ||
                             risultato == SQLITE_IOERR_SHORT_READ ||
                             (risultato & 0xff) == SQLITE_CANTOPEN;
        return {CodiceSistema(codice), lettura ? MessaggioLettura(percorso, codice)
                                               : MessaggioScrittura(percorso, codice)};
    }
    default:
        return {CodiceArchivio::ErroreDatabase,
                QStringLiteral("Errore del motore di database (codice SQLite %1).").arg(risultato)};
    }
}

void Verifica(sqlite3* db, int risultato) {
    if (risultato != SQLITE_OK)
        throw Errore(db, risultato);
}

void Esegui(sqlite3* db, const char* sql) {
    Verifica(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

sqlite3_stmt* Prepara(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    // The persistent flag suits statements kept for a long time, such as the ones Registrazioni
    // caches. Finalising a failed preparation handles a null statement as well.
    const int risultato = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (risultato != SQLITE_OK) {
        sqlite3_finalize(st);
        throw Errore(db, risultato);
    }
    return st;
}

Istruzione::Istruzione(sqlite3* db, const char* sql) : st_(Prepara(db, sql)) {}

bool Passo(sqlite3_stmt* st) {
    const int risultato = sqlite3_step(st);
    if (risultato == SQLITE_ROW)
        return true;
    if (risultato == SQLITE_DONE)
        return false;
    // Reset before throwing, so the statement is ready for its next use.
    sqlite3_reset(st);
    throw Errore(sqlite3_db_handle(st), risultato);
}

void Azzera(sqlite3_stmt* st) {
    sqlite3_reset(st);
    // Clearing the bindings means no bound value, which may be a password, stays with a cached
    // statement.
    sqlite3_clear_bindings(st);
}

void Lega(sqlite3_stmt* st, int indice, const QString& testo) {
    QByteArray utf8 = testo.toUtf8();
    // A non-null pointer even for no text: a zero-length text, not a null.
    const int risultato = sqlite3_bind_text64(st, indice, utf8.isNull() ? "" : utf8.constData(),
                                              static_cast<sqlite3_uint64>(utf8.size()),
                                              SQLITE_TRANSIENT, SQLITE_UTF8);
    // The engine took its own copy; this one may be a password.
    Cancella(utf8);
    // Checked only after the wipe, so the copy is wiped even when the bind fails.
    Verifica(sqlite3_db_handle(st), risultato);
}

void Lega(sqlite3_stmt* st, int indice, qint64 numero) {
    Verifica(sqlite3_db_handle(st), sqlite3_bind_int64(st, indice, numero));
}

QString Testo(sqlite3_stmt* st, int colonna) {
    // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count refers to
    // the UTF-8 form. A NULL column gives a null pointer and so an empty text.
    const auto* testo = reinterpret_cast<const char*>(sqlite3_column_text(st, colonna));
    return testo ? QString::fromUtf8(testo, sqlite3_column_bytes(st, colonna)) : QString();
}

void RegistraConfronto(sqlite3* db) {
    // Deterministic, two arguments, UTF-8. SQLITE_DIRECTONLY allows it only in top-level SQL, not
    // in triggers or views stored in the file.
    Verifica(db, sqlite3_create_function_v2(db, "klavo_uguale", 2,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                            nullptr, Uguale, nullptr, nullptr, nullptr));
}

} // namespace klavo::archivio::sqlite
