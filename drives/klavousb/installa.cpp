// The installer inside the KlavoUSB package (_KlavoUSB.exe): started by the package with the
// arguments of its command line, it installs the portable edition at the disk's root. Its
// messages are boxes on a desktop, lines of standard error without one.

#include "common/Errore.h"
#include "common/Messaggi.h"
#include "drives/klavousb/PortatileUSB.h"
#include "platform/AvvioFinestre.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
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

// The installation that the package's command line asks for; the exit status.
int Esegui() {
    std::optional<klavo::usb::Richiesta> richiesta =
        klavo::usb::LeggiArgomenti(QCoreApplication::arguments().mid(1));
    if (!richiesta) {
        Mostra(QStringLiteral("Parametri non validi: il pacchetto di installazione di KlavoUSB "
                              "si avvia da Klavo (Strumenti > KlavoUSB...)."),
               klavo::Icona::Errore);
        return 2;
    }
    try {
        klavo::usb::Installa(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                 klavo::usb::CartellaPortatile,
                             *richiesta,
                             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        Mostra(QStringLiteral("KlavoUSB è stato creato in \"%1\".")
                   .arg(QDir::cleanPath(richiesta->destinazione)),
               klavo::Icona::Informazione);
        return 0;
    } catch (const klavo::Errore& e) {
        Mostra(e.messaggio(), klavo::Icona::Errore);
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // makeself extracts with the mask 077; what is installed is readable as any program is.
    umask(022);
    // Its command line is the package's: no --help or --version of its own.
    const klavo::Programma programma{QStringLiteral("KlavoUSB"), {}};
    if (Schermo())
        return klavo::AvviaFinestre(programma, argc, argv,
                                    [](klavo::PiattaformaQt&) { return Esegui(); });
    return klavo::AvviaConsole(programma, argc, argv, Esegui);
}
