#pragma once

// The archive password, Systm2.dll in the Windows directory: one line of code page 1252 text
// ended by CR LF, the whole file scrambled with RimescolaFile and SemePasswordArchivio. The
// archive is protected when the file exists. An encrypted archive keeps there a verifier of its
// password instead (CifraturaArchivio.h), and is protected even without the file. Failures throw
// Errore.

#include "archive/CifraturaArchivio.h"
#include "common/Segreto.h"

#include <QString>

#include <optional>

namespace klavo::archivio {

QString FilePassword(const QString& cartella);

bool ArchivioProtetto(const QString& cartella);
// SysDat.dll is an encrypted archive (from its first bytes).
bool ArchivioCifrato(const QString& cartella);

// The archive password typed by the user once it passed the check, and, when the check derived
// them, the keys of the verifier's salt and cost.
struct Credenziali {
    Segreto password;
    std::optional<cifratura::Chiavi> chiavi;
};

// Checks the typed password against Systm2.dll: the stored password, or the verifier (a
// derivation at the stored cost); without the file, against the encrypted archive itself.
// Nothing when it is wrong; throws when the file cannot be read or is damaged, as
// LeggiPasswordArchivio does.
std::optional<Credenziali> VerificaPasswordArchivio(const QString& cartella,
                                                    const QString& digitata);

// The cost at which the check of a password derives: the encrypted archive's header, else the
// verifier in Systm2.dll. Nothing when the check derives nothing, or when a file is damaged (the
// check then says so). Read before asking for the password, so that a crafted cost is put to the
// person before any derivation runs.
std::optional<cifratura::Parametri> CostoVerifica(const QString& cartella);

// The verifier that Systm2.dll holds; nothing when it holds a password or is missing. Throws
// when the file is damaged.
std::optional<cifratura::Verificatore> VerificatoreMemorizzato(const QString& cartella);
// Throws what ScriviPasswordArchivio would refuse the password for.
void ControllaPasswordArchivio(const QString& password);
// The password that turning encryption on asks for must be new: never the one that Systm2.dll
// holds now in reversible form (as every copy of that file does). Throws Errore with the reason,
// also for what ControllaPasswordArchivio refuses and for an empty one.
// attuale: the password that opened the archive, when there was one.
void ControllaPasswordCifratura(const QString& cartella, const QString& nuova,
                                const Segreto* attuale = nullptr);
// The keys of a password with a new salt at the cost of now; throws ErroreArchivio when the
// memory cannot be had.
cifratura::Chiavi ChiaviNuove(const Segreto& password);
// Stores the verifier line of these keys, scrambled, owner-only, whole or not at all.
void ScriviVerificatore(const QString& cartella, const cifratura::Chiavi& chiavi);

// The stored password: the file's first line, without its line end. The file is unscrambled
// in memory and not touched, so the plain password never lies on disk. Nothing when there is
// no password file. A file whose first line is empty (emptied or damaged) can never match what
// is typed: it is refused with a message that says how to remove the protection by hand. A
// verifier is refused the same way: it is no password.
std::optional<QString> LeggiPasswordArchivio(const QString& cartella);

// Stores the password, scrambled, readable by its owner only, in place of the old one whole or
// not at all. A line break, or a character that code page 1252 cannot hold, is refused.
void ScriviPasswordArchivio(const QString& cartella, const QString& password);

// ArchivioCifrato.dat: this user's archive was encrypted. A plain or missing archive met with
// it is not opened until the person has been told (Archivio::AccettaNonCifrato). Written when an
// encrypted archive opens or is made, removed by Decifra; never in Setting.dat. Owner-only,
// written whole or not at all; its removal throws ErroreArchivio when it fails.
QString FileSegnoCifratura(const QString& cartella);
bool SegnoCifratura(const QString& cartella);
void ScriviSegnoCifratura(const QString& cartella);
void RimuoviSegnoCifratura(const QString& cartella);
QString MessaggioNonPiuCifrato(const QString& cartella);

// Removes the protection. A file already gone is no failure; any other throws ErroreArchivio.
void EliminaPasswordArchivio(const QString& cartella);

} // namespace klavo::archivio
