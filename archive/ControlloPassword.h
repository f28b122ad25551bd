#pragma once

// The archive's password check-up: the records whose password is weak, used in other records
// too, equal to the User ID or containing it or the site's name. Each finding names its record
// and why; none holds anything of the password, so the list can be shown, printed or written
// by a script without giving a password away.

#include "archive/Registrazioni.h"

#include <QList>
#include <QString>

namespace klavo::archivio {

enum class Difetto { Debole, Riusata, UgualeUtente, ContieneUtente, ContieneSito };

struct Segnalazione {
    qsizetype posizione; // 0-based, in the archive's order
    Difetto difetto;
    // Debole: the estimator's reason (maybe empty). Riusata: how many other records.
    QString dettaglio;
};

// Weak is a score under 3. A record may be found for several reasons, one finding each, in the
// records' order.
QList<Segnalazione> ControllaPassword(const QList<Registrazione>& registrazioni);

// "Registrazione 3 (posta.example.it, mario): password debole (nome di una squadra)".
QString TestoSegnalazione(const Segnalazione& segnalazione, const Registrazione& registrazione);

} // namespace klavo::archivio
