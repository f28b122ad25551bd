#pragma once

// klavo-cli drive: encrypted virtual drives from a command line, for scripts and tests: a new
// VeraCrypt or TrueCrypt container made as KlavoFormat.exe makes it, opened and closed through
// udisks2 as TrueCrypt.exe does. The password (and a PIM) never stand on the command line.

#include "encryption/cli/StrumentoCifra.h"

#include <QString>
#include <QStringList>

namespace klavo::cli {

QString UsoDrive();

// The arguments after "drive". Exit status: UscitaRiuscita, 1 for a refusal or a failure,
// UscitaRigaErrata.
int EseguiDrive(const QStringList& argomenti, Console& console);

} // namespace klavo::cli
