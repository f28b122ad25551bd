#pragma once

// An export written straight into a Forte file: the clear text goes from memory to the cipher
// through a socket pair, so no clear file ever lies on disk, not even for a moment.

#include <QByteArray>
#include <QString>

namespace klavo::archivio {

// The name of the Forte file for an export's name: name + ".Fft.###".
QString NomeEsportazioneCifrata(const QString& file);

// Encrypts the bytes with the password into the file (owner-only, whole or absent). Throws
// Errore with the cipher's own message.
void ScriviCifrato(const QString& file, const QByteArray& chiaro, const QString& password);

} // namespace klavo::archivio
