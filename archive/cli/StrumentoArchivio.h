#pragma once

// klavo-cli archivio: the password archive from a command line, over the same store and rules
// as the archive window (its password, its Find), for scripts and for moving passwords in and
// out of Klavo as CSV.

#include "encryption/cli/StrumentoCifra.h"

#include <QString>
#include <QStringList>

namespace klavo::cli {

QString UsoArchivio();

// The arguments after "archivio". CartellaWindows must be set: the archive lives there. Exit
// status: UscitaRiuscita, 1 for a refusal, a failure or a search without result,
// UscitaRigaErrata.
int EseguiArchivio(const QStringList& argomenti, Console& console);

} // namespace klavo::cli
