// The strength estimator: the score bands of typical passwords, the Italian words that make a
// password weaker than zxcvbn's English lists alone would, and the reason given.

#include "common/Robustezza.h"
#include "generator/Passphrase.h"

#include <QTest>

using namespace klavo;
using namespace klavo::robustezza;

class TestRobustezza : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the inclusive range, from 0 to 4, that the password's score must fall in.
    void fasce_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("minimo");
        QTest::addColumn<int>("massimo");
        QTest::newRow("password") << QStringLiteral("password") << 0 << 0;
        QTest::newRow("juventus") << QStringLiteral("juventus") << 0 << 1;
        QTest::newRow("forzanapoli") << QStringLiteral("forzanapoli") << 0 << 2;
        QTest::newRow("Gatto viola 2026") << QStringLiteral("Gatto viola 2026") << 2 << 4;
        QTest::newRow("passphrase")
            << QStringLiteral("vongola pelliccia dentista colonia formato") << 4 << 4;
        // Five of the commonest words of the list, the weakest passphrase it gives.
        QTest::newRow("passphrase comune") << QStringLiteral("che non per una sono") << 4 << 4;
        QTest::newRow("casuale") << QStringLiteral("Xk9#vP2q!Lm7") << 4 << 4;
        QTest::newRow("parola del dizionario") << QStringLiteral("casetta") << 0 << 1;
    }
    void fasce() {
        QFETCH(QString, password);
        QFETCH(int, minimo);
        QFETCH(int, massimo);
        const Valutazione v = Valuta(password);
        // The bit estimate goes into the failure message so that a score outside the range shows
        // how far off the estimate was.
        QVERIFY2(v.punteggio >= minimo && v.punteggio <= massimo,
                 qPrintable(QStringLiteral("%1 bit, punteggio %2").arg(v.bit).arg(v.punteggio)));
        // The score must be exactly the band of the bit estimate, so nothing else moves the score
        // once the bits are known.
        QCOMPARE(v.punteggio, Punteggio(v.bit));
    }

    // The passphrase words of the test above are words of the list.
    void passphraseDellaLista() {
        // The ten words of the two passphrase rows are searched in the generator's list one by
        // one, stopping at the first match; any word not found fails with that word as the
        // message.
        const QStringList parole =
            QStringLiteral("vongola pelliccia dentista colonia formato che non per una sono")
                .split(QLatin1Char(' '));
        for (const QString& parola : parole) {
            bool trovata = false;
            for (std::size_t i = 0; i < generatore::NumeroParolePassphrase && !trovata; ++i)
                trovata = parola == QLatin1String(generatore::ParolePassphrase[i]);
            QVERIFY2(trovata, qPrintable(parola));
        }
    }

    void italianoPiuDebole_data() {
        QTest::addColumn<QString>("password");
        // The set takes in an accented word read as UTF-8, a capitalised city, a team with a year
        // and a team with a digit in place of a letter; each must get strictly fewer bits with the
        // Italian lists than with the English ones alone.
        for (const char* p : {"juventus", "forzanapoli", "girasole", "tesoro", "Firenze", "casetta",
                              "perché", "Napoli1926", "juv3ntus"})
            QTest::newRow(p) << QString::fromUtf8(p);
    }
    void italianoPiuDebole() {
        QFETCH(QString, password);
        const Valutazione italiano = Valuta(password);
        // An empty list of personal words, so that only the choice of dictionaries differs between
        // the two estimates.
        const Valutazione inglese = Valuta(password, {}, Dizionari::SoloInglesi);
        QVERIFY2(italiano.bit < inglese.bit,
                 qPrintable(QStringLiteral("%1 contro %2").arg(italiano.bit).arg(inglese.bit)));
    }

    // Italian words never make a password look stronger.
    void maiPiuForte() {
        // These include passwords with no Italian word in them, such as a keyboard row and a
        // repeated letter; for them the Italian lists must not lower the bits, and must never
        // raise them for any of the set.
        for (const char* p : {"perche", "Marzo 2026", "qwertyuiop", "gattonero", "aaaaaaaa",
                              "Lunga e Giusta", "amoretesorociaojuventusnapoli"}) {
            const QString password = QString::fromUtf8(p);
            QVERIFY2(Valuta(password).bit <= Valuta(password, {}, Dizionari::SoloInglesi).bit, p);
        }
    }

    void ragioni_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("personali");
        QTest::addColumn<QString>("ragione");
        const QStringList nessuno;
        // Each row gives the password, the user's own words, and the reason expected; a strong
        // password gives no reason, an empty string.
        QTest::newRow("squadra") << QStringLiteral("juventus") << nessuno
                                 << QStringLiteral("nome di una squadra");
        QTest::newRow("squadra con cifre")
            << QStringLiteral("juv3ntus") << nessuno << QStringLiteral("nome di una squadra");
        QTest::newRow("città") << QStringLiteral("Firenze") << nessuno
                               << QStringLiteral("nome di una città");
        QTest::newRow("nome") << QStringLiteral("Marco") << nessuno
                              << QStringLiteral("nome proprio");
        QTest::newRow("comune") << QStringLiteral("girasole") << nessuno
                                << QStringLiteral("parola comune");
        QTest::newRow("dizionario")
            << QStringLiteral("casetta") << nessuno << QStringLiteral("parola del dizionario");
        QTest::newRow("tasti") << QStringLiteral("zxcvbnm,./") << nessuno
                               << QStringLiteral("sequenza di tasti");
        QTest::newRow("sequenza") << QStringLiteral("abcdefgh") << nessuno
                                  << QStringLiteral("sequenza di caratteri");
        QTest::newRow("data") << QStringLiteral("12/03/1985") << nessuno << QStringLiteral("data");
        // "mario" among the personal words makes "mario1980" count as built on the user's name
        // rather than on a common first name.
        QTest::newRow("utente") << QStringLiteral("mario1980")
                                << QStringList{QStringLiteral("mario")}
                                << QStringLiteral("nome utente o del sito");
        QTest::newRow("forte, nessuna") << QStringLiteral("Xk9#vP2q!Lm7") << nessuno << QString();
    }
    void ragioni() {
        QFETCH(QString, password);
        QFETCH(QStringList, personali);
        QTEST(Valuta(password, personali).Ragione(), "ragione");
    }

    void personaliPiuDeboli() {
        const QString password = QStringLiteral("posta2020");
        // The words taken from a site's address count against the password: "posta2020" gets fewer
        // bits with them than without.
        QVERIFY(Valuta(password, ParoleDi(QStringLiteral("https://posta.example.it/"))).bit <
                Valuta(password).bit);
        // ParoleDi keeps the whole address and adds only "posta" and "example"; "www", "it" and
        // the scheme are not taken as words.
        QCOMPARE(ParoleDi(QStringLiteral("https://www.posta.example.it/")),
                 QStringList({QStringLiteral("https://www.posta.example.it/"),
                              QStringLiteral("posta"), QStringLiteral("example")}));
    }

    // The band limits: 9.99 bits is 0 and 10 is 1; 26.5 is still 2 while 26.6 is 3; 33.2 is
    // already 4. An empty password scores 0.
    void bande() {
        QCOMPARE(Punteggio(9.99), 0);
        QCOMPARE(Punteggio(10), 1);
        QCOMPARE(Punteggio(26.5), 2);
        QCOMPARE(Punteggio(26.6), 3);
        QCOMPARE(Punteggio(33.2), 4);
        QCOMPARE(Valuta(QString()).punteggio, 0);
    }
};

QTEST_GUILESS_MAIN(TestRobustezza)
#include "test_robustezza.moc"
