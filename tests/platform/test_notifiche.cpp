// Desktop notifications on a private session bus, against a notification server of the test's
// own: the call and what it carries, the "Apri cartella" action opening the folder, the call that
// waits for a program about to end, and nothing at all when no server answers. And the tray
// icon's clicks, with and without a StatusNotifierWatcher of the test's own on that bus.

#include "platform/AreaNotifica.h"
#include "platform/Notifiche.h"
#include "tests/supporto/Ambiente.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <mutex>

using namespace klavo;

// The server: records each Notify and answers with its number. It lives on a thread of its own,
// so that a call that blocks the test's thread still gets its answer.
class Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Chiamata {
        QString applicazione, titolo, testo;
        QStringList azioni;
        QVariantMap suggerimenti;
    };
    std::vector<Chiamata> Chiamate() {
        const std::lock_guard<std::mutex> g(mutex_);
        return chiamate_;
    }

public Q_SLOTS:
    uint Notify(const QString& applicazione, uint, const QString&, const QString& titolo,
                const QString& testo, const QStringList& azioni, const QVariantMap& suggerimenti,
                int) {
        const std::lock_guard<std::mutex> g(mutex_);
        chiamate_.push_back({applicazione, titolo, testo, azioni, suggerimenti});
        return static_cast<uint>(chiamate_.size()) + 40;
    }

private:
    std::mutex mutex_;
    std::vector<Chiamata> chiamate_;
};

class TestNotifiche : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void senzaServer();
    void notificaEAzione();
    void attesaPrimaDellaFine();
    void clicIcona();

private:
    QProcess bus_;
    QByteArray indirizzo_;
    QThread filo_;
    Server* server_ = nullptr;
    bool Avvia();
};

void TestNotifiche::initTestCase() {
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address")});
    if (!bus_.waitForReadyRead(5000))
        QSKIP("dbus-daemon non disponibile.");
    indirizzo_ = bus_.readLine().trimmed();
    QVERIFY(!indirizzo_.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", indirizzo_);
    filo_.start();
}

void TestNotifiche::cleanupTestCase() {
    filo_.quit();
    filo_.wait();
    delete server_;
    bus_.kill();
    bus_.waitForFinished();
}

bool TestNotifiche::Avvia() {
    server_ = new Server;
    server_->moveToThread(&filo_);
    QDBusConnection c =
        QDBusConnection::connectToBus(QString::fromUtf8(indirizzo_), QStringLiteral("server"));
    return c.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server_,
                            QDBusConnection::ExportAllSlots) &&
           c.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

// No server on the bus: nothing shown, nothing waited for, nothing opened.
void TestNotifiche::senzaServer() {
    prova::Ambiente amb;
    notifiche::Mostra(QStringLiteral("File criptato"), QStringLiteral("a → b"),
                      QStringLiteral("/tmp"));
    notifiche::Mostra(QStringLiteral("File criptato"), QStringLiteral("a → b"));
    QTest::qWait(200);
    QVERIFY(amb.piattaforma().fileAperti.isEmpty());
}

void TestNotifiche::notificaEAzione() {
    QVERIFY(Avvia());
    prova::Ambiente amb;
    notifiche::Mostra(QStringLiteral("File criptati"), QStringLiteral("3 file criptati, 1 saltato"),
                      QStringLiteral("/tmp/Lettere"));
    QTRY_COMPARE(server_->Chiamate().size(), std::size_t(1));
    const Server::Chiamata c = server_->Chiamate().front();
    QCOMPARE(c.applicazione, QStringLiteral("Klavo"));
    QCOMPARE(c.titolo, QStringLiteral("File criptati"));
    QCOMPARE(c.testo, QStringLiteral("3 file criptati, 1 saltato"));
    QCOMPARE(c.azioni, QStringList({"apri-cartella", "Apri cartella"}));
    QCOMPARE(c.suggerimenti.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("klavo"));

    // The person clicks the action: the folder opens, once; another number opens nothing.
    QDBusConnection server = QDBusConnection(QStringLiteral("server"));
    const auto azione = [&](uint numero) {
        QDBusMessage segnale = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        segnale << numero << QStringLiteral("apri-cartella");
        QVERIFY(server.send(segnale));
    };
    QTest::qWait(100);
    azione(99);
    azione(41);
    QTRY_COMPARE(amb.piattaforma().fileAperti.size(), 1);
    QCOMPARE(amb.piattaforma().fileAperti[0].file, QStringLiteral("/tmp/Lettere"));
    azione(41);
    QTest::qWait(200);
    QCOMPARE(amb.piattaforma().fileAperti.size(), 1);
}

// Without a folder the call is made before Mostra returns, with no action offered.
void TestNotifiche::attesaPrimaDellaFine() {
    if (!server_)
        QVERIFY(Avvia());
    const std::size_t prima = server_->Chiamate().size();
    notifiche::Mostra(QStringLiteral("File decriptato"), QStringLiteral("a.Fft.### → a"));
    QCOMPARE(server_->Chiamate().size(), prima + 1);
    QVERIFY(server_->Chiamate().back().azioni.isEmpty());
}

// On an XEmbed tray a double click is the program's double click and Trigger (every click)
// nothing; through StatusNotifierItem, which never reports a double click, Trigger is it.
void TestNotifiche::clicIcona() {
    using A = QSystemTrayIcon;
    QVERIFY(!areaNotifica::StatusNotifierItem());
    QCOMPARE(areaNotifica::Messaggio(A::DoubleClick, false), 515);
    QCOMPARE(areaNotifica::Messaggio(A::Trigger, false), 0);
    QCOMPARE(areaNotifica::Messaggio(A::Context, false), 516);
    QCOMPARE(areaNotifica::Messaggio(A::MiddleClick, false), 0);

    QDBusConnection osservatore =
        QDBusConnection::connectToBus(QString::fromUtf8(indirizzo_), QStringLiteral("osservatore"));
    QVERIFY(osservatore.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QVERIFY(areaNotifica::StatusNotifierItem());
    QCOMPARE(areaNotifica::Messaggio(A::Trigger, true), 515);
    QCOMPARE(areaNotifica::Messaggio(A::DoubleClick, true), 515);
    QCOMPARE(areaNotifica::Messaggio(A::Context, true), 516);
    QVERIFY(osservatore.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QVERIFY(!areaNotifica::StatusNotifierItem());
}

QTEST_MAIN(TestNotifiche)
#include "test_notifiche.moc"
