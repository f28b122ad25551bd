// "TrueCrypt Format.exe": started with no parameters right after KlavoFormat.exe, it follows the
// creation that KlavoFormat began and says when the drive is ready or why it failed.

#include "drives/Creazione.h"
#include "drives/tc/FrmCreazione.h"
#include "platform/Collocazione.h"
#include "platform/PiattaformaQt.h"
#include "platform/Processo.h"
#include "platform/RigaComando.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    klavo::ProteggiProcesso();
    if (const auto risposta = klavo::AiutoVersione(
            QStringLiteral("TrueCrypt Format.exe"),
            QStringLiteral("Uso: \"TrueCrypt Format.exe\"\n"
                           "\n"
                           "Segue la creazione di un drive virtuale avviata da KlavoFormat.exe e "
                           "dice quando\nil drive è pronto o perché non è stato creato.\n"
                           "\n"
                           "  -h, --help   mostra questo aiuto\n"
                           "  --version    mostra la versione di Klavo\n"),
            klavo::Argomenti(argc, argv)))
        return klavo::Rispondi(*risposta);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Klavo"));
    klavo::PreparaInterfaccia();
    klavo::PiattaformaQt piattaforma;
    klavo::Piattaforma::imposta(&piattaforma);
    klavo::FrmCreazione finestra;
    klavo::Colloca(finestra, nullptr);
    finestra.show();
    const int esito = QApplication::exec();
    klavo::Piattaforma::imposta(nullptr);
    return esito;
}
