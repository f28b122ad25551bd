#pragma once

// Creation of a container as KlavoFormat.exe receives it: the create line read and checked, the
// volume written under a temporary name, formatted through udisks2 when asked, and only then
// given its name. The state of the work is kept in a small file that "TrueCrypt Format.exe"
// follows.

#include "drives/Formati.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace klavo::creazione {

inline const QString FormattaInSeguito = QStringLiteral("Formatta in seguito");

struct Richiesta {
    QString contenitore;
    QString algoritmo;
    qint64 megabyte = 0;
    QString password;
    // "FAT", "NTFS", "ext4" or FormattaInSeguito.
    QString fileSystem;
    // Five fields make a TrueCrypt volume, as the line always did; a sixth names the format.
    volume::Formato formato = volume::Formato::TrueCrypt;
    // The line's seventh field, truecrypt::CampoPim: a PIM follows on standard input.
    bool conPim = false;
    quint32 pim = 0;
};

// The arguments of the create line, checked: the five of a TrueCrypt volume, then the format
// ("VeraCrypt" or "TrueCrypt") and, for a PIM, truecrypt::CampoPim. Errore with the reason in
// Italian.
Richiesta LeggiRiga(const QStringList& argomenti);

// Where the work is, for whoever follows it.
struct Stato {
    enum class Fase { Scrittura, Formattazione, Pronto, Fallito };
    qint64 pid = 0;
    QString contenitore;
    Fase fase = Fase::Scrittura;
    double parte = 0;
    QString messaggio;
    QDateTime inizio;
};

// The folder of the state files, private to the user: in the session's runtime folder, else one
// of the user's own in the temporary folder. Throws Errore when no private folder can be had (the
// name is taken by another user, or by a link).
QString CartellaStati();
void ScriviStato(const Stato& stato);
// Every state file of the folder, the newest start last.
QList<Stato> LeggiStati();
void EliminaStato(qint64 pid);
// Whether the process that writes a state is still running.
bool InVita(qint64 pid);
QString TestoFase(Stato::Fase fase);

// Creates the container; avanzamento gets each step (its phase and the share done) and is called
// from the working thread. Throws Errore.
void Crea(const Richiesta& richiesta,
          const std::function<void(Stato::Fase fase, double parte)>& avanzamento);

} // namespace klavo::creazione
