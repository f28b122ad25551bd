// Work run through attesa::Esegui: what it posts to the windows with SulleFinestreDopo runs on
// the windows' thread, in order with what it asks through SulleFinestre, before Esegui returns.

#include "common/Attesa.h"

#include <QApplication>
#include <QTest>
#include <QThread>

using namespace klavo;

class TestAttesa : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ordineSulleFinestre();
    void subitoSulleFinestre();
};

void TestAttesa::ordineSulleFinestre() {
    QStringList passi;
    bool sulleFinestre = true;
    const auto passo = [&](const QString& nome) {
        sulleFinestre = sulleFinestre && QThread::currentThread() == qApp->thread();
        passi.append(nome);
    };
    attesa::Esegui([&] {
        for (int i = 0; i < 100; ++i)
            attesa::SulleFinestreDopo([&passo, i] { passo(QStringLiteral("dopo %1").arg(i)); });
        attesa::SulleFinestre([&] { passo(QStringLiteral("attesa")); });
        attesa::SulleFinestreDopo([&] { passo(QStringLiteral("ultimo")); });
    });
    QStringList attesi;
    for (int i = 0; i < 100; ++i)
        attesi.append(QStringLiteral("dopo %1").arg(i));
    attesi << QStringLiteral("attesa") << QStringLiteral("ultimo");
    QCOMPARE(passi, attesi);
    QVERIFY(sulleFinestre);
}

// Outside a work, on the windows' thread, it runs at once.
void TestAttesa::subitoSulleFinestre() {
    bool fatto = false;
    attesa::SulleFinestreDopo([&] { fatto = true; });
    QVERIFY(fatto);
}

QTEST_MAIN(TestAttesa)
#include "test_attesa.moc"
