// TrueCrypt.exe: opens and closes containers through udisks2.
//   /v "<container>" /a [/q] [/e]  asks the password, mounts the container and with /e opens its
//                                  folder; without /q a small window stays to close that drive.
//   /d <drive> /q                  closes the drive mounted on that folder.
//   /d /q                          closes every container this user opened.
//   no parameters                  a window listing the open containers.

#include "common/Messaggi.h"
#include "drives/tc/ComandiTc.h"
#include "drives/tc/FrmTrueCrypt.h"
#include "platform/Collocazione.h"
#include "platform/PiattaformaQt.h"

#include <QApplication>

using namespace klavo;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klavo"));
    PreparaInterfaccia();
    PiattaformaQt piattaforma;
    Piattaforma::imposta(&piattaforma);
    const auto fine = [](int esito) {
        Piattaforma::imposta(nullptr);
        return esito;
    };

    const std::optional<tc::Comando> comando =
        tc::LeggiComando(QCoreApplication::arguments().mid(1));
    if (!comando) {
        Msg(tc::MessaggioUso, Icona::Errore, Pulsanti::OK, tc::TitoloTc);
        return fine(2);
    }
    switch (comando->tipo) {
    case tc::Comando::Tipo::Finestra: {
        FrmTrueCrypt finestra;
        // Another program's window: centred on the screen, where Klavo's menu was used.
        Colloca(finestra, nullptr);
        finestra.show();
        return fine(QApplication::exec());
    }
    case tc::Comando::Tipo::Apri: {
        const QString cartella = tc::Apri(comando->contenitore);
        if (cartella.isEmpty())
            return fine(1);
        if (comando->esplora)
            piattaforma.ApriFile(cartella, QString(), QString());
        if (comando->silenzioso)
            return fine(0);
        FrmDriveAperto finestra(comando->contenitore, cartella);
        Colloca(finestra, nullptr);
        finestra.show();
        return fine(QApplication::exec());
    }
    case tc::Comando::Tipo::Chiudi:
        return fine(tc::Chiudi(comando->drive) ? 0 : 1);
    case tc::Comando::Tipo::ChiudiTutti:
        return fine(tc::ChiudiTutti() ? 0 : 1);
    }
    return fine(2);
}
