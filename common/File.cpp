/*
 * Turns errno codes into Italian messages and does the program's raw POSIX file work: whole-file
 * reads, appends that roll back on failure, and FileNuovo, which writes a file out of sight and
 * names it only when it is complete. FileNuovo first tries an unnamed O_TMPFILE file that Conferma
 * links in. Where the file system refuses, it uses a named temporary, locked with an open file
 * description lock and registered so that an interruption can remove it.
 * RimuoviProvvisoriAbbandonati relies on that lock to tell live temporaries from abandoned ones.
 * FileNuovo's calls go in the order Apri, Scrivi, Conferma.
 */
#include "common/File.h"

#include "common/Errore.h"
#include "common/Provvisori.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo {

// Codes that share a cause share one sentence, for example EACCES and EPERM, or the network
// disconnection codes.
QString CausaErrore(int codice) {
    switch (codice) {
    case ENOSPC:
        return QStringLiteral("Spazio su disco esaurito.");
    case EDQUOT:
        return QStringLiteral("Spazio su disco esaurito: raggiunta la quota dell'utente.");
    case EFBIG:
        return QStringLiteral("File troppo grande per questo disco.");
    case ENAMETOOLONG:
        return QStringLiteral("Nome di file troppo lungo.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Permesso negato.");
    case ENOENT:
        return QStringLiteral("File o cartella inesistente.");
    case ENOTDIR:
        return QStringLiteral("Una parte del percorso non è una cartella.");
    case EISDIR:
        return QStringLiteral("Il percorso indica una cartella, non un file.");
    case ELOOP:
        return QStringLiteral("Il percorso è un collegamento simbolico.");
    case EROFS:
        return QStringLiteral("Il disco è protetto da scrittura.");
    case EIO:
        return QStringLiteral("Errore del dispositivo durante la lettura o la scrittura.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Il file è in uso.");
    case EEXIST:
        return QStringLiteral("Esiste già un file con questo nome.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Troppi file aperti.");
    case ENOMEM:
        return QStringLiteral("Memoria insufficiente.");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Il dispositivo non è disponibile.");
    case ENOTCONN:
    case ESTALE:
    case ECONNABORTED:
    case ECONNRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return QStringLiteral("Il collegamento con il disco di rete si è interrotto.");
    case EXDEV:
        return QStringLiteral("Il file non può essere spostato su un altro disco.");
    case EMLINK:
        return QStringLiteral("Troppi collegamenti al file.");
    case EOPNOTSUPP:
        return QStringLiteral("Operazione non consentita da questo file system.");
    case EINVAL:
        return QStringLiteral("Nome di file non valido per questo disco.");
    case ESPIPE:
        return QStringLiteral("Non è un file normale ma una pipe, un socket o un dispositivo.");
    case EAGAIN:
        return QStringLiteral("Il file è momentaneamente occupato: riprovare.");
    case EINTR:
        return QStringLiteral("Operazione interrotta.");
    case EPIPE:
        return QStringLiteral("Il programma che riceveva i dati si è chiuso.");
    case ENOTEMPTY:
        return QStringLiteral("La cartella non è vuota.");
    case ENOLCK:
        return QStringLiteral("Il disco non consente di riservare il file.");
    case EDEADLK:
        return QStringLiteral("Il file è riservato da un altro programma.");
    case ENOSYS:
        return QStringLiteral("Operazione non disponibile su questo sistema.");
    case EOVERFLOW:
        return QStringLiteral("File troppo grande per questa operazione.");
    case ENOTTY:
        return QStringLiteral("Operazione non valida per questo tipo di file.");
    case EILSEQ:
        return QStringLiteral("Il nome del file contiene caratteri non validi.");
    case ENOEXEC:
        return QStringLiteral("Il file non è un programma eseguibile.");
    case EBADF:
        return QStringLiteral("Il file non è aperto nel modo richiesto.");
    case EFAULT:
    case ENOBUFS:
        return QStringLiteral("Memoria insufficiente o non valida.");
    default:
        // Never a bare number: the system's own description goes with it.
        return QStringLiteral("Errore di sistema n. %1 (%2).")
            .arg(codice)
            .arg(QString::fromLocal8Bit(std::strerror(codice)));
    }
}

