// Setting.dat of the program folder, which anyone may have edited.

#include "common/Globali.h"
#include "platform/PiattaformaProva.h"
#include "shell/Impostazioni.h"
#include "tests/fuzz/supporto/Fuzz.h"

using namespace klavo;

namespace {

struct Opzioni {
    bool elimina, chiedi, salva;
    QString algoritmo;
    bool operator==(const Opzioni&) const = default;
};

Opzioni Attuali() {
    return {EliminaFileOrigine, ChiediPasswordAvvio, SalvaOpzioniUscita, AlgoritmoCodifica};
}

void Imposta(const Opzioni& o) {
    EliminaFileOrigine = o.elimina;
    ChiediPasswordAvvio = o.chiedi;
    SalvaOpzioniUscita = o.salva;
    AlgoritmoCodifica = o.algoritmo;
}

Opzioni Leggi(QByteArrayView byte, const Opzioni& prima) {
    fuzz::Scrivi(FileImpostazioni(), byte);
    Imposta(prima);
    // A file that can be read is never refused: an Errore here fails the run.
    LeggiOpzioni();
    return Attuali();
}

// Some line starts with the text given or, intera, is exactly that text.
bool Riga(QByteArrayView byte, QByteArrayView testo, bool intera) {
    for (qsizetype da = 0; (da = byte.indexOf(testo, da)) >= 0; ++da) {
        const qsizetype fine = da + testo.size();
        const bool inizio = da == 0 || byte[da - 1] == '\r' || byte[da - 1] == '\n';
        const bool chiusa = fine == byte.size() || byte[fine] == '\r' || byte[fine] == '\n';
        if (inizio && (!intera || chiusa))
            return true;
    }
    return false;
}

// A switch changes only through a line of its key, and is on only after the line "key=True".
bool Coerente(QByteArrayView byte, const char* chiave, bool prima, bool dopo) {
    const QByteArray uguale = QByteArray(chiave) + '=';
    if (!Riga(byte, uguale, false))
        return dopo == prima;
    return !dopo || Riga(byte, uguale + "True", true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Setting.dat lies in the program folder of the test platform, installed for the whole run.
    static PiattaformaProva piattaforma;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    const QByteArrayView byte = fuzz::Ingresso(dati, dimensione);
    const Opzioni spente{false, false, false, QStringLiteral("prima")};
    const Opzioni accese{true, true, true, QStringLiteral("prima")};

    for (const Opzioni& prima : {spente, accese}) {
        const Opzioni lette = Leggi(byte, prima);
        KLAVO_VERIFICA(Coerente(byte, "EliminaFileOrigine", prima.elimina, lette.elimina));
        KLAVO_VERIFICA(Coerente(byte, "ChiediPasswordAvvio", prima.chiedi, lette.chiedi));
        KLAVO_VERIFICA(Coerente(byte, "SalvaOpzioniUscita", prima.salva, lette.salva));
        if (!Riga(byte, "AlgoritmoCodifica=", false))
            KLAVO_VERIFICA(lette.algoritmo == prima.algoritmo);
    }

    // CR LF, lone CR and lone LF end lines alike.
    const Opzioni lette = Leggi(byte, spente);
    QByteArray soloLf = byte.toByteArray();
    soloLf.replace("\r\n", "\n").replace('\r', '\n');
    KLAVO_VERIFICA(Leggi(soloLf, spente) == lette);

    // What the program writes back from the options read is read as the same lines again.
    Imposta(lette);
    const QStringList righe = RigheImpostazioni();
    ScriviImpostazioni();
    Imposta(spente);
    LeggiOpzioni();
    KLAVO_VERIFICA(RigheImpostazioni() == righe);
    return 0;
}
