// klavo-registro: Klavo's registry importer, started by the association dialog with the script.

#include "common/Messaggi.h"
#include "platform/PiattaformaQt.h"
#include "platform/RigaComando.h"
#include "shell/registro/Importazione.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (const auto risposta = klavo::AiutoVersione(
            QStringLiteral("klavo-registro"),
            QStringLiteral("Uso: klavo-registro FILE\n"
                           "\n"
                           "Importa lo script del registro di configurazione FILE (Klavo.dat, "
                           "scritto da\nKlavo): dopo una domanda associa, per l'utente, i file "
                           "criptati e i drive\nvirtuali a Klavo, oppure toglie l'associazione.\n"
                           "\n"
                           "  -h, --help   mostra questo aiuto\n"
                           "  --version    mostra la versione di Klavo\n"),
            klavo::Argomenti(argc, argv)))
        return klavo::Rispondi(*risposta);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klavo"));
    QApplication::setOrganizationName(QStringLiteral("Klavo"));
    klavo::PreparaInterfaccia();
    klavo::PiattaformaQt piattaforma;
    klavo::Piattaforma::imposta(&piattaforma);
    const QStringList argomenti = QApplication::arguments().mid(1);
    int esito = 2;
    if (argomenti.size() != 1)
        klavo::Msg(QStringLiteral("Indicare lo script del registro di configurazione da "
                                  "importare:\r\nklavo-registro FILE"),
                   klavo::Icona::Errore);
    else
        esito =
            klavo::registro::Importazione(argomenti.front(), klavo::registro::Cartelle::Utente());
    klavo::Piattaforma::imposta(nullptr);
    return esito;
}
