// The strength meter on a real box, headless: it follows the typing, its bar is named for screen
// readers and describes the verdict as it changes, and the weak-password question.

#include "common/MisuratorePassword.h"
#include "tests/supporto/Ambiente.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace klavo;

class TestMisuratore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void segueLaCasella_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("testo");
        QTest::addColumn<int>("barra");
        QTest::newRow("vuota") << QString() << QString() << 0;
        QTest::newRow("squadra") << QStringLiteral("juventus")
                                 << QStringLiteral("Molto debole: nome di una squadra") << 1;
        QTest::newRow("forte") << QStringLiteral("Xk9#vP2q!Lm7") << QStringLiteral("Ottima") << 5;
    }
    void segueLaCasella() {
        QFETCH(QString, password);
        QWidget finestra;
        auto* casella = new QLineEdit(&finestra);
        auto* misuratore = new MisuratorePassword(&finestra);
        misuratore->Segui(casella);
        casella->setText(QStringLiteral("provvisoria"));
        casella->clear();
        QTest::keyClicks(casella, password);
        QTEST(misuratore->Lbl_Giudizio->text(), "testo");
        QTEST(misuratore->Barra->value(), "barra");
        // What a screen reader reads: the bar's name and, as its description, the verdict.
        QAccessibleInterface* accessibile =
            QAccessible::queryAccessibleInterface(misuratore->Barra);
        QVERIFY(accessibile);
        QCOMPARE(accessibile->role(), QAccessible::ProgressBar);
        QCOMPARE(accessibile->text(QAccessible::Name), QStringLiteral("Robustezza della password"));
        QFETCH(QString, testo);
        QCOMPARE(accessibile->text(QAccessible::Description),
                 testo.isEmpty() ? QStringLiteral("Nessuna password") : testo);
    }

    // The user's own words count against the password.
    void personali() {
        MisuratorePassword misuratore;
        misuratore.ImpostaPersonali({QStringLiteral("mario")});
        misuratore.Valuta(QStringLiteral("mario1980"));
        QCOMPARE(misuratore.Testo(), QStringLiteral("Molto debole: nome utente o del sito"));
    }

    void domandaDebole() {
        prova::Ambiente amb;
        auto& p = amb.piattaforma();
        QVERIFY(AccettaPasswordDebole(robustezza::Valuta(QStringLiteral("Xk9#vP2q!Lm7"))));
        QVERIFY(p.messaggi.isEmpty());
        // Unanswered, the question keeps the person from a weak password.
        QVERIFY(!AccettaPasswordDebole(robustezza::Valuta(QStringLiteral("juventus"))));
        p.Rispondi(Risposta::Si);
        QVERIFY(AccettaPasswordDebole(robustezza::Valuta(QStringLiteral("juventus"))));
        QCOMPARE(p.messaggi.size(), 2);
        QVERIFY(p.messaggi[0].testo.endsWith(QStringLiteral("Usare comunque questa password?")));
        QVERIFY(p.messaggi[0].testo.contains(QStringLiteral("nome di una squadra")));
        QVERIFY(!p.messaggi[0].testo.contains(QStringLiteral("juventus")));
    }
};

QTEST_MAIN(TestMisuratore)
#include "test_misuratore.moc"
