// Writes the test vectors of the Forte format (docs/formato-forte.md) into a folder: one file per
// case, its expected outcome in a few text lines, a blank line, then the file's bytes. Run once
// when the format changes; the tests read the vectors as they are in the repository.
//   vettori_forte FOLDER

#include "common/File.h"
#include "encryption/Forte.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace klavo;

namespace {

const QString Password = QStringLiteral("Gatto viola 2026");
// The bytes one full chunk takes in the file: the plaintext chunk plus what encryption adds to it.
// The slicing in main counts on each full chunk taking exactly this many bytes after the header.
constexpr qint64 Pezzo = forte::DimensionePezzo + forte::AggiuntaPezzo;

// Byte i is (i * 131 + i / 251) mod 256: for i = 2 that is 262 mod 256 = 6, and for i = 251 it is
// 32882 mod 256 = 114. The i / 251 term keeps the pattern from repeating every 256 bytes, and the
// same length always gives the same plaintext.
QByteArray Chiaro(qint64 lunghezza) {
    QByteArray byte(lunghezza, Qt::Uninitialized);
    for (qint64 i = 0; i < lunghezza; ++i)
        byte[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return byte;
}

// The plaintext encrypted at the least cost.
QByteArray Cifra(const QByteArray& chiaro, const QString& password = Password) {
    // The plaintext goes through a real file because Cripta reads from a descriptor given with its
    // length. The output is a FileNuovo with mode 0600 that only counts once Conferma succeeds.
    // Any failure stops the program with qFatal, so no vector is written from a half-made file.
    // The folder is removed on return, after LeggiFile has read the result.
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("chiaro"));
    const QString uscita = cartella.filePath(QStringLiteral("forte"));
    QFile f(origine);
    if (!f.open(QIODevice::WriteOnly) || f.write(chiaro) != chiaro.size())
        qFatal("scrittura");
    f.close();
    // O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = open(QFile::encodeName(origine).constData(), O_RDONLY | O_CLOEXEC);
    FileNuovo nuovo(uscita, 0600);
    forte::Corsa corsa;
    if (fd < 0 || !nuovo.Apri() ||
        forte::Cripta(fd, chiaro.size(), nuovo, password, corsa, {}).risultato !=
            forte::Risultato::Fatto ||
        nuovo.Conferma(false, false) != FileNuovo::Esito::Fatto)
        qFatal("cifratura");
    close(fd);
    return LeggiFile(uscita);
}

// chiaro is used only on success, to record its SHA-256.
struct Vettore {
    QString nome;
    QByteArray file;
    QString motivo; // empty: success
    QByteArray chiaro;
    QString password = Password;
};

void Scrivi(const QString& cartella, const Vettore& v) {
    // The header lines are written in this order: atteso, motivo only on error, password, and
    // sha256 only on success. A blank line follows, then the file's bytes.
    QByteArray testo = "atteso: " + QByteArray(v.motivo.isEmpty() ? "successo" : "errore") + '\n';
    if (!v.motivo.isEmpty())
        testo += "motivo: " + v.motivo.toUtf8() + '\n';
    testo += "password: " + v.password.toUtf8() + '\n';
    if (v.motivo.isEmpty())
        testo +=
            "sha256: " + QCryptographicHash::hash(v.chiaro, QCryptographicHash::Sha256).toHex() +
            '\n';
    ScriviFile(cartella + QLatin1Char('/') + v.nome, testo + '\n' + v.file);
}

// A header field rewritten (the header is then no longer the one the first chunk is bound to).
QByteArray ConCampo(QByteArray file, qsizetype posizione, quint32 valore, int byte) {
    // Writes valore little-endian over byte bytes. For example, 4u * 1048576u = 0x00400000 in 4
    // bytes at 14 becomes 00 00 40 00.
    for (int i = 0; i < byte; ++i)
        file[posizione + i] = static_cast<char>((valore >> (8 * i)) & 0xFF);
    return file;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Uso: vettori_forte CARTELLA\n");
        return 2;
    }
    const QString cartella = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(cartella);
    // Must come before any Cifra call, since every vector is encrypted with these parameters.
    forte::ImpostaParametri({1, 8});

