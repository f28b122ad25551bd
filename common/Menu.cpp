/*
 * Builds named items of a QMenu (actions with a handler, checkable actions, disabled placeholders,
 * separators and submenus), each given an object name so it can be looked up later. Checkable
 * items undo Qt's own toggle before calling the handler, so the handler sees the mark as it was
 * and sets it itself.
 */
#include "common/Menu.h"

namespace klavo {

QAction* Voce(QMenu* menu, const QString& nome, const QString& testo, std::function<void()> gestore,
              const QKeySequence& scorciatoia) {
    QAction* voce = menu->addAction(testo);
    voce->setObjectName(nome);
    if (!scorciatoia.isEmpty())
        voce->setShortcut(scorciatoia);
    // The action is the context object, so the connection ends when the action is destroyed; the
    // handler is moved into the lambda that owns it.
    QObject::connect(voce, &QAction::triggered, voce,
                     [gestore = std::move(gestore)] { gestore(); });
    return voce;
}

QAction* VoceSpuntabile(QMenu* menu, const QString& nome, const QString& testo,
                        std::function<void()> gestore) {
    QAction* voce = menu->addAction(testo);
    voce->setObjectName(nome);
    voce->setCheckable(true);
    // Qt flips the mark before triggered(); put it back so the handler decides.
    QObject::connect(voce, &QAction::triggered, voce,
                     [voce, gestore = std::move(gestore)](bool spuntata) {
                         // For example, clicking an unchecked item: Qt has already checked it and
                         // passes true, this line unchecks it again, and only then does the
                         // handler run.
                         voce->setChecked(!spuntata);
                         gestore();
                     });
    return voce;
}

QAction* VoceDisattivata(QMenu* menu, const QString& nome, const QString& testo,
                         const QKeySequence& scorciatoia) {
    QAction* voce = menu->addAction(testo);
    voce->setObjectName(nome);
    voce->setShortcut(scorciatoia);
    voce->setEnabled(false);
    return voce;
}

QAction* Separatore(QMenu* menu, const QString& nome) {
    QAction* separatore = menu->addSeparator();
    separatore->setObjectName(nome);
    return separatore;
}

QMenu* Sottomenu(QMenu* menu, const QString& nome, const QString& testo) {
    QMenu* sotto = menu->addMenu(testo);
    sotto->setObjectName(nome);
    // Both the submenu and the action that opens it in the parent menu carry the name, so either
    // can be found by it.
    sotto->menuAction()->setObjectName(nome);
    return sotto;
}

} // namespace klavo
