#include "archive/Frm_Archivio.h"
#include "archive/MemoriaSqlite.h"
#include "common/Finestre.h"
#include "platform/AvvioFinestre.h"
#include "platform/Interruzione.h"
#include "platform/PiattaformaQt.h"
#include "shell/Frm_Password.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char* argv[]) {
    klavo::archivio::InstallaMemoriaSqlite();
    // Its own switches: the shell's requests pass, any other switch is a mistake.
    return klavo::AvviaFinestre(
        {QStringLiteral("Klavo"), {}, true, klavo::OpzioneProgramma}, argc, argv,
        [](klavo::PiattaformaQt& piattaforma) {
            klavo::interruzione::InstallaPulizia();
            // Signals deferred while the archive lies open arrive here, on the windows' thread.
            QSocketNotifier segnali(klavo::interruzione::DescrittoreRinvio(),
                                    QSocketNotifier::Read);
            QObject::connect(&segnali, &QSocketNotifier::activated, [] {
                char segnale = 0;
                if (read(klavo::interruzione::DescrittoreRinvio(), &segnale, 1) == 1)
                    klavo::Frm_Archivio::ChiudiPerSegnale(segnale);
            });
            klavo::finestre::Finestra<klavo::Frm_Password>().Avvia();
            return piattaforma.Terminato() ? 0 : QApplication::exec();
        });
}
