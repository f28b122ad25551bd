// KlavoFormat.exe: creates the container that the create line describes. It has no window: the
// state of the work goes to a state file that "TrueCrypt Format.exe", started right after it,
// shows; a failure is also written on standard error and gives exit status 1. An empty password
// field means that the password comes on standard input (Klavo's way: a command line is readable
// by every local user), up to its end or a line end.

#include "common/Errore.h"
#include "common/Segreto.h"
#include "drives/Creazione.h"
#include "drives/TrueCrypt.h"
#include "platform/Avvio.h"
#include "platform/Interruzione.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <sodium.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::creazione;

namespace {

// Standard input's lines, up to its end, at most 4 KiB: the password when its field is empty,
// then the PIM when the line asks for one. A line end may be CR LF.
class Ingresso {
public:
    Ingresso() {
        while (letti_ < qsizetype(sizeof blocco_)) {
            const ssize_t n =
                read(STDIN_FILENO, blocco_ + letti_, sizeof blocco_ - std::size_t(letti_));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            letti_ += n;
        }
        if (letti_ == qsizetype(sizeof blocco_)) {
            sodium_memzero(blocco_, sizeof blocco_);
            throw Errore(QStringLiteral("L'ingresso standard è troppo lungo."));
        }
    }
    ~Ingresso() { sodium_memzero(blocco_, sizeof blocco_); }
    Ingresso(const Ingresso&) = delete;
    Ingresso& operator=(const Ingresso&) = delete;

    // The next line; empty at the end.
    Segreto Riga() {
        QByteArrayView vista(blocco_ + inizio_, letti_ - inizio_);
        if (const qsizetype fine = vista.indexOf('\n'); fine >= 0) {
            vista = vista.first(fine);
            inizio_ += fine + 1;
        } else {
            inizio_ = letti_;
        }
        if (vista.endsWith('\r'))
            vista.chop(1);
        return Segreto(vista);
    }

private:
    char blocco_[4097];
    qsizetype letti_ = 0;
    qsizetype inizio_ = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    // A create line has five fields: a single one is never a container.
    if (const auto uscita = InizioProgramma(
            {QStringLiteral("KlavoFormat.exe"),
             QStringLiteral(
                 "Uso: KlavoFormat.exe CONTENITORE ALGORITMO MEGABYTE PASSWORD FILE_SYSTEM "
                 "[FORMATO [PIM]]\n"
                 "\n"
                 "Crea il drive virtuale criptato CONTENITORE (.kevd) come lo chiede Klavo;\n"
                 "\"TrueCrypt Format.exe\" ne mostra l'avanzamento. FORMATO: VeraCrypt oppure "
                 "TrueCrypt\n(senza, TrueCrypt). Con PASSWORD vuota la password si legge dalla "
                 "prima riga\ndell'ingresso standard; con PIM (la parola stessa) il PIM si legge "
                 "dalla riga\nseguente. FILE_SYSTEM: FAT, NTFS, ext4 oppure \"Formatta in "
                 "seguito\".\nStato di uscita: 0 creato, 1 non riuscito.\n"
                 "\n"
                 "  -h, --help   mostra questo aiuto\n"
                 "  --version    mostra la versione di Klavo\n"),
             true},
            argc, argv))
        return *uscita;
    QCoreApplication app(argc, argv);
    ImpostaApplicazione();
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
        const bool passwordIngresso = campi.size() >= 5 && campi[3].isEmpty();
        const bool pimIngresso = campi.size() == 7 && campi[6] == truecrypt::CampoPim;
        std::optional<Ingresso> ingresso;
        if (passwordIngresso || pimIngresso)
            ingresso.emplace();
        if (passwordIngresso) {
            const Segreto letta = ingresso->Riga();
            if (letta.Vuoto())
                throw Errore(QStringLiteral("Nessuna password: il campo della password è vuoto e "
                                            "l'ingresso standard non ne contiene una."));
            campi[3] = QString::fromUtf8(letta.Vista());
        }
        Richiesta richiesta = LeggiRiga(campi);
        Cancella(campi[3]);
        const auto cancella = qScopeGuard([&richiesta] { Cancella(richiesta.password); });
        if (pimIngresso) {
            const Segreto pim = ingresso->Riga();
            richiesta.pim = volume::LeggiPim(QString::fromLatin1(pim.Vista()), richiesta.formato);
            if (richiesta.pim == 0)
                throw Errore(QStringLiteral("La riga chiede un PIM, ma l'ingresso standard non "
                                            "ne contiene uno."));
        }
        ingresso.reset();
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
