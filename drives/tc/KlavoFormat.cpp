// KlavoFormat.exe: creates the container that the create line describes. It has no window: the
// state of the work goes to a state file that "TrueCrypt Format.exe", started right after it,
// shows; a failure is also written on standard error and gives exit status 1.

#include "common/Errore.h"
#include "drives/Creazione.h"
#include "platform/Interruzione.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace klavo;
using namespace klavo::creazione;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    interruzione::InstallaPulizia();
    const QStringList argomenti = QCoreApplication::arguments().mid(1);

    // States left by runs that ended long ago are of no use to anyone.
    for (const Stato& vecchio : LeggiStati())
        if (!InVita(vecchio.pid) && vecchio.inizio.secsTo(QDateTime::currentDateTime()) > 86400)
            EliminaStato(vecchio.pid);

    Stato stato;
    stato.pid = QCoreApplication::applicationPid();
    stato.inizio = QDateTime::currentDateTime();
    stato.contenitore = argomenti.value(0);
    QElapsedTimer ultimo;
    const auto aggiorna = [&](Stato::Fase fase, double parte) {
        const bool cambio = fase != stato.fase;
        stato.fase = fase;
        stato.parte = parte;
        if (cambio || !ultimo.isValid() || ultimo.elapsed() >= 250) {
            ScriviStato(stato);
            ultimo.start();
        }
    };
    try {
        ScriviStato(stato);
        const Richiesta richiesta = LeggiRiga(argomenti);
        Crea(richiesta, aggiorna);
        ScriviStato(stato);
        return 0;
    } catch (const Errore& e) {
        stato.fase = Stato::Fase::Fallito;
        stato.messaggio = e.messaggio();
        try {
            ScriviStato(stato);
        } catch (const Errore&) {
        }
        std::fprintf(stderr, "KlavoFormat: %s\n", e.messaggio().toLocal8Bit().constData());
        return 1;
    }
}
