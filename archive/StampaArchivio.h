#pragma once

// The archive on paper. Positions are in twips (1/1440 inch) from the top left of the printable
// area: each field's label at 150, its value on the next line at 300, two empty lines after each
// record, the first line 150 from the top of every page. Failures throw Errore, in Italian.

#include "archive/Registrazioni.h"

#include <QList>

class QImage;
class QPrinter;

namespace klavo::archivio {

// The printer font: Arial (Liberation Sans where Arial itself is not installed), 10 points.
inline constexpr int PuntiCarattereStampa = 10;

// Every record as four label and value pairs. A value holding line breaks prints as several
// lines under its label, one wider than the page wraps; pages break where the page ends. Nothing
// is printed for no records. Safe on a worker thread.
void StampaRegistrazioni(QPrinter& stampante, const QList<Registrazione>& registrazioni);

// A window's image at the size it has on screen (dpi: the screen's), reduced to fit the page when
// wider or taller. Safe on a worker thread.
void StampaImmagine(QPrinter& stampante, const QImage& immagine, qreal dpi);

} // namespace klavo::archivio
