#pragma once

// Files that must not outlive an interrupted run: a check block holding the password, a
// temporary output holding plaintext. While registered, they are removed when the process gets
// SIGINT, SIGTERM or SIGHUP, before it ends as the signal asks. A kill that cannot be caught
// (SIGKILL, a power cut) leaves them for the next start or the next run in their folder.

#include <QString>

namespace klavo::interruzione {

// Installs the handlers of the three signals; the program and the command-line tool call it
// once at start.
void InstallaPulizia();

// While deferral is on, the three signals do not end the process at once: once the files are
// removed, the signal's number is written to DescrittoreRinvio(), for the program to put back
// in order what must not stay as it is (an open archive) and then call TerminaPerSegnale.
void RinviaSegnali(bool rinviare);
// The end of the deferral pipe to read: one byte, the signal's number, per signal.
int DescrittoreRinvio();
// Ends the process as the signal asks, as if it had not been deferred.
[[noreturn]] void TerminaPerSegnale(int segnale);

// When a registered file goes on a signal: every file of the first turn before any of the
// second, which holds the records that name files of the first (see common/Provvisori.h), so
// that no file outlives its record.
enum class Turno { Primo, Secondo };

// A registered file: removed on those signals until released or destroyed. A relative path is
// taken from the working folder of the moment it is registered.
class DaRimuovere {
public:
    DaRimuovere() = default;
    explicit DaRimuovere(const QString& percorso, Turno turno = Turno::Primo) {
        Registra(percorso, turno);
    }
    ~DaRimuovere() { Rilascia(); }
    DaRimuovere(const DaRimuovere&) = delete;
    DaRimuovere& operator=(const DaRimuovere&) = delete;

    void Registra(const QString& percorso, Turno turno = Turno::Primo);
    void Rilascia();

private:
    int posto_ = -1;
};

} // namespace klavo::interruzione
