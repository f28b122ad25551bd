#include "common/Rimescola.h"

#include "common/Errore.h"
#include "common/File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace klavo {

namespace {

constexpr qint64 Passo = 100; // RimescolaFileRado touches one byte in a hundred
constexpr qint64 Blocco = 1 << 20;

GeneratoreCasuale Riseminato(std::int16_t seme) {
    GeneratoreCasuale g;
    g.Reinizializza(-static_cast<double>(seme)); // the reseed's own value is discarded
    return g;
}

// The file opened for reading and writing in place; a missing file is created empty.
class InPosto {
public:
    explicit InPosto(const QString& percorso)
        : percorso_(percorso),
          fd_(open(QFile::encodeName(percorso).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd_ < 0)
            Fallisce();
    }
    ~InPosto() {
        if (fd_ >= 0)
            close(fd_);
    }
    InPosto(const InPosto&) = delete;
    InPosto& operator=(const InPosto&) = delete;

    // Up to the block's size from the position; empty at the end.
    QByteArray Leggi(qint64 posizione, qint64 dimensione) {
        QByteArray dati(dimensione, Qt::Uninitialized);
        qint64 letti = 0;
        while (letti < dimensione) {
            const ssize_t n =
                pread(fd_, dati.data() + letti, static_cast<std::size_t>(dimensione - letti),
                      posizione + letti);
            if (n == 0)
                break;
            if (n < 0 && errno != EINTR)
                Fallisce();
            letti += std::max<ssize_t>(n, 0);
        }
        dati.truncate(letti);
        return dati;
    }
    void Scrivi(qint64 posizione, const QByteArray& dati) {
        qint64 scritti = 0;
        while (scritti < dati.size()) {
            const ssize_t n =
                pwrite(fd_, dati.constData() + scritti,
                       static_cast<std::size_t>(dati.size() - scritti), posizione + scritti);
            if (n < 0 && errno != EINTR)
                Fallisce();
            scritti += std::max<ssize_t>(n, 0);
        }
    }
    void Concludi() {
        if (fsync(fd_) != 0)
            Fallisce();
    }

private:
    [[noreturn]] void Fallisce() { throw Errore(MessaggioScrittura(percorso_, errno)); }

    QString percorso_;
    int fd_;
};

} // namespace

