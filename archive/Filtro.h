#pragma once

// Search as you type: the records whose URL, UserID or Informazioni contain a text, without
// regard to letter case or accents ("citta" finds "Città", "banca" finds
// "https://banca.example.it"). The archive's texts are read once into memory, folded, and looked
// through at each keystroke; a change of the archive makes them be read again.

#include "archive/Registrazioni.h"

#include <QList>
#include <QString>

#include <vector>

namespace klavo::archivio {

// Letter case folded and accents taken away (the marks of the canonical decomposition).
QString Piega(const QString& testo);

struct Trovata {
    Segnalibro posto;
    // URL and UserID, for a list.
    QString etichetta;
};

class Filtro {
public:
    // Read again at the next search.
    void Invalida() { letto_ = false; }
    // The places of the records that contain the text, in the archive's order; every record for
    // an empty text.
    QList<Trovata> Cerca(const Registrazioni& dati, const QString& testo);

private:
    struct Voce {
        Trovata trovata;
        QString testo;
    };
    std::vector<Voce> voci_;
    bool letto_ = false;
};

} // namespace klavo::archivio
