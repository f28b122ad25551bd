/*
 * Installs and removes the klavo-guardia systemd service, as root only. Installa either relies on
 * the package's program and unit, deleting a copy installed by hand whose unit would run instead,
 * or copies the running program and the unit text to fixed paths. It may then record the pkexec
 * caller's data folder in the state folder's "cartelle" file, and reloads, enables and restarts
 * the unit through systemctl when systemd runs. Disinstalla stops the service, clears the
 * immutable flag of each file recorded in "immutabili", then deletes the installed files and the
 * state folder.
 */
#include "protection/guardia/Installazione.h"

#include "protection/guardia/UnitaGuardia.h"

#include "protection/Protocollo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace klavo::guardia {

namespace {

void Di(const std::string& testo) {
    std::fprintf(stderr, "klavo-guardia: %s\n", testo.c_str());
}

// Writes a ".nuovo" sibling, syncs it and renames it over percorso, so a reader finds either the
// old content or the whole new one. fchmod sets the mode exactly, since open's mode is masked by
// the umask and ignored for a file that already exists.
bool ScriviTutto(const std::string& percorso, const std::string& contenuto, mode_t permessi) {
    const std::string provvisorio = percorso + ".nuovo";
    const int fd = open(provvisorio.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permessi);
    if (fd < 0)
        return false;
    bool fatto =
        fchmod(fd, permessi) == 0 &&
        write(fd, contenuto.data(), contenuto.size()) == static_cast<ssize_t>(contenuto.size()) &&
        fsync(fd) == 0;
    // close runs even when an earlier step failed, so the descriptor is never kept open, and its
    // own failure also counts.
    fatto = close(fd) == 0 && fatto;
    return fatto && rename(provvisorio.c_str(), percorso.c_str()) == 0;
}

// Appends to contenuto rather than replacing it; true only when read reached the end of the file,
// false on a read error, with what was read so far kept.
bool LeggiTutto(const std::string& percorso, std::string& contenuto) {
    const int fd = open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char blocco[65536];
    ssize_t n;
    while ((n = read(fd, blocco, sizeof blocco)) > 0)
        contenuto.append(blocco, static_cast<std::size_t>(n));
    close(fd);
    return n == 0;
}

bool SystemdAttivo() {
    struct stat st {};
    return lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

// systemctl by its fixed path, never through a shell or the caller's search path.
bool Systemctl(std::vector<const char*> argomenti) {
    // /usr/bin is preferred; /bin is the fallback without a check of its own, and a failing execve
    // shows up as status 127.
    const char* programma =
        access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
    argomenti.insert(argomenti.begin(), programma);
    argomenti.push_back(nullptr);
    const pid_t figlio = fork();
    if (figlio == 0) {
        // The child gets a fixed PATH and nothing else of the caller's environment.
        char* ambiente[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
        execve(programma, const_cast<char* const*>(argomenti.data()), ambiente);
        _exit(127);
    }
    int esito = 0;
    // True only when the child ran and exited normally with status 0.
    return figlio > 0 && waitpid(figlio, &esito, 0) == figlio && WIFEXITED(esito) &&
           WEXITSTATUS(esito) == 0;
}

// The running program is the Debian package's, whose unit is installed: nothing to copy.
bool DelPacchetto() {
    char percorso[4096];
    // readlink writes no terminator, so one byte is kept free for the '\0' added below.
    const ssize_t n = readlink("/proc/self/exe", percorso, sizeof percorso - 1);
    if (n <= 0)
        return false;
    percorso[n] = '\0';
    struct stat st {};
    return std::strcmp(percorso, ProgrammaPacchetto) == 0 && stat(UnitaPacchetto, &st) == 0;
}

// The program and the unit that --installa copies, for a Klavo that no package installed.
bool CopiaLocale() {
    // The running program, copied where only root can change it: the service never runs a file
    // that a user could replace.
    std::string programma;
    if (!LeggiTutto("/proc/self/exe", programma)) {
        Di(std::string("impossibile leggere il programma: ") + std::strerror(errno));
        return false;
    }
    // The folder part of ProgrammaInstallato, up to its last '/'; a failing mkdir (the folder
    // exists) is ignored, and the writes below report any real problem.
    const std::string cartella =
        std::string(ProgrammaInstallato).substr(0, std::string(ProgrammaInstallato).rfind('/'));
    mkdir(cartella.c_str(), 0755);
    if (!ScriviTutto(ProgrammaInstallato, programma, 0755) ||
        !ScriviTutto(UnitaSystemd, TestoUnita(), 0644)) {
        Di(std::string("installazione non riuscita: ") + std::strerror(errno));
        return false;
    }
    Di(std::string("installato ") + ProgrammaInstallato + " e " + UnitaSystemd);
    return true;
}

} // namespace

std::string TestoUnita() {
    return TestoUnitaGuardia;
}

int Installa(const std::string& cartellaDati) {
    if (geteuid() != 0) {
        Di("l'installazione del servizio richiede i diritti di amministratore");
        return 1;
    }
    const bool pacchetto = DelPacchetto();
    if (pacchetto) {
        // The package's service takes the place of a copy installed by hand, whose unit in /etc
        // would run instead.
        if (unlink(UnitaSystemd) == 0) {
            unlink(ProgrammaInstallato);
            Di(std::string("rimossi ") + UnitaSystemd + " e " + ProgrammaInstallato +
               ": ora si usa il servizio del pacchetto");
        }
    } else if (!CopiaLocale()) {
        return 1;
    }

    // A data folder outside the usual place, named by the user who asked through pkexec.
    const char* chi = std::getenv("PKEXEC_UID");
    // Only an absolute folder, and only when PKEXEC_UID is set. A record such as "1000\t/dati/k\n"
    // is added once, and a folder containing a newline is refused, since it would split its
    // record.
    if (!cartellaDati.empty() && cartellaDati.front() == '/' && chi) {
        const std::string stato = StatoPredefinito;
        mkdir(stato.c_str(), 0700);
        std::string cartelle;
        LeggiTutto(stato + "/cartelle", cartelle);
        const std::string riga = std::string(chi) + "\t" + cartellaDati + "\n";
        if (cartelle.find(riga) == std::string::npos &&
            cartellaDati.find('\n') == std::string::npos)
            ScriviTutto(stato + "/cartelle", cartelle + riga, 0600);
    }

    // Without systemd the files stay in place and 0 is returned, but nothing starts the service.
    if (!SystemdAttivo()) {
        Di(std::string("systemd non è in esecuzione: avviare ") +
           (pacchetto ? ProgrammaPacchetto : ProgrammaInstallato) +
           " come amministratore all'avvio del sistema");
        return 0;
    }
    if (!Systemctl({"daemon-reload"}) || !Systemctl({"enable", "klavo-guardia.service"}) ||
        !Systemctl({"restart", "klavo-guardia.service"})) {
        Di("impossibile avviare il servizio con systemctl");
        return 1;
    }
    Di("servizio avviato e attivato all'avvio del sistema");
    return 0;
}

int Disinstalla() {
    if (geteuid() != 0) {
        Di("la rimozione del servizio richiede i diritti di amministratore");
        return 1;
    }
    // The package going away leaves alone a copy installed by hand: that is the service in use.
    struct stat unita {};
    // When the running program is the package's and a unit installed by hand exists, that unit is
    // the one in use, so nothing is stopped or removed.
    if (DelPacchetto() && lstat(UnitaSystemd, &unita) == 0) {
        Di(std::string("il servizio in uso è quello installato a mano (") + UnitaSystemd +
           "): resta");
        return 0;
    }
    if (SystemdAttivo())
        Systemctl({"disable", "--now", "klavo-guardia.service"});
    // The flags the service set, which outlive it.
    std::string immutabili;
    LeggiTutto(std::string(StatoPredefinito) + "/immutabili", immutabili);
    std::size_t inizio = 0;
    while (inizio < immutabili.size()) {
        std::size_t fine = immutabili.find('\n', inizio);
        if (fine == std::string::npos)
            fine = immutabili.size();
        const std::string riga = immutabili.substr(inizio, fine - inizio);
        inizio = fine + 1;
        unsigned long long dev = 0, ino = 0;
        unsigned uid = 0;
        int letti = 0;
        // Each record is "dev\tino\tuid\tpath", and %n marks where the path begins. For example,
        // "2049\t131\t1000\t/home/a/x" gives letti 14 and the path "/home/a/x"; records that do
        // not match are skipped.
        if (std::sscanf(riga.c_str(), "%llu\t%llu\t%u\t%n", &dev, &ino, &uid, &letti) != 3 ||
            letti <= 0)
            continue;
        const std::string percorso = riga.substr(static_cast<std::size_t>(letti));
        // O_NOFOLLOW and the dev/ino comparison lift the flag only from the same regular file that
        // was recorded, not from whatever now has that path. O_NONBLOCK keeps the open from
        // waiting on a FIFO.
        const int fd = open(percorso.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        int attributi = 0;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev &&
            st.st_ino == ino && ioctl(fd, FS_IOC_GETFLAGS, &attributi) == 0) {
            // Only the immutable bit is cleared; the file's other flags are written back as they
            // were.
            attributi &= ~FS_IMMUTABLE_FL;
            if (ioctl(fd, FS_IOC_SETFLAGS, &attributi) == 0)
                Di("liberato " + percorso);
        }
        if (fd >= 0)
            close(fd);
    }
    // These files are deleted whether or not every flag was lifted; rmdir then fails if anything
    // else is left in the state folder.
    for (const std::string& f : {std::string(UnitaSystemd), std::string(ProgrammaInstallato),
                                 std::string(StatoPredefinito) + "/immutabili",
                                 std::string(StatoPredefinito) + "/cartelle"})
        unlink(f.c_str());
    rmdir(StatoPredefinito);
    if (SystemdAttivo())
        Systemctl({"daemon-reload"});
    Di("servizio rimosso");
    return 0;
}

} // namespace klavo::guardia
