#include "protection/guardia/Guardia.h"

// The service's local socket: users ask it for the state of their list ("stato") or to read a
// data folder of theirs now ("ricarica"); each client is known by its peer credentials.

#include "protection/guardia/Supporto.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace klavo::guardia {

bool Guardia::PreparaPresa() {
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
        chmod(presa.c_str(), 0666) != 0 || listen(presa_, CodaPresa) != 0) {
        Registra("impossibile aprire la presa " + presa + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Whether the user may open one more connection now, which is then counted.
bool Guardia::Connessione(uid_t uid, long long adesso) {
    // Root, who can stop the service anyway, is not counted.
    if (uid == 0)
        return true;
    if (connessioni_.size() > 4096)
        std::erase_if(connessioni_, [adesso](const auto& g) {
            return double(adesso - g.second.quando) >
                   1000 * ConnessioniUtente / ConnessioniAlSecondo;
        });
    Gettoni& g = connessioni_.try_emplace(uid, Gettoni{ConnessioniUtente, adesso}).first->second;
    g.restanti = std::min(ConnessioniUtente,
                          g.restanti + double(adesso - g.quando) * ConnessioniAlSecondo / 1000);
    g.quando = adesso;
    if (g.restanti < 1)
        return false;
    g.restanti -= 1;
    return true;
}

void Guardia::Accetta() {
    const long long adesso = Adesso();
    // A user's connections beyond the budget are closed, and the socket then rests: a loop of
    // connections waits in the kernel's queue meanwhile, costing the service nothing, and the
    // queue, taken whole at each turn, holds others' connections no longer than that.
    bool riposa = false;
    for (int giro = 0; giro < CodaPresa; ++giro) {
        const int fd = accept4(presa_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors the socket stays readable: waiting a moment spares the loop
            // from spinning on it.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                accettaDopo_ = adesso + 250;
            break;
        }
        ucred chi{};
        socklen_t lunghezza = sizeof chi;
        const bool noto = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &chi, &lunghezza) == 0;
        if (noto && !Connessione(chi.uid, adesso))
            riposa = true;
        // One user's idle connections never fill the room of the others.
        else if (noto && clienti_.size() < MassimoClienti &&
                 std::count_if(clienti_.begin(), clienti_.end(), [&chi](const Cliente& c) {
                     return c.uid == chi.uid;
                 }) < MassimoClientiUtente) {
            clienti_.push_back(Cliente{fd, chi.uid, {}, {}, false, adesso + AttesaCliente});
            continue;
        }
        close(fd);
    }
    if (riposa)
        accettaDopo_ = std::max(accettaDopo_, adesso + PausaPresa);
}

std::string Guardia::Richiesta(Cliente& cliente, const std::string& riga) {
    const uid_t uid = cliente.uid;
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
    // Checked before any watch is added: the watch of a folder is shared by whoever watches
    // it, and another user's folder must keep its own.
    struct stat st {};
    if (!nota && (lstat(percorso.c_str(), &st) != 0 || st.st_uid != uid || !S_ISDIR(st.st_mode)))
        return "errore\tLa cartella non esiste o non appartiene all'utente.\n";
    // One reading a second per user: requests in a loop must not keep the service reading.
    long long& ultima = ultimaRicarica_[uid];
    if (Adesso() - ultima < IntervalloRicarica)
        return "errore\tTroppe richieste ravvicinate: riprovare fra un istante.\n";
    ultima = Adesso();
    Cartella* c = AggiungiCartella(uid, percorso);
    Osserva(*c);
    Rileggi(*c);
    if (!nota)
        SalvaCartelle();
    // Answered "ok" once the reading has ended and been applied.
    cliente.attende = static_cast<std::size_t>(c - cartelle_.data());
    return {};
}

void Guardia::Servi(Cliente& cliente) {
    if (cliente.risposto)
        return;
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
    if (fine == std::string::npos || !cliente.uscita.empty() || cliente.inStato || cliente.attende)
        return;
    // One request a connection.
    const std::string riga = cliente.ingresso.substr(0, fine);
    cliente.ingresso.clear();
    cliente.ingresso.shrink_to_fit();
    if (riga == "stato") {
        cliente.inStato = true;
        cliente.generazione = generazione_;
    } else {
        cliente.uscita = Richiesta(cliente, riga);
    }
    // A client that has shut its side after asking is still answered.
    cliente.risposto = false;
    if (cliente.attende)
        return;
    Scrivi(cliente);
}

// The user's entries, "<state>\t<path>" a line, up to a bounded piece at a time (a slow client
// holds no more), then "fine". Should the entries change meanwhile the answer stops short of
// "fine", which the client reads as no answer.
void Guardia::ProseguiStato(Cliente& cliente) {
    constexpr std::size_t Pezzo = 64 * 1024;
    if (cliente.generazione != generazione_) {
        cliente.inStato = false;
        return;
    }
    for (; cliente.cartella < cartelle_.size() && cliente.uscita.size() < Pezzo;
         ++cliente.cartella, cliente.voce = 0) {
        const Cartella& c = cartelle_[cliente.cartella];
        if (c.uid != cliente.uid)
            continue;
        for (; cliente.voce < c.voci.size() && cliente.uscita.size() < Pezzo; ++cliente.voce) {
            const Voce& v = c.voci[cliente.voce];
            cliente.uscita += v.stato + "\t" + v.percorso + "\n";
        }
        if (cliente.voce < c.voci.size())
            return;
    }
    if (cliente.cartella >= cartelle_.size()) {
        cliente.uscita += "fine\n";
        cliente.inStato = false;
    }
}

void Guardia::Scrivi(Cliente& cliente) {
    for (;;) {
        if (cliente.uscita.empty() && cliente.inStato)
            ProseguiStato(cliente);
        if (cliente.uscita.empty())
            break;
        const ssize_t n =
            send(cliente.fd, cliente.uscita.data(), cliente.uscita.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                cliente.uscita.clear();
                cliente.inStato = false;
            }
            break;
        }
        cliente.uscita.erase(0, static_cast<std::size_t>(n));
    }
    if (cliente.uscita.empty() && !cliente.inStato)
        cliente.risposto = true;
}

} // namespace klavo::guardia
