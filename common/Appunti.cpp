/*
 * Puts a password on the clipboard and schedules its removal after the delay from LeggiSicurezza.
 * A counter lets only the timer of the latest copy act. When the platform reports the password
 * still there, a message is shown, and answering it triggers one more attempt to remove it.
 */
#include "common/Appunti.h"

#include "common/Messaggi.h"
#include "common/Sicurezza.h"
#include "platform/Piattaforma.h"

#include <QCoreApplication>
#include <QTimer>

namespace klavo::appunti {

namespace {

// Each copy; a later one takes over the clearing.
quint64 copie = 0;

} // namespace

const QString TestoRimasta =
    QStringLiteral("La password copiata potrebbe essere ancora negli appunti: mentre si lavora "
                   "in un'altra finestra, questo desktop non permette a Klavo di toglierla."
                   "\r\n\r\nPremere OK per toglierla ora, se c'è ancora.");

void CopiaPassword(const QString& password) {
    Piattaforma::attuale().ImpostaPasswordAppunti(password);
    // Each call moves the counter on, so the timer of an earlier copy finds a different value and
    // does nothing: the clearing always belongs to the newest copy.
    const quint64 questa = ++copie;
    const int secondi = LeggiSicurezza().secondiAppunti;
    // A delay of zero or less means the password is never cleared.
    if (secondi <= 0)
        return;
    QTimer::singleShot(secondi * 1000, QCoreApplication::instance(),
                       [questa, copia = QString(password.constData(), password.size())] {
                           if (questa != copie || !Piattaforma::impostata() ||
                               Piattaforma::attuale().TogliPasswordAppunti(copia) !=
                                   EsitoAppunti::Rimasta)
                               return;
                           // Answering the message gives Klavo the keyboard, and with it the
                           // clipboard.
                           Msg(TestoRimasta, Icona::Esclamazione);
                           // Checked again because the message stays open for an unbounded time,
                           // and the platform may no longer be set when it closes.
                           if (Piattaforma::impostata())
                               Piattaforma::attuale().TogliPasswordAppunti(copia);
                       });
}

} // namespace klavo::appunti
