/*
 * Drives the single-file flow. The name comes from the dialog, from a drop or from the command
 * line; it is checked for a writable mount and against the operation's refusals, and the dialog is
 * shown again when a refusal allows a retry. The password dialog then opens on the accepted name.
 */
#include "encryption/SceltaFile.h"

#include "common/Globali.h"
#include "common/Messaggi.h"
#include "encryption/Frm_Password2.h"
#include "encryption/Selezione.h"

#include <QWidget>

namespace klavo {

bool ScritturaConsentita(const QString& percorso) {
    const EsitoScrittura esito = VerificaScrittura(percorso);
    // A warning may be shown even when writing is allowed; the generic refusal follows it only
    // when writing is not allowed.
    if (esito.avviso)
        Msg(esito.avviso->testo, esito.avviso->icona);
    if (esito.consentita)
        return true;
    Msg(MsgScritturaNonConsentita, Icona::Esclamazione);
    return false;
}

namespace {

enum class Operazione { Cripta, Decripta };

// A request of the command line that opens no dialog would leave the program running unseen.
void Fine() {
    if (DaRigaComando)
        Piattaforma::attuale().TerminaProgramma();
}

void SceltaFile(QWidget& finestra, QString& nome, Operazione operazione, const QString& scelto) {
    const bool cripta = operazione == Operazione::Cripta;
    // From the command line, nome already holds the request's file, so the first pass neither
    // opens the dialog nor takes scelto.
    bool daChiedere = !DaRigaComando && scelto.isEmpty();
    if (!DaRigaComando)
        nome = scelto;
    for (;;) {
        if (daChiedere) {
            RichiestaFile richiesta;
            richiesta.filtro = cripta ? QStringLiteral("Tutti i file (*.*)")
                                      : QStringLiteral("File criptati (*.###)");
            richiesta.iniziale = nome;
            const QString risposta = Piattaforma::attuale().ScegliFile(richiesta);
            finestra.repaint();
            // A cancelled dialog ends the flow, and also ends the program when launched from the
            // command line.
            if (risposta.isEmpty())
                return Fine();
            nome = risposta;
        }
        // Every later pass asks through the dialog, so a refused dropped or command-line file can
        // be replaced by a new choice.
        daChiedere = true;
        if (!ScritturaConsentita(nome))
            return Fine();
        const std::optional<RifiutoFile> rifiuto =
            cripta ? RifiutoDaCriptare(nome) : RifiutoDaDecriptare(nome);
        if (!rifiuto)
            break;
        Msg(rifiuto->messaggio.testo, rifiuto->messaggio.icona);
        // Refusals such as a zero-length file end the flow without asking again.
        if (!rifiuto->ripeti)
            return Fine();
    }
    Frm_Password2::Apri(
        cripta ? Frm_Password2::Modo::CriptaFile : Frm_Password2::Modo::DecriptaFile, nome);
}

} // namespace

void CriptaFile(QWidget& finestra, QString& nomeFile, const QString& scelto) {
    SceltaFile(finestra, nomeFile, Operazione::Cripta, scelto);
}

void DecriptaFile(QWidget& finestra, QString& nomeFile, const QString& scelto) {
    SceltaFile(finestra, nomeFile, Operazione::Decripta, scelto);
}

} // namespace klavo
