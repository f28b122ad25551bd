/*
 * Helpers and a fixture base for tests that run the guard service as a real root process. The free
 * functions run external tools (cat, dd, cp, mv, rm) through Esegui and return their exit status,
 * set and read the immutable attribute, and connect to the service's Unix socket. ProvaGuardia
 * checks once, in initTestCase, that root and fanotify permission events are available. In init it
 * gives each test a fresh temporary folder. Avvia starts the service and waits for its "in
 * funzione" line on standard error. Cleanup kills the service and lifts immutable flags so the
 * folder can be removed. registro_ gathers the service's standard error from Avvia through Ferma.
 */
#include "tests/protection/ProvaGuardia.h"

#include "common/TestoFile.h"
#include "protection/ClienteGuardia.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace klavo::provaguardia {

// Waits at most 5 s. A process that hangs, such as one held by a permission event, is killed and
// gives -1. A process that ends by a signal also gives -1, so callers see both cases as the same
// failure.
int Esegui(const QString& programma, const QStringList& argomenti) {
    QProcess p;
    p.start(programma, argomenti);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int Leggi(const QString& f) {
    return Esegui(QStringLiteral("cat"), {f});
}
int ScriviIn(const QString& f) {
    // Writes one zero byte at offset 0 with conv=notrunc, so the file keeps its length. The call
    // tests whether writing is allowed without replacing the file.
    return Esegui(QStringLiteral("dd"),
                  {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + f,
                   QStringLiteral("bs=1"), QStringLiteral("count=1"),
                   QStringLiteral("conv=notrunc"), QStringLiteral("status=none")});
}
int Copia(const QString& f, const QString& a) {
    return Esegui(QStringLiteral("cp"), {f, a});
}
int Rinomina(const QString& f, const QString& a) {
    return Esegui(QStringLiteral("mv"), {f, a});
}
int Elimina(const QString& f) {
    // With -f, rm exits with 0 on a missing file, so a nonzero status comes from a refused or
    // failed removal, not from absence.
    return Esegui(QStringLiteral("rm"), {QStringLiteral("-f"), f});
}

void Crea(const QString& percorso, const QByteArray& contenuto) {
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenuto);
}

bool DaiANobody(const QString& percorso) {
    return chown(QFile::encodeName(percorso).constData(), 65534, 65534) == 0;
}

