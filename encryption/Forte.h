#pragma once

// "Forte", the authenticated file cipher (its layout is written down in docs/formato-forte.md):
// a header naming the key derivation's cost and salt, then the file in 64 KiB chunks sealed by
// libsodium's secretstream (XChaCha20-Poly1305), the last with the final tag, then a fixed
// trailer that older check-block readers take for a password nobody can type. The key of a
// file comes from a master key (Argon2id of the password) and a random nonce of the file, so a
// run of many files pays one derivation.

#include "common/Derivazione.h"
#include "common/Segreto.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace klavo {
class FileNuovo;
}

namespace klavo::forte {

inline constexpr char Magia[] = "KLVFORTE";
inline constexpr quint8 VersioneFormato = 1;
// Argon2id version 1.3, one lane.
inline constexpr quint8 DerivazioneArgon2id = 1;
inline constexpr quint8 EsponentePezzo = 16;
inline constexpr qint64 DimensionePezzo = qint64(1) << EsponentePezzo;
inline constexpr qsizetype LunghezzaSale = derivazione::LunghezzaSale;
inline constexpr qsizetype LunghezzaNonce = 32;
inline constexpr qsizetype LunghezzaTestataFlusso = 24;
inline constexpr qsizetype LunghezzaTestata =
    8 + 1 + 1 + 4 + 4 + 1 + 1 + LunghezzaSale + LunghezzaNonce + LunghezzaTestataFlusso;
// What sealing adds to each chunk: its tag byte and its 16-byte authenticator.
inline constexpr qint64 AggiuntaPezzo = 17;

using Parametri = derivazione::Parametri;
inline constexpr Parametri Predefiniti = derivazione::Predefiniti;

// The cost of the files encrypted from now on; tests lower it to the least.
void ImpostaParametri(Parametri parametri);
Parametri ParametriAttuali();

struct Testata {
    Parametri parametri{};
    QByteArray sale;
    QByteArray nonce;
    QByteArray flusso;
};

enum class Difetto {
    Nessuno,
    // Not a Forte file, or too short to be one.
    NonForte,
    // A version, derivation or chunk size this reader does not know.
    Versione,
    // A cost outside the bounds of derivazione::Ammessi.
    Costo,
};
Difetto LeggiTestata(QByteArrayView byte, Testata& testata);
QByteArray ScriviTestata(const Testata& testata);

// The last bytes of every Forte file.
QByteArray Coda();

// The length of a Forte file holding a plaintext of that length.
qint64 LunghezzaCifrata(qint64 chiaro);

// The keys of one run and one password: each master key is derived once per salt and cost, and
// encryption uses one salt for the whole run. Wiped when it goes.
class Corsa {
public:
    Corsa() = default;
    Corsa(const Corsa&) = delete;
    Corsa& operator=(const Corsa&) = delete;

    // The master key of the password for this salt and cost; empty when libsodium cannot
    // derive it (memory).
    const Segreto& Principale(const QString& password, const QByteArray& sale, Parametri parametri);
    // The salt of this run's encryptions, made at the first.
    const QByteArray& SaleCorsa();
    // How many master keys this run has derived.
    int Derivazioni() const { return derivazioni_; }
    // Room for the key of the file at hand, made once for the run's files.
    Segreto& ChiaveFile() { return chiaveFile_; }
    // For a worker that encrypts beside the run altra: its password, salt and master keys, so
    // that nothing is derived again, with a room for the file's key of its own.
    void Affianca(const Corsa& altra);

    // Whether a file whose header asks a high cost (derivazione::CostoElevato) may be derived:
    // asked once per run, the answer kept; with no question set, never.
    using ConfermaCosto = std::function<bool(Parametri)>;
    void ImpostaConfermaCosto(ConfermaCosto conferma) { conferma_ = std::move(conferma); }
    bool ConsentiCosto(Parametri parametri);
    // The person has refused a high cost in this run.
    bool CostoRifiutato() const { return costoConsentito_ == false; }

private:
    Segreto password_;
    std::map<QByteArray, Segreto> chiavi_;
    QByteArray sale_;
    int derivazioni_ = 0;
    Segreto chiaveFile_;
    ConfermaCosto conferma_;
    std::optional<bool> costoConsentito_;
};

enum class Risultato {
    Fatto,
    // The password is wrong, or a byte, a chunk or the end of the file is not as sealed.
    PasswordODanni,
    // The header says what this reader does not know, or asks too much (Difetto).
    NonSupportato,
    NonForte,
    // errno in codice.
    ErroreLettura,
    ErroreScrittura,
    // Argon2id could not have its memory.
    Memoria,
    // The header asks a high cost and the run has not consented (Corsa::ConsentiCosto):
    // nothing was derived.
    CostoElevato,
};
struct Esito {
    Risultato risultato;
    int codice = 0;
};

// Progress: the plaintext bytes done so far.
using Avanzamento = std::function<void(qint64 fatti)>;

// Encrypts lunghezza bytes read from the descriptor into the output.
Esito Cripta(int origine, qint64 lunghezza, FileNuovo& uscita, const QString& password,
             Corsa& corsa, const Avanzamento& avanzamento);
// Decrypts a Forte file of that length; nothing in the output counts unless Fatto.
Esito Decripta(int origine, qint64 lunghezza, FileNuovo& uscita, const QString& password,
               Corsa& corsa, const Avanzamento& avanzamento);
// The password opens the file: its header and first chunk are read and checked, nothing
// written. Fatto when it does.
Esito Verifica(const QString& file, const QString& password, Corsa& corsa);

} // namespace klavo::forte
