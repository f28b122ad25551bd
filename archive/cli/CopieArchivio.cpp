/*
 * Carries out the command line's part of the archive's automatic copies, all in the copies folder
 * of CartellaWindows: a copy after a change, plain copies replaced once the archive is encrypted,
 * the listing of the copies, and a restore. The number of copies to keep is read from
 * LeggiSicurezza at each call, and the copy files themselves are handled by Copie.h's functions.
 * CopiaDovuta and SostituisciCopie catch Errore so that the command still finishes, ElencaCopie
 * catches it once per copy, and RipristinaDaCopia lets it reach its caller.
 */
#include "archive/cli/CopieArchivio.h"

#include "archive/Archivio.h"
#include "archive/Copie.h"
#include "common/Errore.h"
#include "common/Globali.h"
#include "common/Sicurezza.h"

#include <QDateTime>
#include <QStringList>

namespace klavo::cli {

using namespace archivio;

namespace {

constexpr int UscitaNonRiuscita = 1;

} // namespace

void CopiaDovuta(const Archivio& archivio) {
    // Zero or fewer copies to keep turns copies off: nothing is listed or written.
    const int tenute = LeggiSicurezza().copieArchivio;
    if (tenute <= 0)
        return;
    const QDateTime adesso = QDateTime::currentDateTime();
    // Only the first listed copy's date is checked. A copy dated later than now (negative secsTo)
    // does not hold off a new one, and neither does one at least IntervalloCopie seconds old.
    const QList<Copia> copie = ElencoCopie(CartellaWindows);
    if (!copie.isEmpty() && copie.first().data.secsTo(adesso) >= 0 &&
        copie.first().data.secsTo(adesso) < IntervalloCopie)
        return;
    try {
        FaiCopia(archivio, CartellaWindows, adesso, tenute);
    } catch (const Errore&) {
        // The next change tries again; the archive itself is saved.
    }
}

QString SostituisciCopie(const Archivio& archivio) {
    const int tenute = LeggiSicurezza().copieArchivio;
    try {
        // The result counts the plain copies removed. With tenute 0 or less the message leaves out
        // the encrypted copy that replaces them.
        const int eliminate = SostituisciCopieNonCifrate(archivio, CartellaWindows,
                                                         QDateTime::currentDateTime(), tenute);
        if (eliminate == 0)
            return {};
        return QStringLiteral("Eliminate %1 copie non cifrate dell'archivio da %2%3.")
            .arg(eliminate)
            .arg(CartellaCopie(CartellaWindows),
                 tenute > 0 ? QStringLiteral(", sostituite da una copia cifrata") : QString());
    } catch (const Errore& e) {
        // The failure turns into the message the caller prints, so that encrypting still counts as
        // done.
        return QStringLiteral("Le copie non cifrate dell'archivio restano in %1: %2")
            .arg(CartellaCopie(CartellaWindows), e.messaggio());
    }
}

int ElencaCopie(Console& console) {
    QStringList righe;
    for (const Copia& c : ElencoCopie(CartellaWindows)) {
        QString descrizione = QStringLiteral("cifrata");
        if (!c.cifrata) {
            try {
                // Only plain copies are opened, to count their records. One that throws Errore is
                // listed as danneggiata, and the rest of the listing goes on.
                descrizione = QStringLiteral("%1 registrazioni").arg(*ContaRegistrazioni(c));
            } catch (const Errore&) {
                descrizione = QStringLiteral("danneggiata");
            }
        }
        righe.append(c.nome + QLatin1Char('\t') + descrizione);
    }
    if (righe.isEmpty())
        console.Segnala(QStringLiteral("Nessuna copia dell'archivio in %1.")
                            .arg(CartellaCopie(CartellaWindows)));
    else
        console.Scrivi(righe.join(QLatin1Char('\n')));
    // An empty folder is still a success.
    return UscitaRiuscita;
}

int RipristinaDaCopia(const QString& nome, Console& console) {
    const std::optional<Copia> copia = TrovaCopia(CartellaWindows, nome);
    if (!copia) {
        console.Segnala(QStringLiteral("Copia sconosciuta: %1 (klavo-cli archivio copie le "
                                       "elenca).")
                            .arg(nome));
        return UscitaNonRiuscita;
    }
    // Failures of the restore throw Errore to the caller, which then prints nothing about the
    // copy.
    RipristinaCopia(CartellaWindows, *copia, QDateTime::currentDateTime());
    console.Scrivi(QStringLiteral("Archivio ripristinato dalla copia %1; quello di prima è "
                                  "conservato tra le copie.")
                       .arg(copia->nome));
    // Checked after the restore: the folder is still marked as once encrypted, so the next opening
    // of a plain copy needs the option.
    if (!copia->cifrata && SegnoCifratura(CartellaWindows))
        console.Segnala(QStringLiteral("La copia non è cifrata e l'archivio lo era: per aprirlo "
                                       "bisognerà aggiungere --accetta-non-cifrato."));
    return UscitaRiuscita;
}

} // namespace klavo::cli
