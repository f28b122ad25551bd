// The CSV reader of klavo-cli archivio importa and of the archive's import: any bytes are read or
// refused with an Italian message, never more; what it reads (records without a password
// included, as imports take them), written back by the exporter, reads the same.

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
    KLAVO_VERIFICA(LeggiCsv(ScriviCsv(registrazioni)) == registrazioni);
    return 0;
}
