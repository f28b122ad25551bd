#pragma once

// klavo-cli password: the strength estimator for scripts. "valuta" reads one password a line
// from standard input and writes for each its score, its bits and the reason, never the
// password itself.

#include "encryption/cli/StrumentoCifra.h"

#include <QString>
#include <QStringList>

namespace klavo::cli {

QString UsoPassword();

// The arguments after "password". Exit status: UscitaRiuscita, UscitaRigaErrata.
int EseguiPassword(const QStringList& argomenti, Console& console);

// A password read from standard input to be set (the archive's, a drive's): a line on standard
// error when it is weak, since no one can be asked there.
void AvvisaSeDebole(const QString& password, Console& console);

} // namespace klavo::cli
