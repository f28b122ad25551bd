/*
 * Reads and writes the security settings as key=value lines in Sicurezza.dat. Reading starts from
 * the defaults of ImpostazioniSicurezza and changes only the keys it recognises. An unreadable
 * file, reported as Errore, gives the defaults unchanged. Writing always puts out all four keys.
 */
#include "common/Sicurezza.h"

#include "common/Errore.h"
#include "common/Globali.h"
#include "common/TestoFile.h"

#include <algorithm>

namespace klavo {

QString FileSicurezza() {
    return FileWindows(QStringLiteral("Sicurezza.dat"));
}

ImpostazioniSicurezza LeggiSicurezza() {
    ImpostazioniSicurezza s;
    QStringList righe;
    try {
        righe = testo::LeggiRighe(FileSicurezza());
    } catch (const Errore&) {
        return s;
    }
    for (const QString& riga : std::as_const(righe)) {
        // section splits at the first '=' only, so "a=b=c" gives key "a" and value "b=c".
        const QString chiave = riga.section(QLatin1Char('='), 0, 0).trimmed();
        const QString valore = riga.section(QLatin1Char('='), 1).trimmed();
        bool numero = false;
        const int n = valore.toInt(&numero);
        // A numeric key whose value does not parse (empty or "abc") is skipped, and one that
        // parses is clamped: SecondiAppunti=-5 becomes 0. For BloccaConSchermo, any value but
        // exactly "False" means true. Unknown keys are ignored, and when a key repeats, its last
        // line wins.
        if (chiave == QLatin1String("SecondiAppunti") && numero)
            s.secondiAppunti = std::clamp(n, 0, MassimoSecondiAppunti);
        else if (chiave == QLatin1String("BloccaConSchermo"))
            s.bloccaConSchermo = valore != QLatin1String("False");
        else if (chiave == QLatin1String("MinutiInattivita") && numero)
            s.minutiInattivita = std::clamp(n, 0, MassimoMinutiInattivita);
        else if (chiave == QLatin1String("CopieArchivio") && numero)
            s.copieArchivio = std::clamp(n, 0, MassimoCopieArchivio);
    }
    return s;
}

void ScriviSicurezza(const ImpostazioniSicurezza& s) {
    // Writes True/False spelled exactly as LeggiSicurezza compares them.
    testo::ScriviRighe(FileSicurezza(),
                       {QStringLiteral("SecondiAppunti=%1").arg(s.secondiAppunti),
                        QStringLiteral("BloccaConSchermo=") +
                            (s.bloccaConSchermo ? QStringLiteral("True") : QStringLiteral("False")),
                        QStringLiteral("MinutiInattivita=%1").arg(s.minutiInattivita),
                        QStringLiteral("CopieArchivio=%1").arg(s.copieArchivio)});
}

} // namespace klavo
