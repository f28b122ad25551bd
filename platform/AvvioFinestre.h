#pragma once

// The start of a program of Klavo with windows (see Avvio.h).

#include "platform/Avvio.h"

namespace klavo {

class PiattaformaQt;

// InizioProgramma; its QApplication with ImpostaApplicazione and PreparaInterfaccia (Qt's texts
// in Italian, the program's icon); the Qt platform set for corpo's time. corpo's value is the
// exit status.
int AvviaFinestre(const Programma& programma, int& argc, char* argv[],
                  const std::function<int(PiattaformaQt&)>& corpo);

} // namespace klavo
