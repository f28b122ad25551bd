/*
 * Starts a program with windows along AvviaConsole's path, but with a QApplication, the interface
 * setup, and a PiattaformaQt registered for corpo's time.
 */
#include "platform/AvvioFinestre.h"

#include "platform/PiattaformaQt.h"

#include <QApplication>

namespace klavo {

int AvviaFinestre(const Programma& programma, int& argc, char* argv[],
                  const std::function<int(PiattaformaQt&)>& corpo) {
    if (const std::optional<int> uscita = InizioProgramma(programma, argc, argv))
        return *uscita;
    QApplication app(argc, argv);
    ImpostaApplicazione();
    PreparaInterfaccia();
    PiattaformaQt piattaforma;
    Piattaforma::imposta(&piattaforma);
    const int esito = corpo(piattaforma);
    // Cleared before the stack object is destroyed on return.
    Piattaforma::imposta(nullptr);
    return esito;
}

} // namespace klavo
