// Passphrases: every word from the list, as many as asked, the separator and the digit where
// they belong, and the entropy N x log2(list size), plus log2(10) for the digit. The list itself
// holds at least 7,776 distinct words of 3-9 letters a-z.

#include "generator/Passphrase.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>

using namespace klavo::generatore;

class TestPassphrase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lista() {
        QVERIFY(NumeroParolePassphrase >= 7776);
        const QRegularExpression semplice(QStringLiteral("^[a-z]{3,9}$"));
        QSet<QString> viste;
        for (std::size_t i = 0; i < NumeroParolePassphrase; ++i) {
            const QString parola = QLatin1String(ParolePassphrase[i]);
            QVERIFY2(semplice.match(parola).hasMatch(), qPrintable(parola));
            viste.insert(parola);
        }
        QCOMPARE(static_cast<std::size_t>(viste.size()), NumeroParolePassphrase);
    }

    void frasi_data() {
        QTest::addColumn<int>("parole");
        QTest::addColumn<QString>("separatore");
        QTest::addColumn<bool>("cifra");
        QTest::newRow("tre, spazio") << 3 << QStringLiteral(" ") << false;
        QTest::newRow("cinque, trattino, cifra") << 5 << QStringLiteral("-") << true;
        QTest::newRow("dieci, punto") << 10 << QStringLiteral(".") << false;
    }
    void frasi() {
        QFETCH(int, parole);
        QFETCH(QString, separatore);
        QFETCH(bool, cifra);
        const RichiestaPassphrase richiesta{parole, separatore, cifra};
        QSet<QString> lista;
        for (std::size_t i = 0; i < NumeroParolePassphrase; ++i)
            lista.insert(QLatin1String(ParolePassphrase[i]));
        FonteSodio fonte;
        const QStringList frasi = GeneraPassphrase(fonte, richiesta, 20);
        QCOMPARE(frasi.size(), 20);
        for (QString frase : frasi) {
            if (cifra) {
                QVERIFY(frase.back().isDigit());
                frase.chop(1);
            }
            const QStringList pezzi = frase.split(separatore);
            QCOMPARE(pezzi.size(), parole);
            for (const QString& p : pezzi)
                QVERIFY2(lista.contains(p), qPrintable(p));
        }
        const double attesa = parole * std::log2(static_cast<double>(NumeroParolePassphrase)) +
                              (cifra ? std::log2(10.0) : 0.0);
        QCOMPARE(EntropiaPassphrase(richiesta), attesa);
    }

    // The draws pick words by index: the last and the first word are reachable.
    void estremi() {
        class Fissa final : public FonteCasuale {
        public:
            quint32 Parola() override { return 0; }
            quint32 Estrai(quint32 n) override { return n - 1; }
        } fonte;
        const QString frase = Passphrase(fonte, {3, QStringLiteral(" "), true});
        const QString ultima = QLatin1String(ParolePassphrase[NumeroParolePassphrase - 1]);
        QCOMPARE(frase, ultima + u' ' + ultima + u' ' + ultima + u'9');
    }
};

QTEST_GUILESS_MAIN(TestPassphrase)
#include "test_passphrase.moc"
