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
// but "--apri" is a mistake, told with the usage on standard error. The requests "/c", "/d" and
// "/o", "--apri" and a start without arguments give nothing here: the main window serves them.
struct RispostaOpzione {
    int uscita;
    QString testo;
    bool suErrori;
};
std::optional<RispostaOpzione> OpzioneProgramma(const QStringList& argomenti);

// The request of the program's arguments. "--apri [FILE]" is the desktop launcher's start, the
// file given by a file manager, which cannot choose a request: the one the file's name calls
// for, "/d" for an encrypted file (.###), "/o" for a container (.kevd), "/c" for any other; no
// request without a file. Any other arguments are joined by single blanks.
QString RichiestaDaArgomenti(const QStringList& argomenti);

// "--help" (or "-h") and "--version" as the only argument of one of Klavo's other programs: the
// usage given, or the program's name and Klavo's version, on standard output with exit status 0.
std::optional<RispostaOpzione> AiutoVersione(const QString& programma, const QString& uso,
                                             const QStringList& argomenti);
// A program's arguments, without its own path, as Qt would give them.
QStringList Argomenti(int argc, char* argv[]);
// Writes the answer where it goes; its exit status.
int Rispondi(const RispostaOpzione& risposta);

} // namespace klavo
