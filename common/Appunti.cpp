#include "common/Appunti.h"

#include "common/Sicurezza.h"
#include "platform/Piattaforma.h"

#include <QCoreApplication>
#include <QTimer>

namespace klavo::appunti {

namespace {

// Each copy; a later one takes over the clearing.
quint64 copie = 0;

} // namespace

void CopiaPassword(const QString& password) {
    Piattaforma::attuale().ImpostaPasswordAppunti(password);
    const quint64 questa = ++copie;
    const int secondi = LeggiSicurezza().secondiAppunti;
    if (secondi <= 0)
        return;
    QTimer::singleShot(secondi * 1000, QCoreApplication::instance(),
                       [questa, copia = QString(password.constData(), password.size())] {
                           if (questa == copie && Piattaforma::impostata() &&
                               Piattaforma::attuale().TestoAppunti() == copia)
                               Piattaforma::attuale().ImpostaTestoAppunti(QString());
                       });
}

} // namespace klavo::appunti
