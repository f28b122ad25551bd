#pragma once

// The password archive's file, SysDat.dll in the Windows directory: an SQLite 3 database with
// one table, kept scrambled (RimescolaFileRado, SemeDatabaseArchivio) while no one uses it.
//
// The archive window drives it in the order of its loading and unloading:
//
//     Archivio archivio(CartellaWindows);
//     archivio.Prepara();        // closed state -> open state, or a new empty archive
//     ... access dialog when ArchivioProtetto() (PasswordArchivio.h) ...
//     archivio.Apri();           // database and record set; 3343 takes the recovery path
//     Registrazioni& dati = archivio.Dati();
//     ...
//     archivio.Chiudi();         // open state -> closed state, also when access was refused
//
// Failures throw ErroreArchivio. Only one Archivio at a time may hold the file, across every
// process of Klavo: another one gets CodiceArchivio::InUso.
//
// An encrypted archive (CifraturaArchivio.h) is never restored on disk: Apri decrypts it into a
// database in memory, given the credentials of its password (ImpostaCredenziali), and every
// change is written at once as a new sealed snapshot in place of the file.

#include "archive/PasswordArchivio.h"
#include "archive/Registrazioni.h"

#include "common/Errore.h"

#include <QString>

#include <memory>
#include <optional>

struct sqlite3;

namespace klavo::archivio {

// The "Codice errore" shown after the description of each class of failure.
enum class CodiceArchivio : int {
    MemoriaInsufficiente = 7,
    DiscoPieno = 61,
    AccessoNegato = 70,     // the file or its folder may not be written (or read)
    ErroreFile = 75,        // any other failure of the file system, the scrambling included
    ErroreDatabase = 3000,  // any other failure of the database engine
    NessunaCorrente = 3021, // an operation on the current record when there is none
    InUso = 3045,           // another window or klavo-cli holds the archive
    Danneggiato = 3049,     // the engine finds the database's pages damaged
    // This user's archive was encrypted and the file is now missing or plain: asked first.
    NonPiuCifrato = 3052,
    TabellaMancante = 3078, // no table Psw with the four fields
    Eliminata = 3167,       // a bookmark of a record deleted since
    // Once restored the file is not a database: the program ended while the archive was open
    // (the restoring scrambled it instead), or the file is damaged.
    NonRiconosciuto = 3343,
};

// A failure of the archive: a description, then on its own line "Codice errore: " and the code.
class ErroreArchivio : public Errore {
public:
    ErroreArchivio(CodiceArchivio codice, const QString& descrizione);
    CodiceArchivio codice() const { return codice_; }
    const QString& descrizione() const { return descrizione_; }

private:
    CodiceArchivio codice_;
    QString descrizione_;
};

// An encrypted archive that is cut short, changed, or of a newer format.
QString ArchivioCifratoDanneggiato(const QString& cartella);

// The files of the archive in a folder (the Windows directory).
QString FileArchivio(const QString& cartella);      // SysDat.dll
QString FileCompattazione(const QString& cartella); // SysDa2.dll

enum class StatoFile {
    Assente,
    Chiuso, // scrambled, encrypted, or anything else that is not a plain database
    Aperto, // a plain database: in use, or left so by a program that ended abnormally
};
// Read from the file's first bytes; the file is not changed.
StatoFile StatoArchivio(const QString& cartella);

class Archivio {
public:
    enum class Uso {
        // The archive window: a file found in the open state takes the recovery path.
        Finestra,
        // klavo-cli: a file in the open state, once held, was left so by a Klavo that ended
        // abnormally: it is taken as restored and closed (scrambled) again at the end. A closed
        // file that turns out not to be a database is scrambled back as it was found.
        RigaComando,
    };

    explicit Archivio(const QString& cartella, Uso uso = Uso::Finestra);
    // Closes what is still open, as Chiudi does; failures are not reported.
    ~Archivio();
    Archivio(const Archivio&) = delete;
    Archivio& operator=(const Archivio&) = delete;

