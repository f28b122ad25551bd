/*
 * Builds passphrases and measures them. Each word is drawn independently from the whole list, so a
 * word may repeat. The separator goes only between words, and the optional digit comes last.
 */
#include "generator/Passphrase.h"

#include <cmath>

namespace klavo::generatore {

QString Passphrase(FonteCasuale& fonte, const RichiestaPassphrase& richiesta) {
    QString frase;
    for (int i = 0; i < richiesta.parole; ++i) {
        if (i > 0)
            frase += richiesta.separatore;
        frase += QLatin1String(
            ParolePassphrase[fonte.Estrai(static_cast<quint32>(NumeroParolePassphrase))]);
    }
    if (richiesta.cifra)
        frase += QChar(u'0' + static_cast<char16_t>(fonte.Estrai(10)));
    return frase;
}

QStringList GeneraPassphrase(FonteCasuale& fonte, const RichiestaPassphrase& richiesta,
                             int numero) {
    QStringList frasi;
    for (int i = 0; i < numero; ++i)
        frasi.append(Passphrase(fonte, richiesta));
    return frasi;
}

double EntropiaPassphrase(const RichiestaPassphrase& richiesta) {
    // Five words from a list of L = 7,776 give 5 × 12.925 ≈ 64.6 bits, and ≈ 68.0 bits with the
    // digit.
    return richiesta.parole * std::log2(static_cast<double>(NumeroParolePassphrase)) +
           (richiesta.cifra ? std::log2(10.0) : 0.0);
}

} // namespace klavo::generatore
