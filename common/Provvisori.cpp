#include "common/Provvisori.h"

#include "common/Globali.h"
#include "platform/Descrittore.h"
#include "platform/Interruzione.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace klavo::provvisori {

namespace {

// The records of this process's temporaries, removed on an interruption right after the
// temporaries themselves (interruzione::Turno::Secondo).
struct Registrata {
    explicit Registrata(const QByteArray& percorso)
        : scheda(percorso), rimozione(QFile::decodeName(percorso), interruzione::Turno::Secondo) {}
    QByteArray scheda;
    interruzione::DaRimuovere rimozione;
};
std::mutex mutexRegistrate;
std::list<Registrata> registrate;

// A relative path means nothing to a start in another folder: the record names the whole one.
QByteArray Assoluto(const QByteArray& percorso) {
    if (percorso.startsWith('/'))
        return percorso;
    char cartella[PATH_MAX];
    if (!getcwd(cartella, sizeof cartella))
        return {};
    return QByteArray(cartella) + '/' + percorso;
}

QByteArray Cartella() {
    if (CartellaWindows.isEmpty())
        return {};
    return QFile::encodeName(CartellaWindows) + "/.klavo-provvisori";
}

// The start time of a process in clock ticks since boot (field 22 of /proc/PID/stat), 0 when
// there is no such process: with the number it tells a process from a later one that reuses it.
unsigned long long Avvio(pid_t pid) {
    const QByteArray nome = "/proc/" + QByteArray::number(pid) + "/stat";
    const Descrittore fd(open(nome.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valido())
        return 0;
    char riga[1024];
    const ssize_t n = read(fd.fd(), riga, sizeof riga - 1);
    if (n <= 0)
        return 0;
    riga[n] = '\0';
    // The command's name, in parentheses, may hold blanks and parentheses itself.
    const char* dopo = std::strrchr(riga, ')');
    if (!dopo)
        return 0;
    unsigned long long avvio = 0;
    // From the state (field 3) to the start time (field 22).
    if (std::sscanf(dopo + 2,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d "
                    "%*d %*d %*d %llu",
                    &avvio) != 1)
        return 0;
    return avvio;
}

bool StessoFile(const struct stat& st, qulonglong dev, qulonglong ino) {
    return static_cast<qulonglong>(st.st_dev) == dev && static_cast<qulonglong>(st.st_ino) == ino;
}

// FUSE file systems may number a file anew once nobody holds it open: there the temporary's own
// name, ten random letters chosen with O_EXCL, is what tells it.
bool NumeriInstabili(const QByteArray& percorso) {
    struct statfs fs {};
    return statfs(percorso.constData(), &fs) == 0 &&
           static_cast<unsigned long>(fs.f_type) == 0x65735546UL;
}

} // namespace

QByteArray Registra(int fd, const QByteArray& relativo) {
    const QByteArray cartella = Cartella();
    const QByteArray percorso = Assoluto(relativo);
    struct stat st {};
    if (cartella.isEmpty() || percorso.isEmpty() || fstat(fd, &st) != 0)
        return {};
    if (mkdir(cartella.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    const pid_t io = getpid();
    const QByteArray nome = QByteArray::number(io) + '-' + QByteArray::number(Avvio(io)) + '-' +
                            QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    // Written under a hidden name and renamed: a record under its own name is always whole.
    const QByteArray nuova = cartella + "/." + nome;
    const QByteArray scheda = cartella + '/' + nome;
    Descrittore f(
        open(nuova.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!f.Valido())
        return {};
    // Either name goes on an interruption, once the temporary is gone.
    const interruzione::DaRimuovere incompiuta(QFile::decodeName(nuova),
                                               interruzione::Turno::Secondo);
    const QByteArray testo = QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ' ' +
                             QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ' ' +
                             percorso + '\n';
    const bool scritto = write(f.fd(), testo.constData(), static_cast<std::size_t>(testo.size())) ==
                             static_cast<ssize_t>(testo.size()) &&
                         f.Chiudi() == 0;
    if (scritto) {
        const std::lock_guard<std::mutex> blocco(mutexRegistrate);
        registrate.emplace_back(scheda);
    }
    if (!scritto || rename(nuova.constData(), scheda.constData()) != 0) {
        unlink(nuova.constData());
        if (scritto)
            Cancella(scheda);
        return {};
    }
    return scheda;
}

void Cancella(const QByteArray& scheda) {
    if (scheda.isEmpty())
        return;
    unlink(scheda.constData());
    const std::lock_guard<std::mutex> blocco(mutexRegistrate);
    registrate.remove_if([&scheda](const Registrata& r) { return r.scheda == scheda; });
}

void RimuoviOrfani() {
    const QByteArray cartella = Cartella();
    if (cartella.isEmpty())
        return;
    // The folder must be this user's own: records elsewhere are not taken at their word.
    struct stat sc {};
    if (lstat(cartella.constData(), &sc) != 0 || !S_ISDIR(sc.st_mode) || sc.st_uid != geteuid())
        return;
    DIR* dir = opendir(cartella.constData());
    if (!dir)
        return;
    while (const dirent* voce = readdir(dir)) {
        unsigned long long pid = 0, avvio = 0;
        // A hidden one is a record its writer did not finish: whole or not, it goes with it.
        const bool incompiuta = voce->d_name[0] == '.';
        if (std::sscanf(voce->d_name + (incompiuta ? 1 : 0), "%llu-%llu-", &pid, &avvio) != 2)
            continue;
        if (Avvio(static_cast<pid_t>(pid)) == avvio)
            continue; // its writer is still at work
        const QByteArray scheda = cartella + '/' + voce->d_name;
        QFile file(QFile::decodeName(scheda));
        QByteArray riga;
        if (file.open(QIODevice::ReadOnly) && file.size() < 8192)
            riga = file.readAll();
        // Only a whole line is taken: a cut one could name another file.
        if (riga.endsWith('\n')) {
            riga.chop(1);
            const QList<QByteArray> campi = riga.split(' ');
            const qsizetype inizioPercorso = riga.indexOf(' ', riga.indexOf(' ') + 1) + 1;
            struct stat st {};
            // A relative path (a record of an older Klavo) names nothing from here: only the
            // record goes.
            const QByteArray percorso = inizioPercorso > 0 ? riga.mid(inizioPercorso) : "";
            if (campi.size() >= 3 && percorso.startsWith('/')) {
                if (lstat(percorso.constData(), &st) != 0) {
                    // A disk that is not there now keeps its record for a later start.
                    struct stat sd {};
                    const QByteArray cartellaFile = percorso.left(percorso.lastIndexOf('/'));
                    if (stat(cartellaFile.isEmpty() ? "/" : cartellaFile.constData(), &sd) != 0)
                        continue;
                } else if (S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                           (StessoFile(st, campi[0].toULongLong(), campi[1].toULongLong()) ||
                            NumeriInstabili(percorso))) {
                    unlink(percorso.constData());
                }
            }
        }
        unlink(scheda.constData());
    }
    closedir(dir);
}

} // namespace klavo::provvisori
