#pragma once

// The privacy settings of this user, in Sicurezza.dat of the data folder beside Setting.dat
// (which keeps its own seven lines): how long a copied password stays on the clipboard, and when
// an open archive with a password closes by itself. Lines "Chiave=valore", CR LF.

#include <QString>

namespace klavo {

struct ImpostazioniSicurezza {
    // Seconds until a password Klavo copied leaves the clipboard; 0: never.
    int secondiAppunti = 20;
    // The archive closes when the session's screen locks.
    bool bloccaConSchermo = true;
    // Minutes without input after which the archive closes; 0: never.
    int minutiInattivita = 0;
    // The archive's automatic copies kept, besides one a day for a week; 0: none made.
    int copieArchivio = 10;
    bool operator==(const ImpostazioniSicurezza&) const = default;
};

inline constexpr int MassimoSecondiAppunti = 3600;
inline constexpr int MassimoMinutiInattivita = 1440;
inline constexpr int MassimoCopieArchivio = 100;

QString FileSicurezza();
// The settings of the file; the defaults for a missing file or a line that cannot be read (a
// value out of range is brought within it). Never throws.
ImpostazioniSicurezza LeggiSicurezza();
// Throws Errore with the Italian message when the file cannot be written.
void ScriviSicurezza(const ImpostazioniSicurezza& impostazioni);

} // namespace klavo
