// Systemscan.exe, copied by the De Raduvadori wizard from Scan.exe into the user's data folder:
// shows the state of protection of the user's files, in a window or, with --testo, as lines of
// text.
//   Systemscan.exe [--testo] [--presa PATH]

#include "platform/AvvioFinestre.h"
#include "platform/Collocazione.h"
#include "protection/ClienteGuardia.h"
#include "protection/FrmStatoProtezione.h"
#include "protection/Motore.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    const klavo::Programma programma{
        QStringLiteral("Systemscan.exe"),
        QStringLiteral("Uso: Systemscan.exe [--testo] [--presa PRESA]\n"
                       "\n"
                       "Mostra lo stato di protezione dei file della lista di De Raduvadori "
                       "della\ncartella dei dati in cui si trova: in una finestra o, con "
                       "--testo, come righe di\ntesto.\n"
                       "\n"
                       "  -h, --help   mostra questo aiuto\n"
                       "  --version    mostra la versione di Klavo\n")};
    bool testo = false;
    QString presa = klavo::guardia::PresaServizio();
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--testo") == 0)
            testo = true;
        else if (qstrcmp(argv[i], "--presa") == 0 && i + 1 < argc)
            presa = QString::fromLocal8Bit(argv[++i]);
    }
    if (testo)
        return klavo::AvviaConsole(programma, argc, argv, [&presa] {
            const QString righe = klavo::protezione::TestoStato(
                klavo::protezione::LeggiStato(QCoreApplication::applicationDirPath(), presa));
            std::fputs(righe.toLocal8Bit().constData(), stdout);
            return 0;
        });
    return klavo::AvviaFinestre(programma, argc, argv, [&presa](klavo::PiattaformaQt&) {
        klavo::FrmStatoProtezione finestra(QCoreApplication::applicationDirPath(), presa);
        klavo::Colloca(finestra, nullptr);
        finestra.show();
        return QApplication::exec();
    });
}
