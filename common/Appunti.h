#pragma once

// The one way Klavo puts a password on the clipboard: marked so that clipboard managers do not
// keep it, and taken away after the delay of this user's settings (Sicurezza.dat), but only if
// the clipboard still holds it: what another program put there since stays.

#include <QString>

namespace klavo::appunti {

void CopiaPassword(const QString& password);

} // namespace klavo::appunti
