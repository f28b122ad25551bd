#pragma once

// Installation of klavo-guardia as a system service, as root: the unit of the Debian package, or
// for a Klavo that no package installed the program copied where only root can change it with
// its own unit; enabled and started. And the way back.

#include <string>

namespace klavo::guardia {

// cartellaDati: a data folder of the user who asked through pkexec, to be watched as well
// (empty: none). The exit status.
int Installa(const std::string& cartellaDati);
// Stops and removes the service and lifts the immutable flags it set.
int Disinstalla();

// The systemd unit, as written.
std::string TestoUnita();

} // namespace klavo::guardia
