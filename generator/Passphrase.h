#pragma once

// Passphrases: a few common Italian words drawn at random from a fixed list, joined by a
// separator, with a digit at the end if asked. Easy to remember and to type, and their strength
// is exact: N words of a list of L give N x log2(L) bits, the digit log2(10) more.

#include "generator/Casuale.h"

#include <QString>
#include <QStringList>

#include <cstddef>

namespace klavo::generatore {

// The words, compiled at build time from resources/parole/passphrase.txt: distinct, 3 to 9
// letters a-z, at least 7,776 of them, in alphabetical order.
extern const char* const ParolePassphrase[];
extern const std::size_t NumeroParolePassphrase;

inline constexpr int ParoleMinime = 3;
inline constexpr int ParoleMassime = 10;
inline constexpr int ParolePredefinite = 5;

struct RichiestaPassphrase {
    int parole = ParolePredefinite;
    QString separatore = QStringLiteral(" ");
    bool cifra = false; // a digit after the last word
};

QString Passphrase(FonteCasuale& fonte, const RichiestaPassphrase& richiesta);
QStringList GeneraPassphrase(FonteCasuale& fonte, const RichiestaPassphrase& richiesta, int numero);
// The bits of a passphrase drawn so, whatever its words turned out to be.
double EntropiaPassphrase(const RichiestaPassphrase& richiesta);

} // namespace klavo::generatore
