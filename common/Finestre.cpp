/*
 * Keeps one registry of loaded windows keyed by their type, unloads one window or all of them, and
 * makes plain widgets report the accessible role Dialog. AnnunciaDialogo marks a widget with a
 * property, and the accessibility factory answers only for marked widgets asked by their own class
 * name.
 */
#include "common/Finestre.h"

#include <QAccessibleWidget>

namespace klavo::finestre {

namespace {

const char* const Dialogo = "klavoDialogo";

// Asked first with the window's own class name, before Qt's factory would answer for QWidget.
QAccessibleInterface* InterfacciaDialogo(const QString& classe, QObject* oggetto) {
    if (!oggetto || !oggetto->isWidgetType() || !oggetto->property(Dialogo).toBool() ||
        classe != QLatin1String(oggetto->metaObject()->className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(oggetto), QAccessible::Dialog);
}

} // namespace

void AnnunciaDialogo(QWidget& finestra) {
    // The static makes the factory install on the first call only, once per process.
    static const bool installata = [] {
        QAccessible::installFactory(InterfacciaDialogo);
        return true;
    }();
    Q_UNUSED(installata);
    finestra.setProperty(Dialogo, true);
}

QHash<std::type_index, QWidget*>& Registro() {
    static QHash<std::type_index, QWidget*> registro;
    return registro;
}

void Scarica(QWidget* finestra) {
    auto& r = Registro();
    for (auto it = r.begin(); it != r.end(); ++it) {
        if (it.value() == finestra) {
            r.erase(it);
            break;
        }
    }
    // The entry leaves the registry before the close, so Caricata already treats the window as
    // unloaded. deleteLater waits for the event loop, so this may be called from the window's own
    // handlers.
    finestra->close();
    finestra->deleteLater();
}

void ScaricaTutte() {
    // The registry is emptied before the deletes, so each destroyed handler finds no entry of its
    // own to remove.
    const QList<QWidget*> finestre = Registro().values();
    Registro().clear();
    for (QWidget* f : finestre)
        delete f;
}

} // namespace klavo::finestre
