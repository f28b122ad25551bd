/*
 * Gathers the steps each program takes at start. InizioProgramma runs before any Qt application
 * object exists and may end the program with an exit status. ImpostaApplicazione names the
 * application right after that object is made, and AvviaConsole chains both around the caller's
 * body. CartellaDati's folder is built by Qt from those names, so it belongs after
 * ImpostaApplicazione.
 */
#include "platform/Avvio.h"

#include "platform/Processo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace klavo {

std::optional<int> InizioProgramma(const Programma& programma, int argc, char* argv[]) {
    if (programma.segreti)
        ProteggiProcesso();
    // Answered before Qt starts: neither a display nor a data folder is needed for them.
    const QStringList argomenti = Argomenti(argc, argv);
    std::optional<RispostaOpzione> risposta;
    // A program's own switch reader wins over AiutoVersione; with neither opzioni nor a usage
    // text, no switch is answered here.
    if (programma.opzioni)
        risposta = programma.opzioni(argomenti);
    else if (!programma.uso.isEmpty())
        risposta = AiutoVersione(programma.nome, programma.uso, argomenti);
    if (risposta)
        return Rispondi(*risposta);
    return std::nullopt;
}

void ImpostaApplicazione() {
    QCoreApplication::setApplicationName(QString::fromLatin1(NomeApplicazione));
    QCoreApplication::setOrganizationName(QString::fromLatin1(NomeOrganizzazione));
}

QString CartellaDati() {
    const QString cartella = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A failed mkpath is not checked: the path is still returned.
    QDir().mkpath(cartella);
    QFile::setPermissions(cartella,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir::cleanPath(cartella);
}

int AvviaConsole(const Programma& programma, int& argc, char* argv[],
                 const std::function<int()>& corpo) {
    if (const std::optional<int> uscita = InizioProgramma(programma, argc, argv))
        return *uscita;
    // On the stack here, so the application object lives exactly as long as corpo runs.
    QCoreApplication app(argc, argv);
    ImpostaApplicazione();
    return corpo();
}

} // namespace klavo
