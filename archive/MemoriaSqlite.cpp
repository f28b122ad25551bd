#include "archive/MemoriaSqlite.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace klavo::archivio {

namespace {

// The engine's own allocator, which keeps each block's size (xSize): wiping needs nothing more.
sqlite3_mem_methods originale{};

void Libera(void* blocco) {
    if (!blocco)
        return;
    sodium_memzero(blocco, static_cast<std::size_t>(originale.xSize(blocco)));
    originale.xFree(blocco);
}

void* Alloca(int dimensione) {
    return originale.xMalloc(dimensione);
}

// Never grown in place: the old block is copied and wiped, since the C library's realloc may
// move it and leave the old bytes as they were.
void* Rialloca(void* blocco, int dimensione) {
    void* nuovo = originale.xMalloc(dimensione);
    if (!nuovo)
        return nullptr;
    const int vecchia = originale.xSize(blocco);
    std::memcpy(nuovo, blocco, static_cast<std::size_t>(std::min(vecchia, dimensione)));
    Libera(blocco);
    return nuovo;
}

int Dimensione(void* blocco) {
    return originale.xSize(blocco);
}

int Arrotonda(int dimensione) {
    return originale.xRoundup(dimensione);
}

int Inizia(void* dati) {
    return originale.xInit(dati);
}

void Termina(void* dati) {
    originale.xShutdown(dati);
}

} // namespace

bool InstallaMemoriaSqlite() {
    static std::once_flag fatto;
    static bool installata = false;
    std::call_once(fatto, [] {
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &originale) != SQLITE_OK || !originale.xSize)
            return;
        const sqlite3_mem_methods azzerante{Alloca,    Libera, Rialloca, Dimensione,
                                            Arrotonda, Inizia, Termina,  originale.pAppData};
        installata = sqlite3_config(SQLITE_CONFIG_MALLOC, &azzerante) == SQLITE_OK;
    });
    return installata;
}

} // namespace klavo::archivio
