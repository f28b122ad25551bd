// The clipboard that forgets a password: where the desktop refuses, the user is told and the
// answer gives Klavo what it needs; and, under a real Wayland compositor, what Qt's Wayland
// client can and cannot do there. The compositor is weston on a virtual X display, the one of
// Debian's headless choices that gives its clients a seat with a keyboard (weston's headless
// backend has no seat, cage refuses root); weston offers no data-control protocol, so without
// the keyboard the password stays and the user must be told. weston also keeps a copy of every
// selection as its own, as clipboard managers do: Klavo's offer goes, its password stays. Where
// Xvfb, weston, Qt's Wayland plugin or wl-clipboard is missing those cases skip, saying what is
// missing.

#include "common/Appunti.h"
#include "common/Sicurezza.h"
#include "platform/PiattaformaQt.h"
#include "platform/Wayland.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/Sanitizzatori.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/prctl.h>

using namespace klavo;

namespace {

// Why the Wayland cases cannot run here; empty when the compositor is up.
QString senzaWayland;
// How long the compositor may take to move the keyboard: on a loaded machine (a full test run
// beside a virtual machine) seconds, not milliseconds.
constexpr int Tastiera = 15000;

// The X display weston draws on, whose keyboard is weston's.
QString schermoX;

// Xvfb and weston on it, for this test's time, in folders of its own.
class Compositore {
public:
    // Empty text when it is up, else what is missing.
    QString Avvia() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so");
        for (const char* programma : {"wl-copy", "wl-paste", "weston-simple-shm", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(programma)).isEmpty())
                return QStringLiteral("%1 manca (wl-clipboard, weston, xdotool)").arg(programma);
        if (xvfb.isEmpty() || weston.isEmpty())
            return QStringLiteral("Xvfb o weston mancano (xvfb, weston)");
        if (!QFile::exists(plugin))
            return QStringLiteral("il plugin Wayland di Qt manca (qt6-wayland)");
        if (!cartella_.isValid())
            return QStringLiteral("nessuna cartella temporanea");
        QFile::setPermissions(cartella_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A display number no other X server holds.
        int numero = 140;
        while (numero < 240 && QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(numero)))
            ++numero;
        // Both end with the test, however it ends.
        for (QProcess* p : {&xvfb_, &weston_})
            p->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        xvfb_.start(xvfb, {QStringLiteral(":%1").arg(numero), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24")});
        const QString socketX = QStringLiteral("/tmp/.X11-unix/X%1").arg(numero);
        if (!Attendi([&] { return QFile::exists(socketX); }))
            return QStringLiteral("Xvfb non parte");
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        schermoX = QStringLiteral(":%1").arg(numero);
        ambiente.insert(QStringLiteral("DISPLAY"), schermoX);
        ambiente.insert(QStringLiteral("XDG_RUNTIME_DIR"), cartella_.path());
        // No weston.ini of the user's.
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), cartella_.path());
        ambiente.remove(QStringLiteral("WAYLAND_DISPLAY"));
        weston_.setProcessEnvironment(ambiente);
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        weston_.start(weston,
                      {QStringLiteral("--backend=x11-backend.so"),
                       QStringLiteral("--socket=klavo-prova"), QStringLiteral("--idle-time=0"),
                       QStringLiteral("--width=800"), QStringLiteral("--height=600")});
        if (!Attendi([&] { return QFile::exists(cartella_.filePath("klavo-prova")); }))
            return QStringLiteral("weston non parte: ") +
                   QString::fromLocal8Bit(weston_.readAll()).left(300);
        qputenv("XDG_RUNTIME_DIR", cartella_.path().toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", "klavo-prova");
        return {};
    }

