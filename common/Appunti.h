#pragma once

// The one way Klavo puts a password on the clipboard: marked so that clipboard managers do not
// keep it, and taken away after the delay of this user's settings (Sicurezza.dat), but only if
// the clipboard still holds it: what another program put there since stays. Where the desktop
// does not let Klavo take it away (Wayland, another program's window in front, no data-control
// protocol), a message says so, and answering it gives Klavo what it needs to take it away.

#include <QString>

namespace klavo::appunti {

void CopiaPassword(const QString& password);

// The message shown when the password could not be taken away.
extern const QString TestoRimasta;

} // namespace klavo::appunti
