/*
 * Closes the archive once, at the first screen lock, logind session lock or idle timeout. The
 * constructor reads the settings once and wires up each source they ask for: D-Bus signals go to
 * slots, and a single-shot timer is restarted by an application-wide event filter on every key,
 * click, mouse move or wheel. Every source ends in Blocca, which lets only the first one through
 * and runs the callback later, from the event loop.
 */
#include "archive/BloccoArchivio.h"

#include "common/Sicurezza.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEvent>

#include <unistd.h>

namespace klavo {

BloccoArchivio::BloccoArchivio(QObject* padre, std::function<void()> blocca)
    : QObject(padre), blocca_(std::move(blocca)) {
    const ImpostazioniSicurezza s = LeggiSicurezza();
    if (s.bloccaConSchermo) {
        QDBusConnection sessione = QDBusConnection::sessionBus();
        // An empty service name takes the signal from any sender on each of these three paths.
        for (const auto& [percorso, interfaccia] :
             {std::pair{"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
              {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
              {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"}})
            sessione.connect({}, QString::fromLatin1(percorso), QString::fromLatin1(interfaccia),
                             QStringLiteral("ActiveChanged"), this, SLOT(SchermoAttivo(bool)));
        // logind's session of this process, when there is one.
        QDBusConnection sistema = QDBusConnection::systemBus();
        QDBusInterface login(QStringLiteral("org.freedesktop.login1"),
                             QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), sistema);
        if (login.isValid()) {
            // Asks logind for the session of this process id; without a session the reply is
            // invalid and no Lock is connected.
            const QDBusReply<QDBusObjectPath> sessioneLogin =
                login.call(QStringLiteral("GetSessionByPID"), quint32(getpid()));
            if (sessioneLogin.isValid())
                sistema.connect(QStringLiteral("org.freedesktop.login1"),
                                sessioneLogin.value().path(),
                                QStringLiteral("org.freedesktop.login1.Session"),
                                QStringLiteral("Lock"), this, SLOT(SessioneBloccata()));
        }
    }
    if (s.minutiInattivita > 0) {
        minuti_ = s.minutiInattivita;
        inattivita_.setSingleShot(true);
        connect(&inattivita_, &QTimer::timeout, this, &BloccoArchivio::Blocca);
        RiprendiConteggio();
        QCoreApplication::instance()->installEventFilter(this);
    }
}

void BloccoArchivio::RiprendiConteggio() {
    // Reads minuto_ at each restart: 5 configured minutes at the default minute give 300000 ms,
    // and a new ImpostaMinuto counts from the next input.
    inattivita_.start(minuto_ * minuti_);
}

bool BloccoArchivio::eventFilter(QObject* oggetto, QEvent* evento) {
    switch (evento->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        RiprendiConteggio();
        break;
    default:
        break;
    }
    // Never consumes the event: input only restarts the count.
    return QObject::eventFilter(oggetto, evento);
}

void BloccoArchivio::SchermoAttivo(bool attivo) {
    if (attivo)
        Blocca();
}

void BloccoArchivio::SessioneBloccata() {
    Blocca();
}

void BloccoArchivio::Blocca() {
    // fatto_ is never cleared, so later signals or a timeout queue nothing more.
    if (fatto_)
        return;
    fatto_ = true;
    inattivita_.stop();
    // Called when the loop is free again: the archive's own work is never cut in the middle.
    QMetaObject::invokeMethod(
        this, [this] { blocca_(); }, Qt::QueuedConnection);
}

} // namespace klavo
