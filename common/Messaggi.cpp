/*
 * Each function packs its arguments into a request and forwards it to the current platform's
 * MostraMessaggio or ChiediTesto; the password box sets the request's fourth field, which hides
 * what is typed, and leaves the default text empty.
 */
#include "common/Messaggi.h"

namespace klavo {

Risposta Msg(const QString& testo, Icona icona, Pulsanti pulsanti, const QString& titolo,
             std::optional<Risposta> predefinito) {
    return Piattaforma::attuale().MostraMessaggio({testo, titolo, icona, pulsanti, predefinito});
}

QString InputBoxPassword(const QString& prompt, const QString& titolo) {
    return Piattaforma::attuale().ChiediTesto({prompt, titolo, {}, true});
}

QString InputBox(const QString& prompt, const QString& titolo, const QString& predefinito) {
    return Piattaforma::attuale().ChiediTesto({prompt, titolo, predefinito});
}

} // namespace klavo
