#pragma once

// The start of every program of Klavo, in one place so that none drifts from the others: the
// answers to --help and --version before Qt starts, the guard of a process that may hold
// secrets, and the application's and organisation's names that give every program the same data
// folder. Programs with windows add Qt's texts in Italian and the icon (PreparaInterfaccia).
//
//     int main(int argc, char* argv[]) {
//         return klavo::AvviaConsole({QStringLiteral("klavo-cli"), Uso(), true}, argc, argv,
//                                    [] { ... return esito; });
//     }
//
// Programs with windows start through AvviaFinestre (PiattaformaQt.h).

#include "platform/RigaComando.h"

#include <QString>

#include <functional>
#include <optional>

namespace klavo {

struct Programma {
    // The name --version gives, before Klavo's version.
    QString nome;
    // The text of --help; empty for a program that answers neither (the KlavoUSB installer,
    // whose command line belongs to its package).
    QString uso;
    // It may hold a password or records: kept out of core dumps and of the user's other
    // processes (ProteggiProcesso) before anything else runs.
    bool segreti = false;
    // The reading of the switches, when it is not AiutoVersione's: klavo's own also refuses an
    // unknown switch.
    std::function<std::optional<RispostaOpzione>(const QStringList&)> opzioni = {};
};

// The names by which Qt finds the per-user data folder, ~/.local/share/Klavo/Klavo.
inline constexpr char NomeApplicazione[] = "Klavo";
inline constexpr char NomeOrganizzazione[] = "Klavo";

// What comes before the application object: the guard of a process with secrets, then the
// answer to --help or --version, written where it goes. Its exit status when it answered.
std::optional<int> InizioProgramma(const Programma& programma, int argc, char* argv[]);
// What comes right after it: the names.
void ImpostaApplicazione();

// The per-user data folder, created when absent and readable by its user alone (it holds the
// passwords and lists). A folder that cannot be made is still named: the caller's writes there
// then fail with their own messages.
QString CartellaDati();

// A program without windows: InizioProgramma, its QCoreApplication with ImpostaApplicazione,
// then corpo, whose value is the exit status.
int AvviaConsole(const Programma& programma, int& argc, char* argv[],
                 const std::function<int()>& corpo);

} // namespace klavo
