#include "platform/Interruzione.h"
#include "platform/PiattaformaQt.h"
#include "platform/RigaComando.h"
#include "shell/Frm_Password.h"
#include "shell/common/Finestre.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Answered before Qt starts: neither a window nor a display is needed for them.
    QStringList argomenti;
    for (int i = 1; i < argc; ++i)
        argomenti.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<klavo::RispostaOpzione> risposta = klavo::OpzioneProgramma(argomenti)) {
        std::FILE* flusso = risposta->suErrori ? stderr : stdout;
        std::fputs(risposta->testo.toLocal8Bit().constData(), flusso);
        std::fflush(flusso);
        return risposta->uscita;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klavo"));
    QApplication::setOrganizationName(QStringLiteral("Klavo"));
    klavo::PreparaInterfaccia();
    klavo::interruzione::InstallaPulizia();
    klavo::PiattaformaQt piattaforma;
    klavo::Piattaforma::imposta(&piattaforma);

    klavo::finestre::Finestra<klavo::Frm_Password>().Avvia();
    const int esito = piattaforma.Terminato() ? 0 : QApplication::exec();
    klavo::Piattaforma::imposta(nullptr);
    return esito;
}
