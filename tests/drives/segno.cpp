// A stranger's code planted on a portable disk or named from outside: whatever loads it leaves a
// line in $HOME/estraneo, the program that loaded it, a tab, and the file it was loaded from.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

__attribute__((constructor)) void Segna() {
    const char* casa = std::getenv("HOME");
    if (!casa)
        return;
    char programma[PATH_MAX] = {};
    if (readlink("/proc/self/exe", programma, sizeof programma - 1) < 0)
        return;
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Segna), &info);
    if (FILE* f = std::fopen((std::string(casa) + "/estraneo").c_str(), "a")) {
        std::fprintf(f, "%s\t%s\n", programma, info.dli_fname ? info.dli_fname : "");
        std::fclose(f);
    }
}

} // namespace
