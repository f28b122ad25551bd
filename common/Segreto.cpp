/*
 * Holds secrets in memory from libsodium's sodium_malloc. Each way of building one first makes
 * sure libsodium is initialised, then copies the given bytes in or zeroes new room. The destructor
 * and the move assignment give the memory back with sodium_free. A move hands the pointer over and
 * leaves the source empty, and copying is deleted, so one buffer is never freed twice. Cancella
 * overwrites Qt strings that carried a secret on the way in, then empties them.
 */
#include "common/Segreto.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <new>

namespace klavo {

void PreparaSodio() {
    static std::once_flag fatto;
    std::call_once(fatto, [] {
        // If sodium_init fails, the exception leaves the once_flag unset, so a later call tries
        // again.
        if (sodium_init() < 0)
            throw std::bad_alloc();
    });
}

Segreto::Segreto(QByteArrayView byte) {
    PreparaSodio();
    // Empty input allocates nothing: dati_ stays null and Vuoto() is true.
    if (byte.isEmpty())
        return;
    dati_ = static_cast<char*>(sodium_malloc(static_cast<std::size_t>(byte.size())));
    if (!dati_)
        throw std::bad_alloc();
    std::memcpy(dati_, byte.data(), static_cast<std::size_t>(byte.size()));
    dimensione_ = byte.size();
}

Segreto Segreto::DaTesto(const QString& testo) {
    QByteArray utf8 = testo.toUtf8();
    Segreto s(utf8);
    // The temporary UTF-8 copy is wiped once the Segreto holds its own bytes.
    Cancella(utf8);
    return s;
}

Segreto Segreto::Spazio(qsizetype dimensione) {
    PreparaSodio();
    Segreto s;
    // A size of zero or less gives an empty Segreto, not an allocation.
    if (dimensione <= 0)
        return s;
    s.dati_ = static_cast<char*>(sodium_malloc(static_cast<std::size_t>(dimensione)));
    if (!s.dati_)
        throw std::bad_alloc();
    sodium_memzero(s.dati_, static_cast<std::size_t>(dimensione));
    s.dimensione_ = dimensione;
    return s;
}

Segreto::~Segreto() {
    // sodium_free wipes the memory before it gives it back.
    if (dati_)
        sodium_free(dati_);
}

Segreto::Segreto(Segreto&& altro) noexcept : dati_(altro.dati_), dimensione_(altro.dimensione_) {
    altro.dati_ = nullptr;
    altro.dimensione_ = 0;
}

Segreto& Segreto::operator=(Segreto&& altro) noexcept {
    if (this != &altro) {
        // The self-move check keeps the buffer from being freed and then adopted again as a
        // dangling pointer.
        if (dati_)
            sodium_free(dati_);
        dati_ = altro.dati_;
        dimensione_ = altro.dimensione_;
        altro.dati_ = nullptr;
        altro.dimensione_ = 0;
    }
    return *this;
}

void Cancella(QString& testo) {
    // Only a string that owns its characters alone may be written through; a shared one would
    // be copied by the write and its other holders keep theirs anyway.
    if (!testo.isDetached() || testo.isEmpty()) {
        // A shared or empty string is only cleared: clear() drops this holder's reference without
        // writing into data that others still hold.
        testo.clear();
        return;
    }
    sodium_memzero(testo.data(), static_cast<std::size_t>(testo.size()) * sizeof(QChar));
    testo.clear();
}

void Cancella(QByteArray& byte) {
    if (!byte.isDetached() || byte.isEmpty()) {
        byte.clear();
        return;
    }
    sodium_memzero(byte.data(), static_cast<std::size_t>(byte.size()));
    byte.clear();
}

} // namespace klavo
