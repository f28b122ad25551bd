// klavo-registro: Klavo's registry importer, started by the association dialog with the script.

#include "common/Messaggi.h"
#include "platform/AvvioFinestre.h"
#include "shell/registro/Importazione.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    const klavo::Programma programma{
        QStringLiteral("klavo-registro"),
        QStringLiteral("Uso: klavo-registro FILE\n"
                       "\n"
                       "Importa lo script del registro di configurazione FILE (Klavo.dat, "
                       "scritto da\nKlavo): dopo una domanda associa, per l'utente, i file "
                       "criptati e i drive\nvirtuali a Klavo, oppure toglie l'associazione.\n"
                       "\n"
                       "  -h, --help   mostra questo aiuto\n"
                       "  --version    mostra la versione di Klavo\n")};
    return klavo::AvviaFinestre(programma, argc, argv, [](klavo::PiattaformaQt&) {
        const QStringList argomenti = QApplication::arguments().mid(1);
        if (argomenti.size() != 1) {
            klavo::Msg(QStringLiteral("Indicare lo script del registro di configurazione da "
                                      "importare:\r\nklavo-registro FILE"),
                       klavo::Icona::Errore);
            return 2;
        }
        return klavo::registro::Importazione(argomenti.front(),
                                             klavo::registro::Cartelle::Utente());
    });
}