    ~Compositore() {
        for (QProcess* p : {&weston_, &xvfb_}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

private:
    template <class F> static bool Attendi(F pronto) {
        for (int i = 0; i < 100; ++i) {
            if (pronto())
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir cartella_;
    QProcess xvfb_;
    QProcess weston_;
};

// The clipboard as another client reads it.
QString Incolla() {
    // Qt sends its requests when its loop next waits.
    QTest::qWait(50);
    QProcess p;
    p.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    // It waits for the compositor: the test's own events must keep coming meanwhile. Those
    // events may include wl-paste's end, after which waitForFinished only says false: the state
    // ends the loop, and a deadline a wl-paste that never answers.
    const QDeadlineTimer limite(10000);
    while (p.state() != QProcess::NotRunning && !limite.hasExpired()) {
        p.waitForFinished(20);
        QCoreApplication::processEvents();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("(wl-paste non ha risposto)");
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
               ? QString::fromUtf8(p.readAllStandardOutput())
               : QString();
}

// A click in the middle of weston's output, over Klavo's full-screen window, as the user's
// click on "Copia" or back into Klavo: it gives Klavo the keyboard, and Qt's next request to the
// compositor carries its serial (weston refuses one at the serial the clipboard was set with).
void Clic() {
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DISPLAY"), schermoX);
    p.setProcessEnvironment(ambiente);
    // In from outside weston's window: weston takes the pointer on entering it.
    p.start(QStringLiteral("xdotool"),
            QStringLiteral("mousemove 1000 700 sleep 0.1 mousemove 400 300 sleep 0.1 click 1")
                .split(QLatin1Char(' ')));
    p.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), Tastiera);
    QTest::qWait(100);
}

const QString Password = QStringLiteral("Zq7!vento-Marmotta");

} // namespace

class TestAppunti : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detta_data();
    void detta();
    void waylandConLaTastiera();
    void waylandSenzaLaTastiera();
    void waylandSostituita();
};

// A desktop that refuses: one message, after the delay; answering it takes the password away
// when the answer gave Klavo the keyboard, and only then.
void TestAppunti::detta_data() {
    QTest::addColumn<bool>("rispostaDaLaTastiera");
    QTest::addColumn<QString>("dopo");
    QTest::newRow("la risposta dà la tastiera") << true << QString();
    QTest::newRow("ancora senza") << false << Password;
}

void TestAppunti::detta() {
    QFETCH(bool, rispostaDaLaTastiera);
    QFETCH(QString, dopo);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    ScriviSicurezza({1, true, 0});
    p.appuntiBloccati = true;
    p.RispondiCon([&](const Messaggio&) {
        p.appuntiBloccati = !rispostaDaLaTastiera;
        return Risposta::OK;
    });
    appunti::CopiaPassword(Password);
    QVERIFY(p.appuntiPassword);
    QTest::qWait(500);
    QVERIFY(p.messaggi.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(p.messaggi.size(), 1, 3000);
    QCOMPARE(p.messaggi[0].testo, appunti::TestoRimasta);
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Klavo"));
    QCOMPARE(p.appunti, dopo);
    QTest::qWait(1200);
    QCOMPARE(p.messaggi.size(), 1);
}

// With the keyboard, Qt's own request clears it.
void TestAppunti::waylandConLaTastiera() {
    if (!senzaWayland.isEmpty())
        QSKIP(qPrintable(senzaWayland));
    PiattaformaQt qt;
    QWidget w;
    w.showFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), Tastiera);
    Clic();
    qt.ImpostaPasswordAppunti(Password);
    QCOMPARE(Incolla(), Password);
    // wl-paste took the keyboard: the user comes back to Klavo, whose window has it again once
    // the compositor says so.
    Clic();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), Tastiera);
    QCOMPARE(qt.TogliPasswordAppunti(Password), EsitoAppunti::Tolta);
    QCOMPARE(Incolla(), QString());
}

// Without it the compositor would ignore Qt: the password goes through data-control where the
// compositor offers it, else it stays and Klavo says so; once the user is back in Klavo, Qt's
// own request clears it.
void TestAppunti::waylandSenzaLaTastiera() {
    if (!senzaWayland.isEmpty())
        QSKIP(qPrintable(senzaWayland));
    QVERIFY2(!wayland::OffreControlloAppunti(), "weston non offre data-control");
    PiattaformaQt qt;
    QWidget w;
    w.showFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), Tastiera);
    Clic();
    qt.ImpostaPasswordAppunti(Password);
    // Another program's window in front.
    QProcess altra;
    altra.start(QStringLiteral("weston-simple-shm"));
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), Tastiera);
    QCOMPARE(Incolla(), Password);
    QCOMPARE(qt.TogliPasswordAppunti(Password), EsitoAppunti::Rimasta);
    QCOMPARE(Incolla(), Password);
    // The user answers: the other window goes, Klavo has the keyboard.
    altra.kill();
    altra.waitForFinished();
    Clic();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), Tastiera);
    QCOMPARE(qt.TogliPasswordAppunti(Password), EsitoAppunti::Tolta);
    QCOMPARE(Incolla(), QString());
}

// What another program put there meanwhile is never touched: unknown while Klavo is in the
// background, seen and kept once the user is back.
void TestAppunti::waylandSostituita() {
    if (!senzaWayland.isEmpty())
        QSKIP(qPrintable(senzaWayland));
    PiattaformaQt qt;
    QWidget w;
    w.showFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), Tastiera);
    Clic();
    qt.ImpostaPasswordAppunti(Password);
    const QString altro = QStringLiteral("scritto da un altro programma");
    QProcess copia;
    copia.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), altro});
    QTRY_COMPARE_WITH_TIMEOUT(Incolla(), altro, Tastiera);
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), Tastiera);
    QCOMPARE(qt.TogliPasswordAppunti(Password), EsitoAppunti::Rimasta);
    Clic();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), Tastiera);
    QCOMPARE(qt.TogliPasswordAppunti(Password), EsitoAppunti::Sostituita);
    QCOMPARE(Incolla(), altro);
    copia.kill();
    copia.waitForFinished();
}

int main(int argc, char* argv[]) {
    auto compositore = std::make_unique<Compositore>();
#ifdef KLAVO_SANITIZZATO
    // Qt's Wayland client and libwayland keep the clipboard's data at exit, which the leak
    // check would report as Klavo's: the Wayland cases run in the ordinary build.
    senzaWayland = QStringLiteral("Con AddressSanitizer i casi Wayland non si eseguono: il client "
                                  "Wayland di Qt non libera gli appunti all'uscita.");
#else
    senzaWayland = compositore->Avvia();
#endif
    if (senzaWayland.isEmpty())
        qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    TestAppunti prova;
    // The application leaves before the compositor: Qt ends a program whose compositor went.
    return QTest::qExec(&prova, argc, argv);
}

#include "test_appunti.moc"
