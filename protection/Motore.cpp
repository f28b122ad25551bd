#include "protection/Motore.h"

#include "common/Errore.h"
#include "common/Messaggi.h"
#include "common/TestoFile.h"
#include "protection/Protezione.h"
#include "protection/Protocollo.h"

#include <QFileInfo>

namespace klavo::protezione {

namespace {

const QString NonInEsecuzione = QStringLiteral("servizio non in esecuzione");

} // namespace

int AvviaGuardia(const QString& cartellaDati, const QString& cartellaProgramma,
                 const QString& presa) {
    const std::optional<QString> risposta = guardia::Ricarica(presa, cartellaDati);
    if (risposta) {
        if (risposta->isEmpty())
            return 0;
        Msg(QStringLiteral("Il servizio di protezione di De Raduvadori ha rifiutato la "
                           "richiesta:\r\n") +
                *risposta,
            Icona::Errore);
        return 1;
    }
    // Running but busy is not "not installed": no administrator's password is asked for it.
    if (guardia::InAscolto(presa)) {
        Msg(QStringLiteral("Il servizio di protezione di De Raduvadori è in esecuzione ma non ha "
                           "risposto: è occupato. Riprovare fra qualche istante."),
            Icona::Esclamazione);
        return 1;
    }
    const QString programma = cartellaProgramma + QLatin1Char('/') + Servizio;
    if (cartellaProgramma.isEmpty() || !QFileInfo(programma).isExecutable()) {
        Msg(QStringLiteral("Il servizio di protezione di De Raduvadori non è in esecuzione e il "
                           "programma che lo installa non è stato trovato.\r\n\r\nPer risolvere il "
                           "problema, reinstallare il programma."),
            Icona::Errore);
        return 1;
    }
    if (Msg(QStringLiteral(
                "De Raduvadori protegge i file scelti con un servizio di sistema, klavo-guardia, "
                "che impedisce a ogni programma di aprirli e li rende impossibili da rinominare, "
                "spostare o eliminare.\r\n\r\nIl servizio non è installato o non è in esecuzione. "
                "Per installarlo e avviarlo, adesso e a ogni avvio del pc, sono necessari i "
                "diritti di amministratore: verrà chiesta la password.\r\n\r\nProcedere?"),
            Icona::Domanda, Pulsanti::OKAnnulla) != Risposta::OK) {
        Msg(QStringLiteral("I file della lista non saranno protetti finché il servizio non sarà "
                           "installato."),
            Icona::Informazione);
        return 1;
    }
    if (!Piattaforma::attuale().AvviaProgramma(
            QStringLiteral("pkexec"), {programma, QStringLiteral("--installa"), cartellaDati})) {
        Msg(QStringLiteral("Impossibile avviare pkexec.\r\n\r\nPer installare il servizio, "
                           "eseguire come amministratore:\r\n\"%1\" --installa")
                .arg(programma),
            Icona::Errore);
        return 1;
    }
    return 0;
}

StatoProtezione LeggiStato(const QString& cartellaDati, const QString& presa) {
    StatoProtezione stato;
    if (const auto dalServizio = guardia::Stato(presa)) {
        stato.servizioAttivo = true;
        stato.file = *dalServizio;
        return stato;
    }
    try {
        for (const QString& percorso :
             testo::LeggiRighe(cartellaDati + QLatin1Char('/') + NomeLista)) {
            if (!percorso.isEmpty())
                stato.file.append({percorso, NonInEsecuzione});
        }
    } catch (const Errore&) {
        // No list: nothing is protected.
    }
    return stato;
}

QString TestoStato(const StatoProtezione& stato) {
    QString testo = stato.servizioAttivo
                        ? QStringLiteral("Servizio di protezione: in esecuzione\n")
                        : QStringLiteral("Servizio di protezione: non in esecuzione\n");
    if (stato.file.isEmpty())
        testo += QStringLiteral("Nessun file nella lista.\n");
    for (const guardia::StatoFile& f : stato.file) {
        testo += f.stato == QLatin1String(guardia::Protetto)
                     ? QStringLiteral("protetto: ")
                     : QStringLiteral("non protetto (%1): ").arg(f.stato);
        testo += f.percorso + QLatin1Char('\n');
    }
    return testo;
}

} // namespace klavo::protezione
