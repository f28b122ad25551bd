#include "archive/Archivio.h"

#include "archive/CifraturaArchivio.h"
#include "archive/Sqlite.h"
#include "common/File.h"
#include "common/Rimescola.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo::archivio {

namespace {

// The first 16 bytes of every SQLite 3 database, the terminating NUL included.
constexpr char Intestazione[] = "SQLite format 3";
constexpr qsizetype LunghezzaIntestazione = sizeof Intestazione;

// Attempts at taking the file while other processes keep replacing it.
constexpr int Tentativi = 10;

ErroreArchivio ErroreSistema(int codice, const QString& descrizione) {
    return {sqlite::CodiceSistema(codice), descrizione};
}

bool IntestazioneDatabase(int fd) {
    char byte[LunghezzaIntestazione];
    ssize_t letti;
    do {
        letti = pread(fd, byte, sizeof byte, 0);
    } while (letti < 0 && errno == EINTR);
    return letti == LunghezzaIntestazione && std::memcmp(byte, Intestazione, sizeof byte) == 0;
}

// The archive is held with a lock on its first byte, owned by the open file (F_OFD_SETLK): the
// engine's own locks lie a gigabyte into the file and never meet it, and unlike a process's
// lock it outlives the closing of the other descriptors of the file (the scrambler's, the
// engine's). False only when another holder has it; a file system without locks lets it be.
bool BloccaPrimoByte(int fd) {
    struct flock blocco {};
    blocco.l_type = F_WRLCK;
    blocco.l_whence = SEEK_SET;
    blocco.l_start = 0;
    blocco.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &blocco) == 0)
        return true;
    return errno != EAGAIN && errno != EACCES;
}

bool StessoFile(int fd, const QByteArray& nome) {
    struct stat aperto {
    }, attuale{};
    return fstat(fd, &aperto) == 0 && stat(nome.constData(), &attuale) == 0 &&
           aperto.st_dev == attuale.st_dev && aperto.st_ino == attuale.st_ino;
}

