#pragma once

// File operations shared by every part of the program. Failures throw Errore with an Italian
// message naming the file and the cause.

#include "platform/Descrittore.h"
#include "platform/Interruzione.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace klavo {

// The Italian cause of a system error number (errno), for messages: never the system's English.
QString CausaErrore(int codice);
// "Impossibile leggere (scrivere) il file "…"." and the cause on the next line.
QString MessaggioLettura(const QString& percorso, int codice);
QString MessaggioScrittura(const QString& percorso, int codice);

QByteArray LeggiFile(const QString& percorso);
// Reads exactly the length asked from the descriptor: 0 when done, else errno (-1 when the end
// came first: the file got shorter meanwhile).
int LeggiEsatti(int fd, char* dati, qint64 lunghezza);

// Who may read a file written by ScriviFile.
enum class Accesso {
    // As the file already was; a new file as the user's file-creation mask says.
    Comune,
    // Its owner only, replaced or new: files holding a password.
    Riservato,
};
// Replaces the file whole: the new bytes reach the final name only once completely written and
// forced to disk, so that the file is either complete or untouched.
void ScriviFile(const QString& percorso, const QByteArray& dati, Accesso accesso = Accesso::Comune);
// Appends the bytes whole, forced to disk; on a failure the file is cut back to its old length.
void AggiungiAFile(const QString& percorso, const QByteArray& dati);
// A file is read-only when its owner may not write it (the read-only attribute of the file, which
// holds for every user, the administrator included).
bool SolaLettura(const QString& percorso);
// Deletes a file; not forced, a read-only file is refused. False when it was not deleted.
bool EliminaFile(const QString& percorso, bool forzato);
// A symbolic link (whether or not its target exists).
bool Collegamento(const QString& percorso);

// A file marked as in use by this process for as long as the object holds it (a lock on the
// open file, which the system drops when the process ends, however it ends).
class FileInUso {
public:
    FileInUso() = default;
    ~FileInUso() { Lascia(); }
    FileInUso(const FileInUso&) = delete;
    FileInUso& operator=(const FileInUso&) = delete;

    void Tieni(const QString& percorso);
    void Lascia();

private:
    Descrittore fd_;
};
// Deletes a file that no live process holds as in use; true when it is gone.
bool EliminaSeNonInUso(const QString& percorso);

// Removes the temporaries that interrupted runs of Klavo left in a folder (see FileNuovo), once
// per folder in a process. Temporaries of a run still going on are left alone.
void RimuoviProvvisoriAbbandonati(const QString& cartella);

// A new file written under a temporary name in the folder of its final name, which it takes
// only when complete. Where the file system can, the temporary has no name at all (O_TMPFILE):
// nothing of it can outlive the process. Elsewhere (FUSE, network and some removable media) it
// is a hidden ".klavo-….tmp" readable by its owner only, removed on interruption, recognised
// as abandoned by the next run in that folder, and removed by the next start of Klavo after a
// kill (see Provvisori.h). Destroyed before Conferma, it leaves nothing.
class FileNuovo {
public:
    // permessi: the final file's permission bits, set as they are (not masked).
    FileNuovo(const QString& finale, mode_t permessi);
    ~FileNuovo();
    FileNuovo(const FileNuovo&) = delete;
    FileNuovo& operator=(const FileNuovo&) = delete;

    bool Apri();
    bool Scrivi(const char* dati, qint64 lunghezza);
    bool Scrivi(const QByteArray& dati) { return Scrivi(dati.constData(), dati.size()); }

    enum class Esito { Fatto, NomeOccupato, Fallito };
    // Gives the final name. sostituisci: in place of a file of that name, else never (a name
    // taken is NomeOccupato, and nothing is replaced). durevole: the data and the name are
    // forced to disk first, for a file that is about to become the only copy of its data.
    Esito Conferma(bool sostituisci, bool durevole);

    // errno of the last failure.
    int Errore() const { return errore_; }
    // The open file (write-only), for work that needs it before Conferma; -1 when not open.
    int Descrittore() const { return fd_.fd(); }

private:
    bool Fallisce();
    void Chiudi();
    bool ApriConNome(const QByteArray& cartella);

    QByteArray finale_;
    mode_t permessi_;
    klavo::Descrittore fd_;
    // The temporary's name; empty while it has none.
    QByteArray provvisorio_;
    interruzione::DaRimuovere registro_;
    // The record of a named temporary, which lets a later start remove it after a kill.
    QByteArray scheda_;
    int errore_ = 0;
};

} // namespace klavo
