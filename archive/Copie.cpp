/*
 * Makes, lists, prunes, counts and restores the archive's automatic copies. Each is a folder named
 * by its time under the archive folder's copie, holding SysDat.dll and, when there was one,
 * Systm2.dll. A copy takes the archive's closed bytes from Archivio::CopiaChiusa and goes through
 * Scrivi, which builds it under a hidden name and renames it; RuotaCopie then prunes the older
 * ones. CopiaInSottofondo does the writing and pruning on one worker thread, joined before the
 * next start and on destruction. RipristinaCopia holds the archive's lock while it saves the
 * current archive as one more copy and writes the chosen one over it.
 */
#include "archive/Copie.h"

#include "archive/Archivio.h"
#include "archive/PasswordArchivio.h"
#include "archive/Sqlite.h"
#include "common/Errore.h"
#include "common/File.h"
#include "common/Rimescola.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo::archivio {

namespace {

const QString FormatoNome = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QString NomeDatabase = QStringLiteral("SysDat.dll");
const QString NomePassword = QStringLiteral("Systm2.dll");

void CreaCartella(const QString& percorso) {
    const QByteArray nome = QFile::encodeName(percorso);
    // An existing folder is not an error.
    if (mkdir(nome.constData(), 0700) != 0 && errno != EEXIST)
        throw Errore(MessaggioScrittura(percorso, errno));
    // Owner-only also when it was made otherwise: the copies hold every password.
    chmod(nome.constData(), 0700);
}

void RimuoviCartella(const QString& percorso) {
    QDir cartella(percorso);
    // Only files are removed, each through EliminaFile, before rmdir takes the emptied folder.
    for (const QString& f : cartella.entryList(QDir::Files | QDir::Hidden | QDir::System))
        EliminaFile(cartella.filePath(f), true);
    rmdir(QFile::encodeName(percorso).constData());
}

// The copy written whole under a hidden name, then given its own: a copy interrupted leaves no
// folder that looks whole.
QString Scrivi(const QString& cartella, const QDateTime& quando, const QByteArray& archivio,
               const std::optional<QByteArray>& password) {
    const QString copie = CartellaCopie(cartella);
    CreaCartella(copie);
    QString nome = quando.toString(FormatoNome);
    // A name already taken in the same second gets _2, then _3, until one is free.
    for (int n = 2; QFileInfo::exists(copie + QLatin1Char('/') + nome); ++n)
        nome = quando.toString(FormatoNome) + QStringLiteral("_%1").arg(n);
    const QString provvisoria = copie + QStringLiteral("/.nuova-") + nome;
    // A hidden folder left by an interrupted copy of the same name is cleared first.
    RimuoviCartella(provvisoria);
    CreaCartella(provvisoria);
    try {
        ScriviFile(provvisoria + QLatin1Char('/') + NomeDatabase, archivio, Accesso::Riservato);
        if (password)
            ScriviFile(provvisoria + QLatin1Char('/') + NomePassword, *password,
                       Accesso::Riservato);
        const QString finale = copie + QLatin1Char('/') + nome;
        // rename within the same folder gives the copy its final name in one step. ElencoCopie
        // never lists the .nuova- names, since its pattern requires the timestamp at the start.
        if (rename(QFile::encodeName(provvisoria).constData(),
                   QFile::encodeName(finale).constData()) != 0)
            throw Errore(MessaggioScrittura(finale, errno));
    } catch (...) {
        RimuoviCartella(provvisoria);
        throw;
    }
    return nome;
}

std::optional<QByteArray> FilePasswordAttuale(const QString& cartella) {
    const QString file = FilePassword(cartella);
    // No password file means the copy gets none, and restoring that copy then removes the current
    // one.
    if (!QFileInfo::exists(file))
        return std::nullopt;
    return LeggiFile(file);
}

[[noreturn]] void Danneggiata(const Copia& copia) {
    throw Errore(QStringLiteral("La copia %1 dell'archivio è danneggiata.").arg(copia.nome));
}

// The records of a database image that the engine's allocator holds, which it takes.
qsizetype Conta(const Copia& copia, unsigned char* immagine, qint64 lunghezza) {
    // Owns immagine from here: it is freed directly when the engine cannot open, and otherwise
    // left to SQLITE_DESERIALIZE_FREEONCLOSE and the close.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_free(immagine);
        sqlite3_close(db);
        Danneggiata(copia);
    }
    qsizetype conteggio = -1;
    if (sqlite3_deserialize(db, "main", immagine, lunghezza, lunghezza,
                            SQLITE_DESERIALIZE_FREEONCLOSE) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // A missing Psw table or an unreadable image leaves conteggio at -1, which is reported as
        // a damaged copy.
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Psw", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            conteggio = static_cast<qsizetype>(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        // The engine frees a database in memory without wiping it.
        sqlite3_int64 n = 0;
        // NOCOPY returns the engine's own buffer, so the wipe reaches the bytes that the close
        // then frees.
        if (unsigned char* byte = sqlite3_serialize(db, "main", &n, SQLITE_SERIALIZE_NOCOPY))
            sodium_memzero(byte, static_cast<std::size_t>(n));
    }
    sqlite3_close(db);
    if (conteggio < 0)
        Danneggiata(copia);
    return conteggio;
}

