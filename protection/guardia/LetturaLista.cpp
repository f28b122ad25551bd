#include "protection/guardia/Guardia.h"

// Reading a user's list: a child process that runs as the user opens the data folder, the list
// and each listed path, and hands the service the open files over a socket pair; the service
// checks each one and keeps the valid ones until they are applied.

#include "common/TestoFile.h"
#include "protection/Protocollo.h"
#include "protection/guardia/Supporto.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klavo::guardia {

namespace {

// Failures of the child's checks, beside errno values.
constexpr int NonDellUtente = -1;
constexpr int NonNormale = -2;
constexpr int NonAssoluto = -3;
constexpr int Troppe = -4;
constexpr int NonLocale = -5;

// Failures that say nothing of the entry, only of the moment (descriptors or memory running
// out): a read that meets one is incomplete and changes nothing.
bool Passeggero(int errore) {
    return errore == EMFILE || errore == ENFILE || errore == ENOMEM || errore == EAGAIN ||
           errore == EINTR || errore == ENOBUFS;
}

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
    case NonLocale:
        return "su un file system FUSE o di rete, che il servizio non può proteggere";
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
    // Nothing of the service but its socket: above all not the fanotify descriptor, which a
    // child stuck on a file would otherwise keep, and every guarded open with it.
    if (presa != 3 && dup2(presa, 3) != 3)
        return 1;
    presa = 3;
    if (close_range(4, ~0U, 0) != 0)
        return 1;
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
        // Only files the service can reach without waiting on another process.
        const int esito = fd < 0 ? errno : (FileSystemLocale(fd) ? 0 : NonLocale);
        Invia(presa, {TipoVoce, esito, 0, 0}, percorso, esito == 0 ? fd : -1);
        if (fd >= 0)
            close(fd);
    }
    return 0;
}

} // namespace

std::size_t Guardia::NuoviTenuti() const {
    std::size_t n = 0;
    for (const Cartella& c : cartelle_)
        n += c.aperti.size() + (c.lettura ? c.lettura->aperti.size() : 0);
    return n;
}

std::size_t Guardia::ProtettiDi(uid_t uid) const {
    const auto protetti = protettiPerUtente_.find(uid);
    std::size_t n = protetti == protettiPerUtente_.end() ? 0 : protetti->second;
    for (const Cartella& c : cartelle_) {
        if (c.uid == uid)
            n += c.aperti.size() + (c.lettura ? c.lettura->aperti.size() : 0);
    }
    return n;
}

std::size_t Guardia::QuotaDi(uid_t uid) const {
    const std::size_t altri = NuoviTenuti() + protetti_.size() - ProtettiDi(uid);
    const std::size_t liberi = massimoProtetti_ > altri ? massimoProtetti_ - altri : 0;
    return std::min(liberi / 2, std::size_t(MassimoVociUtente));
}

bool Guardia::InLettura() const {
    return std::any_of(cartelle_.begin(), cartelle_.end(),
                       [](const Cartella& c) { return c.lettura || c.daRileggere; });
}

void Guardia::Rileggi(Cartella& cartella) {
    if (cartella.lettura) {
        cartella.daRileggere = true;
        return;
    }
    cartella.daRileggere = false;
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
    // The service's end only: the child's sends wait for room.
    fcntl(coppia[0], F_SETFL, fcntl(coppia[0], F_GETFL) | O_NONBLOCK);
    cartella.lettura.emplace();
    cartella.lettura->presa = coppia[0];
    cartella.lettura->figlio = figlio;
    cartella.lettura->scadenza = Adesso() + AttesaLettura;
}

