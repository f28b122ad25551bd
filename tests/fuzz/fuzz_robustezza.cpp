// The strength estimator on any text (klavo-cli password valuta reads it from standard input):
// no crash, a score in its band of the bits, and Italian words never making it stronger.

#include "common/Robustezza.h"
#include "tests/fuzz/supporto/Fuzz.h"

#include <algorithm>

using namespace klavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    // Up to a long line: the library estimates the first 100 characters in full.
    const QByteArrayView byte = fuzz::Ingresso(dati, std::min<std::size_t>(dimensione, 400));
    const QString password = QString::fromUtf8(byte);
    const robustezza::Valutazione v =
        robustezza::Valuta(password, robustezza::ParoleDi(QStringLiteral("posta.example.it")));
    KLAVO_VERIFICA(v.punteggio >= 0 && v.punteggio <= 4);
    KLAVO_VERIFICA(v.punteggio == robustezza::Punteggio(v.bit));
    KLAVO_VERIFICA(robustezza::Valuta(password).bit <=
                   robustezza::Valuta(password, {}, robustezza::Dizionari::SoloInglesi).bit + 1e-9);
    return 0;
}
