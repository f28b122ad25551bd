/*
 * Maps tray icon activations to the program's icon messages, given whether the icon is served
 * through StatusNotifierItem. The answer is false when the session bus is unreachable or has no
 * interface.
 */
#include "platform/AreaNotifica.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace klavo::areaNotifica {

bool StatusNotifierItem() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

int Messaggio(QSystemTrayIcon::ActivationReason motivo, bool statusNotifierItem) {
    switch (motivo) {
    case QSystemTrayIcon::DoubleClick:
        return DoppioClic;
    case QSystemTrayIcon::Trigger:
        return statusNotifierItem ? DoppioClic : 0;
    case QSystemTrayIcon::Context:
        return PulsanteDestro;
    // Middle clicks and unknown reasons give 0.
    default:
        return 0;
    }
}

} // namespace klavo::areaNotifica