// The path is shown with the platform's separators, and the cause follows on a second line after
// \r\n.
QString MessaggioLettura(const QString& percorso, int codice) {
    return QStringLiteral("Impossibile leggere il file \"%1\".\r\n%2")
        .arg(QDir::toNativeSeparators(percorso), CausaErrore(codice));
}

QString MessaggioScrittura(const QString& percorso, int codice) {
    return QStringLiteral("Impossibile scrivere il file \"%1\".\r\n%2")
        .arg(QDir::toNativeSeparators(percorso), CausaErrore(codice));
}

// Reads exactly lunghezza bytes, going past short reads and retrying on EINTR. It returns 0 on
// success, -1 when the file ends first, and otherwise the errno. Example: for 100 bytes from a
// file of 60, the first read gives 60, the next gives 0, and the result is -1.
int LeggiEsatti(int fd, char* dati, qint64 lunghezza) {
    while (lunghezza > 0) {
        const ssize_t n = read(fd, dati, static_cast<std::size_t>(lunghezza));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? -1 : errno;
        dati += n;
        lunghezza -= n;
    }
    return 0;
}

// Reads in 64 KiB chunks until read returns 0, without asking the size first. An open or read
// failure throws Errore with the cause.
QByteArray LeggiFile(const QString& percorso) {
    const Descrittore fd(open(QFile::encodeName(percorso).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valido())
        throw Errore(MessaggioLettura(percorso, errno));
    QByteArray dati;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd.fd(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Errore(MessaggioLettura(percorso, errno));
        }
        dati.append(buffer, n);
    }
    return dati;
}

