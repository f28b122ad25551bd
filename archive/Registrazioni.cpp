/*
 * Keeps every rowid of Psw in memory, sorted in ascending order, and a cursor index into that
 * list, so that moves, counts and bookmarks never query the database. A record's values are read
 * only when asked for, and the last one read is cached in letta_. Each statement is prepared on
 * its first use, kept in istruzioni_ and reset by Uso after each use. Every change runs
 * dopoModifica_ first and then the observer.
 */
#include "archive/Registrazioni.h"

#include "archive/Sqlite.h"
#include "common/Segreto.h"

#include <algorithm>
#include <limits>

namespace klavo::archivio {

namespace {

// The order here must match the column lists of the SELECT, UPDATE and INSERT statements and the
// order of SqlTrova, because ordinal i binds to ?i+1 and is read from column i.
constexpr std::array<const char*, NumeroCampi> Nomi = {"URL", "UserID", "Password", "Informazioni"};

// The statements of the set, prepared when first used. Field names come from this table only;
// values are always bound.
enum Quale : int {
    Leggi,
    Scrivi,
    Inserisci,
    Cancella,
    TrovaURL, // one a field, in the order of the ordinals
    // TrovaURL is 4, so the four find statements fill slots 4 to 7 and TuttiIValori is 8. Inizia
    // is 9, Conferma 10, and NumeroIstruzioni is 11, the size of istruzioni_ that the
    // constructor's static_assert checks.
    TuttiIValori = TrovaURL + NumeroCampi,
    Inizia,
    Conferma,
    NumeroIstruzioni,
};

// Indexed by field ordinal. With rowid >= ?1 a search can start at any row, and ORDER BY rowid
// LIMIT 1 gives the first match in the set's order.
constexpr std::array<const char*, NumeroCampi> SqlTrova = {
    "SELECT rowid FROM Psw WHERE rowid >= ?1 AND klavo_uguale(URL, ?2) ORDER BY rowid LIMIT 1",
    "SELECT rowid FROM Psw WHERE rowid >= ?1 AND klavo_uguale(UserID, ?2) ORDER BY rowid "
    "LIMIT 1",
    "SELECT rowid FROM Psw WHERE rowid >= ?1 AND klavo_uguale(Password, ?2) ORDER BY rowid "
    "LIMIT 1",
    "SELECT rowid FROM Psw WHERE rowid >= ?1 AND klavo_uguale(Informazioni, ?2) ORDER BY rowid "
    "LIMIT 1",
};

// Leaves the statement reset whatever happens, so that it holds no read transaction open.
class Uso {
public:
    explicit Uso(sqlite3_stmt* st) : st_(st) {}
    // Runs on every exit, including a throw from Passo or Lega, so a cached statement never stays
    // mid-step or keeps a bound value.
    ~Uso() { sqlite::Azzera(st_); }
    Uso(const Uso&) = delete;
    Uso& operator=(const Uso&) = delete;

private:
    sqlite3_stmt* st_;
};

// Copies columns 0 to 3 of the statement's current row; a NULL column becomes an empty text
// (Testo).
Registrazione Riga(sqlite3_stmt* st) {
    Registrazione r;
    for (int i = 0; i < NumeroCampi; ++i)
        r[static_cast<std::size_t>(i)] = sqlite::Testo(st, i);
    return r;
}

void LegaValori(sqlite3_stmt* st, const Registrazione& valori) {
    for (int i = 0; i < NumeroCampi; ++i)
        sqlite::Lega(st, i + 1, valori[static_cast<std::size_t>(i)]);
}

// The values last read go wiped: the records' passwords are among them. A string still shared
// with a caller is wiped by the last of its holders to let it go.
void Dimentica(std::optional<std::pair<qint64, Registrazione>>& letta) {
    if (letta)
        for (QString& valore : letta->second)
            klavo::Cancella(valore);
    letta.reset();
}

// Thrown by RigaCorrente whenever no record is current: before the first, after the last, or after
// Elimina.
[[noreturn]] void SenzaCorrente() {
    throw ErroreArchivio(CodiceArchivio::NessunaCorrente,
                         QStringLiteral("Nessuna registrazione corrente."));
}

} // namespace

// Uses .at, so an ordinal outside 0 to 3 throws std::out_of_range instead of reading past the
// table.
QString NomeCampo(int ordinale) {
    return QString::fromLatin1(Nomi.at(static_cast<std::size_t>(ordinale)));
}

// For example "userid" gives 1; a name that matches no field gives nothing.
std::optional<int> OrdinaleCampo(QStringView nome) {
    for (int i = 0; i < NumeroCampi; ++i) {
        if (nome.compare(QLatin1String(Nomi[static_cast<std::size_t>(i)]), Qt::CaseInsensitive) ==
            0)
            return i;
    }
    return std::nullopt;
}

Registrazioni::Registrazioni(sqlite3* db, std::function<void()> dopoModifica)
    : db_(db), dopoModifica_(std::move(dopoModifica)) {
    static_assert(std::tuple_size_v<decltype(istruzioni_)> == NumeroIstruzioni);
    // Loads the rowids once, already sorted. Later inserts keep them sorted, which the lower_bound
    // searches in VaiA, Trova and AggiungiTutte depend on. indice_ starts at 0, so a non-empty set
    // begins on its first record.
    sqlite::Istruzione elenco(db_, "SELECT rowid FROM Psw ORDER BY rowid");
    while (sqlite::Passo(elenco.get()))
        righe_.push_back(sqlite3_column_int64(elenco.get(), 0));
}

Registrazioni::~Registrazioni() {
    Dimentica(letta_);
    for (sqlite3_stmt* st : istruzioni_)
        sqlite3_finalize(st);
}

// Only the sql passed on the first call for a slot is ever prepared. Every caller of a given slot
// must therefore pass the same text.
sqlite3_stmt* Registrazioni::Istruzione(int quale, const char* sql) const {
    sqlite3_stmt*& st = istruzioni_.at(static_cast<std::size_t>(quale));
    if (!st)
        st = sqlite::Prepara(db_, sql);
    return st;
}

qint64 Registrazioni::RigaCorrente() const {
    if (!Corrente())
        SenzaCorrente();
    return righe_[static_cast<std::size_t>(indice_)];
}

void Registrazioni::PrimoRecord() {
    if (righe_.empty())
        return;
    indice_ = 0;
    eliminata_ = false;
}

void Registrazioni::UltimoRecord() {
    if (righe_.empty())
        return;
    indice_ = Conteggio() - 1;
    eliminata_ = false;
}

void Registrazioni::Successivo() {
    if (righe_.empty())
        return;
    // Elimina's erase has already moved the next record down to indice_, so only the flag is
    // cleared. Otherwise indice_ stops at Conteggio(), the FineFile position.
    if (eliminata_)
        eliminata_ = false; // the following record already sits at indice_
    else if (indice_ < Conteggio())
        ++indice_;
}

void Registrazioni::Precedente() {
    if (righe_.empty())
        return;
    // For example, deleting position 2 of 5 leaves indice_ at 2, and Precedente then lands on
    // position 1. Without a deletion the index stops at -1, which is InizioFile.
    if (eliminata_) {
        eliminata_ = false;
        --indice_;
    } else if (indice_ >= 0) {
        --indice_;
    }
}

Segnalibro Registrazioni::LeggiSegnalibro() const {
    return {RigaCorrente()};
}

void Registrazioni::VaiA(Segnalibro segnalibro) {
    // A binary search over the sorted rowids; a rowid that is no longer in the list means the
    // record was deleted.
    const auto posto = std::lower_bound(righe_.begin(), righe_.end(), segnalibro.riga);
    if (posto == righe_.end() || *posto != segnalibro.riga)
        throw ErroreArchivio(CodiceArchivio::Eliminata,
                             QStringLiteral("La registrazione è stata eliminata."));
    indice_ = posto - righe_.begin();
    eliminata_ = false;
}

bool Registrazioni::TrovaPrimo(int campo, const QString& testo) {
    // The lowest qint64 lies below every rowid, so the search covers the whole set.
    return Trova(campo, testo, std::numeric_limits<qint64>::min());
}

bool Registrazioni::TrovaSuccessivo(int campo, const QString& testo) {
    qint64 da = std::numeric_limits<qint64>::min();
    if (Corrente()) {
        da = righe_[static_cast<std::size_t>(indice_)];
        // No rowid can exceed the maximum, so nothing follows and no query runs.
        if (da == std::numeric_limits<qint64>::max())
            return Trova(campo, testo, std::nullopt);
        ++da;
    } else if (eliminata_ || indice_ >= 0) {
        if (indice_ >= Conteggio())
            return Trova(campo, testo, std::nullopt);
        da = righe_[static_cast<std::size_t>(indice_)];
    }
    return Trova(campo, testo, da);
}

bool Registrazioni::Trova(int campo, const QString& testo, std::optional<qint64> daRiga) {
    // Set first, so an early return or a throw leaves it true; only a match clears it.
    nessunaCorrispondenza_ = true;
    if (!daRiga || righe_.empty())
        return false;
    sqlite3_stmt* st = Istruzione(TrovaURL + campo, SqlTrova.at(static_cast<std::size_t>(campo)));
    Uso uso(st);
    sqlite::Lega(st, 1, *daRiga);
    sqlite::Lega(st, 2, testo);
    if (!sqlite::Passo(st))
        return false;
    const qint64 riga = sqlite3_column_int64(st, 0);
    const auto posto = std::lower_bound(righe_.begin(), righe_.end(), riga);
    // A matching row that is not in righe_ counts as no match, and the cursor does not move.
    if (posto == righe_.end() || *posto != riga)
        return false;
    indice_ = posto - righe_.begin();
    eliminata_ = false;
    nessunaCorrispondenza_ = false;
    return true;
}

QString Registrazioni::Campo(int ordinale) const {
    // Goes through Valori, so it shares that method's cache. An ordinal outside 0 to 3 throws.
    return Valori().at(static_cast<std::size_t>(ordinale));
}

Registrazione Registrazioni::Valori() const {
    const qint64 riga = RigaCorrente();
    if (letta_ && letta_->first == riga)
        return letta_->second;
    sqlite3_stmt* st =
        Istruzione(Leggi, "SELECT URL, UserID, Password, Informazioni FROM Psw WHERE rowid = ?1");
    Uso uso(st);
    sqlite::Lega(st, 1, riga);
    if (!sqlite::Passo(st))
        throw ErroreArchivio(CodiceArchivio::Eliminata,
                             QStringLiteral("La registrazione è stata eliminata."));
    // The old values are wiped before the new ones are cached, since they may include a password.
    Dimentica(letta_);
    letta_.emplace(riga, Riga(st));
    return letta_->second;
}

void Registrazioni::Aggiorna(const Registrazione& valori) {
    const qint64 riga = RigaCorrente();
    sqlite3_stmt* st = Istruzione(Scrivi, "UPDATE Psw SET URL = ?1, UserID = ?2, Password = ?3, "
                                          "Informazioni = ?4 WHERE rowid = ?5");
    Uso uso(st);
    LegaValori(st, valori);
    sqlite::Lega(st, 5, riga);
    // The window writes the screen back at every move: only a real change is worth a copy.
    const bool uguale = letta_ && letta_->first == riga && letta_->second == valori;
    Dimentica(letta_);
    sqlite::Passo(st);
    // No row changed means the rowid is gone. Otherwise the written values become the cache, so
    // the next Valori needs no query.
    if (sqlite3_changes(db_) == 0)
        throw ErroreArchivio(CodiceArchivio::Eliminata,
                             QStringLiteral("La registrazione è stata eliminata."));
    letta_.emplace(riga, valori);
    Modificato(!uguale);
}

void Registrazioni::Modificato(bool cambiato) const {
    // dopoModifica_ runs on every change; the observer runs only when the values actually differ.
    if (dopoModifica_)
        dopoModifica_();
    if (cambiato && osservatore_)
        osservatore_();
}

void Registrazioni::Aggiungi(const Registrazione& valori) {
    AggiungiTutte({valori});
}

void Registrazioni::AggiungiTutte(const QList<Registrazione>& registrazioni) {
    if (registrazioni.isEmpty())
        return;
    sqlite3_stmt* st = Istruzione(Inserisci, "INSERT INTO Psw (URL, UserID, Password, "
                                             "Informazioni) VALUES (?1, ?2, ?3, ?4)");
    std::vector<qint64> nuove;
    nuove.reserve(static_cast<std::size_t>(registrazioni.size()));
    {
        // IMMEDIATE takes the write lock at once, so the transaction cannot fail halfway through
        // for lack of a lock.
        sqlite3_stmt* inizia = Istruzione(Inizia, "BEGIN IMMEDIATE");
        Uso uso(inizia);
        sqlite::Passo(inizia);
    }
    try {
        for (const Registrazione& r : registrazioni) {
            Uso uso(st);
            LegaValori(st, r);
            sqlite::Passo(st);
            nuove.push_back(sqlite3_last_insert_rowid(db_));
        }
        sqlite3_stmt* conferma = Istruzione(Conferma, "COMMIT");
        Uso uso(conferma);
        sqlite::Passo(conferma);
    } catch (...) {
        // A failed COMMIT may leave the transaction open as well.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Reached only after COMMIT, so a failure leaves righe_ and the cursor as they were. On a set
    // that was empty, the first new record becomes current.
    if (righe_.empty()) {
        indice_ = 0;
        eliminata_ = false;
    }
    // New rowids are above every other unless the largest one was ever used; then the engine
    // picks free ones at random, and they take their place in the order.
    for (const qint64 riga : nuove) {
        if (righe_.empty() || riga > righe_.back()) {
            righe_.push_back(riga);
            continue;
        }
        const auto posto = std::lower_bound(righe_.begin(), righe_.end(), riga);
        // Keeps the cursor on the same record. Example: with rowids {3,7,9} and the cursor on 7
        // (index 1), the new rowid 5 goes to position 1, so indice_ becomes 2 and still points at
        // 7.
        if (posto - righe_.begin() <= indice_ && indice_ < Conteggio())
            ++indice_;
        righe_.insert(posto, riga);
    }
    Modificato();
}

void Registrazioni::Elimina() {
    const qint64 riga = RigaCorrente();
    sqlite3_stmt* st = Istruzione(Cancella, "DELETE FROM Psw WHERE rowid = ?1");
    Uso uso(st);
    sqlite::Lega(st, 1, riga);
    sqlite::Passo(st);
    // Erasing moves the following rowids down one place, so indice_ now names the next record.
    // eliminata_ makes Corrente false until the next move.
    righe_.erase(righe_.begin() + indice_);
    Dimentica(letta_);
    eliminata_ = true;
    Modificato();
}

QList<Registrazione> Registrazioni::Tutte() const {
    sqlite3_stmt* st = Istruzione(
        TuttiIValori, "SELECT URL, UserID, Password, Informazioni FROM Psw ORDER BY rowid");
    Uso uso(st);
    QList<Registrazione> tutte;
    // Conteggio matches the number of rows, so the list never has to grow while filling.
    tutte.reserve(Conteggio());
    while (sqlite::Passo(st))
        tutte.append(Riga(st));
    return tutte;
}

void Registrazioni::PerOgni(const std::function<void(const Registrazione&)>& azione) const {
    // Wraps the action so that both overloads share one reading pass.
    PerOgni([&azione](const Registrazione& r, Segnalibro) { azione(r); });
}

void Registrazioni::PerOgni(
    const std::function<void(const Registrazione&, Segnalibro)>& azione) const {
    // A statement of its own: the action may read the set meanwhile.
    sqlite::Istruzione st(
        db_, "SELECT URL, UserID, Password, Informazioni, rowid FROM Psw ORDER BY rowid");
    Registrazione r;
    while (sqlite::Passo(st.get())) {
        r = Riga(st.get());
        // The rowid is the fifth column, at index NumeroCampi (4). The record is wiped as soon as
        // the action returns.
        azione(r, Segnalibro{sqlite3_column_int64(st.get(), NumeroCampi)});
        for (QString& valore : r)
            klavo::Cancella(valore);
    }
}

} // namespace klavo::archivio
