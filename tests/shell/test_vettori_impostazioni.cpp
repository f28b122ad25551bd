// The vectors of Setting.dat (tests/vettori/impostazioni, docs/formato-classico.md): what Klavo
// reads from each file, starting from the values of a new start (false and empty text), and the
// file it writes back from what it read.

#include "common/Globali.h"
#include "shell/Impostazioni.h"
#include "tests/supporto/Ambiente.h"

#include <QFile>
#include <QTest>

using namespace klavo;

namespace {

const QString Cartella = QStringLiteral(KLAVO_SORGENTI "/tests/vettori/impostazioni/");

} // namespace

class TestVettoriImpostazioni : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void casi_data();
    void casi();
};

void TestVettoriImpostazioni::casi_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QStringList>("attesi");
    const QByteArray indice = prova::Leggi(Cartella + QStringLiteral("indice.txt"));
    QVERIFY(!indice.isEmpty());
    for (const QByteArray& riga : indice.trimmed().split('\n')) {
        const QStringList campi = QString::fromUtf8(riga).split(QLatin1Char('\t'));
        QCOMPARE(campi.size(), 5);
        QTest::newRow(qPrintable(campi[0])) << campi[0] << campi.mid(1);
    }
}

void TestVettoriImpostazioni::casi() {
    QFETCH(QString, nome);
    QFETCH(QStringList, attesi);
    prova::Ambiente amb;
    prova::Scrivi(FileImpostazioni(), prova::Leggi(Cartella + nome + QStringLiteral(".dat")));
    LeggiOpzioni();
    const auto parola = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    QCOMPARE(parola(EliminaFileOrigine), attesi[0]);
    QCOMPARE(parola(ChiediPasswordAvvio), attesi[1]);
    QCOMPARE(parola(SalvaOpzioniUscita), attesi[2]);
    QCOMPARE(QLatin1Char('[') + AlgoritmoCodifica + QLatin1Char(']'), attesi[3]);
    ScriviImpostazioni();
    QCOMPARE(prova::Leggi(FileImpostazioni()),
             prova::Leggi(Cartella + nome + QStringLiteral(".riscritto")));
}

QTEST_GUILESS_MAIN(TestVettoriImpostazioni)
#include "test_vettori_impostazioni.moc"
