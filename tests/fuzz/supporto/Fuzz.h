#pragma once

// What the fuzz harnesses share: the input as bytes, a property check that stops the run and a
// folder of their own for inputs that are read from files, created once per process and
// removed when the process ends normally.

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace klavo::fuzz {

inline QByteArrayView Ingresso(const std::uint8_t* dati, std::size_t dimensione) {
    return {reinterpret_cast<const char*>(dati), static_cast<qsizetype>(dimensione)};
}

// Prints the property that did not hold and aborts: libFuzzer keeps the input as a crash.
[[noreturn]] void Fallisci(const char* proprieta, const char* file, int riga);

// The folder of this process, in the temporary folder (tools/fuzz.sh points it at memory).
QString Cartella();
// Writes the bytes into a file of that folder (or the full path given), replacing it, and
// returns its path.
QString Scrivi(const QString& nome, QByteArrayView byte);

} // namespace klavo::fuzz

#define KLAVO_VERIFICA(condizione)                                                                 \
    ((condizione) ? void() : ::klavo::fuzz::Fallisci(#condizione, __FILE__, __LINE__))
