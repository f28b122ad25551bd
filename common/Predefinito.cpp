/*
 * Makes a push button the default of any window: it is marked default, and Return and Enter
 * shortcuts on its window click the focused push button of that window, or else this one.
 */
#include "common/Predefinito.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>

namespace klavo {

void RendiPredefinito(QPushButton* pulsante) {
    pulsante->setDefault(true);
    QWidget* finestra = pulsante->window();
    for (const Qt::Key tasto : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* invio = new QShortcut(QKeySequence(tasto), finestra);
        QObject::connect(invio, &QShortcut::activated, pulsante, [pulsante] {
            auto* scelto = qobject_cast<QPushButton*>(QApplication::focusWidget());
            // A focus outside this window, or on something other than a push button, falls back to
            // the given button.
            if (!scelto || scelto->window() != pulsante->window())
                scelto = pulsante;
            if (scelto->isVisible() && scelto->isEnabled())
                scelto->click();
        });
    }
}

} // namespace klavo