void SincronizzaCartella(const QString& cartella) {
    const int fd =
        open(QFile::encodeName(cartella).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The rename is done either way; this only hastens it to the disk.
    fsync(fd);
    close(fd);
}

// The bytes of a new archive: the table Psw and nothing in it.
QByteArray DatabaseVuoto() {
    sqlite3* db = nullptr;
    const int risultato = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    if (risultato != SQLITE_OK) {
        sqlite3_close(db);
        throw sqlite::Errore(nullptr, risultato);
    }
    QByteArray byte;
    try {
        // Four text fields in this order, no key, no index, no constraint: the values are
        // addressed by ordinal and may be empty.
        sqlite::Esegui(
            db, "CREATE TABLE Psw (URL TEXT, UserID TEXT, Password TEXT, Informazioni TEXT)");
        sqlite3_int64 dimensione = 0;
        unsigned char* immagine = sqlite3_serialize(db, "main", &dimensione, 0);
        if (!immagine)
            throw sqlite::Errore(db, SQLITE_NOMEM);
        byte = QByteArray(reinterpret_cast<const char*>(immagine), dimensione);
        sqlite3_free(immagine);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return byte;
}

// The engine's rollback journal of a database file: plain copies of the pages a write changed.
QString GiornaleSqlite(const QString& percorso) {
    return percorso + QStringLiteral("-journal");
}

void Rimuovi(const QString& percorso) {
    if (unlink(QFile::encodeName(percorso).constData()) != 0 && errno != ENOENT)
        throw ErroreSistema(errno, MessaggioScrittura(percorso, errno));
}

// A database left in the open state by a program that ended mid-write, with its rollback
// journal: the engine plays the journal back on its first read and deletes it, so that no copy
// of the pages in clear outlives the recovery. A journal the engine does not take is of no use
// and goes too.
void RiprendiGiornale(const QString& percorso) {
    const QString giornale = GiornaleSqlite(percorso);
    if (!QFileInfo::exists(giornale))
        return;
    sqlite3* db = nullptr;
    int risultato = sqlite3_open_v2(QFile::encodeName(percorso).constData(), &db,
                                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (risultato == SQLITE_OK)
        risultato =
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A file the engine cannot read keeps its journal: it may yet be needed.
    if (risultato == SQLITE_OK)
        Rimuovi(giornale);
}

// The bytes of a connection's main database: the engine's own buffer for a database in memory,
// else a copy, wiped when it goes.
class ImmagineDatabase {
public:
    explicit ImmagineDatabase(sqlite3* db) {
        byte_ = sqlite3_serialize(db, "main", &lunghezza_, SQLITE_SERIALIZE_NOCOPY);
        if (!byte_) {
            copia_ = true;
            byte_ = sqlite3_serialize(db, "main", &lunghezza_, 0);
        }
        if (!byte_)
            throw sqlite::Errore(db, SQLITE_NOMEM);
    }
    ~ImmagineDatabase() {
        if (copia_) {
            sodium_memzero(byte_, static_cast<std::size_t>(lunghezza_));
            sqlite3_free(byte_);
        }
    }
    ImmagineDatabase(const ImmagineDatabase&) = delete;
    ImmagineDatabase& operator=(const ImmagineDatabase&) = delete;
    QByteArrayView Vista() const { return {reinterpret_cast<const char*>(byte_), lunghezza_}; }
    // A copy of the engine's allocator, for a connection to take.
    unsigned char* Copia() const {
        auto* c = static_cast<unsigned char*>(sqlite3_malloc64(quint64(lunghezza_)));
        if (!c)
            throw std::bad_alloc();
        std::memcpy(c, byte_, static_cast<std::size_t>(lunghezza_));
        return c;
    }
    qint64 Lunghezza() const { return lunghezza_; }

private:
    unsigned char* byte_ = nullptr;
    sqlite3_int64 lunghezza_ = 0;
    bool copia_ = false;
};

} // namespace

QString ArchivioCifratoDanneggiato(const QString& cartella) {
    return QStringLiteral("L'archivio cifrato \"%1\" è danneggiato, è stato modificato o è di una "
                          "versione più recente di Klavo: impossibile aprirlo.")
        .arg(QDir::toNativeSeparators(FileArchivio(cartella)));
}

ErroreArchivio::ErroreArchivio(CodiceArchivio codice, const QString& descrizione)
    : Errore(descrizione + QStringLiteral("\r\nCodice errore: ") +
             QString::number(static_cast<int>(codice))),
      codice_(codice), descrizione_(descrizione) {}

QString FileArchivio(const QString& cartella) {
    return cartella + QStringLiteral("/SysDat.dll");
}

QString FileCompattazione(const QString& cartella) {
    return cartella + QStringLiteral("/SysDa2.dll");
}

StatoFile StatoArchivio(const QString& cartella) {
    // Without waiting for a writer, should the name be a pipe.
    const int fd = open(QFile::encodeName(FileArchivio(cartella)).constData(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? StatoFile::Assente : StatoFile::Chiuso;
    struct stat st {};
    const bool aperto = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IntestazioneDatabase(fd);
    close(fd);
    return aperto ? StatoFile::Aperto : StatoFile::Chiuso;
}

Archivio::Archivio(const QString& cartella, Uso uso)
    : cartella_(cartella), percorso_(FileArchivio(cartella)), uso_(uso) {}

Archivio::~Archivio() {
    try {
        Chiudi();
    } catch (const Errore&) {
        // Nothing more can be done here; Chiudi called by the owner reports it.
    }
}

Registrazioni& Archivio::Dati() {
    if (!dati_)
        throw ErroreArchivio(CodiceArchivio::ErroreDatabase,
                             QStringLiteral("L'archivio non è aperto."));
    return *dati_;
}

void Archivio::Prepara() {
    if (blocco_ >= 0)
        return;
    const QByteArray nome = QFile::encodeName(percorso_);
    bool creato = false;
    for (int tentativo = 0; blocco_ < 0; ++tentativo) {
        // Without waiting, should the name be a pipe: it is refused below.
        const int fd = open(nome.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT || tentativo >= Tentativi)
                throw ErroreSistema(errno, MessaggioScrittura(percorso_, errno));
            if (!accettaNonCifrato_ && SegnoCifratura(cartella_))
                throw ErroreArchivio(CodiceArchivio::NonPiuCifrato,
                                     MessaggioNonPiuCifrato(cartella_));
            creato = CreaVuoto();
            continue;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            throw ErroreArchivio(
                CodiceArchivio::ErroreFile,
                QStringLiteral("Il file \"%1\" non è un file normale (è una pipe, un socket o un "
                               "dispositivo) e non può essere l'archivio: spostarlo o eliminarlo, "
                               "quindi riprovare.")
                    .arg(QDir::toNativeSeparators(percorso_)));
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!BloccaPrimoByte(fd)) {
            close(fd);
            throw ErroreArchivio(CodiceArchivio::InUso,
                                 QStringLiteral("L'archivio è già aperto in Klavo (nella finestra "
                                                "Archivio Password o da klavo-cli)."));
        }
        // A compaction may have put another file under the name meanwhile.
        if (!StessoFile(fd, nome)) {
            close(fd);
            if (tentativo >= Tentativi)
                throw ErroreArchivio(CodiceArchivio::InUso, QStringLiteral("L'archivio è in uso."));
            continue;
        }
        blocco_ = fd;
    }

    // Only a holder of the archive writes a compaction copy: one found now, with the engine's
    // journal of it, was left by an interrupted compaction, which never got to replace the
    // archive.
    try {
        Rimuovi(FileCompattazione(cartella_));
        Rimuovi(GiornaleSqlite(FileCompattazione(cartella_)));
    } catch (const ErroreArchivio&) {
        Lascia();
        throw;
    }

    // An encrypted archive is never restored: it stays sealed on disk while open.
    char inizio[8];
    if (!creato && pread(blocco_, inizio, sizeof inizio, 0) == sizeof inizio &&
        cifratura::Cifrato({inizio, sizeof inizio})) {
        stato_ = Stato::Cifrato;
        riconosciuto_ = true;
        return;
    }
    // A plain archive where an encrypted one was: swapped, or a downgrade. Nothing is touched
    // until the person knows; once they do, the mark goes, the choice is made.
    if (SegnoCifratura(cartella_)) {
        try {
            if (!accettaNonCifrato_)
                throw ErroreArchivio(CodiceArchivio::NonPiuCifrato,
                                     MessaggioNonPiuCifrato(cartella_));
            RimuoviSegnoCifratura(cartella_);
        } catch (const ErroreArchivio&) {
            Lascia();
            throw;
        }
    }
    if (creato) {
        stato_ = Stato::Restaurato;
        riconosciuto_ = true;
        return;
    }
    try {
        // A scrambling cut short tells nothing by the file's first bytes: it is finished first.
        CompletaRimescolamento(percorso_);
        // Found in the open state, the archive was left so by a program that ended: nobody else
        // holds it. The journal of a write cut short is played back now.
        if (IntestazioneDatabase(blocco_))
            RiprendiGiornale(percorso_);
    } catch (const ErroreArchivio&) {
        Lascia();
        throw;
    } catch (const Errore& e) {
        Lascia();
        throw ErroreArchivio(CodiceArchivio::ErroreFile, e.messaggio());
    }
    // klavo-cli finishes the recovery itself: the file is already restored, and its closing
    // scrambles it, so the records do not stay readable until someone opens the window.
    if (uso_ == Uso::RigaComando && IntestazioneDatabase(blocco_)) {
        stato_ = Stato::Restaurato;
        riconosciuto_ = true;
        return;
    }
    try {
        RimescolaFileRado(percorso_, SemeDatabaseArchivio);
    } catch (const Errore& e) {
        // Stopped part way the file is in no known state: it is not scrambled again.
        Lascia();
        throw ErroreArchivio(CodiceArchivio::ErroreFile, e.messaggio());
    }
    stato_ = Stato::Restaurato;
    // Checked before the engine sees the file: a rollback journal left by a program that
    // ended mid-write would be played back into scrambled pages and ruin them.
    riconosciuto_ = IntestazioneDatabase(blocco_);
}

bool Archivio::CreaVuoto() {
    const QByteArray byte = DatabaseVuoto();
    FileNuovo file(percorso_, 0600);
    if (file.Apri() && file.Scrivi(byte)) {
        switch (file.Conferma(false, true)) {
        case FileNuovo::Esito::Fatto:
            return true;
        case FileNuovo::Esito::NomeOccupato: // another Klavo made it meanwhile
            return false;
        case FileNuovo::Esito::Fallito:
            break;
        }
    }
    throw ErroreSistema(file.Errore(), MessaggioScrittura(percorso_, file.Errore()));
}

void Archivio::Apri() {
    if (dati_)
        return;
    Prepara();
    if (!riconosciuto_)
        NonRiconosciuto();
    try {
        if (stato_ == Stato::Cifrato)
            ApriCifrato();
        else
            ApriDatabase();
    } catch (const ErroreArchivio& e) {
        ChiudiDatabase();
        if (e.codice() == CodiceArchivio::NonRiconosciuto)
            NonRiconosciuto();
        throw;
    }
    Allinea();
}

void Archivio::ImpostaCredenziali(Credenziali credenziali) {
    credenziali_ = std::move(credenziali);
}

void Archivio::Allinea() {
    if (!credenziali_)
        return;
    // Done again at the next opening when it fails now: the archive is open either way.
    try {
        std::optional<cifratura::Verificatore> v;
        try {
            v = VerificatoreMemorizzato(cartella_);
        } catch (const Errore&) {
            // A damaged Systm2.dll beside an encrypted archive is written anew below.
            if (stato_ != Stato::Cifrato)
                return;
        }
        if (stato_ == Stato::Cifrato) {
            if (!v || !cifratura::Corrisponde(*chiavi_, *v))
                ScriviVerificatore(cartella_, *chiavi_);
        } else if (v) {
            Sigilla(ChiaviNuove(credenziali_->password));
        }
    } catch (const Errore&) {
    }
}

void Archivio::ApriCifrato() {
    struct stat st {};
    if (fstat(blocco_, &st) != 0)
        throw ErroreSistema(errno, MessaggioLettura(percorso_, errno));
    // Read into the room the database will live in, and decrypted there.
    auto* byte = static_cast<unsigned char*>(
        sqlite3_malloc64(static_cast<sqlite3_uint64>(std::max<qint64>(st.st_size, 1))));
    if (!byte)
        throw ErroreArchivio(CodiceArchivio::MemoriaInsufficiente,
                             QStringLiteral("Memoria insufficiente per aprire l'archivio "
                                            "cifrato."));
    std::unique_ptr<unsigned char, void (*)(void*)> file(byte, sqlite3_free);
    const int letto = lseek(blocco_, 0, SEEK_SET) == 0
                          ? LeggiEsatti(blocco_, reinterpret_cast<char*>(byte), st.st_size)
                          : errno;
    if (letto > 0)
        throw ErroreSistema(letto, MessaggioLettura(percorso_, letto));
    cifratura::Testata t;
    if (letto < 0 || cifratura::LeggiTestata({reinterpret_cast<const char*>(byte), st.st_size},
                                             t) != cifratura::Difetto::Nessuno)
        throw ErroreArchivio(CodiceArchivio::Danneggiato, ArchivioCifratoDanneggiato(cartella_));
    if (!credenziali_)
        throw ErroreArchivio(CodiceArchivio::AccessoNegato,
                             QStringLiteral("L'archivio è cifrato: per aprirlo serve la sua "
                                            "password."));
    std::optional<cifratura::Chiavi>& date = credenziali_->chiavi;
    cifratura::Chiavi chiavi;
    if (date && date->sale == t.sale && date->parametri == t.parametri) {
        chiavi = std::move(*date);
        date.reset();
    } else {
        chiavi = cifratura::Deriva(credenziali_->password, t.sale, t.parametri);
        if (chiavi.chiave.Vuoto())
            throw ErroreArchivio(CodiceArchivio::MemoriaInsufficiente,
                                 QStringLiteral("Memoria insufficiente per aprire l'archivio "
                                                "cifrato."));
    }
    qint64 lunghezza = 0;
    if (!cifratura::ApriInPosto(chiavi, byte, st.st_size, &lunghezza))
        throw ErroreArchivio(CodiceArchivio::Danneggiato, ArchivioCifratoDanneggiato(cartella_));
    chiavi_ = std::move(chiavi);
    ApriInMemoria(file.release(), lunghezza);
    if (!SegnoCifratura(cartella_)) {
        try {
            ScriviSegnoCifratura(cartella_);
        } catch (const Errore&) {
            // Tried again at the next opening; the archive opens either way.
        }
    }
}

void Archivio::ApriInMemoria(unsigned char* immagine, qint64 lunghezza) {
    int risultato =
        sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (risultato != SQLITE_OK) {
        sqlite3_free(immagine);
        throw sqlite::Errore(db_, risultato);
    }
    // The engine owns the image from here, even when it refuses it.
    risultato = sqlite3_deserialize(db_, "main", immagine, lunghezza, lunghezza,
                                    SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (risultato != SQLITE_OK)
        throw sqlite::Errore(db_, risultato);
    PreparaConnessione();
    // Sorting and indexing never spill into temporary files.
    sqlite::Esegui(db_, "PRAGMA temp_store = MEMORY");
    dati_ = std::make_unique<Registrazioni>(db_, [this] { Salva(); });
}

void Archivio::Salva() {
    daSalvare_ = true;
    {
        const ImmagineDatabase immagine(db_);
        Sostituisci(cifratura::Sigilla(*chiavi_, immagine.Vista()));
    }
    daSalvare_ = false;
}

void Archivio::Sostituisci(const QByteArray& byte) {
    FileNuovo nuovo(percorso_, 0600);
    if (!nuovo.Apri() || !nuovo.Scrivi(byte))
        throw ErroreSistema(nuovo.Errore(), MessaggioScrittura(percorso_, nuovo.Errore()));
    // Held before it has the name, by a descriptor of its own that outlives the writer's: no
    // other opener can take the new file in between.
    const int fd = fcntl(nuovo.Descrittore(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || !BloccaPrimoByte(fd)) {
        const int codice = errno;
        if (fd >= 0)
            close(fd);
        throw ErroreSistema(codice, MessaggioScrittura(percorso_, codice));
    }
    if (nuovo.Conferma(true, true) != FileNuovo::Esito::Fatto) {
        close(fd);
        throw ErroreSistema(nuovo.Errore(), MessaggioScrittura(percorso_, nuovo.Errore()));
    }
    SincronizzaCartella(cartella_);
    close(blocco_);
    blocco_ = fd;
}

void Archivio::Cifra(const QString& nuova, std::optional<cifratura::Chiavi> chiavi) {
    Dati();
    if (stato_ == Stato::Cifrato)
        return;
    ControllaPasswordCifratura(cartella_, nuova, credenziali_ ? &credenziali_->password : nullptr);
    Segreto password = Segreto::DaTesto(nuova);
    if (!chiavi)
        chiavi = ChiaviNuove(password);
    std::optional<Credenziali> vecchie = std::move(credenziali_);
    credenziali_ = Credenziali{std::move(password), std::nullopt};
    try {
        Sigilla(std::move(*chiavi));
    } catch (...) {
        if (stato_ != Stato::Cifrato)
            credenziali_ = std::move(vecchie);
        throw;
    }
}

void Archivio::Sigilla(cifratura::Chiavi chiavi) {
    unsigned char* copia = nullptr;
    qint64 lunghezza = 0;
    const std::optional<Segnalibro> posto = Posto();
    {
        dati_.reset();
        const ImmagineDatabase immagine(db_);
        const QByteArray sigillato = cifratura::Sigilla(chiavi, immagine.Vista());
        copia = immagine.Copia();
        lunghezza = immagine.Lunghezza();
        ChiudiDatabase();
        try {
            Sostituisci(sigillato);
        } catch (const ErroreArchivio&) {
            sodium_memzero(copia, static_cast<std::size_t>(lunghezza));
            sqlite3_free(copia);
            ApriDatabase(); // the plain file is still the archive
            throw;
        }
    }
    stato_ = Stato::Cifrato;
    chiavi_ = std::move(chiavi);
    ApriInMemoria(copia, lunghezza);
    TornaA(posto);
    ScriviVerificatore(cartella_, *chiavi_);
    try {
        ScriviSegnoCifratura(cartella_);
    } catch (const Errore&) {
        // Written again at the next opening of the encrypted archive.
    }
}

std::optional<Segnalibro> Archivio::Posto() const {
    if (!dati_ || dati_->PosizioneAssoluta() < 0)
        return std::nullopt;
    return dati_->LeggiSegnalibro();
}

void Archivio::TornaA(std::optional<Segnalibro> posto) {
    if (posto && dati_)
        dati_->VaiA(*posto);
}

void Archivio::Decifra(bool conservaPassword) {
    Dati();
    if (stato_ != Stato::Cifrato)
        return;
    // Systm2.dll first: a password (or no file) beside an encrypted archive is put back in step
    // (encrypted) at the next opening, never the other way round. Then the mark, so that an
    // interruption never leaves the person's own plain archive with it.
    if (conservaPassword) {
        QString password = QString::fromUtf8(credenziali_->password.Vista());
        const auto cancella = qScopeGuard([&password] { Cancella(password); });
        ScriviPasswordArchivio(cartella_, password);
    } else {
        EliminaPasswordArchivio(cartella_);
    }
    RimuoviSegnoCifratura(cartella_);
    const std::optional<Segnalibro> posto = Posto();
    {
        dati_.reset();
        const ImmagineDatabase immagine(db_);
        try {
            Sostituisci(QByteArray::fromRawData(immagine.Vista().data(), immagine.Lunghezza()));
        } catch (const ErroreArchivio&) {
            dati_ = std::make_unique<Registrazioni>(db_, [this] { Salva(); });
            try {
                ScriviSegnoCifratura(cartella_);
            } catch (const Errore&) {
                // Written again at the next opening, still encrypted.
            }
            throw;
        }
    }
    ChiudiDatabase();
    chiavi_.reset();
    stato_ = Stato::Restaurato;
    riconosciuto_ = true;
    ApriDatabase();
    TornaA(posto);
}

void Archivio::CambiaPassword(const QString& nuova) {
    Dati();
    ControllaPasswordArchivio(nuova);
    if (stato_ != Stato::Cifrato) {
        ScriviPasswordArchivio(cartella_, nuova);
        credenziali_ = Credenziali{Segreto::DaTesto(nuova), std::nullopt};
        return;
    }
    Credenziali vecchie = std::move(*credenziali_);
    credenziali_ = Credenziali{Segreto::DaTesto(nuova), std::nullopt};
    cifratura::Chiavi chiavi;
    try {
        chiavi = ChiaviNuove(credenziali_->password);
        const ImmagineDatabase immagine(db_);
        Sostituisci(cifratura::Sigilla(chiavi, immagine.Vista()));
    } catch (...) {
        credenziali_ = std::move(vecchie);
        throw;
    }
    chiavi_ = std::move(chiavi);
    ScriviVerificatore(cartella_, *chiavi_);
}

void Archivio::NonRiconosciuto() {
    // The window's recovery: the file has been scrambled once more, which puts an archive left
    // in the open state back in the closed one; it is not touched again.
    if (uso_ == Uso::Finestra) {
        stato_ = Stato::Libero;
        Lascia();
    }
    throw ErroreArchivio(CodiceArchivio::NonRiconosciuto,
                         QStringLiteral("Archivio non riconosciuto."));
}

void Archivio::ApriDatabase() {
    const int risultato = sqlite3_open_v2(
        QFile::encodeName(percorso_).constData(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (risultato != SQLITE_OK)
        throw sqlite::Errore(db_, risultato, percorso_);
    PreparaConnessione();
    // The rollback journal, deleted at the end of every transaction: nothing but SysDat.dll is
    // left once the archive is closed (the closed state scrambles that one file), and a
    // program ending mid-write leaves the journal that the next opening plays back. WAL would
    // keep two more files beside the archive while it is open and the last writes only in one
    // of them after a crash; TRUNCATE and PERSIST leave an empty journal behind.
    sqlite::Esegui(db_, "PRAGMA journal_mode = DELETE");
    // The first read played back any journal worth it; one still there holds no write of ours.
    Rimuovi(GiornaleSqlite(percorso_));
    dati_ = std::make_unique<Registrazioni>(db_);
}

void Archivio::PreparaConnessione() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite::RegistraConfronto(db_);
    // The first statement reads the file: a file that is not a database fails here.
    sqlite3_stmt* prova = nullptr;
    const int schema = sqlite3_prepare_v2(
        db_, "SELECT URL, UserID, Password, Informazioni FROM Psw LIMIT 0", -1, &prova, nullptr);
    sqlite3_finalize(prova);
    if (schema == SQLITE_ERROR)
        throw ErroreArchivio(CodiceArchivio::TabellaMancante,
                             QStringLiteral("Nell'archivio manca la tabella Psw con i campi URL, "
                                            "UserID, Password e Informazioni."));
    sqlite::Verifica(db_, schema);
    // Deleted and changed records do not linger in free pages of the file.
    sqlite::Esegui(db_, "PRAGMA secure_delete = ON");
}

void Archivio::ChiudiDatabase() {
    dati_.reset();
    if (db_ && stato_ == Stato::Cifrato) {
        // The engine frees the records of a database in memory without wiping them.
        sqlite3_int64 lunghezza = 0;
        if (unsigned char* byte =
                sqlite3_serialize(db_, "main", &lunghezza, SQLITE_SERIALIZE_NOCOPY))
            sodium_memzero(byte, static_cast<std::size_t>(lunghezza));
    }
    if (db_) {
        // Every statement is finalised by now, so the file is released at once.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Archivio::Lascia() {
    if (blocco_ >= 0)
        close(blocco_);
    blocco_ = -1;
}

void Archivio::Chiudi() {
    if (stato_ == Stato::Cifrato) {
        // A change whose writing failed is tried once more before the records go.
        std::optional<ErroreArchivio> errore;
        if (daSalvare_ && db_) {
            try {
                Salva();
            } catch (const ErroreArchivio& e) {
                errore = e;
            }
        }
        ChiudiDatabase();
        chiavi_.reset();
        credenziali_.reset();
        stato_ = Stato::Libero;
        Lascia();
        if (errore)
            throw *errore;
        return;
    }
    ChiudiDatabase();
    if (stato_ == Stato::Restaurato) {
        stato_ = Stato::Libero;
        try {
            RimescolaFileRado(percorso_, SemeDatabaseArchivio);
        } catch (const Errore& e) {
            Lascia();
            throw ErroreArchivio(CodiceArchivio::ErroreFile, e.messaggio());
        }
    }
    Lascia();
}

void Archivio::Compatta() {
    Dati();
    if (stato_ == Stato::Cifrato) {
        // In memory the compaction is one statement; its snapshot replaces the file whole.
        dati_.reset();
        try {
            sqlite::Esegui(db_, "VACUUM");
            Salva();
        } catch (const ErroreArchivio&) {
            dati_ = std::make_unique<Registrazioni>(db_, [this] { Salva(); });
            throw;
        }
        dati_ = std::make_unique<Registrazioni>(db_, [this] { Salva(); });
        return;
    }
    const QString copia = FileCompattazione(cartella_);
    const QByteArray nomeCopia = QFile::encodeName(copia);
    int fd = -1;
    try {
        // VACUUM wants no statement pending.
        dati_.reset();
        if (unlink(nomeCopia.constData()) != 0 && errno != ENOENT)
            throw ErroreSistema(errno, MessaggioScrittura(copia, errno));
        // The engine fills an empty file it is given, which thus is owner-only from the start;
        // locked now, it is the archive held once renamed.
        fd = open(nomeCopia.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || fchmod(fd, 0600) != 0 || !BloccaPrimoByte(fd))
            throw ErroreSistema(errno, MessaggioScrittura(copia, errno));
        {
            sqlite::Istruzione vuota(db_, "VACUUM INTO ?1");
            sqlite::Lega(vuota.get(), 1, copia);
            const int risultato = sqlite3_step(vuota.get());
            if (risultato != SQLITE_DONE)
                throw sqlite::Errore(db_, risultato, copia);
        }
        // The engine does not force the copy to disk: it must be there before the rename.
        if (fsync(fd) != 0)
            throw ErroreSistema(errno, MessaggioScrittura(copia, errno));
        ChiudiDatabase();
        // One step, never a deletion first: at any moment SysDat.dll is the old archive or the
        // new one, whole.
        if (rename(nomeCopia.constData(), QFile::encodeName(percorso_).constData()) != 0)
            throw ErroreSistema(errno, MessaggioScrittura(percorso_, errno));
    } catch (const ErroreArchivio&) {
        if (fd >= 0) {
            close(fd);
            unlink(nomeCopia.constData());
        }
        try {
            if (db_)
                dati_ = std::make_unique<Registrazioni>(db_);
            else
                ApriDatabase();
        } catch (const ErroreArchivio&) {
            ChiudiDatabase(); // the failure of the compaction is the one reported
        }
        throw;
    }
    SincronizzaCartella(cartella_);
    close(blocco_);
    blocco_ = fd;
    try {
        ApriDatabase();
    } catch (const ErroreArchivio&) {
        ChiudiDatabase();
        throw;
    }
}

} // namespace klavo::archivio
