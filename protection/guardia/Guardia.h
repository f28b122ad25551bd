#pragma once

// klavo-guardia, the protection service: it keeps every process, root's included, from opening
// the files that users list in their mpvl.dll (fanotify permission events), and makes them
// immutable where the file system can, so that they cannot be renamed, moved, deleted or linked
// even while the service is stopped. A user's list can only protect regular files of that user,
// with one name, reached as that user without following a link at the end: lists and paths are
// opened in a child process running as the user, which hands the service the open files. When a
// path leaves the list, or the list goes, both guards are lifted at once.
//
// One thread answers everything in one loop: permission events, changes of the watched folders,
// requests on the local socket and signals, so no open of a guarded file ever waits long.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace klavo::guardia {

struct Opzioni {
    // Data folders to watch, each for the user who owns it; empty: every user's data folder
    // under the home folder, as the system's user database lists them.
    std::vector<std::string> cartelle;
    std::string presa;
    // Where the service keeps what it must remember across runs: the files it made immutable,
    // the data folders users asked it to watch.
    std::string stato;
};

class Guardia {
public:
    explicit Guardia(Opzioni opzioni);
    ~Guardia();
    Guardia(const Guardia&) = delete;
    Guardia& operator=(const Guardia&) = delete;

    // Runs until SIGTERM or SIGINT; the exit status.
    int Esegui();

private:
    struct Chiave {
        dev_t dev;
        ino_t ino;
        bool operator<(const Chiave& altra) const {
            return dev != altra.dev ? dev < altra.dev : ino < altra.ino;
        }
    };
    struct Voce {
        std::string percorso;
        // Protetto, or why not.
        std::string stato;
        bool valida = false;
        Chiave chiave{};
    };
    // A reading of a user's list under way: the child's socket and what it sent so far.
    struct Lettura {
        int presa = -1;
        pid_t figlio = -1;
        long long scadenza = 0;
        Chiave lista{};
        bool conLista = false;
        // A step failed for a reason of the moment, or a descriptor did not arrive.
        bool incompleta = false;
        int rifiutate = 0;
        std::vector<Voce> voci;
        // The open files (O_PATH) of the valid entries not guarded yet.
        std::map<Chiave, int> aperti;
    };
    struct Cartella {
        uid_t uid;
        std::string percorso;
        int wd = -1;
        bool daRileggere = true;
        std::vector<Voce> voci;
        // The open files (O_PATH) of the valid entries, until applied.
        std::map<Chiave, int> aperti;
        std::optional<Lettura> lettura;
    };
    struct Protezione {
        int fd;
        uid_t uid;
        std::string percorso;
        // Made immutable by the service (not already so), to be lifted with the guard.
        bool immutabileNostro;
    };
    struct Cliente {
        int fd;
        uid_t uid;
        std::string ingresso;
        std::string uscita;
        bool risposto = false;
        long long scadenza;
        // A "stato" answer is written a piece at a time from here, while the entries stay as
        // they were when it began.
        bool inStato = false;
        std::size_t cartella = 0, voce = 0;
        unsigned long long generazione = 0;
        // A "ricarica" is answered when the reading of this folder (an index) has ended.
        std::optional<std::size_t> attende;
    };

    bool Prepara();
    bool PreparaPresa();
    // The files made immutable by an earlier run.
    void LeggiPrecedenti();
    void CercaCartelle();
    Cartella* AggiungiCartella(uid_t uid, const std::string& percorso);
    void Osserva(Cartella& cartella);
    // Starts reading the folder's list (again once the reading under way ends); the readings
    // go on in the main loop, which never waits for one.
    void Rileggi(Cartella& cartella);
    // Takes what the child sent: true when the reading has ended, with completa whether it
    // went through to the end.
    bool ProseguiLettura(Cartella& cartella, bool& completa);
    // Ends the reading; true when it replaced the folder's entries.
    bool ConcludiLettura(Cartella& cartella, bool completa);
    bool InLettura() const;
    // Descriptors held for files not guarded yet; files guarded or about to be, of one user.
    std::size_t NuoviTenuti() const;
    std::size_t ProtettiDi(uid_t uid) const;
    // How many of those a user may hold: half of what the other users leave of the service's
    // descriptors, so that one long list always leaves room for the others' new files; never
    // more than MassimoVociUtente.
    std::size_t QuotaDi(uid_t uid) const;
    void Applica();
    bool Proteggi(const Chiave& chiave, int fd, uid_t uid, const std::string& percorso,
                  std::string& stato);
    void Libera(std::map<Chiave, Protezione>::iterator it);
    void LiberaRimasti();
    void SalvaStato();
    void SalvaCartelle();

    void RispondiEventi();
    void LeggiCambiamenti();
    // Whether the user may open one more connection now (ConnessioniUtente), then counted.
    bool Connessione(uid_t uid, long long adesso);
    void Accetta();
    void Servi(Cliente& cliente);
    std::string Richiesta(Cliente& cliente, const std::string& riga);
    void Scrivi(Cliente& cliente);
    void ProseguiStato(Cliente& cliente);

    Opzioni opzioni_;
    int fanotify_ = -1;
    int inotify_ = -1;
    int presa_ = -1;
    int segnali_ = -1;
    bool fine_ = false;
    std::vector<Cartella> cartelle_;
    // Counts the changes of the entries, for answers that span several of the loop's turns.
    unsigned long long generazione_ = 0;
    std::map<Chiave, Protezione> protetti_;
    // Files made immutable by an earlier run, read from the state folder.
    std::map<Chiave, std::pair<uid_t, std::string>> precedenti_;
    // Users whose list could not be read at the start: their remembered flags stay.
    std::vector<uid_t> nonLetti_;
    std::vector<Cliente> clienti_;
    // Children of list readings that did not end when their reading did.
    std::vector<pid_t> daRaccogliere_;
    // The listening socket rests until then after a failing accept (descriptors run out).
    long long accettaDopo_ = 0;
    // When each user last asked for a reading.
    std::map<uid_t, long long> ultimaRicarica_;
    // The connections each user may still open now, and when that was counted.
    struct Gettoni {
        double restanti;
        long long quando;
    };
    std::map<uid_t, Gettoni> connessioni_;
    // Files guarded for each user.
    std::map<uid_t, std::size_t> protettiPerUtente_;
    // Descriptors that guarded files may take in all, from the process's limit.
    std::size_t massimoProtetti_ = 0;
};

} // namespace klavo::guardia
