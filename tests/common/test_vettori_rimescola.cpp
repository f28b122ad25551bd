// The vectors of the scrambler and of the files it keeps (tests/vettori/rimescola,
// docs/formato-classico.md): the generator's stream for each seed, written out here from the
// document's recurrence; each scrambled file made again from its plain content and read back by
// its own reader; the archive's closed and open states.

#include "archive/Archivio.h"
#include "archive/PasswordArchivio.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "encryption/BloccoControllo.h"
#include "shell/PasswordAvvio.h"
#include "tests/supporto/Ambiente.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <cstring>

using namespace klavo;

namespace {

const QString Cartella = QStringLiteral(KLAVO_SORGENTI "/tests/vettori/rimescola/");

QByteArray Vettore(const QString& nome) {
    QFile f(Cartella + nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The document's generator: SplitMix64 whose state the reseed sets to the bit pattern of the
// double -seed; a draw is the output's top 24 bits over 2^24, a stream byte its top 8 bits.
class SecondoIlDocumento {
public:
    explicit SecondoIlDocumento(double numero) : stato_(std::bit_cast<quint64>(numero)) {}
    quint64 Uscita() {
        stato_ += 0x9E3779B97F4A7C15ULL;
        quint64 z = stato_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    float Estrai() { return static_cast<float>(Uscita() >> 40) / 16777216.0f; }

private:
    quint64 stato_;
};

} // namespace

class TestVettoriRimescola : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flusso();
    void file_data();
    void file();
    void lettori();
    void statiArchivio();
};

// Each line: seed, the reseed's own value, the first draw, the first 32 bytes of the stream.
void TestVettoriRimescola::flusso() {
    const QList<QByteArray> righe = Vettore(QStringLiteral("flusso.txt")).trimmed().split('\n');
    QCOMPARE(righe.size(), 5);
    for (const QByteArray& riga : righe) {
        const QList<QByteArray> campi = riga.split(' ');
        QCOMPARE(campi.size(), 4);
        const auto seme = static_cast<std::int16_t>(campi[0].toInt());
        GeneratoreCasuale g;
        QCOMPARE(g.Reinizializza(-static_cast<double>(seme)), campi[1].toFloat());
        QCOMPARE(g.Estrai(), campi[2].toFloat());
        QByteArray zeri(32, '\0');
        RimescolaDati(zeri, seme);
        QCOMPARE(zeri.toHex(), campi[3]);

        // The reseed's value is thrown away: the stream starts with the first draw.
        SecondoIlDocumento d(-static_cast<double>(seme));
        QCOMPARE(d.Estrai(), campi[1].toFloat());
        QByteArray byte;
        for (int i = 0; i < 32; ++i) {
            const float r = d.Estrai();
            if (i == 0)
                QCOMPARE(r, campi[2].toFloat());
            byte.append(static_cast<char>(r * 256.0f));
        }
        QCOMPARE(byte.toHex(), campi[3]);
    }
}

void TestVettoriRimescola::file_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("rado");
    QTest::addColumn<int>("seme");
    const QList<QByteArray> righe = Vettore(QStringLiteral("indice.txt")).trimmed().split('\n');
    QCOMPARE(righe.size(), 5);
    for (const QByteArray& riga : righe) {
        const QList<QByteArray> campi = riga.split(' ');
        QTest::newRow(campi[0].constData())
            << QString::fromUtf8(campi[0]) << (campi[1] == "RimescolaFileRado") << campi[2].toInt();
    }
}

// Scrambling the plain content on disk gives the vector, and scrambling it again the plain
// content; the sparse member leaves every byte but 1, 101, 201, ... as it was.
void TestVettoriRimescola::file() {
    QFETCH(QString, nome);
    QFETCH(bool, rado);
    QFETCH(int, seme);
    const QByteArray chiaro = Vettore(nome + QStringLiteral(".chiaro"));
    const QByteArray rimescolato = Vettore(nome);
    QVERIFY(!chiaro.isEmpty());
    QCOMPARE(rimescolato.size(), chiaro.size());
    QTemporaryDir cartella;
    const QString percorso = cartella.filePath(nome);
    prova::Scrivi(percorso, chiaro);
    const auto s = static_cast<std::int16_t>(seme);
    rado ? RimescolaFileRado(percorso, s) : RimescolaFile(percorso, s);
    QCOMPARE(prova::Leggi(percorso), rimescolato);
    rado ? RimescolaFileRado(percorso, s) : RimescolaFile(percorso, s);
    QCOMPARE(prova::Leggi(percorso), chiaro);
    for (qsizetype i = 0; i < chiaro.size(); ++i)
        if (rado && i % 100 != 0)
            QCOMPARE(rimescolato[i], chiaro[i]);
}

// Win.i_o and Systm2.dll read by their own readers; the check block made by its own writer.
void TestVettoriRimescola::lettori() {
    prova::Ambiente amb;
    const QString password = QStringLiteral("Gatto viola 2026");
    prova::Scrivi(FilePasswordAvvio(), Vettore(QStringLiteral("Win.i_o")));
    QCOMPARE(LeggiPasswordAvvio(), password);
    prova::Scrivi(archivio::FilePassword(CartellaWindows), Vettore(QStringLiteral("Systm2.dll")));
    QCOMPARE(archivio::LeggiPasswordArchivio(CartellaWindows), password);
    // The check block that encryption prepares in Tmp.dl_ and appends to each file.
    QCOMPARE(BloccoControllo(password), Vettore(QStringLiteral("Tmp.dl_")));
}

// SysDat.dll in its closed state: not a database until restored; Klavo opens it and finds the
// record; SysDat.dll.chiaro, the open state, begins as every SQLite 3 database does.
void TestVettoriRimescola::statiArchivio() {
    prova::Ambiente amb;
    QVERIFY(Vettore(QStringLiteral("SysDat.dll.chiaro")).startsWith("SQLite format 3"));
    QVERIFY(!Vettore(QStringLiteral("SysDat.dll")).startsWith("SQLite format 3"));
    prova::Scrivi(archivio::FileArchivio(CartellaWindows), Vettore(QStringLiteral("SysDat.dll")));
    QCOMPARE(archivio::StatoArchivio(CartellaWindows), archivio::StatoFile::Chiuso);
    archivio::Archivio a(CartellaWindows);
    a.Prepara();
    QCOMPARE(archivio::StatoArchivio(CartellaWindows), archivio::StatoFile::Aperto);
    QCOMPARE(prova::Leggi(archivio::FileArchivio(CartellaWindows)),
             Vettore(QStringLiteral("SysDat.dll.chiaro")));
    a.Apri();
    const QList<archivio::Registrazione> tutte = a.Dati().Tutte();
    QCOMPARE(tutte.size(), 1);
    QCOMPARE(tutte.front()[archivio::CampoPassword], QStringLiteral("Gatto-Viola-2026!"));
    a.Chiudi();
    QCOMPARE(archivio::StatoArchivio(CartellaWindows), archivio::StatoFile::Chiuso);
}

QTEST_GUILESS_MAIN(TestVettoriRimescola)
#include "test_vettori_rimescola.moc"