bool Guardia::ProseguiLettura(Cartella& cartella, bool& completa) {
    Lettura& l = *cartella.lettura;
    for (;;) {
        char dati[sizeof(Testata) + PATH_MAX];
        iovec v{dati, sizeof dati};
        msghdr m{};
        m.msg_iov = &v;
        m.msg_iovlen = 1;
        alignas(cmsghdr) char controllo[CMSG_SPACE(sizeof(int))];
        m.msg_control = controllo;
        m.msg_controllen = sizeof controllo;
        const ssize_t n = recvmsg(l.presa, &m, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (n <= 0) {
            completa = n == 0;
            return true;
        }
        if (m.msg_flags & (MSG_CTRUNC | MSG_TRUNC))
            l.incompleta = true;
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
        if (t.errore != 0 && Passeggero(t.errore))
            l.incompleta = true;
        if (t.tipo == TipoCartella) {
            if (t.errore != ENOENT)
                Registra("cartella " + cartella.percorso + " rifiutata: " +
                         (t.errore == NonDellUtente ? std::string("non è dell'utente")
                                                    : Motivo(t.errore)));
        } else if (t.tipo == TipoLista) {
            l.conLista = t.errore == 0;
            l.lista = {static_cast<dev_t>(t.dev), static_cast<ino_t>(t.ino)};
            if (t.errore != 0 && t.errore != ENOENT)
                Registra("lista " + cartella.percorso + "/" + NomeLista +
                         " non letta: " + Motivo(t.errore));
        } else if (t.tipo == TipoVoce) {
            Voce voce{percorso, {}, false, {}};
            struct stat st {};
            if (t.errore == 0 && fd < 0)
                l.incompleta = true;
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
            else if (l.conLista && st.st_dev == l.lista.dev && st.st_ino == l.lista.ino)
                voce.stato = "è la lista dei file protetti";
            else {
                voce.chiave = {st.st_dev, st.st_ino};
                // A file guarded already needs no second descriptor; a new one is kept only
                // within the user's share and the process's limit.
                const bool noto = protetti_.count(voce.chiave) > 0 ||
                                  cartella.aperti.count(voce.chiave) > 0 ||
                                  l.aperti.count(voce.chiave) > 0;
                const std::size_t quota = noto ? 0 : QuotaDi(cartella.uid);
                if (!noto && ProtettiDi(cartella.uid) >= quota)
                    voce.stato = quota < std::size_t(MassimoVociUtente)
                                     ? "limite dei file protetti dal servizio raggiunto"
                                     : "troppi file protetti per questo utente";
                else
                    voce.valida = true;
                if (voce.valida && !noto) {
                    l.aperti[voce.chiave] = fd;
                    fd = -1;
                }
            }
            // A long list of refusals is summed up, not written out whole at every reload.
            if (!voce.valida && ++l.rifiutate <= VociRegistrate)
                Registra("rifiutato " + percorso + ": " + voce.stato);
            l.voci.push_back(std::move(voce));
        }
        if (fd >= 0)
            close(fd);
    }
}

bool Guardia::ConcludiLettura(Cartella& cartella, bool completa) {
    Lettura l = std::move(*cartella.lettura);
    cartella.lettura.reset();
    close(l.presa);
    if (!completa)
        kill(l.figlio, SIGKILL);
    // Reaped without waiting: a child stuck on a file (a FUSE daemon that never answers) costs
    // one process, which the main loop reaps when it can.
    int esito = 0;
    pid_t raccolto;
    do {
        raccolto = waitpid(l.figlio, &esito, WNOHANG);
    } while (raccolto < 0 && errno == EINTR);
    if (raccolto == 0)
        daRaccogliere_.push_back(l.figlio);
    if (completa && raccolto == l.figlio && (!WIFEXITED(esito) || WEXITSTATUS(esito) != 0)) {
        completa = false;
        Registra("impossibile agire come l'utente " + std::to_string(cartella.uid));
    }
    // Only a read that went through to the end, or that found no list, replaces what the user
    // had: a failure of the moment must not free a single file.
    if (!completa || l.incompleta) {
        for (auto& [chiave, fd] : l.aperti)
            close(fd);
        nonLetti_.push_back(cartella.uid);
        Registra("lettura della lista di " + cartella.percorso +
                 " non riuscita: resta in vigore quella precedente");
        return false;
    }
    if (l.rifiutate > 0)
        Registra(std::to_string(l.rifiutate) + " voci rifiutate nella lista di " +
                 cartella.percorso +
                 (l.rifiutate > VociRegistrate ? " (le prime nel registro)" : ""));
    for (auto& [chiave, fd] : cartella.aperti)
        close(fd);
    cartella.aperti = std::move(l.aperti);
    cartella.voci = std::move(l.voci);
    return true;
}

} // namespace klavo::guardia
