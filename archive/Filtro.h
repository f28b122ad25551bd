#pragma once

// Search as you type: the records whose URL, UserID or Informazioni contain a text, without
// regard to letter case or accents ("citta" finds "Città", "banca" finds
// "https://banca.example.it"). The archive's texts are read once into memory, folded, and looked
// through at each keystroke; a change of the archive makes them be read again. A text that
// extends one searched lately is looked for among that one's matches only, so that typing and
// deleting stay quick on a large archive.

#include "archive/Registrazioni.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace klavo::archivio {

// Letter case folded and accents taken away (the marks of the canonical decomposition).
QString Piega(const QString& testo);

struct Trovata {
    Segnalibro posto;
    // The 0-based position in the archive when the texts were read.
    qsizetype posizione = 0;
};

class Filtro {
public:
    // Read again at the next search.
    void Invalida();
    bool Letto() const { return letto_; }
    // The archive's texts read now (else at the first search).
    void Leggi(const Registrazioni& dati);
    // The places of the records that contain the text, in the archive's order; every record for
    // an empty text.
    QList<Trovata> Cerca(const Registrazioni& dati, const QString& testo);
    // URL and UserID of a match of the last search, for a list.
    QString Etichetta(const Trovata& trovata) const;

private:
    struct Voce {
        Segnalibro posto;
        QString etichetta;
        QString testo;
    };
    // A recent search: its folded text and the indexes of its matches.
    struct Ricerca {
        QString testo;
        std::vector<std::uint32_t> indici;
    };
    std::vector<Voce> voci_;
    std::vector<Ricerca> recenti_;
    bool letto_ = false;
};

} // namespace klavo::archivio
