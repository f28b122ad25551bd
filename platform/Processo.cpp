#include "platform/Processo.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace klavo {

void ProteggiProcesso() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Both: with fs.suid_dumpable at 2 a process that is not dumpable still dumps (for root's
    // eyes, but a crash reporter keeps it); a soft limit of 0 stops the kernel and the crash
    // reporters alike. The hard limit stays, so that the programs that Klavo opens for the user
    // (which inherit the limit, but become dumpable again at their exec) may raise theirs.
    rlimit limite{};
    if (getrlimit(RLIMIT_CORE, &limite) != 0)
        limite.rlim_max = 0;
    limite.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &limite);
}

} // namespace klavo