// Held as the archive holds it: nobody else opens it meanwhile.
class Presa {
public:
    explicit Presa(const QString& percorso) {
        fd_ = open(QFile::encodeName(percorso).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0)
            return; // no archive: nothing to hold
        struct flock blocco {};
        blocco.l_type = F_WRLCK;
        blocco.l_whence = SEEK_SET;
        blocco.l_len = 1;
        // A non-blocking write lock on the first byte. When another process holds it, the restore
        // stops with InUso before anything is read or written.
        if (fcntl(fd_, F_SETLK, &blocco) != 0) {
            close(fd_);
            fd_ = -1;
            throw ErroreArchivio(CodiceArchivio::InUso,
                                 QStringLiteral("L'archivio è aperto in Klavo (nella finestra "
                                                "Archivio Password o da klavo-cli): chiuderlo "
                                                "prima di ripristinare una copia."));
        }
    }
    ~Presa() {
        if (fd_ >= 0)
            close(fd_);
    }
    Presa(const Presa&) = delete;
    Presa& operator=(const Presa&) = delete;

private:
    int fd_ = -1;
};

} // namespace

QString CartellaCopie(const QString& cartella) {
    return cartella + QStringLiteral("/copie");
}

QList<Copia> ElencoCopie(const QString& cartella) {
    static const QRegularExpression nomi(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(_\\d+)?$"));
    QList<Copia> copie;
    const QDir dir(CartellaCopie(cartella));
    // Sorted by name, which for this timestamp format is time order. The list is reversed below so
    // the newest comes first, which RuotaCopie relies on.
    for (const QString& nome : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QRegularExpressionMatch m = nomi.match(nome);
        const QString file = dir.filePath(nome) + QLatin1Char('/') + NomeDatabase;
        if (!m.hasMatch() || !QFileInfo(file).isFile())
            continue;
        Copia c;
        c.nome = nome;
        c.percorso = dir.filePath(nome);
        c.data = QDateTime::fromString(m.captured(1), FormatoNome);
        QFile f(file);
        // Judged from the first 16 bytes only; a file that cannot be opened counts as not
        // encrypted.
        c.cifrata = f.open(QIODevice::ReadOnly) && cifratura::Cifrato(f.read(16));
        copie.append(c);
    }
    std::reverse(copie.begin(), copie.end());
    return copie;
}

std::optional<Copia> TrovaCopia(const QString& cartella, const QString& nome) {
    for (const Copia& c : ElencoCopie(cartella)) {
        if (c.nome == nome)
            return c;
    }
    return std::nullopt;
}

QString FaiCopia(const Archivio& archivio, const QString& cartella, const QDateTime& adesso,
                 int tenute) {
    QByteArray byte = archivio.CopiaChiusa();
    // The guard wipes the bytes also when Scrivi or RuotaCopie throws.
    const auto cancella = qScopeGuard([&byte] { Cancella(byte); });
    const QString nome = Scrivi(cartella, adesso, byte, FilePasswordAttuale(cartella));
    // Pruning follows the write, so the new copy is among those counted as kept.
    RuotaCopie(cartella, adesso, tenute);
    return nome;
}

CopiaInSottofondo::~CopiaInSottofondo() {
    Attendi();
}

void CopiaInSottofondo::Avvia(const Archivio& archivio, const QString& cartella,
                              const QDateTime& adesso, int tenute,
                              std::function<void(const QString&)> fallita) {
    // Joins a previous worker first, so at most one copy is written at a time.
    Attendi();
    // Taken now, in this thread: later changes to the archive cannot reach the copy.
    QByteArray byte = archivio.CopiaChiusa();
    std::optional<QByteArray> password;
    try {
        password = FilePasswordAttuale(cartella);
    } catch (...) {
        Cancella(byte);
        throw;
    }
    lavoratore_ = std::thread([byte = std::move(byte), password = std::move(password), cartella,
                               adesso, tenute, fallita = std::move(fallita)]() mutable {
        try {
            Scrivi(cartella, adesso, byte, password);
            RuotaCopie(cartella, adesso, tenute);
        } catch (const Errore& e) {
            if (fallita)
                fallita(e.messaggio());
        }
        Cancella(byte);
        if (password)
            Cancella(*password);
    });
}

void CopiaInSottofondo::Attendi() {
    if (lavoratore_.joinable())
        lavoratore_.join();
}

int SostituisciCopieNonCifrate(const Archivio& archivio, const QString& cartella,
                               const QDateTime& adesso, int tenute) {
    // A plain archive's own copies are the only ones it has.
    if (!archivio.Cifrato())
        return 0;
    // A new encrypted copy comes first, so the archive is not left without a copy when the plain
    // ones go. With tenute 0 none is made, and the plain ones still go.
    if (tenute > 0)
        FaiCopia(archivio, cartella, adesso, tenute);
    return EliminaCopieNonCifrate(cartella);
}

void RuotaCopie(const QString& cartella, const QDateTime& adesso, int tenute) {
    if (tenute <= 0)
        return;
    const QList<Copia> copie = ElencoCopie(cartella);
    QSet<QString> tenere;
    QSet<QDate> giorni;
    // The list is newest first, so the first copy met for a date is that day's newest. With tenute
    // 2 and copies today at 10, 9 and 8 and yesterday at 20 and 18, the kept ones are 10 and 9 by
    // count and yesterday's 20 as its day's newest (when GiorniCopie exceeds 1); 8 and 18 are
    // removed.
    for (qsizetype i = 0; i < copie.size(); ++i) {
        const Copia& c = copie[i];
        const qint64 giorniFa = c.data.date().daysTo(adesso.date());
        // A copy dated after adesso has a negative giorniFa and is kept only by count.
        const bool delGiorno =
            giorniFa >= 0 && giorniFa < GiorniCopie && !giorni.contains(c.data.date());
        if (delGiorno)
            giorni.insert(c.data.date());
        if (i < tenute || delGiorno)
            tenere.insert(c.nome);
    }
    for (const Copia& c : copie) {
        if (!tenere.contains(c.nome))
            RimuoviCartella(c.percorso);
    }
}

int EliminaCopieNonCifrate(const QString& cartella) {
    int eliminate = 0;
    for (const Copia& c : ElencoCopie(cartella)) {
        if (!c.cifrata) {
            RimuoviCartella(c.percorso);
            ++eliminate;
        }
    }
    return eliminate;
}

std::optional<qsizetype> ContaRegistrazioni(const Copia& copia, const cifratura::Chiavi* chiavi) {
    QByteArray byte = LeggiFile(copia.percorso + QLatin1Char('/') + NomeDatabase);
    unsigned char* immagine = nullptr;
    qint64 lunghezza = 0;
    // Keys for another salt or cost give nothing, so the caller can derive them with ChiaviCopia.
    // A matching salt and cost with a failing seal is reported as damage.
    if (copia.cifrata) {
        cifratura::Testata t;
        if (cifratura::LeggiTestata(byte, t) != cifratura::Difetto::Nessuno)
            Danneggiata(copia);
        if (!chiavi || chiavi->sale != t.sale || chiavi->parametri != t.parametri)
            return std::nullopt;
        if (!cifratura::Apri(*chiavi, byte, &immagine, &lunghezza))
            Danneggiata(copia);
    } else {
        // The read bytes get the same RimescolaDatiRado with SemeDatabaseArchivio that CopiaChiusa
        // applies to a plain archive.
        RimescolaDatiRado(byte, SemeDatabaseArchivio);
        lunghezza = byte.size();
        // Copied into the engine's allocator because Conta hands the image to the engine; at least
        // one byte is asked for an empty file.
        immagine = static_cast<unsigned char*>(
            sqlite3_malloc64(static_cast<sqlite3_uint64>(std::max<qint64>(lunghezza, 1))));
        if (!immagine)
            throw Errore(QStringLiteral("Memoria insufficiente per leggere la copia."));
        std::memcpy(immagine, byte.constData(), static_cast<std::size_t>(lunghezza));
        Cancella(byte);
    }
    return Conta(copia, immagine, lunghezza);
}

cifratura::Chiavi ChiaviCopia(const Copia& copia, const Segreto& password) {
    const QByteArray byte = LeggiFile(copia.percorso + QLatin1Char('/') + NomeDatabase);
    cifratura::Testata t;
    if (cifratura::LeggiTestata(byte, t) != cifratura::Difetto::Nessuno)
        Danneggiata(copia);
    // Uses the copy's own salt and cost, so a copy made under another password or cost can still
    // be opened; Deriva may refuse a high cost.
    return cifratura::Deriva(password, t.sale, t.parametri);
}

void RipristinaCopia(const QString& cartella, const Copia& copia, const QDateTime& adesso) {
    const QString archivio = FileArchivio(cartella);
    const Presa presa(archivio);
    const QByteArray nuovo = LeggiFile(copia.percorso + QLatin1Char('/') + NomeDatabase);
    const QString filePassword = copia.percorso + QLatin1Char('/') + NomePassword;
    const std::optional<QByteArray> password =
        QFileInfo::exists(filePassword) ? std::optional(LeggiFile(filePassword)) : std::nullopt;

    // What is there now is kept too, in the closed state whatever state it was left in.
    if (QFileInfo::exists(archivio)) {
        CompletaRimescolamento(archivio);
        QByteArray attuale = LeggiFile(archivio);
        // An archive left open gets the same RimescolaDatiRado, so the saved copy has the closed
        // bytes.
        if (StatoArchivio(cartella) == StatoFile::Aperto)
            RimescolaDatiRado(attuale, SemeDatabaseArchivio);
        Scrivi(cartella, adesso, attuale, FilePasswordAttuale(cartella));
        Cancella(attuale);
    }
    ScriviFile(archivio, nuovo, Accesso::Riservato);
    // A journal beside the file belonged to the one replaced.
    EliminaFile(archivio + QStringLiteral("-journal"), true);
    // The password file is made to match the copy: replaced by the copy's, or removed when the
    // copy has none.
    if (password)
        ScriviFile(FilePassword(cartella), *password, Accesso::Riservato);
    else if (QFileInfo::exists(FilePassword(cartella)))
        EliminaFile(FilePassword(cartella), true);
    if (copia.cifrata)
        ScriviSegnoCifratura(cartella);
}

} // namespace klavo::archivio
