// KlavoFormat.exe: creates the container that the create line describes. It has no window: the
// state of the work goes to a state file that "TrueCrypt Format.exe", started right after it,
// shows; a failure is also written on standard error and gives exit status 1. An empty password
// field means that the password comes on standard input (Klavo's way: a command line is readable
// by every local user), up to its end or a line end.

#include "common/Errore.h"
#include "common/Segreto.h"
#include "drives/Creazione.h"
#include "platform/Interruzione.h"
#include "platform/Processo.h"
#include "platform/RigaComando.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>

#include <sodium.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::creazione;

namespace {

// The password on standard input: its bytes up to the end or a line end, at most 4 KiB.
Segreto LeggiPasswordIngresso() {
    char blocco[4097];
    qsizetype letti = 0;
    while (letti < qsizetype(sizeof blocco)) {
        const ssize_t n = read(STDIN_FILENO, blocco + letti, sizeof blocco - std::size_t(letti));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        letti += n;
    }
    QByteArrayView vista(blocco, letti);
    if (const qsizetype fine = vista.indexOf('\n'); fine >= 0)
        vista = vista.first(fine);
    if (vista.endsWith('\r'))
        vista.chop(1);
    const bool troppa = letti == qsizetype(sizeof blocco) && vista.size() == letti;
    Segreto password(troppa ? QByteArrayView() : vista);
    sodium_memzero(blocco, sizeof blocco);
    if (troppa)
        throw Errore(QStringLiteral("La password letta dall'ingresso standard è troppo lunga."));
    if (password.Vuoto())
        throw Errore(QStringLiteral("Nessuna password: il campo della password è vuoto e "
                                    "l'ingresso standard non ne contiene una."));
    return password;
}

} // namespace

int main(int argc, char* argv[]) {
    ProteggiProcesso();
    // A create line has five fields: a single one is never a container.
    if (const auto risposta = AiutoVersione(
            QStringLiteral("KlavoFormat.exe"),
            QStringLiteral(
                "Uso: KlavoFormat.exe CONTENITORE ALGORITMO MEGABYTE PASSWORD FILE_SYSTEM\n"
                "\n"
                "Crea il drive virtuale criptato CONTENITORE (.kevd, formato TrueCrypt) come "
                "lo\nchiede Klavo; \"TrueCrypt Format.exe\" ne mostra l'avanzamento. Con "
                "PASSWORD vuota\nla password si legge dall'ingresso standard. FILE_SYSTEM: FAT, "
                "NTFS oppure\n\"Formatta in seguito\". Stato di uscita: 0 creato, 1 non "
                "riuscito.\n"
                "\n"
                "  -h, --help   mostra questo aiuto\n"
                "  --version    mostra la versione di Klavo\n"),
            Argomenti(argc, argv)))
        return Rispondi(*risposta);
    QCoreApplication app(argc, argv);
    interruzione::InstallaPulizia();
    const QStringList argomenti = QCoreApplication::arguments().mid(1);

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
        // States left by runs that ended long ago are of no use to anyone.
        for (const Stato& vecchio : LeggiStati())
            if (!InVita(vecchio.pid) && vecchio.inizio.secsTo(QDateTime::currentDateTime()) > 86400)
                EliminaStato(vecchio.pid);
        ScriviStato(stato);
        QStringList campi = argomenti;
        if (campi.size() == 5 && campi[3].isEmpty()) {
            const Segreto letta = LeggiPasswordIngresso();
            campi[3] = QString::fromUtf8(letta.Vista());
        }
        Richiesta richiesta = LeggiRiga(campi);
        Cancella(campi[3]);
        const auto cancella = qScopeGuard([&richiesta] { Cancella(richiesta.password); });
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
