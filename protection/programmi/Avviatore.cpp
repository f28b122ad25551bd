// SysScan.exe, copied by the De Raduvadori wizard from Library.dll into the user's data folder:
// asks the protection service to read the user's list now, installing the service first when
// none answers.
//   SysScan.exe [PROGRAM_FOLDER] [--presa PATH]

#include "platform/AvvioFinestre.h"
#include "protection/ClienteGuardia.h"
#include "protection/Motore.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    const klavo::Programma programma{
        QStringLiteral("SysScan.exe"),
        QStringLiteral("Uso: SysScan.exe [CARTELLA_DEL_PROGRAMMA] [--presa PRESA]\n"
                       "\n"
                       "Chiede al servizio di protezione di De Raduvadori di leggere adesso "
                       "la lista dei\nfile protetti della cartella dei dati in cui si "
                       "trova; se nessun servizio risponde,\nspiega perché serve e lo "
                       "attiva con i diritti di amministratore (il servizio\ndella "
                       "CARTELLA_DEL_PROGRAMMA di Klavo).\n"
                       "\n"
                       "  -h, --help   mostra questo aiuto\n"
                       "  --version    mostra la versione di Klavo\n")};
    return klavo::AvviaFinestre(programma, argc, argv, [](klavo::PiattaformaQt&) {
        QString cartellaProgramma;
        QString presa = klavo::guardia::PresaServizio();
        const QStringList argomenti = QCoreApplication::arguments().mid(1);
        for (qsizetype i = 0; i < argomenti.size(); ++i) {
            if (argomenti[i] == QLatin1String("--presa") && i + 1 < argomenti.size())
                presa = argomenti[++i];
            else
                cartellaProgramma = argomenti[i];
        }
        return klavo::protezione::AvviaGuardia(QCoreApplication::applicationDirPath(),
                                               cartellaProgramma, presa);
    });
}
