// klavo-guardia: the service that guards the files listed in the users' mpvl.dll.
//   klavo-guardia                          the service (root), every user's data folder
//   klavo-guardia --cartella DIR ...       only these data folders (for trying it out)
//                 --presa PATH --stato DIR  another local socket, another state folder
//   klavo-guardia --installa [DIR]         installs and starts the system service
//   klavo-guardia --disinstalla            stops and removes it, lifting its flags

#include "platform/RigaComando.h"
#include "protection/Protocollo.h"
#include "protection/guardia/Guardia.h"
#include "protection/guardia/Installazione.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char* const Uso =
    "Uso: klavo-guardia [--cartella CARTELLA]... [--presa PRESA] [--stato CARTELLA]\n"
    "     klavo-guardia --installa [CARTELLA_DATI]\n"
    "     klavo-guardia --disinstalla\n"
    "\n"
    "Il servizio di protezione di De Raduvadori, eseguito dall'amministratore: impedisce a\n"
    "ogni programma di aprire i file elencati nelle liste mpvl.dll degli utenti.\n"
    "  --cartella CARTELLA  solo questa cartella dei dati (per provarlo)\n"
    "  --presa PRESA        un'altra presa locale per le richieste\n"
    "  --stato CARTELLA     un'altra cartella per il suo stato\n"
    "  --installa [CARTELLA_DATI]\n"
    "                       attiva e avvia il servizio, adesso e a ogni avvio del sistema,\n"
    "                       sorvegliando anche quella cartella dei dati dell'utente\n"
    "  --disinstalla        ferma e disattiva il servizio e toglie la protezione ai file\n"
    "  -h, --help           mostra questo aiuto\n"
    "  --version            mostra la versione di Klavo\n";

} // namespace

int main(int argc, char* argv[]) {
    using namespace klavo::guardia;
    if (const auto risposta = klavo::AiutoVersione(
            QStringLiteral("klavo-guardia"), QString::fromUtf8(Uso), klavo::Argomenti(argc, argv)))
        return klavo::Rispondi(*risposta);
    if (argc >= 2 && std::strcmp(argv[1], "--installa") == 0 && argc <= 3)
        return Installa(argc == 3 ? argv[2] : "");
    if (argc == 2 && std::strcmp(argv[1], "--disinstalla") == 0)
        return Disinstalla();
    Opzioni opzioni{{}, PresaPredefinita, StatoPredefinito};
    for (int i = 1; i < argc; ++i) {
        const bool valore = i + 1 < argc;
        if (std::strcmp(argv[i], "--cartella") == 0 && valore)
            opzioni.cartelle.emplace_back(argv[++i]);
        else if (std::strcmp(argv[i], "--presa") == 0 && valore)
            opzioni.presa = argv[++i];
        else if (std::strcmp(argv[i], "--stato") == 0 && valore)
            opzioni.stato = argv[++i];
        else
            return klavo::Rispondi({2, QString::fromUtf8(Uso), true});
    }
    if (geteuid() != 0) {
        std::fputs("klavo-guardia: il servizio deve essere eseguito come amministratore\n", stderr);
        return 1;
    }
    Guardia guardia(std::move(opzioni));
    return guardia.Esegui();
}
