// The CSV reader of klavo-cli archivio importa: any bytes are read or refused with an Italian
// message, never more; what it reads has a password in every record and, written back by the
// exporter, reads the same.

#include "archive/Csv.h"
#include "common/Errore.h"
#include "tests/fuzz/supporto/Fuzz.h"

using namespace klavo;
using namespace klavo::archivio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    QList<Registrazione> registrazioni;
    try {
        registrazioni = LeggiCsv(fuzz::Ingresso(dati, dimensione));
    } catch (const Errore& e) {
        KLAVO_VERIFICA(!e.messaggio().isEmpty());
        return 0;
    }
    for (const Registrazione& r : registrazioni)
        KLAVO_VERIFICA(!r[CampoPassword].isEmpty());
    KLAVO_VERIFICA(LeggiCsv(ScriviCsv(registrazioni)) == registrazioni);
    return 0;
}
