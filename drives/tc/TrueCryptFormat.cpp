// "TrueCrypt Format.exe": started with no parameters right after KlavoFormat.exe, it follows the
// creation that KlavoFormat began and says when the drive is ready or why it failed.

#include "drives/Creazione.h"
#include "drives/tc/FrmCreazione.h"
#include "platform/AvvioFinestre.h"
#include "platform/Collocazione.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    const klavo::Programma programma{
        QStringLiteral("TrueCrypt Format.exe"),
        QStringLiteral("Uso: \"TrueCrypt Format.exe\"\n"
                       "\n"
                       "Segue la creazione di un drive virtuale avviata da KlavoFormat.exe e "
                       "dice quando\nil drive è pronto o perché non è stato creato.\n"
                       "\n"
                       "  -h, --help   mostra questo aiuto\n"
                       "  --version    mostra la versione di Klavo\n"),
        true};
    return klavo::AvviaFinestre(programma, argc, argv, [](klavo::PiattaformaQt&) {
        klavo::FrmCreazione finestra;
        klavo::Colloca(finestra, nullptr);
        finestra.show();
        return QApplication::exec();
    });
}
