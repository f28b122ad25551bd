/*
 * Opens the program folder's help file on a page through the platform, and gives a window a "?"
 * button and an F1 shortcut that both call it.
 */
#include "common/PulsanteGuida.h"

#include "common/Globali.h"
#include "platform/Piattaforma.h"

#include <QPushButton>
#include <QShortcut>

namespace klavo {

void MostraGuida(guida::Pagina pagina) {
    Piattaforma::attuale().MostraGuida(FileProgramma(QStringLiteral("VLHLP.hlp")), pagina);
}

QPushButton* PulsanteGuida(QWidget& finestra, guida::Pagina pagina) {
    auto* pulsante = new QPushButton(QStringLiteral("?"), &finestra);
    pulsante->setObjectName(QStringLiteral("Cmd_Help"));
    pulsante->setToolTip(QStringLiteral("Apre la guida in linea"));
    pulsante->setAccessibleName(QStringLiteral("Guida"));
    // Not auto-default, so Enter in a dialog never presses the help button.
    pulsante->setAutoDefault(false);
    QObject::connect(pulsante, &QPushButton::clicked, &finestra, [pagina] { MostraGuida(pagina); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &finestra);
    // F1 works wherever the focus is inside this window.
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, &finestra, [pagina] { MostraGuida(pagina); });
    return pulsante;
}

} // namespace klavo
