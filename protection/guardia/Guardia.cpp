#include "protection/guardia/Guardia.h"

#include "protection/Protocollo.h"
#include "protection/guardia/Supporto.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klavo::guardia {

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
    // One descriptor for each guarded file, within the limit less what the service's own work
    // needs (clients, list readings, state files).
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limite);
    }
    getrlimit(RLIMIT_NOFILE, &limite);
    const auto descrittori = static_cast<std::size_t>(limite.rlim_cur);
    massimoProtetti_ = descrittori > 2 * std::size_t(RiservaDescrittori)
                           ? descrittori - std::size_t(RiservaDescrittori)
                           : descrittori / 2;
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
    LeggiPrecedenti();
    return PreparaPresa();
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
    ++protettiPerUtente_[uid];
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
    if (--protettiPerUtente_[p.uid] == 0)
        protettiPerUtente_.erase(p.uid);
    protetti_.erase(it);
}

void Guardia::Applica() {
    ++generazione_;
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
            // Within the user's share and the process's limit, or refused with the reason.
            const auto suoi = protettiPerUtente_.find(c.uid);
            const char* oltre =
                suoi != protettiPerUtente_.end() && suoi->second >= std::size_t(MassimoVociUtente)
                    ? "troppi file protetti per questo utente"
                    : (protetti_.size() >= massimoProtetti_ ? "limite dei file protetti dal "
                                                              "servizio raggiunto"
                                                            : nullptr);
            if (oltre) {
                falliti[chiave] = oltre;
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
                // A response the kernel refuses leaves nothing to retry: the event's fd is
                // closed below either way.
                [[maybe_unused]] const ssize_t scritti = write(fanotify_, &r, sizeof r);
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

int Guardia::Esegui() {
    if (!Prepara())
        return 1;
    CercaCartelle();
    for (Cartella& c : cartelle_)
        Osserva(c);
    // The flags an earlier run left are lifted, and the service said running, once the first
    // readings are done.
    bool avviata = false;

    long long prossimaRicerca = Adesso() + IntervalloRicerca;
    while (!fine_) {
        // Children of readings that had to be left behind, reaped once they end.
        std::erase_if(daRaccogliere_, [](pid_t figlio) {
            int esito = 0;
            return waitpid(figlio, &esito, WNOHANG) != 0;
        });
        for (Cartella& c : cartelle_) {
            if (c.daRileggere && !c.lettura)
                Rileggi(c);
        }
        if (!avviata && !InLettura()) {
            Applica();
            LiberaRimasti();
            SalvaStato();
            Registra("in funzione: " + std::to_string(protetti_.size()) + " file protetti");
            avviata = true;
        }

        const bool accetta = Adesso() >= accettaDopo_;
        // The poll's fixed slots, then one per client, then one per list being read.
        enum Posto : std::size_t { Fanotify, Inotify, Presa, Segnali, PrimoCliente };
        std::vector<pollfd> attese = {{fanotify_, POLLIN, 0},
                                      {inotify_, POLLIN, 0},
                                      {presa_, static_cast<short>(accetta ? POLLIN : 0), 0},
                                      {segnali_, POLLIN, 0}};
        long long scadenza = accetta ? prossimaRicerca : std::min(prossimaRicerca, accettaDopo_);
        if (!daRaccogliere_.empty())
            scadenza = std::min(scadenza, Adesso() + 1000);
        for (const Cliente& c : clienti_) {
            // One waiting for its answer is asked nothing: its closed side would wake the loop.
            const short eventi = c.attende ? 0 : (c.uscita.empty() ? POLLIN : POLLOUT);
            attese.push_back({c.fd, eventi, 0});
            scadenza = std::min(scadenza, c.scadenza);
        }
        std::vector<std::size_t> letture;
        for (std::size_t i = 0; i < cartelle_.size(); ++i) {
            if (!cartelle_[i].lettura)
                continue;
            letture.push_back(i);
            attese.push_back({cartelle_[i].lettura->presa, POLLIN, 0});
            scadenza = std::min(scadenza, cartelle_[i].lettura->scadenza);
        }
        const long long attesa = std::max(0LL, scadenza - Adesso());
        if (poll(attese.data(), attese.size(), static_cast<int>(attesa)) < 0 && errno != EINTR)
            break;
        // Permission events first: a child reading a list may be one of those waiting.
        if (attese[Fanotify].revents & POLLIN)
            RispondiEventi();
        if (attese[Segnali].revents & POLLIN) {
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
        if (attese[Inotify].revents & POLLIN)
            LeggiCambiamenti();
        if (Adesso() >= prossimaRicerca) {
            CercaCartelle();
            for (Cartella& c : cartelle_)
                Osserva(c);
            prossimaRicerca = Adesso() + IntervalloRicerca;
        }
        bool cambiate = false;
        const std::size_t primaLettura = PrimoCliente + clienti_.size();
        for (std::size_t k = 0; k < letture.size(); ++k) {
            Cartella& c = cartelle_[letture[k]];
            bool completa = false;
            const bool finita = (attese[primaLettura + k].revents & (POLLIN | POLLHUP | POLLERR)) &&
                                ProseguiLettura(c, completa);
            if (finita || Adesso() >= c.lettura->scadenza)
                cambiate = ConcludiLettura(c, finita && completa) || cambiate;
        }
        if (cambiate)
            Applica();
        for (std::size_t i = 0; i < clienti_.size(); ++i) {
            const short r = attese[PrimoCliente + i].revents;
            if (clienti_[i].attende)
                clienti_[i].risposto = (r & (POLLHUP | POLLERR)) != 0;
            else if (r & (POLLIN | POLLHUP | POLLERR))
                Servi(clienti_[i]);
            if (r & POLLOUT)
                Scrivi(clienti_[i]);
        }
        if (attese[Presa].revents & POLLIN)
            Accetta();
        // A "ricarica" is answered once its folder is read.
        for (Cliente& c : clienti_) {
            if (c.attende && !cartelle_[*c.attende].lettura && !cartelle_[*c.attende].daRileggere) {
                c.attende.reset();
                c.uscita = "ok\n";
                Scrivi(c);
            }
        }
        const long long ora = Adesso();
        std::erase_if(clienti_, [ora](const Cliente& c) {
            const bool finito = c.risposto || ora >= c.scadenza;
            if (finito)
                close(c.fd);
            return finito;
        });
    }
    for (Cartella& c : cartelle_) {
        if (c.lettura)
            ConcludiLettura(c, false);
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
