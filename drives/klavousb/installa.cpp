// The installer inside the KlavoUSB package (_KlavoUSB.exe): started by the package with the
// arguments of its command line, it installs the portable edition at the disk's root. Its
// messages are boxes on a desktop, lines of standard error without one.

#include "common/Errore.h"
#include "common/Messaggi.h"
#include "drives/klavousb/PortatileUSB.h"
#include "platform/PiattaformaQt.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

bool Schermo() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void Mostra(const QString& testo, klavo::Icona icona) {
    if (Schermo()) {
        klavo::Msg(testo, icona, klavo::Pulsanti::OK, QStringLiteral("KlavoUSB"));
        return;
    }
    std::fprintf(stderr, "KlavoUSB: %s\n", qPrintable(testo));
}

} // namespace

int main(int argc, char* argv[]) {
    // makeself extracts with the mask 077; what is installed is readable as any program is.
    umask(022);
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<klavo::PiattaformaQt> piattaforma;
    if (Schermo()) {
        app = std::make_unique<QApplication>(argc, argv);
        klavo::PreparaInterfaccia();
        piattaforma = std::make_unique<klavo::PiattaformaQt>();
        klavo::Piattaforma::imposta(piattaforma.get());
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("KlavoUSB"));

    std::optional<klavo::usb::Richiesta> richiesta =
        klavo::usb::LeggiArgomenti(QCoreApplication::arguments().mid(1));
    int esito = 0;
    if (!richiesta) {
        Mostra(QStringLiteral("Parametri non validi: il pacchetto di installazione di KlavoUSB "
                              "si avvia da Klavo (Strumenti > KlavoUSB...)."),
               klavo::Icona::Errore);
        esito = 2;
    } else {
        try {
            klavo::usb::Installa(
                QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                    klavo::usb::CartellaPortatile,
                *richiesta, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
            Mostra(QStringLiteral("KlavoUSB è stato creato in \"%1\".")
                       .arg(QDir::cleanPath(richiesta->destinazione)),
                   klavo::Icona::Informazione);
        } catch (const klavo::Errore& e) {
            Mostra(e.messaggio(), klavo::Icona::Errore);
            esito = 1;
        }
    }
    klavo::Piattaforma::imposta(nullptr);
    return esito;
}
