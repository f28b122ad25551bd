#pragma once

// What a process of Klavo does first, before it reads a password or a record.

namespace klavo {

// Keeps this process's memory out of core dumps (no core, whatever the system's settings) and
// out of reach of the user's other processes: not dumpable, so that no debugger of the same user
// attaches and /proc/PID/mem, environ, maps and the like belong to root. A process that holds
// passwords or records calls it at the very start of main(), before anything could be read.
void ProteggiProcesso();

} // namespace klavo
