#pragma once

// The encrypted archive (its layout is written down in docs/formato-archivio-cifrato.md). When
// the user chooses it, SysDat.dll is one authenticated snapshot of the whole database, sealed
// with XChaCha20-Poly1305 under a key derived from the archive password, and Systm2.dll holds a
// verifier of that password instead of the password. Key and verifier are two subkeys of one
// Argon2id derivation: the verifier gives back neither the password nor the key.
//
// This file holds the formats and the cryptography, with no file access; Archivio and
// PasswordArchivio use them.

#include "common/Derivazione.h"
#include "common/Segreto.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace klavo::archivio::cifratura {

inline constexpr char Magia[] = "KLVARCHV";
inline constexpr quint8 VersioneFormato = 1;
// Argon2id version 1.3, one lane.
inline constexpr quint8 DerivazioneArgon2id = 1;
inline constexpr qsizetype LunghezzaSale = derivazione::LunghezzaSale;
inline constexpr qsizetype LunghezzaNonce = 24;
inline constexpr qsizetype LunghezzaTestata = 8 + 1 + 1 + 4 + 4 + LunghezzaSale + LunghezzaNonce;
inline constexpr qsizetype LunghezzaEtichetta = 16;
inline constexpr qsizetype LunghezzaChiave = 32;

using Parametri = derivazione::Parametri;
inline constexpr Parametri Predefiniti = derivazione::Predefiniti;

// The cost of the derivations made from now on; tests lower it to the least.
void ImpostaParametri(Parametri parametri);
Parametri ParametriAttuali();

// The two subkeys of one derivation of a password with a salt and a cost.
struct Chiavi {
    QByteArray sale;
    Parametri parametri{};
    Segreto chiave;       // seals the snapshots
    Segreto verificatore; // stored in Systm2.dll
};
// Empty keys when libsodium cannot have the memory. A cost beyond derivazione::CostoElevato is
// refused (Errore, nothing derived) until the person has agreed to it.
Chiavi Deriva(const Segreto& password, const QByteArray& sale, Parametri parametri);

// The person agreed to an archive that asks more than four times the usual cost: for the rest of
// the run (the window asks once; klavo-cli --costo-elevato).
void ConsentiCostoElevato(bool consentito);
bool CostoElevatoConsentito();
// What such a cost is, in words; the window adds its question, klavo-cli its option.
QString MessaggioCostoElevato(Parametri parametri);

// Tests: called with the cost before every derivation that runs.
void OsservaDerivazioni(std::function<void(Parametri)> osservatore);

// The file begins as an encrypted archive does.
bool Cifrato(QByteArrayView inizio);

struct Testata {
    Parametri parametri{};
    QByteArray sale;
    QByteArray nonce;
};
enum class Difetto { Nessuno, NonCifrato, Versione, Costo, Troncato };
Difetto LeggiTestata(QByteArrayView file, Testata& testata);

// The whole file for a database image; the nonce is given by the tests' vectors only.
QByteArray Sigilla(const Chiavi& chiavi, QByteArrayView immagine, const QByteArray& nonce = {});
// The database image written into room of the engine's allocator (sqlite3_malloc64), to be
// handed to it; false when the file is not as sealed with this key.
bool Apri(const Chiavi& chiavi, QByteArrayView file, unsigned char** immagine, qint64* lunghezza);
// The same on the file read into room of the engine's allocator: the image takes the file's
// place, at its start, so the archive never needs twice its size.
bool ApriInPosto(const Chiavi& chiavi, unsigned char* file, qint64 dimensione, qint64* lunghezza);

// The line of Systm2.dll for these keys. It begins with the control character U+0001, which no
// password box lets anyone type and which the reader of the plain password refuses as damage:
// neither can take it for a password.
QString RigaVerificatore(const Chiavi& chiavi);
bool RigaVerificatore(const QString& riga);
struct Verificatore {
    QByteArray sale;
    Parametri parametri{};
    QByteArray valore;
};
// Nothing when the line is not a whole verifier of this format or its cost is out of range.
std::optional<Verificatore> LeggiVerificatore(const QString& riga);
// In constant time.
bool Corrisponde(const Chiavi& chiavi, const Verificatore& verificatore);

} // namespace klavo::archivio::cifratura
