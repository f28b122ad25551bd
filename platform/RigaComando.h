#pragma once

#include <QStringList>

#include <optional>

namespace klavo {

// Splits a command line by the Windows rules (those of CommandLineToArgvW): blanks and tabs
// separate arguments outside quotes; a quote opens or closes a quoted part; 2n backslashes
// before a quote give n backslashes and the quote acts, 2n+1 give n and a literal quote;
// other backslashes are kept; "" inside a quoted part gives a literal quote. The program name
// (the first part) ends at its closing quote, backslashes and all.
QStringList DividiRigaComando(const QString& riga);

// What a switch of a Linux command line asks of the program, before any window: "--help" (or
// "-h") prints the usage, "--version" the version; any other first argument that starts with "-"
// is a mistake, told with the usage on standard error. The requests "/c", "/d" and "/o" and a
// start without arguments give nothing here: the main window serves them.
struct RispostaOpzione {
    int uscita;
    QString testo;
    bool suErrori;
};
std::optional<RispostaOpzione> OpzioneProgramma(const QStringList& argomenti);

} // namespace klavo
