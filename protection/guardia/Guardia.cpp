#include "protection/guardia/Guardia.h"

#include "protection/Protocollo.h"
#include "shell/common/TestoFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klavo::guardia {

namespace {

// Every open of a guarded file, and every read through a descriptor opened before the guard
// where the kernel reports those (newer kernels skip files opened while nothing watched).
constexpr uint64_t Maschera = FAN_OPEN_PERM | FAN_ACCESS_PERM;
constexpr uint32_t EventiCartella = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                    IN_CREATE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR;
constexpr int MassimoVoci = 10000;
constexpr off_t MassimaLista = 4 << 20;
constexpr int MassimoClienti = 32;
constexpr int MassimoCartelleUtente = 8;
constexpr long long AttesaLettura = 10000;
constexpr long long AttesaCliente = 5000;
constexpr long long IntervalloRicerca = 30000;

// Failures of the child's checks, beside errno values.
constexpr int NonDellUtente = -1;
constexpr int NonNormale = -2;
constexpr int NonAssoluto = -3;
constexpr int Troppe = -4;

// One message of the child: what it found, an errno or one of the codes above, and for a list
// the file's identity; the path follows, and an open file rides along when errore is 0.
struct Testata {
    char tipo;
    int32_t errore;
    uint64_t dev;
    uint64_t ino;
};
constexpr char TipoCartella = 'C';
constexpr char TipoLista = 'L';
constexpr char TipoVoce = 'V';

void Registra(const std::string& testo) {
    std::fprintf(stderr, "klavo-guardia: %s\n", testo.c_str());
    std::fflush(stderr);
}

long long Adesso() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string Proc(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string Motivo(int errore) {
    switch (errore) {
    case ENOENT:
    case ENOTDIR:
        return "file non trovato";
    case EACCES:
    case EPERM:
        return "accesso negato all'utente";
    case ELOOP:
        return "collegamento simbolico";
    case NonNormale:
        return "non è un file normale";
    case NonDellUtente:
        return "appartiene a un altro utente";
    case NonAssoluto:
        return "percorso non assoluto";
    case Troppe:
        return "troppi file nella lista";
    default:
        return "file non raggiungibile (errore " + std::to_string(errore) + ")";
    }
}

bool Invia(int presa, const Testata& testata, const std::string& percorso, int fd) {
    char dati[sizeof(Testata) + PATH_MAX];
    const std::size_t lunghezza = std::min<std::size_t>(percorso.size(), PATH_MAX);
    std::memcpy(dati, &testata, sizeof testata);
    std::memcpy(dati + sizeof testata, percorso.data(), lunghezza);
    iovec v{dati, sizeof testata + lunghezza};
    msghdr m{};
    m.msg_iov = &v;
    m.msg_iovlen = 1;
    alignas(cmsghdr) char controllo[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        m.msg_control = controllo;
        m.msg_controllen = sizeof controllo;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    return sendmsg(presa, &m, MSG_NOSIGNAL) >= 0;
}

// The child's whole work, as the user: the folder, the list, then every path opened without
// following a link at its end (O_PATH: nothing of the file is read, no device is woken).
int Figlio(uid_t uid, const std::string& cartella, int presa) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (uid != 0 || getuid() != 0) {
        const passwd* pw = getpwuid(uid);
        const gid_t gid = pw ? pw->pw_gid : static_cast<gid_t>(uid);
        gid_t gruppi[256];
        int n = 256;
        if (!pw || getgrouplist(pw->pw_name, gid, gruppi, &n) < 0)
            n = 0;
        // Never goes on with more rights than the user's.
        if (setgroups(static_cast<size_t>(n), gruppi) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            return 1;
    }
    const int dir = open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (dir < 0 || fstat(dir, &st) != 0 || st.st_uid != uid) {
        Invia(presa, {TipoCartella, dir < 0 ? errno : NonDellUtente, 0, 0}, {}, -1);
        return 0;
    }
    const int lista = openat(dir, NomeLista, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lista < 0) {
        Invia(presa, {TipoLista, errno, 0, 0}, {}, -1);
        return 0;
    }
    int errore = 0;
    if (fstat(lista, &st) != 0)
        errore = errno;
    else if (!S_ISREG(st.st_mode))
        errore = NonNormale;
    else if (st.st_uid != uid)
        errore = NonDellUtente;
    else if (st.st_size > MassimaLista)
        errore = EFBIG;
    std::string byte;
    while (errore == 0) {
        char blocco[65536];
        const ssize_t n = read(lista, blocco, sizeof blocco);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            errore = errno;
        if (n <= 0)
            break;
        byte.append(blocco, static_cast<std::size_t>(n));
        if (byte.size() > static_cast<std::size_t>(MassimaLista))
            errore = EFBIG;
    }
    Invia(presa, {TipoLista, errore, st.st_dev, st.st_ino}, {}, -1);
    if (errore != 0)
        return 0;
    const QStringList righe =
        testo::DividiRighe(QByteArrayView(byte.data(), static_cast<qsizetype>(byte.size())));
    int voci = 0;
    for (const QString& riga : righe) {
        if (riga.isEmpty())
            continue;
        const QByteArray utf8 = riga.toUtf8();
        const std::string percorso(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        if (++voci > MassimoVoci) {
            Invia(presa, {TipoVoce, Troppe, 0, 0}, percorso, -1);
            continue;
        }
        if (percorso.front() != '/') {
            Invia(presa, {TipoVoce, NonAssoluto, 0, 0}, percorso, -1);
            continue;
        }
        const int fd = open(percorso.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        Invia(presa, {TipoVoce, fd < 0 ? errno : 0, 0, 0}, percorso, fd);
        if (fd >= 0)
            close(fd);
    }
    return 0;
}

bool ScriviFileStato(const std::string& percorso, const std::string& contenuto) {
    const std::string provvisorio = percorso + ".nuovo";
    const int fd = open(provvisorio.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool scritto =
        write(fd, contenuto.data(), contenuto.size()) == static_cast<ssize_t>(contenuto.size()) &&
        fsync(fd) == 0;
    close(fd);
    return scritto && rename(provvisorio.c_str(), percorso.c_str()) == 0;
}

std::vector<std::string> LeggiRigheStato(const std::string& percorso) {
    std::vector<std::string> righe;
    FILE* f = std::fopen(percorso.c_str(), "re");
    if (!f)
        return righe;
    char* riga = nullptr;
    size_t spazio = 0;
    ssize_t n;
    while ((n = getline(&riga, &spazio, f)) > 0) {
        std::string r(riga, static_cast<std::size_t>(n));
        if (r.back() == '\n')
            r.pop_back();
        righe.push_back(r);
    }
    std::free(riga);
    std::fclose(f);
    return righe;
}

// Whether the file lies on a local file system with an immutable flag. Elsewhere the service never
// opens it: on FUSE or a network share the opening would be answered by another process, which
// could keep the service waiting.
bool FlagLocale(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x9123683E: // btrfs
    case 0x58465342: // xfs
    case 0xF2F52010: // f2fs
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

// Clears the immutable flag of an open file (O_PATH).
bool TogliImmutabile(int fd) {
    const int rw = open(Proc(fd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (rw < 0)
        return false;
    int attributi = 0;
    bool fatto = ioctl(rw, FS_IOC_GETFLAGS, &attributi) == 0;
    if (fatto && (attributi & FS_IMMUTABLE_FL)) {
        attributi &= ~FS_IMMUTABLE_FL;
        fatto = ioctl(rw, FS_IOC_SETFLAGS, &attributi) == 0;
    }
    close(rw);
    return fatto;
}

} // namespace

Guardia::Guardia(Opzioni opzioni) : opzioni_(std::move(opzioni)) {}

Guardia::~Guardia() {
    for (auto& [chiave, p] : protetti_)
        close(p.fd);
    for (Cliente& c : clienti_)
        close(c.fd);
    for (int fd : {fanotify_, inotify_, presa_, segnali_}) {
        if (fd >= 0)
            close(fd);
    }
}

bool Guardia::Prepara() {
    // One descriptor for each guarded file.
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limite);
    }
    sigset_t insieme;
    sigemptyset(&insieme);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&insieme, s);
    sigprocmask(SIG_BLOCK, &insieme, nullptr);
    signal(SIGPIPE, SIG_IGN);
    segnali_ = signalfd(-1, &insieme, SFD_NONBLOCK | SFD_CLOEXEC);

    fanotify_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK,
                              O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fanotify_ < 0) {
        Registra(std::string("impossibile ricevere gli eventi di permesso (fanotify): ") +
                 std::strerror(errno));
        return false;
    }
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0 || segnali_ < 0) {
        Registra(std::string("impossibile preparare il servizio: ") + std::strerror(errno));
        return false;
    }

    if (mkdir(opzioni_.stato.c_str(), 0700) != 0 && errno != EEXIST) {
        Registra("impossibile creare la cartella " + opzioni_.stato);
        return false;
    }
    for (const std::string& riga : LeggiRigheStato(opzioni_.stato + "/immutabili")) {
        unsigned long long dev = 0, ino = 0;
        unsigned uid = 0;
        int letti = 0;
        if (std::sscanf(riga.c_str(), "%llu\t%llu\t%u\t%n", &dev, &ino, &uid, &letti) == 3 &&
            letti > 0)
            precedenti_[{static_cast<dev_t>(dev), static_cast<ino_t>(ino)}] = {
                static_cast<uid_t>(uid), riga.substr(static_cast<std::size_t>(letti))};
    }

    const std::string presa = opzioni_.presa;
    const std::string cartellaPresa = presa.substr(0, presa.rfind('/'));
    if (!cartellaPresa.empty())
        mkdir(cartellaPresa.c_str(), 0755);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    if (presa.size() >= sizeof indirizzo.sun_path) {
        Registra("percorso della presa troppo lungo: " + presa);
        return false;
    }
    std::memcpy(indirizzo.sun_path, presa.c_str(), presa.size() + 1);
    // A socket that answers belongs to a service already running: it is left to it.
    presa_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (presa_ >= 0 &&
        connect(presa_, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) == 0) {
        Registra("un altro klavo-guardia è già in esecuzione sulla presa " + presa);
        return false;
    }
    if (presa_ >= 0)
        close(presa_);
    unlink(presa.c_str());
    presa_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (presa_ < 0 ||
        bind(presa_, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
        chmod(presa.c_str(), 0666) != 0 || listen(presa_, 16) != 0) {
        Registra("impossibile aprire la presa " + presa + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

Guardia::Cartella* Guardia::AggiungiCartella(uid_t uid, const std::string& percorso) {
    for (Cartella& c : cartelle_) {
        if (c.uid == uid && c.percorso == percorso)
            return &c;
    }
    cartelle_.push_back(Cartella{uid, percorso, -1, true, {}, {}});
    return &cartelle_.back();
}

void Guardia::CercaCartelle() {
    if (!opzioni_.cartelle.empty()) {
        for (const std::string& percorso : opzioni_.cartelle) {
            struct stat st {};
            if (stat(percorso.c_str(), &st) == 0)
                AggiungiCartella(st.st_uid, percorso);
            else
                Registra("cartella non trovata: " + percorso);
        }
        return;
    }
    setpwent();
    while (const passwd* pw = getpwent()) {
        if ((pw->pw_uid == 0 || pw->pw_uid >= 1000) && pw->pw_uid != 65534 && pw->pw_dir &&
            pw->pw_dir[0] == '/')
            AggiungiCartella(pw->pw_uid, std::string(pw->pw_dir) + CartellaDatiUtente);
    }
    endpwent();
    for (const std::string& riga : LeggiRigheStato(opzioni_.stato + "/cartelle")) {
        unsigned uid = 0;
        int letti = 0;
        if (std::sscanf(riga.c_str(), "%u\t%n", &uid, &letti) == 1 && letti > 0)
            AggiungiCartella(static_cast<uid_t>(uid), riga.substr(static_cast<std::size_t>(letti)));
    }
}

void Guardia::Osserva(Cartella& cartella) {
    if (cartella.wd >= 0)
        return;
    cartella.wd = inotify_add_watch(inotify_, cartella.percorso.c_str(), EventiCartella);
    if (cartella.wd >= 0)
        cartella.daRileggere = true;
}

void Guardia::Rileggi(Cartella& cartella) {
    cartella.daRileggere = false;
    for (auto& [chiave, fd] : cartella.aperti)
        close(fd);
    cartella.aperti.clear();
    std::vector<Voce> voci;

    int coppia[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, coppia) != 0) {
        Registra(std::string("socketpair: ") + std::strerror(errno));
        return;
    }
    const pid_t figlio = fork();
    if (figlio == 0) {
        close(coppia[0]);
        _exit(Figlio(cartella.uid, cartella.percorso, coppia[1]));
    }
    close(coppia[1]);
    if (figlio < 0) {
        close(coppia[0]);
        Registra(std::string("fork: ") + std::strerror(errno));
        return;
    }

    // Permission events are answered meanwhile: the child may be the one waiting for them.
    Chiave lista{};
    bool conLista = false;
    bool completa = false;
    const long long scadenza = Adesso() + AttesaLettura;
    for (;;) {
        const long long resto = scadenza - Adesso();
        if (resto <= 0)
            break;
        pollfd attese[2] = {{coppia[0], POLLIN, 0}, {fanotify_, POLLIN, 0}};
        if (poll(attese, 2, static_cast<int>(resto)) < 0 && errno != EINTR)
            break;
        if (attese[1].revents & POLLIN)
            RispondiEventi();
        if (!(attese[0].revents & (POLLIN | POLLHUP)))
            continue;
        char dati[sizeof(Testata) + PATH_MAX];
        iovec v{dati, sizeof dati};
        msghdr m{};
        m.msg_iov = &v;
        m.msg_iovlen = 1;
        alignas(cmsghdr) char controllo[CMSG_SPACE(sizeof(int))];
        m.msg_control = controllo;
        m.msg_controllen = sizeof controllo;
        const ssize_t n = recvmsg(coppia[0], &m, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            completa = n == 0;
            break;
        }
        int fd = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        }
        if (static_cast<std::size_t>(n) < sizeof(Testata)) {
            if (fd >= 0)
                close(fd);
            continue;
        }
        Testata t{};
        std::memcpy(&t, dati, sizeof t);
        std::string percorso(dati + sizeof t, static_cast<std::size_t>(n) - sizeof t);
        if (t.tipo == TipoCartella) {
            if (t.errore != ENOENT)
                Registra("cartella " + cartella.percorso + " rifiutata: " +
                         (t.errore == NonDellUtente ? std::string("non è dell'utente")
                                                    : Motivo(t.errore)));
        } else if (t.tipo == TipoLista) {
            conLista = t.errore == 0;
            lista = {static_cast<dev_t>(t.dev), static_cast<ino_t>(t.ino)};
            if (t.errore != 0 && t.errore != ENOENT)
                Registra("lista " + cartella.percorso + "/" + NomeLista +
                         " non letta: " + Motivo(t.errore));
        } else if (t.tipo == TipoVoce) {
            Voce voce{percorso, {}, false, {}};
            struct stat st {};
            if (t.errore != 0 || fd < 0)
                voce.stato = Motivo(t.errore != 0 ? t.errore : EBADF);
            else if (fstat(fd, &st) != 0)
                voce.stato = Motivo(errno);
            else if (S_ISLNK(st.st_mode))
                voce.stato = Motivo(ELOOP);
            else if (!S_ISREG(st.st_mode))
                voce.stato = Motivo(NonNormale);
            else if (st.st_uid != cartella.uid)
                voce.stato = Motivo(NonDellUtente);
            else if (st.st_nlink != 1)
                voce.stato = "ha più di un collegamento fisico";
            else if (conLista && st.st_dev == lista.dev && st.st_ino == lista.ino)
                voce.stato = "è la lista dei file protetti";
            else {
                voce.valida = true;
                voce.chiave = {st.st_dev, st.st_ino};
                if (!cartella.aperti.count(voce.chiave)) {
                    cartella.aperti[voce.chiave] = fd;
                    fd = -1;
                }
            }
            if (!voce.valida)
                Registra("rifiutato " + percorso + ": " + voce.stato);
            voci.push_back(std::move(voce));
        }
        if (fd >= 0)
            close(fd);
    }
    close(coppia[0]);
    if (!completa) {
        kill(figlio, SIGKILL);
        Registra("lettura della cartella " + cartella.percorso + " non riuscita");
    }
    int esito = 0;
    while (waitpid(figlio, &esito, 0) < 0 && errno == EINTR) {
    }
    if (completa && (!WIFEXITED(esito) || WEXITSTATUS(esito) != 0))
        Registra("impossibile agire come l'utente " + std::to_string(cartella.uid));
    cartella.voci = std::move(voci);
}

bool Guardia::Proteggi(const Chiave& chiave, int fd, uid_t uid, const std::string& percorso,
                       std::string& stato) {
    // The flag first: once the file is guarded, the service itself may no longer open it.
    bool nostro = false;
    const int rw =
        FlagLocale(fd) ? open(Proc(fd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    if (rw >= 0) {
        int attributi = 0;
        if (ioctl(rw, FS_IOC_GETFLAGS, &attributi) == 0) {
            if (!(attributi & FS_IMMUTABLE_FL)) {
                attributi |= FS_IMMUTABLE_FL;
                nostro = ioctl(rw, FS_IOC_SETFLAGS, &attributi) == 0;
                if (!nostro)
                    Registra("immutabile non impostato su " + percorso + ": " +
                             std::strerror(errno));
            } else {
                nostro = precedenti_.count(chiave) > 0;
            }
        }
        close(rw);
    }
    if (fanotify_mark(fanotify_, FAN_MARK_ADD, Maschera, AT_FDCWD, Proc(fd).c_str()) != 0) {
        const int errore = errno;
        if (nostro)
            TogliImmutabile(fd);
        stato = "protezione non riuscita (errore " + std::to_string(errore) + ")";
        Registra("impossibile proteggere " + percorso + ": " + std::strerror(errore));
        return false;
    }
    protetti_[chiave] = Protezione{fd, uid, percorso, nostro};
    Registra("protetto " + percorso);
    return true;
}

void Guardia::Libera(std::map<Chiave, Protezione>::iterator it) {
    Protezione& p = it->second;
    // The guard goes first: the service may then open the file to clear its flag.
    fanotify_mark(fanotify_, FAN_MARK_REMOVE, Maschera, AT_FDCWD, Proc(p.fd).c_str());
    if (p.immutabileNostro && !TogliImmutabile(p.fd))
        Registra("immutabile non tolto da " + p.percorso + ": " + std::strerror(errno));
    Registra("liberato " + p.percorso);
    close(p.fd);
    protetti_.erase(it);
}

void Guardia::Applica() {
    std::map<Chiave, std::string> falliti;
    std::map<Chiave, bool> voluti;
    for (const Cartella& c : cartelle_) {
        for (const Voce& v : c.voci) {
            if (v.valida)
                voluti[v.chiave] = true;
        }
    }
    for (auto it = protetti_.begin(); it != protetti_.end();) {
        auto dopo = std::next(it);
        if (!voluti.count(it->first))
            Libera(it);
        it = dopo;
    }
    for (Cartella& c : cartelle_) {
        for (auto& [chiave, fd] : c.aperti) {
            if (protetti_.count(chiave)) {
                close(fd);
                continue;
            }
            std::string percorso;
            for (const Voce& v : c.voci) {
                if (v.valida && !(v.chiave < chiave) && !(chiave < v.chiave)) {
                    percorso = v.percorso;
                    break;
                }
            }
            std::string stato;
            if (!Proteggi(chiave, fd, c.uid, percorso, stato)) {
                falliti[chiave] = stato;
                close(fd);
            }
        }
        c.aperti.clear();
    }
    for (Cartella& c : cartelle_) {
        for (Voce& v : c.voci) {
            if (!v.valida)
                continue;
            if (protetti_.count(v.chiave))
                v.stato = Protetto;
            else if (falliti.count(v.chiave))
                v.stato = falliti[v.chiave];
            else if (v.stato.empty() || v.stato == Protetto)
                v.stato = "protezione non riuscita";
        }
    }
    SalvaStato();
}

void Guardia::LiberaRimasti() {
    // Flags set by an earlier run on files that have left every list meanwhile.
    for (const auto& [chiave, voce] : precedenti_) {
        if (protetti_.count(chiave))
            continue;
        const int fd = open(voce.second.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == chiave.dev &&
            st.st_ino == chiave.ino && TogliImmutabile(fd))
            Registra("liberato " + voce.second);
        if (fd >= 0)
            close(fd);
    }
    precedenti_.clear();
}

void Guardia::SalvaStato() {
    std::string contenuto;
    for (const auto& [chiave, p] : protetti_) {
        if (p.immutabileNostro)
            contenuto += std::to_string(chiave.dev) + "\t" + std::to_string(chiave.ino) + "\t" +
                         std::to_string(p.uid) + "\t" + p.percorso + "\n";
    }
    // Kept until this run has taken them over or lifted them.
    for (const auto& [chiave, voce] : precedenti_) {
        if (!protetti_.count(chiave))
            contenuto += std::to_string(chiave.dev) + "\t" + std::to_string(chiave.ino) + "\t" +
                         std::to_string(voce.first) + "\t" + voce.second + "\n";
    }
    if (!ScriviFileStato(opzioni_.stato + "/immutabili", contenuto))
        Registra("impossibile scrivere lo stato in " + opzioni_.stato);
}

void Guardia::SalvaCartelle() {
    std::string contenuto;
    for (const Cartella& c : cartelle_) {
        const passwd* pw = getpwuid(c.uid);
        const bool predefinita =
            pw && pw->pw_dir && c.percorso == std::string(pw->pw_dir) + CartellaDatiUtente;
        if (!predefinita)
            contenuto += std::to_string(c.uid) + "\t" + c.percorso + "\n";
    }
    ScriviFileStato(opzioni_.stato + "/cartelle", contenuto);
}

void Guardia::RispondiEventi() {
    alignas(fanotify_event_metadata) char dati[8192];
    const pid_t io = getpid();
    for (;;) {
        const ssize_t n = read(fanotify_, dati, sizeof dati);
        if (n <= 0)
            return;
        auto* e = reinterpret_cast<fanotify_event_metadata*>(dati);
        ssize_t resto = n;
        for (; FAN_EVENT_OK(e, resto); e = FAN_EVENT_NEXT(e, resto)) {
            if (e->mask & Maschera) {
                fanotify_response r{e->fd, e->pid == io ? __u32{FAN_ALLOW} : __u32{FAN_DENY}};
                write(fanotify_, &r, sizeof r);
            }
            if (e->fd >= 0)
                close(e->fd);
        }
    }
}

void Guardia::LeggiCambiamenti() {
    alignas(inotify_event) char dati[16384];
    for (;;) {
        const ssize_t n = read(inotify_, dati, sizeof dati);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(dati + i);
            i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            for (Cartella& c : cartelle_) {
                if (c.wd != e->wd)
                    continue;
                if (e->mask & IN_IGNORED)
                    c.wd = -1;
                if ((e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) ||
                    (e->len > 0 && std::strcmp(e->name, NomeLista) == 0))
                    c.daRileggere = true;
            }
        }
    }
}

void Guardia::Accetta() {
    for (;;) {
        const int fd = accept4(presa_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred chi{};
        socklen_t lunghezza = sizeof chi;
        if (clienti_.size() >= MassimoClienti ||
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &chi, &lunghezza) != 0) {
            close(fd);
            continue;
        }
        clienti_.push_back(Cliente{fd, chi.uid, {}, {}, false, Adesso() + AttesaCliente});
    }
}

std::string Guardia::Richiesta(uid_t uid, const std::string& riga) {
    if (riga == "stato") {
        std::string risposta;
        for (const Cartella& c : cartelle_) {
            if (c.uid != uid)
                continue;
            for (const Voce& v : c.voci)
                risposta += v.stato + "\t" + v.percorso + "\n";
        }
        return risposta;
    }
    const std::string comando = "ricarica\t";
    if (riga.compare(0, comando.size(), comando) != 0)
        return "errore\tRichiesta sconosciuta.\n";
    const std::string percorso = riga.substr(comando.size());
    if (percorso.empty() || percorso.front() != '/')
        return "errore\tLa cartella deve essere indicata con il percorso completo.\n";
    bool nota = false;
    int dellUtente = 0;
    for (const Cartella& c : cartelle_) {
        nota = nota || (c.uid == uid && c.percorso == percorso);
        dellUtente += c.uid == uid;
    }
    if (!nota && dellUtente >= MassimoCartelleUtente)
        return "errore\tTroppe cartelle di dati per questo utente.\n";
    Cartella* c = AggiungiCartella(uid, percorso);
    Osserva(*c);
    Rileggi(*c);
    if (!nota) {
        // A folder that is not the user's is forgotten at once.
        struct stat st {};
        if (stat(percorso.c_str(), &st) != 0 || st.st_uid != uid || !S_ISDIR(st.st_mode)) {
            if (c->wd >= 0)
                inotify_rm_watch(inotify_, c->wd);
            for (auto& [chiave, fd] : c->aperti)
                close(fd);
            cartelle_.erase(cartelle_.begin() + (c - cartelle_.data()));
            return "errore\tLa cartella non esiste o non appartiene all'utente.\n";
        }
        SalvaCartelle();
    }
    Applica();
    return "ok\n";
}

void Guardia::Servi(Cliente& cliente) {
    char dati[4096];
    for (;;) {
        const ssize_t n = read(cliente.fd, dati, sizeof dati);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                cliente.risposto = true;
            break;
        }
        cliente.ingresso.append(dati, static_cast<std::size_t>(n));
        if (cliente.ingresso.size() > 8192) {
            cliente.risposto = true;
            break;
        }
    }
    const std::size_t fine = cliente.ingresso.find('\n');
    if (fine == std::string::npos || !cliente.uscita.empty())
        return;
    cliente.uscita = Richiesta(cliente.uid, cliente.ingresso.substr(0, fine));
    cliente.risposto = false;
    Scrivi(cliente);
}

void Guardia::Scrivi(Cliente& cliente) {
    while (!cliente.uscita.empty()) {
        const ssize_t n =
            send(cliente.fd, cliente.uscita.data(), cliente.uscita.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                cliente.uscita.clear();
            break;
        }
        cliente.uscita.erase(0, static_cast<std::size_t>(n));
    }
    if (cliente.uscita.empty())
        cliente.risposto = true;
}

int Guardia::Esegui() {
    if (!Prepara())
        return 1;
    CercaCartelle();
    for (Cartella& c : cartelle_)
        Osserva(c);
    for (Cartella& c : cartelle_)
        Rileggi(c);
    Applica();
    LiberaRimasti();
    SalvaStato();
    Registra("in funzione: " + std::to_string(protetti_.size()) + " file protetti");

    long long prossimaRicerca = Adesso() + IntervalloRicerca;
    while (!fine_) {
        std::vector<pollfd> attese = {{fanotify_, POLLIN, 0},
                                      {inotify_, POLLIN, 0},
                                      {presa_, POLLIN, 0},
                                      {segnali_, POLLIN, 0}};
        long long scadenza = prossimaRicerca;
        for (const Cliente& c : clienti_) {
            attese.push_back({c.fd, static_cast<short>(c.uscita.empty() ? POLLIN : POLLOUT), 0});
            scadenza = std::min(scadenza, c.scadenza);
        }
        const long long attesa = std::max(0LL, scadenza - Adesso());
        if (poll(attese.data(), attese.size(), static_cast<int>(attesa)) < 0 && errno != EINTR)
            break;
        if (attese[0].revents & POLLIN)
            RispondiEventi();
        if (attese[3].revents & POLLIN) {
            signalfd_siginfo s{};
            while (read(segnali_, &s, sizeof s) == sizeof s) {
                if (s.ssi_signo == SIGHUP) {
                    for (Cartella& c : cartelle_)
                        c.daRileggere = true;
                } else {
                    fine_ = true;
                }
            }
        }
        if (attese[1].revents & POLLIN)
            LeggiCambiamenti();
        if (Adesso() >= prossimaRicerca) {
            CercaCartelle();
            for (Cartella& c : cartelle_)
                Osserva(c);
            prossimaRicerca = Adesso() + IntervalloRicerca;
        }
        bool cambiate = false;
        for (Cartella& c : cartelle_) {
            if (c.daRileggere && !fine_) {
                Rileggi(c);
                cambiate = true;
            }
        }
        if (cambiate)
            Applica();
        for (std::size_t i = 0; i < clienti_.size(); ++i) {
            const short r = attese.size() > 4 + i ? attese[4 + i].revents : short(0);
            if (r & (POLLIN | POLLHUP | POLLERR))
                Servi(clienti_[i]);
            if (r & POLLOUT)
                Scrivi(clienti_[i]);
        }
        if (attese[2].revents & POLLIN)
            Accetta();
        const long long ora = Adesso();
        std::erase_if(clienti_, [ora](const Cliente& c) {
            const bool finito = c.risposto || ora >= c.scadenza;
            if (finito)
                close(c.fd);
            return finito;
        });
    }
    unlink(opzioni_.presa.c_str());
    SalvaStato();
    const auto immutabili = std::count_if(protetti_.begin(), protetti_.end(),
                                          [](const auto& p) { return p.second.immutabileNostro; });
    Registra("fermato: le aperture dei file non sono più impedite; restano immutabili " +
             std::to_string(immutabili) + " file");
    return 0;
}

} // namespace klavo::guardia
