/*
 * Saves the options behind a progress window: ScriviImpostazioni runs under attesa::Esegui, and an
 * Errore it throws becomes an exclamation message instead of leaving the function.
 */
#include "shell/Opzioni.h"

#include "common/Attesa.h"
#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Frm_Avanzamento.h"
#include "common/Messaggi.h"
#include "shell/Impostazioni.h"

namespace klavo {

void SalvaOpzioni(const QString& titolo) {
    auto& avanzamento = finestre::Finestra<Frm_Avanzamento>();
    avanzamento.ImpostaTitolo(titolo);
    avanzamento.show();
    try {
        attesa::Esegui(ScriviImpostazioni);
    } catch (const Errore& e) {
        Msg(e.messaggio() + QStringLiteral("\r\n\r\nLe opzioni restano in vigore fino alla "
                                           "chiusura del programma."),
            Icona::Esclamazione);
    }
}

} // namespace klavo
