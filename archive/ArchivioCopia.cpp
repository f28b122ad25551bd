#include "archive/Archivio.h"

// The archive's bytes for its automatic copies (Copie.h).

#include "archive/Sqlite.h"
#include "common/File.h"
#include "common/Rimescola.h"

#include <sodium.h>

namespace klavo::archivio {

QByteArray Archivio::CopiaChiusa() const {
    if (!db_)
        throw ErroreArchivio(CodiceArchivio::ErroreDatabase,
                             QStringLiteral("L'archivio non è aperto."));
    if (stato_ == Stato::Cifrato) {
        // Every change is already sealed in the file: the copy is the file. Read by its name,
        // which this object holds (its own descriptor may be the writer's, write-only).
        return LeggiFile(percorso_);
    }
    sqlite3_int64 lunghezza = 0;
    unsigned char* immagine = sqlite3_serialize(db_, "main", &lunghezza, 0);
    if (!immagine)
        throw ErroreArchivio(CodiceArchivio::MemoriaInsufficiente,
                             QStringLiteral("Memoria insufficiente per copiare l'archivio."));
    QByteArray byte(reinterpret_cast<const char*>(immagine), static_cast<qsizetype>(lunghezza));
    sodium_memzero(immagine, static_cast<std::size_t>(lunghezza));
    sqlite3_free(immagine);
    RimescolaDatiRado(byte, SemeDatabaseArchivio);
    return byte;
}

} // namespace klavo::archivio
