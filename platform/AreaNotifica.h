#pragma once

// The notification-area icon's clicks as the program's icon messages (515 a double click of the
// left button, 516 the right button). An icon served through StatusNotifierItem (Plasma, GNOME
// with AppIndicator, every Wayland session) reports a left click as Trigger and never a double
// click, so there Trigger is the double click; on an XEmbed tray, which reports Trigger on every
// click and DoubleClick too, only DoubleClick is.

#include <QSystemTrayIcon>

namespace klavo::areaNotifica {

inline constexpr int DoppioClic = 515;
inline constexpr int PulsanteDestro = 516;

// A StatusNotifierWatcher is on the session bus: Qt then serves the icon through it.
bool StatusNotifierItem();

// The icon message of a click, 0 for none.
int Messaggio(QSystemTrayIcon::ActivationReason motivo, bool statusNotifierItem);

} // namespace klavo::areaNotifica
