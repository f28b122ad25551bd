/*
 * Manages Systm2.dll, the archive's scrambled password file, whose first line is either the
 * password in recoverable form or a verifier derived from it, together with the marker file that
 * records that the archive is encrypted. How a typed password is checked depends on whether
 * SysDat.dll begins as an encrypted archive. For a plain archive, the stored line decides. For an
 * encrypted one, the header's salt and cost derive the keys, which are tested against the verifier
 * or, failing that, by opening the whole file. RigaMemorizzata refuses any content Klavo would not
 * write, so a damaged file never lets anyone in.
 */
#include "archive/PasswordArchivio.h"

#include "archive/Archivio.h"
#include "common/Errore.h"
#include "common/File.h"
#include "common/Rimescola.h"
#include "common/TestoFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>
#include <sqlite3.h>

namespace klavo::archivio {

namespace {

// Far beyond any password typed in the dialog.
constexpr qsizetype LunghezzaMassimaPassword = 4096;

// The bytes of SysDat.dll from its start, at most massimo of them (all with -1); empty when it
// is missing or not a regular file (never waiting on a pipe).
QByteArray LeggiArchivio(const QString& cartella, qint64 massimo) {
    // O_NONBLOCK keeps open() from waiting on a FIFO, and fstat then admits only a regular file. A
    // failed read empties the result, so callers treat it as a missing file.
    const int fd = open(QFile::encodeName(FileArchivio(cartella)).constData(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray byte;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // With massimo 8 and a 3-byte file, 3 bytes are read; -1 reads the whole file.
        byte.resize(massimo < 0 ? st.st_size : std::min<qint64>(massimo, st.st_size));
        if (LeggiEsatti(fd, byte.data(), byte.size()) != 0)
            byte.clear();
    }
    close(fd);
    return byte;
}

// The advice depends on the archive: an encrypted one stays protected by its password even after
// Systm2.dll is deleted.
QString ComeTogliereProtezione(const QString& cartella) {
    if (cifratura::Cifrato(LeggiArchivio(cartella, 8)))
        return QStringLiteral("L'archivio è cifrato: cancellando il file \"%1\" resta protetto "
                              "dalla sua password, che ne riscrive uno nuovo alla prossima "
                              "apertura.")
            .arg(FilePassword(cartella));
    return QStringLiteral("Per togliere la protezione all'Archivio cancellare il file \"%1\".")
        .arg(FilePassword(cartella));
}

} // namespace

QString FilePassword(const QString& cartella) {
    return cartella + QStringLiteral("/Systm2.dll");
}

bool ArchivioCifrato(const QString& cartella) {
    return cifratura::Cifrato(LeggiArchivio(cartella, 8));
}

// Protected when Systm2.dll exists, or when the archive is encrypted even without it.
bool ArchivioProtetto(const QString& cartella) {
    return QFileInfo::exists(FilePassword(cartella)) || ArchivioCifrato(cartella);
}

namespace {

QString Danneggiato(const QString& cartella) {
    return QStringLiteral("Il file della password dell'Archivio \"%1\" è vuoto o danneggiato: "
                          "impossibile verificare la password.\r\n")
               .arg(FilePassword(cartella)) +
           ComeTogliereProtezione(cartella);
}

// The first line of Systm2.dll: a password or a verifier. Klavo writes it ended by CR LF, never
// empty, never longer than a person types, never with a control character but the verifier's
// first: any other file (emptied, cut short, overwritten) was not written by Klavo, and what it
// holds must not let anyone in.
QString RigaMemorizzata(const QString& cartella) {
    QByteArray dati;
    try {
        // Read failures are rethrown with the advice on removing the protection appended.
        dati = LeggiRimescolato(FilePassword(cartella), SemePasswordArchivio);
    } catch (const Errore& e) {
        throw Errore(e.messaggio() + QStringLiteral("\r\n") + ComeTogliereProtezione(cartella));
    }
    const QStringList righe = testo::DividiRighe(dati);
    // The file must end with CR LF; a file cut before its line end counts as damaged.
    if (righe.isEmpty() || !dati.endsWith("\r\n"))
        throw Errore(Danneggiato(cartella));
    const QString& riga = righe.first();
    // Returned before the control-character check, since a verifier's first character is a control
    // character.
    if (cifratura::RigaVerificatore(riga))
        return riga;
    // Tab is allowed; any other C0 character, or DEL, marks the file as not written by Klavo.
    const auto controllo = [](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F;
    };
    if (riga.isEmpty() || riga.size() > LunghezzaMassimaPassword ||
        std::any_of(riga.begin(), riga.end(), controllo))
        throw Errore(Danneggiato(cartella));
    return riga;
}

cifratura::Chiavi DerivaOppureErrore(const Segreto& password, const QByteArray& sale,
                                     cifratura::Parametri parametri) {
    // An empty key is turned into MemoriaInsufficiente, so a failed derivation never passes as a
    // checked password.
    cifratura::Chiavi chiavi = cifratura::Deriva(password, sale, parametri);
    if (chiavi.chiave.Vuoto())
        throw ErroreArchivio(CodiceArchivio::MemoriaInsufficiente,
                             QStringLiteral("Memoria insufficiente per verificare la password "
                                            "dell'archivio cifrato."));
    return chiavi;
}

} // namespace

// nullopt means there is no password file. A verifier line throws as damage here, since no
// password can be recovered from it.
std::optional<QString> LeggiPasswordArchivio(const QString& cartella) {
    if (!QFileInfo::exists(FilePassword(cartella)))
        return std::nullopt;
    QString riga = RigaMemorizzata(cartella);
    if (cifratura::RigaVerificatore(riga))
        throw Errore(Danneggiato(cartella));
    return riga;
}

// nullopt when there is no file or the line is a password. A verifier line that LeggiVerificatore
// rejects throws.
std::optional<cifratura::Verificatore> VerificatoreMemorizzato(const QString& cartella) {
    if (!QFileInfo::exists(FilePassword(cartella)))
        return std::nullopt;
    const QString riga = RigaMemorizzata(cartella);
    if (!cifratura::RigaVerificatore(riga))
        return std::nullopt;
    std::optional<cifratura::Verificatore> v = cifratura::LeggiVerificatore(riga);
    // A cost out of range is refused here, before any work.
    if (!v)
        throw Errore(Danneggiato(cartella));
    return v;
}

namespace {

// The header of SysDat.dll when it is an encrypted archive.
std::optional<cifratura::Testata> TestataArchivio(const QString& cartella) {
    // Reads only the header plus tag bytes. A file that is not encrypted gives nullopt; an
    // encrypted one whose header fails LeggiTestata throws Danneggiato.
    const QByteArray inizio =
        LeggiArchivio(cartella, cifratura::LunghezzaTestata + cifratura::LunghezzaEtichetta);
    if (!cifratura::Cifrato(inizio))
        return std::nullopt;
    cifratura::Testata t;
    if (cifratura::LeggiTestata(inizio, t) != cifratura::Difetto::Nessuno)
        throw ErroreArchivio(CodiceArchivio::Danneggiato, ArchivioCifratoDanneggiato(cartella));
    return t;
}

} // namespace

// Returns the credentials on success and nullopt for a wrong password; damaged files and lack of
// memory throw. A plain archive with no password file accepts any text and leaves chiavi empty.
std::optional<Credenziali> VerificaPasswordArchivio(const QString& cartella,
                                                    const QString& digitata) {
    Credenziali credenziali{Segreto::DaTesto(digitata), std::nullopt};
    const std::optional<cifratura::Testata> testata = TestataArchivio(cartella);
    if (!testata) {
        // A plain archive: Systm2.dll decides, a password or a verifier.
        const std::optional<cifratura::Verificatore> v = VerificatoreMemorizzato(cartella);
        if (!v) {
            // Here the line can only be a password, since VerificatoreMemorizzato found no
            // verifier; the typed text must equal it exactly.
            if (QFileInfo::exists(FilePassword(cartella)) && RigaMemorizzata(cartella) != digitata)
                return std::nullopt;
            return credenziali;
        }
        cifratura::Chiavi chiavi = DerivaOppureErrore(credenziali.password, v->sale, v->parametri);
        if (!cifratura::Corrisponde(chiavi, *v))
            return std::nullopt;
        credenziali.chiavi = std::move(chiavi);
        return credenziali;
    }
    // An encrypted archive: its verifier spares reading the whole file when it is of the
    // archive's salt and cost; a verifier that lags behind (a change cut short), is damaged or
    // missing leaves the archive itself to say whether the password opens it. Either way one
    // derivation.
    std::optional<cifratura::Verificatore> v;
    // Damage in Systm2.dll is ignored, and the archive itself then decides.
    try {
        v = VerificatoreMemorizzato(cartella);
    } catch (const Errore&) {
    }
    cifratura::Chiavi chiavi =
        DerivaOppureErrore(credenziali.password, testata->sale, testata->parametri);
    if (!v || !cifratura::Corrisponde(chiavi, *v)) {
        // Fallback: decrypting the whole file proves the keys. The clear image is wiped and freed
        // at once, and only the keys are kept.
        const QByteArray file = LeggiArchivio(cartella, -1);
        unsigned char* immagine = nullptr;
        qint64 lunghezza = 0;
        if (!cifratura::Apri(chiavi, file, &immagine, &lunghezza))
            return std::nullopt;
        sodium_memzero(immagine, static_cast<std::size_t>(lunghezza));
        sqlite3_free(immagine);
    }
    credenziali.chiavi = std::move(chiavi);
    return credenziali;
}

// The derivation cost a check will need, from the encrypted header first, else from the verifier.
// nullopt on any error, or when no derivation is needed.
std::optional<cifratura::Parametri> CostoVerifica(const QString& cartella) {
    try {
        if (const std::optional<cifratura::Testata> t = TestataArchivio(cartella))
            return t->parametri;
        if (const std::optional<cifratura::Verificatore> v = VerificatoreMemorizzato(cartella))
            return v->parametri;
    } catch (const Errore&) {
    }
    return std::nullopt;
}

// Refuses an empty password, one with a line break, and one equal to the current password, whether
// the clear copy in Systm2.dll or attuale. The stored copy is wiped once compared.
void ControllaPasswordCifratura(const QString& cartella, const QString& nuova,
                                const Segreto* attuale) {
    if (nuova.isEmpty())
        throw Errore(QStringLiteral("Digitare la nuova password."));
    ControllaPasswordArchivio(nuova);
    std::optional<QString> memorizzata;
    try {
        memorizzata = LeggiPasswordArchivio(cartella);
    } catch (const Errore&) {
        // A verifier or a damaged file: no password in reversible form to compare with.
    }
    bool uguale = memorizzata && *memorizzata == nuova;
    if (memorizzata)
        Cancella(*memorizzata);
    if (attuale && !uguale) {
        const Segreto digitata = Segreto::DaTesto(nuova);
        uguale = digitata.Vista() == attuale->Vista();
    }
    if (uguale)
        throw Errore(
            QStringLiteral(
                "La nuova password deve essere diversa da quella attuale: la password attuale è "
                "memorizzata in forma recuperabile nel file \"%1\" (e in ogni sua copia), quindi "
                "chi ha letto quel file la conosce.")
                .arg(FilePassword(cartella)));
}

// A fresh random salt with the current cost, so each call gives different keys for the same
// password.
cifratura::Chiavi ChiaviNuove(const Segreto& password) {
    cifratura::Chiavi chiavi = cifratura::Deriva(
        password, derivazione::Casuali(cifratura::LunghezzaSale), cifratura::ParametriAttuali());
    if (chiavi.chiave.Vuoto())
        throw ErroreArchivio(CodiceArchivio::MemoriaInsufficiente,
                             QStringLiteral("Memoria insufficiente per cifrare l'archivio."));
    return chiavi;
}

// Replaces the whole of Systm2.dll with the single verifier line, so any password stored there in
// clear is overwritten.
void ScriviVerificatore(const QString& cartella, const cifratura::Chiavi& chiavi) {
    ScriviRimescolato(FilePassword(cartella),
                      testo::UnisciRighe({cifratura::RigaVerificatore(chiavi)}),
                      SemePasswordArchivio);
}

void ControllaPasswordArchivio(const QString& password) {
    // The file holds one line: a line break would cut the password short when read.
    if (password.contains(QLatin1Char('\r')) || password.contains(QLatin1Char('\n')))
        throw Errore(QStringLiteral("La password non può contenere un ritorno a capo."));
    QByteArray riga = testo::UnisciRighe({password});
    Cancella(riga);
}

void ScriviPasswordArchivio(const QString& cartella, const QString& password) {
    ControllaPasswordArchivio(password);
    QByteArray riga = testo::UnisciRighe({password});
    ScriviRimescolato(FilePassword(cartella), riga, SemePasswordArchivio);
    // Wiped after writing, so the clear password does not stay in this buffer.
    Cancella(riga);
}

QString FileSegnoCifratura(const QString& cartella) {
    return cartella + QStringLiteral("/ArchivioCifrato.dat");
}

void ScriviSegnoCifratura(const QString& cartella) {
    testo::ScriviRighe(FileSegnoCifratura(cartella), {QStringLiteral("Cifrato=True")},
                       Accesso::Riservato);
}

void RimuoviSegnoCifratura(const QString& cartella) {
    const QString file = FileSegnoCifratura(cartella);
    // A marker that is already missing is not an error.
    if (::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT)
        throw ErroreArchivio(CodiceArchivio::ErroreFile, MessaggioScrittura(file, errno));
}

bool SegnoCifratura(const QString& cartella) {
    struct stat st {};
    // lstat does not follow a symbolic link: a link there counts as present, whatever it points
    // to.
    return lstat(QFile::encodeName(FileSegnoCifratura(cartella)).constData(), &st) == 0;
}

QString MessaggioNonPiuCifrato(const QString& cartella) {
    return QStringLiteral(
               "L'archivio di questo utente era cifrato, ma il file \"%1\" ora manca o non è "
               "cifrato. Può essere stato sostituito (da chi ha accesso ai file dell'utente, da un "
               "programma, o ripristinando una copia vecchia) oppure riportato ai formati non "
               "cifrati da una versione di Klavo senza cifratura. Quello che vi si aggiunge resta "
               "leggibile da chi ha accesso ai file.")
        .arg(QDir::toNativeSeparators(FileArchivio(cartella)));
}

void EliminaPasswordArchivio(const QString& cartella) {
    const QString file = FilePassword(cartella);
    // A file already missing counts as success. Permission and read-only errors become
    // AccessoNegato; any other error becomes ErroreFile.
    if (::unlink(QFile::encodeName(file).constData()) == 0 || errno == ENOENT)
        return;
    const int codice = errno;
    const bool negato = codice == EACCES || codice == EPERM || codice == EROFS;
    throw ErroreArchivio(negato ? CodiceArchivio::AccessoNegato : CodiceArchivio::ErroreFile,
                         QStringLiteral("Impossibile eliminare il file \"%1\".\r\n%2")
                             .arg(file, CausaErrore(codice)));
}

} // namespace klavo::archivio
