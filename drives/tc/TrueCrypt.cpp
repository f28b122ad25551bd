// TrueCrypt.exe: opens and closes containers through udisks2.
//   /v "<container>" /a [/q] [/e]  asks the password, mounts the container and with /e opens its
//                                  folder; without /q a small window stays to close that drive.
//   /d <drive> /q                  closes the drive mounted on that folder.
//   /d /q                          closes every container this user opened.
//   no parameters                  a window listing the open containers.

#include "common/Messaggi.h"
#include "drives/tc/ComandiTc.h"
#include "drives/tc/FrmTrueCrypt.h"
#include "platform/AvvioFinestre.h"
#include "platform/Collocazione.h"
#include "platform/PiattaformaQt.h"

#include <QApplication>

using namespace klavo;

int main(int argc, char* argv[]) {
    const Programma programma{
        QStringLiteral("TrueCrypt.exe"),
        QStringLiteral("Uso: TrueCrypt.exe /v \"CONTENITORE\" /a [/q] [/e]\n"
                       "     TrueCrypt.exe /d [CARTELLA_DEL_DRIVE] /q\n"
                       "     TrueCrypt.exe\n"
                       "\n"
                       "Apre (/v) e monta con udisks2 un drive virtuale criptato; con /e "
                       "ne apre la\ncartella, senza /q resta una piccola finestra per "
                       "chiuderlo. /d chiude il drive\nmontato su quella cartella, o senza "
                       "cartella tutti quelli aperti dall'utente.\nSenza parametri, una "
                       "finestra con i drive aperti.\n"
                       "\n"
                       "  -h, --help   mostra questo aiuto\n"
                       "  --version    mostra la versione di Klavo\n"),
        true};
    return AvviaFinestre(programma, argc, argv, [](PiattaformaQt& piattaforma) {
        const std::optional<tc::Comando> comando =
            tc::LeggiComando(QCoreApplication::arguments().mid(1));
        if (!comando) {
            Msg(tc::MessaggioUso, Icona::Errore, Pulsanti::OK, tc::TitoloTc);
            return 2;
        }
        switch (comando->tipo) {
        case tc::Comando::Tipo::Finestra: {
            FrmTrueCrypt finestra;
            // Another program's window: centred on the screen, where Klavo's menu was used.
            Colloca(finestra, nullptr);
            finestra.show();
            return QApplication::exec();
        }
        case tc::Comando::Tipo::Apri: {
            const QString cartella = tc::Apri(comando->contenitore);
            if (cartella.isEmpty())
                return 1;
            if (comando->esplora)
                piattaforma.ApriFile(cartella, QString(), QString());
            if (comando->silenzioso)
                return 0;
            FrmDriveAperto finestra(comando->contenitore, cartella);
            Colloca(finestra, nullptr);
            finestra.show();
            return QApplication::exec();
        }
        case tc::Comando::Tipo::Chiudi:
            return tc::Chiudi(comando->drive) ? 0 : 1;
        case tc::Comando::Tipo::ChiudiTutti:
            return tc::ChiudiTutti() ? 0 : 1;
        }
        return 2;
    });
}
