#pragma once

// klavo-cli archivio and the archive's automatic copies (Copie.h): a copy after a change, the
// plain copies replaced once the archive is encrypted, copie and ripristina.

#include "encryption/cli/StrumentoCifra.h"

#include <QString>

namespace klavo::archivio {
class Archivio;
}

namespace klavo::cli {

// A change saved: a copy of the archive, unless one was made in the last five minutes (as the
// window does). Its failure is said, the command done anyway.
void CopiaDovuta(const archivio::Archivio& archivio);
// The archive just encrypted: its plain copies replaced by an encrypted one, as the window does
// once the person agrees. What was done, or why not, for the standard error; empty when there
// were none.
QString SostituisciCopie(const archivio::Archivio& archivio);
// copie: what is in the folder of the copies. ripristina: a copy put in place of the archive
// (the current one kept as a copy too). Nothing is opened, no password asked: an encrypted copy
// asks its own at the next opening.
int ElencaCopie(Console& console);
int RipristinaDaCopia(const QString& nome, Console& console);

} // namespace klavo::cli
