#pragma once

// The archive password, Systm2.dll in the Windows directory: one line of code page 1252 text
// ended by CR LF, the whole file scrambled with RimescolaFile and SemePasswordArchivio. The
// archive is protected exactly when the file exists. Failures throw Errore.

#include <QString>

#include <optional>

namespace klavo::archivio {

QString FilePassword(const QString& cartella);

bool ArchivioProtetto(const QString& cartella);

// The stored password: the file's first line, without its line end. The file is unscrambled
// in memory and not touched, so the plain password never lies on disk. Nothing when there is
// no password file. A file whose first line is empty (emptied or damaged) can never match what
// is typed: it is refused with a message that says how to remove the protection by hand.
std::optional<QString> LeggiPasswordArchivio(const QString& cartella);

// Stores the password, scrambled, readable by its owner only, in place of the old one whole or
// not at all. A line break, or a character that code page 1252 cannot hold, is refused.
void ScriviPasswordArchivio(const QString& cartella, const QString& password);

// Removes the protection. A file already gone is no failure; any other throws ErroreArchivio.
void EliminaPasswordArchivio(const QString& cartella);

} // namespace klavo::archivio
