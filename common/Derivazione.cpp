/*
 * Checks Argon2id cost parameters against fixed bounds and a cost threshold, derives keys with
 * libsodium's crypto_pwhash, and draws random bytes, calling PreparaSodio before each use of
 * libsodium.
 */
#include "common/Derivazione.h"

#include <sodium.h>

namespace klavo::derivazione {

static_assert(LunghezzaSale == crypto_pwhash_SALTBYTES);

bool Ammessi(Parametri p) {
    return p.passaggi >= 1 && p.passaggi <= PassaggiMassimi && p.memoriaKiB >= MemoriaMinimaKiB &&
           p.memoriaKiB <= MemoriaMassimaKiB;
}

bool CostoElevato(Parametri p) {
    // Worked numbers: the default costs 4 × 262144 = 1048576, times 4 gives 4194304; a header
    // asking 16 passes over 1048576 KiB gives 16777216, so it counts as high.
    return quint64(p.passaggi) * p.memoriaKiB >
           MultiploCostoElevato * Predefiniti.passaggi * Predefiniti.memoriaKiB;
}

Segreto Argon2id(const Segreto& password, QByteArrayView sale, Parametri parametri,
                 qsizetype lunghezza) {
    PreparaSodio();
    if (sale.size() != LunghezzaSale || !Ammessi(parametri))
        return {};
    Segreto chiave = Segreto::Spazio(lunghezza);
    // Memory goes from KiB to bytes in size_t; any failure of crypto_pwhash, such as too little
    // memory, gives an empty Segreto.
    if (crypto_pwhash(chiave.Byte(), static_cast<unsigned long long>(lunghezza), password.Dati(),
                      static_cast<unsigned long long>(password.Dimensione()),
                      reinterpret_cast<const unsigned char*>(sale.data()), parametri.passaggi,
                      std::size_t(parametri.memoriaKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return chiave;
}

QByteArray Casuali(qsizetype n) {
    PreparaSodio();
    QByteArray byte(n, Qt::Uninitialized);
    randombytes_buf(byte.data(), static_cast<std::size_t>(n));
    return byte;
}

} // namespace klavo::derivazione
