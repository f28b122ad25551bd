#pragma once

// The record set of the password archive: every record of the table Psw in the order of their
// appending, with a current record, as the archive window, printing and klavo-cli use it.
//
// Positions are 0-based. The set keeps the rowids of the table in order in memory, so moves,
// positions, counts and bookmarks cost no query; a record's values are read when asked for.
// Failures throw ErroreArchivio (Archivio.h).

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace klavo::archivio {

// The fields of Psw by ordinal.
inline constexpr int CampoURL = 0;
inline constexpr int CampoUserID = 1;
inline constexpr int CampoPassword = 2;
inline constexpr int CampoInformazioni = 3;
inline constexpr int NumeroCampi = 4;

// A record: the four values by ordinal.
using Registrazione = std::array<QString, NumeroCampi>;

// "URL", "UserID", "Password", "Informazioni".
QString NomeCampo(int ordinale);
// The ordinal of a field's name, letter case ignored.
std::optional<int> OrdinaleCampo(QStringView nome);

// A record's place kept across moves: valid until the record is deleted or the archive is
// compacted.
struct Segnalibro {
    qint64 riga = 0;
    friend bool operator==(const Segnalibro&, const Segnalibro&) = default;
};

class Registrazioni {
public:
    // Over the table Psw of an open database, on the first record. Used by Archivio, which
    // gives what writes the database after every change when the file is not the engine's.
    explicit Registrazioni(sqlite3* db, std::function<void()> dopoModifica = {});
    ~Registrazioni();
    Registrazioni(const Registrazioni&) = delete;
    Registrazioni& operator=(const Registrazioni&) = delete;

    qsizetype Conteggio() const { return static_cast<qsizetype>(righe_.size()); }
    // Before the first record / after the last; both on an empty set.
    bool InizioFile() const { return righe_.empty() || indice_ < 0; }
    bool FineFile() const { return righe_.empty() || indice_ >= Conteggio(); }
    // The current record's position; -1 when there is none (at either end, after Elimina).
    qsizetype PosizioneAssoluta() const { return Corrente() ? indice_ : -1; }

    // Moves do nothing on an empty set. Successivo past the last record reaches FineFile,
    // Precedente before the first InizioFile; from there the opposite move comes back. After
    // Elimina they reach the record after / before the deleted one.
    void PrimoRecord();
    void UltimoRecord();
    void Successivo();
    void Precedente();

    Segnalibro LeggiSegnalibro() const;
    void VaiA(Segnalibro segnalibro);

    // The first record whose field equals the whole text, letter case ignored for the letters
    // of code page 1252 ("città" finds "CITTÀ", "ss" does not find "ß"; any other character
    // compares as it is), from the first
    // record (TrovaPrimo) or after the current one (TrovaSuccessivo; from the first when before
    // it, from the record that took a deleted one's place after Elimina). Found: it becomes
    // current. Not found: the current record stays, NessunaCorrispondenza() is true. The text
    // is only ever a bound value.
    bool TrovaPrimo(int campo, const QString& testo);
    bool TrovaSuccessivo(int campo, const QString& testo);
    bool NessunaCorrispondenza() const { return nessunaCorrispondenza_; }

    // The current record's values, never null (an empty text).
    QString Campo(int ordinale) const;
    Registrazione Valori() const;

    // Writes the four values into the current record (edit and update).
    void Aggiorna(const Registrazione& valori);
    // Appends a record (add new and update); the current record stays the same (on an empty
    // set the new record becomes current), the new one is the last (UltimoRecord reaches it).
    void Aggiungi(const Registrazione& valori);
    // Appends every record in one transaction: all of them, or on a failure none.
    void AggiungiTutte(const QList<Registrazione>& registrazioni);
    // Removes the current record; there is no current record until the next move.
    void Elimina();

    // Every record in order, read in one pass (printing).
    QList<Registrazione> Tutte() const;
    // Every record in order, handed over one at a time as the engine reads it: memory stays
    // flat however large the archive (listings, exports, the importer's duplicates).
    void PerOgni(const std::function<void(const Registrazione&)>& azione) const;
    // The same with each record's place.
    void PerOgni(const std::function<void(const Registrazione&, Segnalibro)>& azione) const;

    // Called after every change, once the archive has it (the automatic copies).
    void OsservaModifiche(std::function<void()> osservatore) {
        osservatore_ = std::move(osservatore);
    }

private:
    bool Corrente() const { return !eliminata_ && indice_ >= 0 && indice_ < Conteggio(); }
    qint64 RigaCorrente() const;
    // From the first rowid not below daRiga; nothing to search without one.
    bool Trova(int campo, const QString& testo, std::optional<qint64> daRiga);
    sqlite3_stmt* Istruzione(int quale, const char* sql) const;

    // cambiato: the values differ from what was there (the observer hears only those).
    void Modificato(bool cambiato = true) const;

    sqlite3* db_;
    std::function<void()> dopoModifica_;
    std::function<void()> osservatore_;
    std::vector<qint64> righe_;
    qsizetype indice_ = 0;
    // After Elimina: indice_ is the place of the record that followed the deleted one.
    bool eliminata_ = false;
    bool nessunaCorrispondenza_ = false;
    // The values of the record last read, by its rowid.
    mutable std::optional<std::pair<qint64, Registrazione>> letta_;
    // Prepared statements, kept for the set's life (see Istruzione).
    mutable std::array<sqlite3_stmt*, 11> istruzioni_{};
};

} // namespace klavo::archivio
