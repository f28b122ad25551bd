#pragma once

// The archive's automatic copies: after a change is saved, at most once every five minutes, the
// archive's files go into the folder "copie" (owner-only) of the data folder, one folder a copy
// named by its date and time ("2025-03-14_10-22-05") holding SysDat.dll and, when there is one,
// Systm2.dll. An encrypted archive's copy is its sealed file as it is; a plain one's is always
// in its closed (scrambled) state. The newest ones are kept (a setting, 10 by default; 0 makes
// none), and besides them the newest of each of the last seven days.

#include "archive/CifraturaArchivio.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <thread>

namespace klavo::archivio {

class Archivio;

inline constexpr qint64 IntervalloCopie = 5 * 60; // seconds
inline constexpr int GiorniCopie = 7;

QString CartellaCopie(const QString& cartella);

struct Copia {
    QString nome;
    QString percorso;
    QDateTime data;
    bool cifrata = false;
};
// The copies in the folder, newest first; folders that are not whole copies are left out.
QList<Copia> ElencoCopie(const QString& cartella);
// The copy of that name (as ElencoCopie gives it).
std::optional<Copia> TrovaCopia(const QString& cartella, const QString& nome);

// A copy of the open archive and of its password file as they are now, named by that time; then
// the old ones beyond the count kept go. Returns the copy's name. Throws Errore.
QString FaiCopia(const Archivio& archivio, const QString& cartella, const QDateTime& adesso,
                 int tenute);
// The same with the files written by a worker thread: the caller's thread only takes the
// archive's bytes in memory (its closed state, or the sealed file), so that a copy is never in
// the way of typing. One copy at a time; the next one, and the destructor, wait for the last.
class CopiaInSottofondo {
public:
    CopiaInSottofondo() = default;
    ~CopiaInSottofondo();
    CopiaInSottofondo(const CopiaInSottofondo&) = delete;
    CopiaInSottofondo& operator=(const CopiaInSottofondo&) = delete;

    // Throws Errore when the archive's bytes cannot be taken. fallita is called on the worker
    // thread with the message of a copy that could not be written.
    void Avvia(const Archivio& archivio, const QString& cartella, const QDateTime& adesso,
               int tenute, std::function<void(const QString&)> fallita = {});
    // Returns once the copy under way, if any, is written (or has failed).
    void Attendi();

private:
    std::thread lavoratore_;
};

// The plain copies replaced by one of the archive now encrypted (a new copy first, when copies
// are made, then the plain ones removed): the count of those removed; none while the archive
// is plain. Throws Errore.
int SostituisciCopieNonCifrate(const Archivio& archivio, const QString& cartella,
                               const QDateTime& adesso, int tenute);

// The copies beyond the newest tenute and the newest of each of the last seven days go.
void RuotaCopie(const QString& cartella, const QDateTime& adesso, int tenute);
// Removes the copies that are not encrypted (once the archive is encrypted).
int EliminaCopieNonCifrate(const QString& cartella);

// The number of records in a copy; an encrypted one needs keys of its salt and cost (else
// nothing). Throws Errore for a damaged copy.
std::optional<qsizetype> ContaRegistrazioni(const Copia& copia,
                                            const cifratura::Chiavi* chiavi = nullptr);
// The keys an encrypted copy needs from a password; the copy's own salt and cost.
cifratura::Chiavi ChiaviCopia(const Copia& copia, const Segreto& password);

// Puts the copy in place of the archive, which nobody may hold: the current files are kept as a
// copy first (named by adesso), whatever state they are in. An encrypted copy brings back the
// mark of an encrypted archive; a plain one leaves the mark as it is, so that the next opening
// asks about an archive no longer encrypted. Throws Errore; ErroreArchivio InUso when held.
void RipristinaCopia(const QString& cartella, const Copia& copia, const QDateTime& adesso);

} // namespace klavo::archivio
