#include "archive/Frm_Archivio.h"
#include "archive/MemoriaSqlite.h"
#include "common/Finestre.h"
#include "platform/Interruzione.h"
#include "platform/PiattaformaQt.h"
#include "platform/Processo.h"
#include "platform/RigaComando.h"
#include "shell/Frm_Password.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char* argv[]) {
    klavo::ProteggiProcesso();
    klavo::archivio::InstallaMemoriaSqlite();
    // Answered before Qt starts: neither a window nor a display is needed for them.
    if (const auto risposta = klavo::OpzioneProgramma(klavo::Argomenti(argc, argv)))
        return klavo::Rispondi(*risposta);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klavo"));
    QApplication::setOrganizationName(QStringLiteral("Klavo"));
    klavo::PreparaInterfaccia();
    klavo::interruzione::InstallaPulizia();
    // Signals deferred while the archive lies open arrive here, on the windows' thread.
    QSocketNotifier segnali(klavo::interruzione::DescrittoreRinvio(), QSocketNotifier::Read);
    QObject::connect(&segnali, &QSocketNotifier::activated, [] {
        char segnale = 0;
        if (read(klavo::interruzione::DescrittoreRinvio(), &segnale, 1) == 1)
            klavo::Frm_Archivio::ChiudiPerSegnale(segnale);
    });
    klavo::PiattaformaQt piattaforma;
    klavo::Piattaforma::imposta(&piattaforma);

    klavo::finestre::Finestra<klavo::Frm_Password>().Avvia();
    const int esito = piattaforma.Terminato() ? 0 : QApplication::exec();
    klavo::Piattaforma::imposta(nullptr);
    return esito;
}