std::uint64_t GeneratoreCasuale::Avanza() {
    stato_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = stato_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

float GeneratoreCasuale::Reinizializza(double numero) {
    stato_ = std::bit_cast<std::uint64_t>(numero);
    return Estrai();
}

float GeneratoreCasuale::Estrai() {
    return static_cast<float>(Avanza() >> 40) * 0x1p-24f;
}

void RimescolaDati(QByteArray& dati, std::int16_t seme) {
    GeneratoreCasuale g = Riseminato(seme);
    for (char& b : dati)
        b = static_cast<char>(static_cast<std::uint8_t>(b) ^ g.EstraiByte());
}

void RimescolaDatiRado(QByteArray& dati, std::int16_t seme) {
    GeneratoreCasuale g = Riseminato(seme);
    for (qsizetype p = 0; p < dati.size(); p += Passo)
        dati[p] = static_cast<char>(static_cast<std::uint8_t>(dati[p]) ^ g.EstraiByte());
}

namespace {

// The bytes at every passo-th position from the first, scrambled in place block by block, so
// that a database of hundreds of megabytes needs neither one system call per touched byte nor
// its whole size in memory. Blocks are multiples of the step, so every block starts on a
// touched byte. With originali, each touched byte becomes its original (one per touched
// position, in order) scrambled, whatever the file holds there now.
void Applica(InPosto& file, std::int16_t seme, qint64 passo, const QByteArray* originali) {
    const qint64 dimensione = (Blocco / passo) * passo;
    GeneratoreCasuale g = Riseminato(seme);
    qsizetype indice = 0;
    for (qint64 inizio = 0;; inizio += dimensione) {
        QByteArray blocco = file.Leggi(inizio, dimensione);
        if (blocco.isEmpty())
            break;
        for (qsizetype p = 0; p < blocco.size(); p += passo, ++indice) {
            const char base = originali ? originali->at(indice) : blocco[p];
            blocco[p] = static_cast<char>(static_cast<std::uint8_t>(base) ^ g.EstraiByte());
        }
        file.Scrivi(inizio, blocco);
    }
    file.Concludi();
}

// The touched bytes of the file, in order.
QByteArray Toccati(InPosto& file, qint64 passo) {
    const qint64 dimensione = (Blocco / passo) * passo;
    QByteArray toccati;
    for (qint64 inizio = 0;; inizio += dimensione) {
        const QByteArray blocco = file.Leggi(inizio, dimensione);
        if (blocco.isEmpty())
            break;
        for (qsizetype p = 0; p < blocco.size(); p += passo)
            toccati.append(blocco[p]);
    }
    return toccati;
}

// The journal of a scrambling in progress: a hidden file beside the scrambled one holding the
// seed, the step and the bytes about to change. Written whole and forced to disk before the
// first byte changes, removed once the last is on disk: a file found with its journal was left
// half scrambled, and the journal lets the next call finish the work.
constexpr char Firma[8] = {'K', 'L', 'V', 'R', 'I', 'M', '0', '1'};

QString Giornale(const QString& percorso) {
    const QFileInfo info(percorso);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".rimescola");
}

void TogliGiornale(const QString& giornale) {
    const QByteArray nome = QFile::encodeName(giornale);
    if (unlink(nome.constData()) != 0 && errno != ENOENT)
        throw Errore(MessaggioScrittura(giornale, errno));
}

// Finishes a scrambling that an interruption left half done, if any.
void CompletaInterrotto(const QString& percorso) {
    const QString giornale = Giornale(percorso);
    if (!QFileInfo::exists(giornale))
        return;
    const QByteArray dati = LeggiFile(giornale);
    constexpr qsizetype Intestazione = sizeof Firma + 2 + 8;
    if (dati.size() < Intestazione || !dati.startsWith(QByteArrayView(Firma, sizeof Firma)))
        throw Errore(
            QStringLiteral("Il file \"%1\" non è valido: il file \"%2\" non può "
                           "essere ripristinato.")
                .arg(QDir::toNativeSeparators(giornale), QDir::toNativeSeparators(percorso)));
    const auto seme = qFromLittleEndian<std::int16_t>(dati.constData() + sizeof Firma);
    const auto passo = qFromLittleEndian<qint64>(dati.constData() + sizeof Firma + 2);
    const QByteArray originali = dati.sliced(Intestazione);
    InPosto file(percorso);
    Applica(file, seme, passo, &originali);
    TogliGiornale(giornale);
}

void RimescolaSulPosto(const QString& percorso, std::int16_t seme, qint64 passo) {
    CompletaInterrotto(percorso);
    InPosto file(percorso);
    const QByteArray originali = Toccati(file, passo);
    QByteArray intestazione(Firma, sizeof Firma);
    intestazione.resize(sizeof Firma + 2 + 8);
    qToLittleEndian(seme, intestazione.data() + sizeof Firma);
    qToLittleEndian(passo, intestazione.data() + sizeof Firma + 2);
    const QString giornale = Giornale(percorso);
    ScriviFile(giornale, intestazione + originali, Accesso::Riservato);
    Applica(file, seme, passo, &originali);
    TogliGiornale(giornale);
}

} // namespace

void RimescolaFile(const QString& percorso, std::int16_t seme) {
    RimescolaSulPosto(percorso, seme, 1);
}

void RimescolaFileRado(const QString& percorso, std::int16_t seme) {
    RimescolaSulPosto(percorso, seme, Passo);
}

QByteArray LeggiRimescolato(const QString& percorso, std::int16_t seme) {
    QByteArray dati = LeggiFile(percorso);
    RimescolaDati(dati, seme);
    return dati;
}

void ScriviRimescolato(const QString& percorso, QByteArray dati, std::int16_t seme) {
    RimescolaDati(dati, seme);
    ScriviFile(percorso, dati, Accesso::Riservato);
}

} // namespace klavo
