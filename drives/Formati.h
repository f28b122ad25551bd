#pragma once

// The two formats of Klavo's drives and what the windows and the command lines check before a
// drive is made: the format's name, the algorithms it lacks, the PIM and the iteration count it
// gives. No cipher here: the volumes themselves are VolumeTc's.

#include <QString>

#include <optional>

namespace klavo::volume {

// VeraCrypt: what current programs open, its header key 500 times costlier to guess. TrueCrypt:
// for programs that read nothing else.
enum class Formato { VeraCrypt, TrueCrypt };
// "VeraCrypt", "TrueCrypt"; none for another name (the case is not counted).
std::optional<Formato> FormatoDi(const QString& nome);
QString NomeDi(Formato formato);

// Blowfish, CAST5 and Triple DES: TrueCrypt ran them in LRW mode only, which no Linux tool opens,
// and VeraCrypt has none of them.
bool NomeRifiutato(const QString& nome);

// The header key's PBKDF2 iterations: TrueCrypt's 1,000; VeraCrypt's 500,000 for a volume that is
// no system partition or, with a PIM, 15,000 + PIM x 1,000.
inline constexpr quint32 IterazioniTrueCrypt = 1000;
inline constexpr quint32 IterazioniVeraCrypt = 500000;
// The largest PIM whose count fits the 32 bits that VeraCrypt and cryptsetup keep it in.
inline constexpr quint32 PimMassimo = 2147468;
// pim 0: none.
quint32 Iterazioni(Formato formato, quint32 pim = 0);

// Why a PIM cannot be used with a format, in Italian; empty when it can (0, none, always can).
QString ProblemaPim(Formato formato, quint64 pim);
// A PIM as typed: digits, 1 to PimMassimo (empty text: none, 0). Errore otherwise.
quint32 LeggiPim(const QString& testo, Formato formato);

} // namespace klavo::volume
