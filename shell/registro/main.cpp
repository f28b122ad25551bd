// klavo-registro: Klavo's registry importer, started by the association dialog with the script.

#include "common/Messaggi.h"
#include "platform/PiattaformaQt.h"
#include "shell/registro/Importazione.h"

#include <QApplication>

int main(int argc, char* argv[]) {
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