bool ImpostaImmutabile(const QString& percorso, bool acceso) {
    // O_NOFOLLOW keeps a symbolic link from being followed to its target. O_NONBLOCK keeps the
    // open from waiting on a FIFO.
    const int fd = open(QFile::encodeName(percorso).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int attributi = 0;
    bool fatto = ioctl(fd, FS_IOC_GETFLAGS, &attributi) == 0;
    // The flags are written only when the immutable bit differs from what is wanted. Example:
    // acceso=false on a file without the flag makes one GETFLAGS call, no SETFLAGS call, and
    // returns true.
    if (fatto && bool(attributi & FS_IMMUTABLE_FL) != acceso) {
        attributi = acceso ? attributi | FS_IMMUTABLE_FL : attributi & ~FS_IMMUTABLE_FL;
        fatto = ioctl(fd, FS_IOC_SETFLAGS, &attributi) == 0;
    }
    close(fd);
    return fatto;
}

bool Immutabile(const QString& percorso) {
    struct statx st {};
    // An empty request mask is enough, because attributes come back regardless. The
    // stx_attributes_mask test makes a file system that does not report the immutable attribute
    // read as not immutable. AT_SYMLINK_NOFOLLOW examines a link itself.
    return statx(AT_FDCWD, QFile::encodeName(percorso).constData(), AT_SYMLINK_NOFOLLOW, 0, &st) ==
               0 &&
           (st.stx_attributes_mask & STATX_ATTR_IMMUTABLE) &&
           (st.stx_attributes & STATX_ATTR_IMMUTABLE);
}

int ConnettiA(const QString& presa) {
    const QByteArray nome = QFile::encodeName(presa);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    // The rest of sun_path stays zero from the value-initialisation of indirizzo.
    std::memcpy(indirizzo.sun_path, nome.constData(), std::size_t(nome.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If socket() fails, its -1 is returned as it is. If connect fails, the descriptor is closed
    // before -1 is returned, so callers own only descriptors that are connected.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void ProvaGuardia::initTestCase() {
    if (geteuid() != 0)
        QSKIP("The protection service needs root: run the tests as root to try it for real.");
    // Only a probe: FAN_CLASS_CONTENT is the class that permission events need. The descriptor is
    // closed at once.
    const int fa = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fa < 0)
        QSKIP(qPrintable(QStringLiteral("This kernel refuses fanotify permission events (%1): "
                                        "the service cannot guard files here.")
                             .arg(QString::fromLocal8Bit(strerror(errno)))));
    close(fa);
    // The flag is set and cleared on a throwaway file in the same temporary location that later
    // tests use. immutabile_ keeps whether setting it worked.
    QTemporaryDir prova;
    const QString file = prova.filePath(QStringLiteral("f"));
    Crea(file);
    immutabile_ = ImpostaImmutabile(file, true);
    ImpostaImmutabile(file, false);
    if (!immutabile_)
        qWarning("The file system of the temporary folder has no immutable flag: renaming and "
                 "deleting of guarded files are not checked.");
}

void ProvaGuardia::init() {
    // A fresh folder for every test. It is held by unique_ptr so cleanup can delete it explicitly
    // after lifting flags, because removing an immutable file fails.
    cartella_ = std::make_unique<QTemporaryDir>();
    QVERIFY(cartella_->isValid());
    // The service's child acts as the owner of a data folder, who must reach it.
    QFile::setPermissions(cartella_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther);
    // Both folders are made after the permissions are set, inside the folder whose permissions
    // were just widened.
    QVERIFY(QDir().mkdir(Dati()));
    QVERIFY(QDir().mkdir(File(QStringLiteral("doc"))));
    // Drops any service log left by a previous test.
    registro_.clear();
}

void ProvaGuardia::cleanup() {
    // Ferma does nothing when no service was started. Otherwise SIGKILL ends the service without
    // waiting for any orderly shutdown.
    Ferma(SIGKILL);
    if (!cartella_)
        return;
    // Every file, including hidden and system ones in subfolders, loses its immutable flag so that
    // resetting cartella_ can delete it. Failures are ignored.
    QDirIterator it(cartella_->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ImpostaImmutabile(it.next(), false);
    cartella_.reset();
}

void ProvaGuardia::ScriviLista(const QString& dati, const QStringList& percorsi) {
    // The list always has this fixed name in the data folder. An empty list removes the file
    // instead of writing an empty one.
    const QString lista = dati + QStringLiteral("/mpvl.dll");
    if (percorsi.isEmpty())
        QFile::remove(lista);
    else
        testo::ScriviRighe(lista, percorsi);
}

bool ProvaGuardia::Avvia(const QStringList& cartelle, int descrittori) {
    // Each guarded folder repeats --cartella. The socket and state file are placed in the
    // temporary folder.
    QStringList argomenti;
    for (const QString& c : cartelle)
        argomenti << QStringLiteral("--cartella") << c;
    argomenti << QStringLiteral("--presa") << Presa() << QStringLiteral("--stato")
              << File(QStringLiteral("stato"));
    registro_.clear();
    guardia_ = std::make_unique<QProcess>();
    guardia_->setProgram(QStringLiteral(KLAVO_GUARDIA));
    guardia_->setArguments(argomenti);
    // Dies with the test, whatever ends it.
    guardia_->setChildProcessModifier([descrittori] {
        // The kernel sends SIGKILL to the service when the test process dies, so no service
        // outlives a crashed test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // As its unit runs it, where the system lets the test do so: mounts of its own
        // (PrivateMounts=yes) and of /proc only the processes (ProcSubset=pid,
        // ProtectProc=invisible).
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0)
            mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                  "subset=pid,hidepid=invisible");
        // Only a positive value changes the limit, and it sets both soft and hard. Example:
        // Avvia(cartelle, 16) gives RLIMIT_NOFILE {16, 16}; 0 keeps the inherited limit.
        if (descrittori > 0) {
            const rlimit limite{rlim_t(descrittori), rlim_t(descrittori)};
            setrlimit(RLIMIT_NOFILE, &limite);
        }
    });
    guardia_->start();
    // The lambda is polled while events are processed, for up to 10 s. Each poll appends new
    // standard error to registro_, and polling stops on the ready line or on the service's exit.
    const bool pronto = QTest::qWaitFor(
        [this] {
            registro_ += guardia_->readAllStandardError();
            return registro_.contains("in funzione") || guardia_->state() == QProcess::NotRunning;
        },
        10000);
    // Ready means the line was seen and the service is still running. A timeout gives false, and
    // so does a service that exits after printing the line.
    return pronto && guardia_->state() == QProcess::Running;
}

void ProvaGuardia::Ferma(int segnale) {
    if (!guardia_)
        return;
    if (guardia_->state() != QProcess::NotRunning) {
        // The chosen signal goes first, with 5 s allowed for exit, and then QProcess::kill. Either
        // way the remaining standard error is kept in registro_ for the test to inspect.
        kill(static_cast<pid_t>(guardia_->processId()), segnale);
        if (!guardia_->waitForFinished(5000)) {
            guardia_->kill();
            guardia_->waitForFinished();
        }
    }
    registro_ += guardia_->readAllStandardError();
    guardia_.reset();
}

QString ProvaGuardia::StatoDi(const QString& percorso) {
    // An empty optional means the socket gave no answer. A sentinel text is returned then, so that
    // "not listed" (empty string) and "no service" stay distinct.
    const auto stato = guardia::Stato(Presa());
    if (!stato)
        return QStringLiteral("(nessun servizio)");
    for (const guardia::StatoFile& s : *stato) {
        if (s.percorso == percorso)
            return s.stato;
    }
    return {};
}

bool ProvaGuardia::AttendiStato(const QString& percorso, const QString& stato) {
    // Polls StatoDi for up to 5 s. It returns false if the state never appears, as it does when no
    // service answers.
    return QTest::qWaitFor([&] { return StatoDi(percorso) == stato; }, 5000);
}

} // namespace klavo::provaguardia
