#pragma once

// What the service's source files share: its limits and intervals, its log, the clock, and the
// immutable flag and the state files that outlive a run.

#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace klavo::guardia {

// Every open of a guarded file, and every read through a descriptor opened before the guard
// where the kernel reports those (newer kernels skip files opened while nothing watched).
inline constexpr uint64_t Maschera = FAN_OPEN_PERM | FAN_ACCESS_PERM;
inline constexpr uint32_t EventiCartella = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                           IN_DELETE | IN_CREATE | IN_ATTRIB | IN_DELETE_SELF |
                                           IN_MOVE_SELF | IN_ONLYDIR;
inline constexpr int MassimoVoci = 10000;
// Every guarded file holds a descriptor: one user's lists together, and all users together, stay
// well under the process's limit, which the service's own work needs too.
inline constexpr int MassimoVociUtente = 10000;
inline constexpr int RiservaDescrittori = 512;
// Refused entries written out one by one at each reading; the rest summed up.
inline constexpr int VociRegistrate = 20;
inline constexpr off_t MassimaLista = 4 << 20;
inline constexpr int MassimoClienti = 32;
inline constexpr int MassimoClientiUtente = 4;
// Connections a user may open: a burst of ConnessioniUtente, then ConnessioniAlSecondo. Beyond
// them a connection is closed at once and the socket rests PausaPresa milliseconds, so that a
// user's loop of connections waits in the kernel's queue (CodaPresa long, taken whole at each
// turn of the loop) instead of keeping the service busy.
inline constexpr double ConnessioniUtente = 10;
inline constexpr double ConnessioniAlSecondo = 4;
inline constexpr long long PausaPresa = 50;
inline constexpr int CodaPresa = 16;
inline constexpr long long IntervalloRicarica = 1000;
inline constexpr int MassimoCartelleUtente = 8;
inline constexpr long long AttesaLettura = 10000;
inline constexpr long long AttesaCliente = 5000;
inline constexpr long long IntervalloRicerca = 30000;

// One line of the service's log (standard error, hence the journal).
void Registra(const std::string& testo);

// Milliseconds of the monotonic clock.
long long Adesso();

// The path through which an open file is reached again.
std::string Proc(int fd);

// Whether the file lies on a local file system with an immutable flag. Elsewhere the service never
// opens it: on FUSE or a network share the opening would be answered by another process, which
// could keep the service waiting.
bool FlagLocale(int fd);

// Whether the file lies on a file system of this computer's own disks or memory: not FUSE, not a
// network share, where another process answers and could keep the service waiting.
bool FileSystemLocale(int fd);

// Clears the immutable flag of an open file (O_PATH).
bool TogliImmutabile(int fd);

// A file of the state folder, replaced whole; its lines.
bool ScriviFileStato(const std::string& percorso, const std::string& contenuto);
std::vector<std::string> LeggiRigheStato(const std::string& percorso);

} // namespace klavo::guardia
