// The help of the windows that had none: "?" and F1 open the help on the window's own page; and
// the security settings speak of "1 minuto", "2 minuti".

#include "archive/Frm_PasswordArchivio.h"
#include "drives/klavousb/FrmKlavoUSB.h"
#include "shell/FrmAccessi.h"
#include "shell/Frm_Sicurezza.h"
#include "tests/supporto/Ambiente.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>

using namespace klavo;

class TestGuidaFinestre : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guida_data();
    void guida();
    void unita();
};

void TestGuidaFinestre::guida_data() {
    // Each row carries a factory rather than a window, so the window is only built inside guida()
    // once the test Ambiente exists.
    QTest::addColumn<std::function<QWidget*()>>("crea");
    QTest::addColumn<QString>("pagina");
    QTest::newRow("Sicurezza") << std::function<QWidget*()>([] { return new Frm_Sicurezza; })
                               << QStringLiteral("opzioni");
    QTest::newRow("Accessi non autorizzati")
        << std::function<QWidget*()>([] { return new FrmAccessi; }) << QStringLiteral("accessi");
    QTest::newRow("KlavoUSB") << std::function<QWidget*()>([] { return new FrmKlavoUSB; })
                              << QStringLiteral("klavousb");
    QTest::newRow("Password Archivio / Accesso")
        << std::function<QWidget*()>([] { return new Frm_PasswordArchivio; })
        << QStringLiteral("passwordarchivio");
}

// Expects exactly two help requests per window, one from the "?" button and one from F1, both
// naming the row's page.
void TestGuidaFinestre::guida() {
    QFETCH(std::function<QWidget*()>, crea);
    QFETCH(QString, pagina);
    // The test platform records every help request in pagineGuida and guideMostrate instead of
    // opening a help window.
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    // Declared after amb, so the window is destroyed before the test environment it was built in.
    std::unique_ptr<QWidget> finestra(crea());
    finestra->show();
    QVERIFY(QTest::qWaitForWindowExposed(finestra.get()));
    auto* aiuto = finestra->findChild<QPushButton*>(QStringLiteral("Cmd_Help"));
    QVERIFY(aiuto);
    QCOMPARE(aiuto->text(), QStringLiteral("?"));
    QVERIFY(!aiuto->accessibleName().isEmpty());
    aiuto->click();
    // Brings the window forward before F1 is sent, so the key is handled as it would be by a user.
    finestra->activateWindow();
    QTest::keyClick(finestra.get(), Qt::Key_F1);
    // Two entries: the click adds one, F1 adds the other; a duplicate or missing handler changes
    // this count.
    QCOMPARE(p.pagineGuida.size(), 2);
    for (const guida::Pagina g : p.pagineGuida)
        QCOMPARE(guida::NomePagina(g), pagina);
    QVERIFY(p.guideMostrate.front().endsWith(QLatin1String("/VLHLP.hlp")));
}

void TestGuidaFinestre::unita() {
    prova::Ambiente amb;
    Frm_Sicurezza s;
    // Each tuple pairs a spin box with its singular and plural suffix, e.g. 1 gives " minuto", 2
    // gives " minuti".
    for (const auto& [casella, una, piu] : {std::tuple{s.Spn_Inattivita, " minuto", " minuti"},
                                            std::tuple{s.Spn_Appunti, " secondo", " secondi"}}) {
        casella->setValue(1);
        QCOMPARE(casella->suffix(), QString::fromUtf8(una));
        casella->setValue(2);
        QCOMPARE(casella->suffix(), QString::fromUtf8(piu));
        // Zero is checked through text() rather than suffix(), because the whole shown text
        // becomes "mai".
        casella->setValue(0);
        QCOMPARE(casella->text(), QStringLiteral("mai"));
    }
}

QTEST_MAIN(TestGuidaFinestre)
#include "test_guida_finestre.moc"