namespace {

// The bits the file-creation mask leaves to a new file; read without changing the mask, which
// other threads may rely on.
mode_t PermessiNuovoFile() {
    // The Umask line is octal, for example a mask of 0022 gives 0666 & ~0022 = 0644; 0644 is also
    // the fallback when the file or the line cannot be read.
    QFile stato(QStringLiteral("/proc/self/status"));
    if (stato.open(QIODevice::ReadOnly)) {
        for (const QByteArray& riga : stato.readAll().split('\n')) {
            if (riga.startsWith("Umask:")) {
                bool ok = false;
                const uint maschera = riga.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~static_cast<mode_t>(maschera);
            }
        }
    }
    return 0644;
}

constexpr char Prefisso[] = ".klavo-";
constexpr char Suffisso[] = ".tmp";
constexpr int LettereCasuali = 10;

// Accepts only names shaped as NuovoNomeProvvisorio makes them: 7 + 10 + 4 = 21 characters, the
// prefix, ten lower-case letters or digits, and the suffix. The length is checked first, so the
// suffix comparison lands at the right offset.
bool NomeProvvisorio(const char* nome) {
    const std::size_t p = sizeof Prefisso - 1, s = sizeof Suffisso - 1;
    if (std::strlen(nome) != p + LettereCasuali + s || std::strncmp(nome, Prefisso, p) != 0 ||
        std::strcmp(nome + p + LettereCasuali, Suffisso) != 0)
        return false;
    for (int i = 0; i < LettereCasuali; ++i) {
        const char c = nome[p + static_cast<std::size_t>(i)];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Ten draws from 36 symbols each.
QByteArray NuovoNomeProvvisorio(const QByteArray& cartella) {
    static constexpr char Lettere[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray nome = cartella + '/' + Prefisso;
    for (int i = 0; i < LettereCasuali; ++i)
        nome += Lettere[QRandomGenerator::global()->bounded(int(sizeof Lettere - 1))];
    return nome + Suffisso;
}

// A lock held on a temporary for as long as its run writes it: what tells a live temporary
// from an abandoned one. Open file description locks belong to the open file, not the process.
bool Blocca(int fd) {
    // Zeroed fields give l_len 0, which covers the whole file, and the l_pid 0 that open file
    // description locks require. F_OFD_SETLK never waits: it fails at once when another open file
    // holds the lock.
    struct flock blocco {};
    blocco.l_type = F_WRLCK;
    blocco.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &blocco) == 0;
}

// Past this age a temporary on a file system without locks counts as abandoned: a live run
// writes its temporary at every chunk.
constexpr time_t EtaAbbandono = 600;

// Loops until every byte is written, retrying on EINTR; on false, errno still holds the cause.
bool ScriviTutto(int fd, const char* dati, qint64 lunghezza) {
    while (lunghezza > 0) {
        const ssize_t n = write(fd, dati, static_cast<std::size_t>(lunghezza));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        dati += n;
        lunghezza -= n;
    }
    return true;
}

// Parent folder of a path: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
QByteArray Cartella(const QByteArray& percorso) {
    const qsizetype barra = percorso.lastIndexOf('/');
    if (barra < 0)
        return ".";
    return barra == 0 ? QByteArray("/") : percorso.left(barra);
}

bool SincronizzaCartella(const QByteArray& cartella) {
    const Descrittore fd(open(cartella.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // An EINVAL from fsync means the folder does not support syncing, and is taken as success.
    return fd.Valido() && (fsync(fd.fd()) == 0 || errno == EINVAL);
}

} // namespace

void RimuoviProvvisoriAbbandonati(const QString& cartella) {
    // Each folder is swept at most once per process, keyed by its cleaned absolute path; the mutex
    // guards the set across threads.
    static std::mutex mutex;
    static QSet<QString> fatte;
    {
        const std::lock_guard<std::mutex> guardia(mutex);
        const QString chiave = QDir::cleanPath(QFileInfo(cartella).absoluteFilePath());
        if (fatte.contains(chiave))
            return;
        fatte.insert(chiave);
    }
    Descrittore cartellaAperta(
        open(QFile::encodeName(cartella).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!cartellaAperta.Valido())
        return;
    const int dfd = cartellaAperta.fd();
    DIR* dir = fdopendir(dfd);
    if (!dir)
        return;
    // The directory stream owns the descriptor now: closedir closes it.
    cartellaAperta.Rilascia();
    const time_t adesso = time(nullptr);
    while (const dirent* voce = readdir(dir)) {
        if (!NomeProvvisorio(voce->d_name))
            continue;
        const Descrittore fd(
            openat(dfd, voce->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valido())
            continue;
        struct stat st {};
        if (fstat(fd.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
            // Abandoned when the lock is obtained, since no live run holds it, or when the file
            // system has no such locks and the file is more than 600 seconds old. A file locked by
            // another run is left alone.
            const bool abbandonato =
                Blocca(fd.fd()) || ((errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) &&
                                    adesso - st.st_mtime > EtaAbbandono);
            if (abbandonato)
                unlinkat(dfd, voce->d_name, 0);
        }
    }
    closedir(dir);
}

// Drops any file already held, then opens and locks this one, so EliminaSeNonInUso, in this
// process or another, finds it in use. If the open or the lock fails, nothing is held and no error
// is reported.
void FileInUso::Tieni(const QString& percorso) {
    Lascia();
    fd_ =
        Descrittore(open(QFile::encodeName(percorso).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd_.Valido())
        Blocca(fd_.fd());
}

void FileInUso::Lascia() {
    fd_.Chiudi();
}

// True when the file is already gone or has been removed; a file whose lock is held elsewhere
// stays, and the result is false. File systems without these locks count as free.
bool EliminaSeNonInUso(const QString& percorso) {
    const QByteArray nome = QFile::encodeName(percorso);
    const Descrittore fd(open(nome.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valido())
        return errno == ENOENT;
    const bool libero =
        Blocca(fd.fd()) || errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP;
    return libero && unlink(nome.constData()) == 0;
}

// Only stores the final name and the permissions; nothing is opened before Apri.
FileNuovo::FileNuovo(const QString& finale, mode_t permessi)
    : finale_(QFile::encodeName(finale)), permessi_(permessi) {}

// If Conferma never finished, the named temporary is unlinked and its record dropped; after
// success provvisorio_ is empty and nothing is removed.
FileNuovo::~FileNuovo() {
    Chiudi();
    if (!provvisorio_.isEmpty())
        unlink(provvisorio_.constData());
    provvisori::Cancella(scheda_);
}

// Keeps errno from the moment of failure, before later calls overwrite it; always returns false,
// so callers can return it directly.
bool FileNuovo::Fallisce() {
    errore_ = errno;
    return false;
}

void FileNuovo::Chiudi() {
    fd_.Chiudi();
}

bool FileNuovo::Apri() {
    const QByteArray cartella = Cartella(finale_);
    // Checked now, not after the whole file has been written.
    if (finale_.size() - finale_.lastIndexOf('/') - 1 > NAME_MAX) {
        errore_ = ENAMETOOLONG;
        return false;
    }
    // An O_TMPFILE file has no name in the folder, is created with mode 0600, and is gone on close
    // unless it is linked.
    fd_ = klavo::Descrittore(open(cartella.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.Valido())
        return true;
    // These errors would hit a named temporary the same way, so the attempt ends here.
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case ENAMETOOLONG:
    case ELOOP:
        return Fallisce();
    default: // the file system has no unnamed files
        return ApriConNome(cartella);
    }
}

bool FileNuovo::ApriConNome(const QByteArray& cartella) {
    // Leftovers of earlier runs in this folder are swept before a new temporary is added.
    RimuoviProvvisoriAbbandonati(QFile::decodeName(cartella));
    // At most 100 random names: only EEXIST leads to another try, any other error ends the loop at
    // once, and 100 collisions leave errore_ at EEXIST.
    for (int tentativo = 0; tentativo < 100; ++tentativo) {
        provvisorio_ = NuovoNomeProvvisorio(cartella);
        // Registered first: an interruption right after the creation must find it.
        registro_.Registra(QFile::decodeName(provvisorio_));
        fd_ = klavo::Descrittore(open(provvisorio_.constData(),
                                      O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd_.Valido()) {
            // The lock marks the temporary as live for sweeps done by other runs.
            Blocca(fd_.fd());
            scheda_ = provvisori::Registra(fd_.fd(), provvisorio_);
            return true;
        }
        const int codice = errno;
        // Creation failed, so the record is dropped and nothing is later removed under a name this
        // run does not own.
        registro_.Rilascia();
        provvisorio_.clear();
        if (codice != EEXIST) {
            errore_ = codice;
            return false;
        }
    }
    errore_ = EEXIST;
    return false;
}

bool FileNuovo::Scrivi(const char* dati, qint64 lunghezza) {
    if (!fd_.Valido())
        return false;
    // With nothing open this returns false and leaves errore_ untouched; a failed write sets
    // errore_.
    return ScriviTutto(fd_.fd(), dati, lunghezza) || Fallisce();
}

FileNuovo::Esito FileNuovo::Conferma(bool sostituisci, bool durevole) {
    if (!fd_.Valido())
        return Esito::Fallito;
    // The final permissions are applied only to the finished file, which stays 0600 while it is
    // written. When durevole is set, the data is synced before any name points to it.
    if (fchmod(fd_.fd(), permessi_) != 0 || (durevole && fsync(fd_.fd()) != 0)) {
        Fallisce();
        return Esito::Fallito;
    }
    if (provvisorio_.isEmpty()) {
        // An unnamed file gets its name by a link, which never replaces a file; to replace one
        // it first gets a temporary name.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_.fd());
        // To replace a file, the link goes to a new random name that the rename below moves over
        // the final one. Without replacement, it links straight to the final name, and EEXIST
        // becomes NomeOccupato.
        const QByteArray bersaglio =
            sostituisci ? NuovoNomeProvvisorio(Cartella(finale_)) : finale_;
        if (sostituisci)
            registro_.Registra(QFile::decodeName(bersaglio));
        if (linkat(AT_FDCWD, proc.constData(), AT_FDCWD, bersaglio.constData(),
                   AT_SYMLINK_FOLLOW) != 0) {
            Fallisce();
            registro_.Rilascia();
            return errore_ == EEXIST && !sostituisci ? Esito::NomeOccupato : Esito::Fallito;
        }
        if (sostituisci) {
            provvisorio_ = bersaglio;
            scheda_ = provvisori::Registra(fd_.fd(), provvisorio_);
        }
    }
    // An error reported by close fails the run too.
    if (const int codice = fd_.Chiudi()) {
        errore_ = codice;
        return Esito::Fallito;
    }
    if (!provvisorio_.isEmpty()) {
        int esito = 0;
        if (sostituisci) {
            // rename replaces an existing final file in a single step.
            esito = rename(provvisorio_.constData(), finale_.constData());
        } else if ((esito = link(provvisorio_.constData(), finale_.constData())) == 0) {
            unlink(provvisorio_.constData());
        } else if (errno != EEXIST) {
            // File systems without hard links (FAT, many FUSE ones).
            esito = renameat2(AT_FDCWD, provvisorio_.constData(), AT_FDCWD, finale_.constData(),
                              RENAME_NOREPLACE);
            // When RENAME_NOREPLACE itself is refused, an existing final name is reported as
            // EEXIST; otherwise a plain rename names the file.
            if (esito != 0 && (errno == EINVAL || errno == ENOSYS)) {
                struct stat st {};
                if (lstat(finale_.constData(), &st) == 0)
                    errno = EEXIST;
                else
                    esito = rename(provvisorio_.constData(), finale_.constData());
            }
        }
        // EEXIST becomes NomeOccupato only when no replacement was asked.
        if (esito != 0) {
            Fallisce();
            return errore_ == EEXIST && !sostituisci ? Esito::NomeOccupato : Esito::Fallito;
        }
        // The file is named now: the temporary name is forgotten so that the destructor does not
        // unlink it.
        provvisorio_.clear();
        registro_.Rilascia();
        provvisori::Cancella(scheda_);
        scheda_.clear();
    }
    // Syncing the folder makes the new name itself survive a crash.
    if (durevole && !SincronizzaCartella(Cartella(finale_))) {
        Fallisce();
        return Esito::Fallito;
    }
    return Esito::Fatto;
}

// Replaces the whole file through FileNuovo, with replacement and durability, and throws Errore on
// any failure.
void ScriviFile(const QString& percorso, const QByteArray& dati, Accesso accesso) {
    // A read-only file stays read-only: replacing it would override the user's protection.
    if (SolaLettura(percorso))
        throw Errore(
            QStringLiteral("Impossibile scrivere il file \"%1\".\r\nIl file è di sola lettura.")
                .arg(QDir::toNativeSeparators(percorso)));
    // Any access other than Comune gives 0600. Comune keeps the existing file's mode bits, with
    // links followed; for a new file it uses the mask default. For example, an existing 0640 file
    // stays 0640, and a new file under mask 022 gets 0644.
    mode_t permessi = 0600;
    if (accesso == Accesso::Comune) {
        struct stat st {};
        permessi = stat(QFile::encodeName(percorso).constData(), &st) == 0 ? st.st_mode & 07777
                                                                           : PermessiNuovoFile();
    }
    FileNuovo file(percorso, permessi);
    if (!file.Apri() || !file.Scrivi(dati) || file.Conferma(true, true) != FileNuovo::Esito::Fatto)
        throw Errore(MessaggioScrittura(percorso, file.Errore()));
}

void AggiungiAFile(const QString& percorso, const QByteArray& dati) {
    // O_APPEND puts the data at the end; a new file gets the mask's permissions plus owner read
    // and write.
    Descrittore fd(open(QFile::encodeName(percorso).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, PermessiNuovoFile() | 0600));
    if (!fd.Valido())
        throw Errore(MessaggioScrittura(percorso, errno));
    struct stat st {};
    // The size is taken before writing, so that a failure can truncate the file back to it.
    const bool misurato = fstat(fd.fd(), &st) == 0;
    if (!ScriviTutto(fd.fd(), dati.constData(), dati.size()) || fsync(fd.fd()) != 0) {
        const int codice = errno;
        // Back to what was there: no half line is left.
        if (misurato) {
            const int ripristino = ftruncate(fd.fd(), st.st_size);
            Q_UNUSED(ripristino) // nothing more can be done when even this fails
        }
        throw Errore(MessaggioScrittura(percorso, codice));
    }
    // An error reported by close is a failure as well, after the data has already been synced.
    if (const int codice = fd.Chiudi())
        throw Errore(MessaggioScrittura(percorso, codice));
}

bool SolaLettura(const QString& percorso) {
    // The owner's write bit, links followed: one stat.
    struct stat st {};
    // A path that does not exist, or cannot be checked, counts as not read-only.
    return stat(QFile::encodeName(percorso).constData(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// False when nothing is at the path, though a dangling symbolic link is still removed. A read-only
// file is removed only when forzato is set.
bool EliminaFile(const QString& percorso, bool forzato) {
    const QFileInfo info(percorso);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (!forzato && SolaLettura(percorso))
        return false;
    return QFile::remove(percorso);
}

bool Collegamento(const QString& percorso) {
    struct stat st {};
    // lstat examines the path itself, not what it points to.
    return lstat(QFile::encodeName(percorso).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace klavo
