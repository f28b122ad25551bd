// SysScan.exe, copied by the De Raduvadori wizard from Library.dll into the user's data folder:
// asks the protection service to read the user's list now, installing the service first when
// none answers.
//   SysScan.exe [PROGRAM_FOLDER] [--presa PATH]

#include "platform/PiattaformaQt.h"
#include "protection/ClienteGuardia.h"
#include "protection/Motore.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klavo"));
    QApplication::setOrganizationName(QStringLiteral("Klavo"));
    klavo::PreparaInterfaccia();
    klavo::PiattaformaQt piattaforma;
    klavo::Piattaforma::imposta(&piattaforma);

    QString cartellaProgramma;
    QString presa = klavo::guardia::PresaServizio();
    const QStringList argomenti = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < argomenti.size(); ++i) {
        if (argomenti[i] == QLatin1String("--presa") && i + 1 < argomenti.size())
            presa = argomenti[++i];
        else
            cartellaProgramma = argomenti[i];
    }
    const int esito = klavo::protezione::AvviaGuardia(QCoreApplication::applicationDirPath(),
                                                      cartellaProgramma, presa);
    klavo::Piattaforma::imposta(nullptr);
    return esito;
}
