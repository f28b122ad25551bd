#include "common/Rimescola.h"

#include "common/Errore.h"
#include "common/File.h"
#include "platform/Descrittore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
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
        if (!fd_.Valido())
            Fallisce();
    }
    InPosto(const InPosto&) = delete;
    InPosto& operator=(const InPosto&) = delete;

    // Up to the block's size from the position; empty at the end.
    QByteArray Leggi(qint64 posizione, qint64 dimensione) {
        QByteArray dati(dimensione, Qt::Uninitialized);
        qint64 letti = 0;
        while (letti < dimensione) {
            const ssize_t n =
                pread(fd_.fd(), dati.data() + letti, static_cast<std::size_t>(dimensione - letti),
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
                pwrite(fd_.fd(), dati.constData() + scritti,
                       static_cast<std::size_t>(dati.size() - scritti), posizione + scritti);
            if (n < 0 && errno != EINTR)
                Fallisce();
            scritti += std::max<ssize_t>(n, 0);
        }
    }
    qint64 Lunghezza() {
        struct stat st {};
        if (fstat(fd_.fd(), &st) != 0)
            Fallisce();
        return st.st_size;
    }
    void Concludi() {
        if (fsync(fd_.fd()) != 0)
            Fallisce();
    }

private:
    [[noreturn]] void Fallisce() { throw Errore(MessaggioScrittura(percorso_, errno)); }

    QString percorso_;
    Descrittore fd_;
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

// The journal of a scrambling in progress: a hidden file beside the scrambled one holding what
// the scrambling is about to change. Written whole and forced to disk before the first byte
// changes, removed once the last is on disk: a file found with its journal was left half
// scrambled, and the journal lets the next call finish the work.
//
// Layout (integers little-endian):
//   8 bytes  "KLVRIM02"
//   2 bytes  seed
//   8 bytes  step (1 or 100)
//   8 bytes  length of the scrambled file (scrambling never changes it)
//  32 bytes  SHA-256 of the 26 bytes above followed by the body
//  body      the file's bytes at positions 0, step, 2 * step, ... before the scrambling
// A journal of the first layout, "KLVRIM01" + seed + step + body, is still finished when its
// body fits the file. Anything else is never applied: a wrong step or body would overwrite the
// file with bytes of no meaning.
constexpr char Firma[8] = {'K', 'L', 'V', 'R', 'I', 'M', '0', '2'};
constexpr char FirmaPrima[8] = {'K', 'L', 'V', 'R', 'I', 'M', '0', '1'};
constexpr qsizetype IntestazionePrima = sizeof Firma + 2 + 8;
constexpr qsizetype Dati = sizeof Firma + 2 + 8 + 8;
constexpr qsizetype Intestazione = Dati + 32;

QString Giornale(const QString& percorso) {
    const QFileInfo info(percorso);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".rimescola");
}

void TogliGiornale(const QString& giornale) {
    const QByteArray nome = QFile::encodeName(giornale);
    if (unlink(nome.constData()) != 0 && errno != ENOENT)
        throw Errore(MessaggioScrittura(giornale, errno));
}

QByteArray ImprontaGiornale(const QByteArray& dati) {
    QCryptographicHash impronta(QCryptographicHash::Sha256);
    impronta.addData(QByteArrayView(dati).first(Dati));
    impronta.addData(QByteArrayView(dati).sliced(Intestazione));
    return impronta.result();
}

// The touched positions of a file of that length.
qint64 Toccate(qint64 lunghezza, qint64 passo) {
    return (lunghezza + passo - 1) / passo;
}

// The journal's work, when the journal is whole and fits the file.
struct Lavoro {
    std::int16_t seme;
    qint64 passo;
    QByteArray originali;
};

std::optional<Lavoro> LeggiGiornale(const QByteArray& dati, qint64 lunghezzaFile) {
    const bool prima = dati.startsWith(QByteArrayView(FirmaPrima, sizeof FirmaPrima));
    if (!prima && !dati.startsWith(QByteArrayView(Firma, sizeof Firma)))
        return std::nullopt;
    const qsizetype corpo = prima ? IntestazionePrima : Intestazione;
    if (dati.size() < corpo)
        return std::nullopt;
    Lavoro lavoro;
    lavoro.seme = qFromLittleEndian<std::int16_t>(dati.constData() + sizeof Firma);
    lavoro.passo = qFromLittleEndian<qint64>(dati.constData() + sizeof Firma + 2);
    if (lavoro.passo != 1 && lavoro.passo != Passo)
        return std::nullopt;
    if (!prima &&
        (qFromLittleEndian<qint64>(dati.constData() + sizeof Firma + 10) != lunghezzaFile ||
         ImprontaGiornale(dati) != QByteArrayView(dati).sliced(Dati, 32)))
        return std::nullopt;
    lavoro.originali = dati.sliced(corpo);
    if (lavoro.originali.size() != Toccate(lunghezzaFile, lavoro.passo))
        return std::nullopt;
    return lavoro;
}

} // namespace

void CompletaRimescolamento(const QString& percorso) {
    const QString giornale = Giornale(percorso);
    if (!QFileInfo::exists(giornale))
        return;
    const QByteArray dati = LeggiFile(giornale);
    const std::optional<Lavoro> lavoro = LeggiGiornale(dati, QFileInfo(percorso).size());
    if (!lavoro) {
        // Set aside, never applied: the next call goes on without it.
        const QString accantonato = giornale + QStringLiteral(".danneggiato");
        const QByteArray da = QFile::encodeName(giornale);
        const QByteArray a = QFile::encodeName(accantonato);
        if (rename(da.constData(), a.constData()) != 0)
            throw Errore(MessaggioScrittura(giornale, errno));
        throw Errore(QStringLiteral("Il file \"%1\", che doveva completare il ripristino del file "
                                    "\"%2\" dopo un'interruzione, è danneggiato e non è stato "
                                    "applicato: è stato spostato in \"%3\". Il file \"%2\" "
                                    "potrebbe essere rimasto ripristinato solo in parte.")
                         .arg(QDir::toNativeSeparators(giornale),
                              QDir::toNativeSeparators(percorso),
                              QDir::toNativeSeparators(accantonato)));
    }
    InPosto file(percorso);
    Applica(file, lavoro->seme, lavoro->passo, &lavoro->originali);
    TogliGiornale(giornale);
}

namespace {

void RimescolaSulPosto(const QString& percorso, std::int16_t seme, qint64 passo) {
    CompletaRimescolamento(percorso);
    InPosto file(percorso);
    const QByteArray originali = Toccati(file, passo);
    QByteArray giornale(Intestazione, '\0');
    std::copy(std::begin(Firma), std::end(Firma), giornale.begin());
    qToLittleEndian(seme, giornale.data() + sizeof Firma);
    qToLittleEndian(passo, giornale.data() + sizeof Firma + 2);
    qToLittleEndian(file.Lunghezza(), giornale.data() + sizeof Firma + 10);
    giornale += originali;
    const QByteArray impronta = ImprontaGiornale(giornale);
    std::copy(impronta.begin(), impronta.end(), giornale.begin() + Dati);
    const QString nomeGiornale = Giornale(percorso);
    ScriviFile(nomeGiornale, giornale, Accesso::Riservato);
    Applica(file, seme, passo, &originali);
    TogliGiornale(nomeGiornale);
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
