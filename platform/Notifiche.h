#pragma once

// Desktop notifications (org.freedesktop.Notifications on the session bus): a line that says
// what an operation did, with an action that opens the folder it worked in. Nothing is shown,
// and nothing waits, where no notification server answers; the call never blocks the windows.

#include <QString>

namespace klavo::notifiche {

// The notification; cartella, when given, is opened by its "Apri cartella" action (through the
// platform's "open", the file manager of the desktop). Without one it is sent at once and waited
// for (a second at most), for a program about to end.
void Mostra(const QString& titolo, const QString& testo, const QString& cartella = {});

} // namespace klavo::notifiche
