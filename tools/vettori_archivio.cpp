// Writes the test vectors of the encrypted archive (docs/formato-archivio-cifrato.md) into a
// folder: the database image, the archive sealed from it at the least cost with a fixed salt and
// nonce, and the verifier line of Systm2.dll. Run once when the format changes; the tests read
// the vectors as they are in the repository.
//   vettori_archivio FOLDER

#include "archive/CifraturaArchivio.h"
#include "common/File.h"
#include "common/TestoFile.h"

#include <QCoreApplication>
#include <QDir>

#include <sqlite3.h>

#include <cstdio>

using namespace klavo;
using namespace klavo::archivio;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: vettori_archivio CARTELLA\n");
        return 2;
    }
    const QDir cartella(QString::fromLocal8Bit(argv[1]));
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE Psw (URL TEXT, UserID TEXT, Password TEXT, Informazioni TEXT);"
                 "INSERT INTO Psw VALUES ('https://banca.example.it', 'mario.rossi', "
                 "'Gatto-Viola-2026!', 'conto');"
                 "INSERT INTO Psw VALUES ('posta', 'mario', 'àèìòù €', '');",
                 nullptr, nullptr, nullptr);
    sqlite3_int64 n = 0;
    unsigned char* immagine = sqlite3_serialize(db, "main", &n, 0);
    const QByteArray chiaro(reinterpret_cast<const char*>(immagine), n);
    sqlite3_free(immagine);
    sqlite3_close(db);

    QByteArray sale, nonce;
    for (int i = 0; i < cifratura::LunghezzaSale; ++i)
        sale.append(static_cast<char>(i));
    for (int i = 0; i < cifratura::LunghezzaNonce; ++i)
        nonce.append(static_cast<char>(0xA0 + i));
    const cifratura::Chiavi chiavi =
        cifratura::Deriva(Segreto::DaTesto(QStringLiteral("Gatto viola 2026")), sale, {1, 8});
    ScriviFile(cartella.filePath(QStringLiteral("immagine.db")), chiaro, Accesso::Comune);
    ScriviFile(cartella.filePath(QStringLiteral("SysDat.dll")),
               cifratura::Sigilla(chiavi, chiaro, nonce), Accesso::Comune);
    ScriviFile(cartella.filePath(QStringLiteral("verificatore.txt")),
               testo::UnisciRighe({cifratura::RigaVerificatore(chiavi)}), Accesso::Comune);
    return 0;
}
