#pragma once

// The key derivation that Klavo's authenticated formats share (Forte files, the encrypted
// archive): Argon2id version 1.3, one lane, through libsodium, at a cost that each file states
// in its header and that a reader checks against fixed bounds before deriving anything, so that
// a crafted file cannot make Klavo work for minutes or take all the memory.

#include "common/Segreto.h"

#include <QByteArray>
#include <QByteArrayView>

namespace klavo::derivazione {

inline constexpr qsizetype LunghezzaSale = 16;

struct Parametri {
    quint32 passaggi;
    quint32 memoriaKiB;
    bool operator==(const Parametri&) const = default;
};
inline constexpr quint32 PassaggiMassimi = 16;
inline constexpr quint32 MemoriaMinimaKiB = 8;
inline constexpr quint32 MemoriaMassimaKiB = 1048576;
bool Ammessi(Parametri parametri);

// The cost that Klavo writes by default (Forte files and the encrypted archive alike): about half
// a second and 256 MiB on a desktop of 2026.
inline constexpr Parametri Predefiniti{4, 262144};
// A header asking more than this many times the default cost (passes x memory) is refused unless
// the person confirms it, before any derivation runs: a crafted file within the bounds above
// can still ask 16 passes over 1 GiB, some 16 s each.
inline constexpr quint64 MultiploCostoElevato = 4;
bool CostoElevato(Parametri parametri);

// The master key of that length; empty when the salt or the cost is out of bounds or libsodium
// cannot have the memory.
Segreto Argon2id(const Segreto& password, QByteArrayView sale, Parametri parametri,
                 qsizetype lunghezza);

// Random bytes from the system's generator (salts, nonces).
QByteArray Casuali(qsizetype n);

} // namespace klavo::derivazione
