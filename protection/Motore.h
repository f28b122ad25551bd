#pragma once

// The two programs of De Raduvadori that the wizard copies into the user's data folder:
// SysScan.exe (Library.dll), the starter, and Systemscan.exe (Scan.exe), the state viewer.

#include "protection/ClienteGuardia.h"

#include <QString>

namespace klavo::protezione {

// The starter: asks the service to watch the data folder and read its list now; when no service
// answers, explains why one is needed and installs it through pkexec with the service program
// of the program folder. The exit status.
int AvviaGuardia(const QString& cartellaDati, const QString& cartellaProgramma,
                 const QString& presa);

// The state of protection of the user's files: the service's own when it runs, else every path
// of the list in the data folder marked as unprotected.
struct StatoProtezione {
    bool servizioAttivo = false;
    QList<guardia::StatoFile> file;
};
StatoProtezione LeggiStato(const QString& cartellaDati, const QString& presa);
// The state as lines of text, for a terminal.
QString TestoStato(const StatoProtezione& stato);

} // namespace klavo::protezione
