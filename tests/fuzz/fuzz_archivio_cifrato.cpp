// The readers of the encrypted archive: any bytes given as SysDat.dll are refused, or opened
// only when sealed with the harness's password; any line given as Systm2.dll's is a verifier
// whose cost is within the accepted range, or nothing. No cost outside the range ever reaches
// the key derivation.

#include "archive/CifraturaArchivio.h"
#include "tests/fuzz/supporto/Fuzz.h"

#include <sqlite3.h>

using namespace klavo;
using namespace klavo::archivio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    const QByteArrayView byte = fuzz::Ingresso(dati, dimensione);
    if (const std::optional<cifratura::Verificatore> v =
            cifratura::LeggiVerificatore(QString::fromLatin1(byte))) {
        KLAVO_VERIFICA(derivazione::Ammessi(v->parametri));
        KLAVO_VERIFICA(v->sale.size() == cifratura::LunghezzaSale &&
                       v->valore.size() == cifratura::LunghezzaChiave);
    }
    cifratura::Testata t;
    if (cifratura::LeggiTestata(byte, t) != cifratura::Difetto::Nessuno)
        return 0;
    KLAVO_VERIFICA(derivazione::Ammessi(t.parametri));
    // Within the range but dear: the harness spares itself the derivation.
    if (t.parametri.memoriaKiB > 64 || t.parametri.passaggi > 2)
        return 0;
    const cifratura::Chiavi chiavi = cifratura::Deriva(
        Segreto::DaTesto(QStringLiteral("Gatto viola 2026")), t.sale, t.parametri);
    unsigned char* immagine = nullptr;
    qint64 lunghezza = 0;
    if (cifratura::Apri(chiavi, byte, &immagine, &lunghezza)) {
        KLAVO_VERIFICA(lunghezza == qint64(dimensione) - cifratura::LunghezzaTestata -
                                        cifratura::LunghezzaEtichetta);
        sqlite3_free(immagine);
    }
    return 0;
}