    QList<Vettore> v;
    // Lengths on both sides of a 65536-byte boundary: nothing, one byte, exactly one chunk, one
    // byte past it, and two and a half chunks.
    for (const auto& [nome, lunghezza] : {std::pair{"vuoto", 0},
                                          {"un-byte", 1},
                                          {"un-pezzo", 65536},
                                          {"un-pezzo-e-un-byte", 65537},
                                          {"due-pezzi-e-mezzo", 2 * 65536 + 32768}}) {
        const QByteArray chiaro = Chiaro(lunghezza);
        v.append({QString::fromLatin1(nome), Cifra(chiaro), {}, chiaro});
    }
    // Chunk-level changes on a file of two full chunks and a short final one; changes of the
    // header and the end on a small file.
    const QByteArray due = Cifra(Chiaro(2 * 65536 + 1000));
    const QByteArray piccolo = Cifra(Chiaro(1000));
    const qsizetype testata = forte::LunghezzaTestata;
    const qsizetype coda = forte::Coda().size();
    // pezzo(i) is the i-th full chunk after the header. ultimo is what lies between the second
    // full chunk and the tail, which is the short final chunk of the 1000 leftover bytes.
    const auto pezzo = [&](int i) { return due.mid(testata + i * Pezzo, Pezzo); };
    const QByteArray inizio = due.left(testata);
    const QByteArray fine = due.right(coda);
    const QByteArray ultimo = due.mid(testata + 2 * Pezzo, due.size() - testata - 2 * Pezzo - coda);
    // Flips the lowest bit of one byte in a copy of the file.
    const auto cambia = [](QByteArray file, qsizetype posizione) {
        file[posizione] = static_cast<char>(file[posizione] ^ 1);
        return file;
    };
    const QString danneggiato = QStringLiteral("danneggiato");
    const QString parametri = QStringLiteral("parametri");
    const QString versione = QStringLiteral("versione");

    // The password differs from the one used only in the case of the V.
    v.append({QStringLiteral("password-errata"),
              piccolo,
              QStringLiteral("password"),
              {},
              QStringLiteral("Gatto Viola 2026")});
    v.append({QStringLiteral("altra-password"),
              Cifra("x", QStringLiteral("a")),
              QStringLiteral("password"),
              {},
              QStringLiteral("b")});
    // 100 bytes into the second full chunk.
    v.append({QStringLiteral("byte-cambiato-nel-secondo-pezzo"), cambia(due, testata + Pezzo + 100),
              danneggiato});
    v.append({QStringLiteral("sale-cambiato"), cambia(piccolo, 30), danneggiato});
    v.append({QStringLiteral("nonce-cambiato"), cambia(piccolo, 40), danneggiato});
    v.append(
        {QStringLiteral("testata-flusso-cambiata"), cambia(piccolo, testata - 1), danneggiato});
    // The short final chunk is dropped but the tail is kept, so the file ends exactly on a chunk
    // boundary.
    v.append(
        {QStringLiteral("troncato-al-confine"), inizio + pezzo(0) + pezzo(1) + fine, danneggiato});
    v.append({QStringLiteral("troncato-dentro"), piccolo.left(piccolo.size() - coda - 40) + fine,
              danneggiato});
    v.append({QStringLiteral("senza-coda"), piccolo.left(piccolo.size() - coda), danneggiato});
    // In this case and the next two, each chunk is intact on its own, and only their number or
    // order changes.
    v.append({QStringLiteral("pezzo-tolto"), inizio + pezzo(1) + ultimo + fine, danneggiato});
    v.append({QStringLiteral("pezzo-ripetuto"),
              inizio + pezzo(0) + pezzo(0) + pezzo(1) + ultimo + fine, danneggiato});
    v.append({QStringLiteral("pezzi-scambiati"), inizio + pezzo(1) + pezzo(0) + ultimo + fine,
              danneggiato});
    v.append({QStringLiteral("coda-cambiata"), cambia(piccolo, piccolo.size() - 3), danneggiato});
    // One extra byte after the tail.
    v.append({QStringLiteral("dopo-la-coda"), piccolo + "x", danneggiato});
    // From here on, each case rewrites one header field at the offset given; the expected reason
    // follows from the field.
    v.append(
        {QStringLiteral("memoria-eccessiva"), ConCampo(piccolo, 14, 4u * 1048576u, 4), parametri});
    v.append({QStringLiteral("memoria-minima-meno-uno"), ConCampo(piccolo, 14, 7, 4), parametri});
    v.append({QStringLiteral("passaggi-zero"), ConCampo(piccolo, 10, 0, 4), parametri});
    v.append({QStringLiteral("passaggi-eccessivi"), ConCampo(piccolo, 10, 1000000, 4), parametri});
    v.append({QStringLiteral("versione-2"), ConCampo(piccolo, 8, 2, 1), versione});
    v.append({QStringLiteral("derivazione-sconosciuta"), ConCampo(piccolo, 9, 2, 1), versione});
    v.append({QStringLiteral("corsie-4"), ConCampo(piccolo, 18, 4, 1), versione});
    v.append({QStringLiteral("pezzi-da-1-mib"), ConCampo(piccolo, 19, 20, 1), versione});
    v.append({QStringLiteral("magia-cambiata"), ConCampo(piccolo, 0, 'k', 1),
              QStringLiteral("non-forte")});
    v.append({QStringLiteral("troppo-corto"), piccolo.left(40), QStringLiteral("non-forte")});

    // std::as_const stops the range-for from detaching the QList.
    for (const Vettore& vettore : std::as_const(v))
        Scrivi(cartella, vettore);
    // The fixed tail every Forte file ends with, as hex bytes separated by spaces.
    ScriviFile(cartella + QStringLiteral("/coda.hex"), forte::Coda().toHex(' ') + '\n');
    std::printf("%lld vettori in %s\n", static_cast<long long>(v.size()), argv[1]);
    return 0;
}