    // Takes the file for this object and puts it in the open state: a closed file is restored,
    // a missing one is created (owner-only) with the empty table. Stale compaction copies go.
    // A missing or plain archive where FileSegnoCifratura says it was encrypted throws
    // NonPiuCifrato, the file untouched, unless AccettaNonCifrato came first.
    void Prepara();
    // The person, told why, opens the plain (or new) archive anyway: the mark goes.
    void AccettaNonCifrato() { accettaNonCifrato_ = true; }
    // Opens the database and the record set over the whole table, on its first record. When the
    // restored file is not a database, throws NonRiconosciuto and leaves the file as it is now:
    // back in the closed state if the program had ended with the archive open, so that the next
    // opening finds it whole (the window then shows its two messages and ends the program).
    void Apri();
    bool Aperto() const { return static_cast<bool>(dati_); }
    // The record set; only while Aperto().
    Registrazioni& Dati();

    // Closes the record set and the database, scrambles the file back to the closed state and
    // lets it go. Does what is left to do when called again.
    void Chiudi();

    // The archive password that passed the check, before Apri: an encrypted archive needs it,
    // and with it Apri brings Systm2.dll and the archive back in step after an interruption
    // (either of them encrypted: both are). Also once a first password is set while open.
    void ImpostaCredenziali(Credenziali credenziali);
    bool HaCredenziali() const { return credenziali_.has_value(); }
    // The file is encrypted (known from Prepara on).
    bool Cifrato() const { return stato_ == Stato::Cifrato; }
    // Only while Aperto(): encrypts the archive under a new password (ControllaPasswordCifratura:
    // never the one Systm2.dll held in reversible form), with its keys when they were derived
    // before the archive was touched (ChiaviNuove): the file first, then the verifier in
    // Systm2.dll, then the mark. The record set starts anew on the record that was current.
    void Cifra(const QString& nuova, std::optional<cifratura::Chiavi> chiavi = std::nullopt);
    // Only while Aperto() with credentials: back to the plain formats, the password stored in
    // Systm2.dll first (conservaPassword), or Systm2.dll removed first (the protection goes),
    // then the mark removed, then the file.
    void Decifra(bool conservaPassword = true);
    // Only while Aperto() and encrypted: the archive sealed under the new password, then its
    // verifier.
    void CambiaPassword(const QString& nuova);

    // Only while Aperto(): the archive as it lies at rest, for a copy of it: an encrypted one's
    // sealed file as it is, a plain one's database scrambled as its closed state is (never the
    // open state the archive is in meanwhile).
    QByteArray CopiaChiusa() const;
    // The keys an encrypted archive is open with; null otherwise.
    const cifratura::Chiavi* ChiaviAperte() const { return chiavi_ ? &*chiavi_ : nullptr; }

    // Only while Aperto(): writes a compacted copy to SysDa2.dll and puts it in place of
    // SysDat.dll with one atomic rename, then reopens on the first record. On a failure
    // SysDat.dll keeps every record and the archive is reopened as it was, when it can be.
    void Compatta();

private:
    // A new archive written whole under its name; false when another Klavo made it meanwhile.
    bool CreaVuoto();
    [[noreturn]] void NonRiconosciuto();
    void ApriDatabase();
    void ApriCifrato();
    // The database over an image of the engine's allocator, which it takes.
    void ApriInMemoria(unsigned char* immagine, qint64 lunghezza);
    void PreparaConnessione();
    QByteArray Immagine() const;
    // The encrypted archive's snapshot, written when a change was made.
    void Salva();
    // The bytes given in place of the file, whole, forced to disk, already held by this object.
    void Sostituisci(const QByteArray& byte);
    void Allinea();
    // Encrypts with these keys and the password of the credentials.
    void Sigilla(cifratura::Chiavi chiavi);
    std::optional<Segnalibro> Posto() const;
    void TornaA(std::optional<Segnalibro> posto);
    void ChiudiDatabase();
    void Lascia();

    QString cartella_;
    QString percorso_;
    Uso uso_;
    // The descriptor that holds the lock on the file, from Prepara to Chiudi.
    int blocco_ = -1;
    // Restaurato: put in the open state by this object, to be scrambled back. Cifrato: an
    // encrypted file, never restored.
    enum class Stato { Libero, Restaurato, Cifrato } stato_ = Stato::Libero;
    // The restored file begins as a database does.
    bool riconosciuto_ = false;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Registrazioni> dati_;
    std::optional<Credenziali> credenziali_;
    // The keys of the encrypted archive while it is open.
    std::optional<cifratura::Chiavi> chiavi_;
    // A change not yet in the encrypted file (its writing failed): tried again at Chiudi.
    bool daSalvare_ = false;
    bool accettaNonCifrato_ = false;
};

} // namespace klavo::archivio
