#include "common/FinestraPrincipale.h"

#include "common/Finestre.h"

#include <QMetaObject>
#include <QPointer>

namespace klavo::finestraPrincipale {

namespace {

QPointer<QWidget>& Registrata() {
    static QPointer<QWidget> finestra;
    return finestra;
}

} // namespace

void Registra(QWidget* finestra) {
    Registrata() = finestra;
}

QWidget* Caricata() {
    QWidget* f = Registrata();
    // Unloading takes a window out of the registry at once, before it is deleted.
    if (!f || !finestre::Registro().values().contains(f))
        return nullptr;
    return f;
}

void Nascondi() {
    if (QWidget* f = Caricata())
        f->hide();
}

void Mostra() {
    if (QWidget* f = Caricata())
        f->show();
}

void Ripristina() {
    if (QWidget* f = Caricata())
        f->showNormal();
}

void Abilita(bool abilitata) {
    if (QWidget* f = Caricata())
        f->setEnabled(abilitata);
}

void MostraStato(const QString& riga) {
    // The main window offers it as an invokable method: no class of the shell is known here.
    if (QWidget* f = Caricata())
        QMetaObject::invokeMethod(f, "MostraStato", Q_ARG(QString, riga));
}

void Scarica() {
    if (QWidget* f = Caricata())
        finestre::Scarica(f);
}

} // namespace klavo::finestraPrincipale
