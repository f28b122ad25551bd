#pragma once

// The system-information tool that the about box starts. Linux has no registry that names one:
// the first of the known desktop tools found on the search path is taken.

#include <QString>

namespace klavo {

// The command line that starts the first tool found, in this order: hardinfo, kinfocenter,
// gnome-control-center on its information panel, cpu-x, gnome-system-monitor. Empty when none
// is installed.
QString ComandoInformazioniSistema();

// What to install when no tool is found: the Debian packages of the tools above.
inline const QString MessaggioStrumentiSistema =
    QStringLiteral("\r\n\r\nPer averle, installare uno dei pacchetti hardinfo, kinfocenter, "
                   "gnome-control-center, cpu-x, gnome-system-monitor (ad esempio con il comando "
                   "\"sudo apt install hardinfo\").");

} // namespace klavo
