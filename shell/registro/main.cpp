// klavo-registro: Klavo's registry importer, started by the association dialog with the script;
// with --rimuovi, from a terminal, it takes away for the user everything it ever set up.

#include "common/Errore.h"
#include "common/Messaggi.h"
#include "platform/AvvioFinestre.h"
#include "shell/registro/ImportaRegistro.h"
#include "shell/registro/Importazione.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Every per-user file and entry of the association goes, and the desktop's databases forget
// them; what went is written on standard output.
int RimuoviAssociazioni() {
    const klavo::registro::Cartelle cartelle = klavo::registro::Cartelle::Utente();
    try {
        const QStringList rimossi = klavo::registro::RimuoviTutto(cartelle);
        klavo::registro::AggiornaBanche(cartelle);
        const QString testo =
            rimossi.isEmpty()
                ? QStringLiteral("Nessuna associazione di Klavo da rimuovere per questo utente.\n")
                : rimossi.join(QLatin1Char('\n')) +
                      QStringLiteral("\nAssociazioni di Klavo rimosse per questo utente.\n");
        std::fputs(testo.toLocal8Bit().constData(), stdout);
        return 0;
    } catch (const klavo::Errore& e) {
        std::fprintf(stderr, "klavo-registro: %s\n",
                     QString(e.messaggio())
                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                         .toLocal8Bit()
                         .constData());
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const klavo::Programma programma{
        QStringLiteral("klavo-registro"),
        QStringLiteral("Uso: klavo-registro FILE\n"
                       "     klavo-registro --rimuovi\n"
                       "\n"
                       "Importa lo script del registro di configurazione FILE (Klavo.dat, "
                       "scritto da\nKlavo): dopo una domanda associa, per l'utente, i file "
                       "criptati e i drive\nvirtuali a Klavo, oppure toglie l'associazione.\n"
                       "\n"
                       "  --rimuovi    toglie, senza domande, tutto ciò che l'associazione ha "
                       "creato\n"
                       "               per l'utente (tipi di file, programmi predefiniti, voci "
                       "dei\n"
                       "               menu dei file manager) e dice che cosa ha tolto; da "
                       "usare\n"
                       "               prima di disinstallare Klavo\n"
                       "  -h, --help   mostra questo aiuto\n"
                       "  --version    mostra la versione di Klavo\n")};
    // No window: it runs from a terminal, with or without a display.
    if (argc == 2 && std::strcmp(argv[1], "--rimuovi") == 0)
        return klavo::AvviaConsole(programma, argc, argv, RimuoviAssociazioni);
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
