#pragma once

// How the user's programs talk to the protection service klavo-guardia: a local socket; one
// request line, answered by lines, then the service closes the connection. The service knows
// who asks from the socket itself (the peer's user id), never from the request.
//   "ricarica\t<data folder>\n"  watch that folder of the user too, read its list now;
//                                answer "ok\n" or "errore\t<Italian text>\n"
//   "stato\n"                    one line for each path of the user's lists:
//                                "<state>\t<path>\n", state "protetto" or the Italian reason
//                                why the path is not protected; then "fine\n" (an answer cut
//                                short of it is no answer)
// Paths and texts are UTF-8. docs/protocollo-guardia.md has it whole.

namespace klavo::guardia {

inline constexpr char PresaPredefinita[] = "/run/klavo-guardia/presa";
inline constexpr char StatoPredefinito[] = "/var/lib/klavo-guardia";
inline constexpr char Protetto[] = "protetto";
// Where the installation puts the service and its unit.
inline constexpr char ProgrammaInstallato[] = "/usr/local/libexec/klavo-guardia";
inline constexpr char UnitaSystemd[] = "/etc/systemd/system/klavo-guardia.service";
// The data folder of a user, under the home folder.
inline constexpr char CartellaDatiUtente[] = "/.local/share/Klavo/Klavo";
inline constexpr char NomeLista[] = "mpvl.dll";

} // namespace klavo::guardia
