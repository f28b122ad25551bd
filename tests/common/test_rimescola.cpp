// The scrambler: its properties, and the exact bytes it stores, pinned for every seed in use,
// since every scrambled file already on disk depends on them.

#include "common/Errore.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"

#include <QFile>
#include <QFileInfo>

#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace klavo;

class TestRimescola : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flussoFisso();
    void byteFissi_data();
    void byteFissi();
    void radoFisso();
    void proprieta();
    void radoToccaUnByteOgniCento();
    void memoriaComeFile();
    void interrottoAMeta();
    void giornaleAttuale();
    void giornaleDanneggiato_data();
    void giornaleDanneggiato();
};

namespace {

QByteArray Campione(qsizetype n) {
    QByteArray dati(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        dati[i] = static_cast<char>(i * 13 + i / 7);
    return dati;
}

} // namespace

// The generator's first values after reseeding with -3: the reseed's own value is discarded by
// the scrambler, so the first byte of a file meets the second value.
void TestRimescola::flussoFisso() {
    GeneratoreCasuale g;
    const float primo = g.Reinizializza(-3.0);
    QVERIFY(primo >= 0.0f && primo < 1.0f);
    GeneratoreCasuale h;
    h.Reinizializza(-3.0);
    for (int i = 0; i < 1000; ++i) {
        const float r = h.Estrai();
        QVERIFY(r >= 0.0f && r < 1.0f);
        GeneratoreCasuale copia = g;
        QCOMPARE(static_cast<int>(std::floor(r * 256.0f)), static_cast<int>(copia.EstraiByte()));
        g.Estrai();
    }
    GeneratoreCasuale a, b;
    a.Reinizializza(-3.0);
    b.Reinizializza(-3.0);
    QCOMPARE(a.Estrai(), b.Estrai());
}

void TestRimescola::byteFissi_data() {
    QTest::addColumn<int>("seme");
    QTest::addColumn<QByteArray>("atteso");
    QTest::newRow("Win.i_o") << int(SemePasswordAvvio)
                             << QByteArray::fromHex("26f02dc23531476cead2b26c");
    QTest::newRow("blocco") << int(SemeBloccoControllo)
                            << QByteArray::fromHex("b0c22fea4410b364a39bbd4b");
    QTest::newRow("Systm2.dll") << int(SemePasswordArchivio)
                                << QByteArray::fromHex("ab4a4adb91f9e51cd08d2d84");
    QTest::newRow("SysDat.dll") << int(SemeDatabaseArchivio)
                                << QByteArray::fromHex("f25dfd41f3aa9401d73672d9");
}

void TestRimescola::byteFissi() {
    QFETCH(int, seme);
    QFETCH(QByteArray, atteso);
    prova::Ambiente amb;
    const QString percorso = amb.windows(QStringLiteral("Win.i_o"));
    const QByteArray chiaro = "Klavo 2026\r\n";
    prova::Scrivi(percorso, chiaro);
    RimescolaFile(percorso, static_cast<std::int16_t>(seme));
    QCOMPARE(prova::Leggi(percorso).toHex(), atteso.toHex());
    RimescolaFile(percorso, static_cast<std::int16_t>(seme));
    QCOMPARE(prova::Leggi(percorso), chiaro);
}

void TestRimescola::radoFisso() {
    prova::Ambiente amb;
    const QString percorso = amb.windows(QStringLiteral("SysDat.dll"));
    prova::Scrivi(percorso, QByteArray(250, '\0'));
    RimescolaFileRado(percorso, SemeDatabaseArchivio);
    const QByteArray dopo = prova::Leggi(percorso);
    const QByteArray toccati = QByteArray(1, dopo[0]) + dopo[100] + dopo[200];
    QCOMPARE(toccati.toHex(), QByteArray("b9319c"));
}

void TestRimescola::proprieta() {
    prova::Ambiente amb;
    const QString vuoto = amb.windows(QStringLiteral("vuoto"));
    prova::Scrivi(vuoto, {});
    RimescolaFile(vuoto, 3);
    QCOMPARE(QFileInfo(vuoto).size(), 0);

    const QString mancante = amb.windows(QStringLiteral("mancante"));
    RimescolaFile(mancante, 3);
    QVERIFY(QFileInfo::exists(mancante));
    QCOMPARE(QFileInfo(mancante).size(), 0);

    const QString percorso = amb.windows(QStringLiteral("riga"));
    const QByteArray riga = "password\r\n";
    prova::Scrivi(percorso, riga);
    RimescolaFile(percorso, 3);
    const QByteArray con3 = prova::Leggi(percorso);
    QVERIFY(con3 != riga);
    QCOMPARE(con3.size(), riga.size());
    RimescolaFile(percorso, 5); // the wrong seed gives other bytes, and no error
    QVERIFY(prova::Leggi(percorso) != riga);
    RimescolaFile(percorso, 5);
    RimescolaFile(percorso, 3);
    QCOMPARE(prova::Leggi(percorso), riga);

    // Unwritable: the failure reaches the caller.
    QVERIFY_THROWS_EXCEPTION(Errore, RimescolaFile(amb.windows(QStringLiteral("riga/x")), 3));
}

void TestRimescola::radoToccaUnByteOgniCento() {
    prova::Ambiente amb;
    const QString percorso = amb.windows(QStringLiteral("db"));
    for (const int lunghezza : {100, 101, 250}) {
        QByteArray originale(lunghezza, '\0');
        for (int i = 0; i < lunghezza; ++i)
            originale[i] = static_cast<char>(i * 7);
        prova::Scrivi(percorso, originale);
        RimescolaFileRado(percorso, SemeDatabaseArchivio);
        const QByteArray dopo = prova::Leggi(percorso);
        for (int i = 0; i < lunghezza; ++i) {
            if (i % 100 != 0)
                QCOMPARE(dopo[i], originale[i]);
        }
        // The stream of the sparse member is that of the full one, over fewer bytes.
        QByteArray pieno(lunghezza / 100 + 1, '\0');
        RimescolaDati(pieno, SemeDatabaseArchivio);
        for (int i = 0; i < lunghezza; i += 100)
            QCOMPARE(static_cast<char>(dopo[i] ^ originale[i]), pieno[i / 100]);
    }
}

void TestRimescola::memoriaComeFile() {
    prova::Ambiente amb;
    const QString percorso = amb.windows(QStringLiteral("f"));
    // Larger than one block of the sparse member, and not a multiple of it.
    QByteArray dati(3 * 1048576 + 777, 'x');
    prova::Scrivi(percorso, dati);
    RimescolaFileRado(percorso, 9);
    QByteArray memoria = dati;
    RimescolaDatiRado(memoria, 9);
    QCOMPARE(prova::Leggi(percorso), memoria);

    ScriviRimescolato(percorso, "segreto\r\n", 7);
    QByteArray atteso = "segreto\r\n";
    RimescolaDati(atteso, 7);
    QCOMPARE(prova::Leggi(percorso), atteso);
    QCOMPARE(LeggiRimescolato(percorso, 7), QByteArray("segreto\r\n"));
}

// A scrambling killed half way (its journal on disk, the first block done, the rest not) is
// finished by the next call before that call does its own work: the database comes back whole,
// and no journal is left.
void TestRimescola::interrottoAMeta() {
    prova::Ambiente amb;
    QByteArray chiaro(3 * 1048576 + 123, '\0');
    for (qsizetype i = 0; i < chiaro.size(); ++i)
        chiaro[i] = static_cast<char>(i * 7 + i / 1000);
    QByteArray rimescolato = chiaro;
    RimescolaDatiRado(rimescolato, SemeDatabaseArchivio);
    // Blocks of 1,048,500 bytes: the first one done.
    const qsizetype fatto = 1048500;
    const QByteArray aMeta = rimescolato.first(fatto) + chiaro.sliced(fatto);
    const QString file = amb.windows(QStringLiteral("SysDat.dll"));
    prova::Scrivi(file, aMeta);
    QByteArray giornale("KLVRIM01");
    giornale += QByteArray::fromHex("0900") + QByteArray::fromHex("6400000000000000");
    for (qsizetype p = 0; p < chiaro.size(); p += 100)
        giornale.append(chiaro[p]);
    const QString nomeGiornale = amb.windows(QStringLiteral(".SysDat.dll.rimescola"));
    prova::Scrivi(nomeGiornale, giornale);

    // The interrupted call was scrambling: finished, then this call unscrambles.
    RimescolaFileRado(file, SemeDatabaseArchivio);
    QVERIFY(prova::Leggi(file) == chiaro);
    QVERIFY(!QFileInfo::exists(nomeGiornale));
    // Its own work leaves no journal either.
    RimescolaFileRado(file, SemeDatabaseArchivio);
    QVERIFY(prova::Leggi(file) == rimescolato);
    QVERIFY(!QFileInfo::exists(nomeGiornale));
}

// The journal that the scrambler writes now, made here from its documented layout: a half-done
// scrambling is finished from it.
void TestRimescola::giornaleAttuale() {
    prova::Ambiente amb;
    const QByteArray chiaro = Campione(250'000);
    QByteArray rimescolato = chiaro;
    RimescolaDatiRado(rimescolato, SemeDatabaseArchivio);
    const QString file = amb.windows(QStringLiteral("SysDat.dll"));
    // Killed after the journal, before the first byte changed.
    prova::Scrivi(file, chiaro);
    const QString giornale = amb.windows(QStringLiteral(".SysDat.dll.rimescola"));
    prova::Scrivi(giornale,
                  prova::GiornaleRimescolamento(SemeDatabaseArchivio, 100, chiaro.size(), chiaro));
    CompletaRimescolamento(file);
    QVERIFY(prova::Leggi(file) == rimescolato);
    QVERIFY(!QFileInfo::exists(giornale));
    // A whole run leaves no journal, and its own is one the reader takes.
    RimescolaFileRado(file, SemeDatabaseArchivio);
    QVERIFY(prova::Leggi(file) == chiaro);
    QVERIFY(!QFileInfo::exists(giornale));
}

void TestRimescola::giornaleDanneggiato_data() {
    QTest::addColumn<QByteArray>("giornale");
    const QByteArray file = Campione(1000);
    const QByteArray buono = prova::GiornaleRimescolamento(9, 100, file.size(), file);
    const auto v1 = [&file](qint64 passo, qsizetype corpo) {
        QByteArray g("KLVRIM01");
        g += QByteArray::fromHex("0900");
        g += QByteArray(8, '\0');
        qToLittleEndian(passo, g.data() + 10);
        return g + file.first(std::min(corpo, file.size()));
    };
    QTest::newRow("vuoto") << QByteArray();
    QTest::newRow("firma ignota") << QByteArray("KLVRIM99") + buono.sliced(8);
    QTest::newRow("intestazione tronca") << buono.first(30);
    QTest::newRow("passo zero") << v1(0, 10);
    QTest::newRow("passo negativo") << v1(-100, 10);
    QTest::newRow("passo diverso") << v1(7, 143);
    QTest::newRow("corpo corto") << v1(100, 9);
    QTest::newRow("corpo lungo") << v1(100, 11) + QByteArray(5000, 'x');
    QByteArray impronta = buono;
    impronta[30] = static_cast<char>(impronta[30] ^ 1);
    QTest::newRow("impronta errata") << impronta;
    QByteArray corpo = buono;
    corpo[corpo.size() - 1] = static_cast<char>(corpo[corpo.size() - 1] ^ 1);
    QTest::newRow("corpo cambiato") << corpo;
    QTest::newRow("altra lunghezza")
        << prova::GiornaleRimescolamento(9, 100, file.size() + 100, file);
}

// A journal that is damaged or does not fit the file is never applied: the file keeps every
// byte, the journal is set aside with a message naming both, and the next call works as usual.
void TestRimescola::giornaleDanneggiato() {
    QFETCH(QByteArray, giornale);
    prova::Ambiente amb;
    const QByteArray dati = Campione(1000);
    const QString file = amb.windows(QStringLiteral("SysDat.dll"));
    prova::Scrivi(file, dati);
    const QString nome = amb.windows(QStringLiteral(".SysDat.dll.rimescola"));
    prova::Scrivi(nome, giornale);
    try {
        RimescolaFileRado(file, SemeDatabaseArchivio);
        QFAIL("giornale danneggiato applicato");
    } catch (const Errore& e) {
        QVERIFY(e.messaggio().contains(QStringLiteral("è danneggiato e non è stato applicato")));
        QVERIFY(e.messaggio().contains(file));
    }
    QVERIFY(prova::Leggi(file) == dati);
    QVERIFY(!QFileInfo::exists(nome));
    QCOMPARE(prova::Leggi(nome + QStringLiteral(".danneggiato")), giornale);
    RimescolaFileRado(file, SemeDatabaseArchivio);
    QByteArray atteso = dati;
    RimescolaDatiRado(atteso, SemeDatabaseArchivio);
    QVERIFY(prova::Leggi(file) == atteso);
}

QTEST_GUILESS_MAIN(TestRimescola)
#include "test_rimescola.moc"
