#pragma once

// The record of the named temporaries that this user's runs of Klavo are writing (on file
// systems without unnamed files): one small file each in the data folder, named after the
// writer's process and its start time and holding the temporary's device, inode and path. A
// run killed before it could remove its temporary leaves its record, and the next start of
// klavo or klavo-cli removes the temporary wherever it was, however long ago: its half-written
// plaintext does not wait for the next run in that same folder.

#include <QByteArray>

namespace klavo::provvisori {

// Records the temporary just created (open as fd) at that path, a relative one named whole from
// the working folder; the record's path, empty when none could be kept (no data folder) or
// written. Until Cancella, a signal that the process catches (platform/Interruzione.h) removes
// the record right after the temporary itself, never before it.
QByteArray Registra(int fd, const QByteArray& percorso);

// Drops a record once its temporary is gone or has its final name.
void Cancella(const QByteArray& scheda);

// At start: for every record whose writer is gone (no process with its number and start time),
// removes the temporary when it is still the same file (device and inode, a regular file of this
// user), then the record. A live run's records are left alone.
void RimuoviOrfani();

} // namespace klavo::provvisori
