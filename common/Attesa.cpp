/*
 * Runs long work on a worker thread while the windows' thread spins a local event loop, with an
 * application-wide filter that drops user input outside the active modal dialog. The inCorso flag
 * makes nested calls, and calls from other threads, run the work directly. SulleFinestre and
 * SulleFinestreDopo hand functions to the windows' thread, waiting or queued. Exceptions cross
 * threads as exception_ptr and are rethrown on the caller's side.
 */
#include "common/Attesa.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

#include <exception>
#include <thread>
#include <utility>

namespace klavo::attesa {

namespace {

// Written only on the windows' thread, by Esegui, for the length of one operation.
bool inCorso = false;

bool Interazione(QEvent::Type tipo) {
    switch (tipo) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Close:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Drops the user's input to every window but the dialog on top that the work opened.
class FiltroInput : public QObject {
public:
    // Input passes when a modal widget is active and the target is that widget or lies inside it;
    // with no modal widget, all user input is dropped.
    bool eventFilter(QObject* oggetto, QEvent* evento) override {
        // Only what comes from the user: the program's own closing of a window goes through.
        if (!evento->spontaneous() || !Interazione(evento->type()) || !oggetto->isWidgetType())
            return false;
        const QWidget* modale = QApplication::activeModalWidget();
        const auto* widget = static_cast<QWidget*>(oggetto);
        return !(modale && (widget == modale || modale->isAncestorOf(widget)));
    }
};

} // namespace

bool InCorso() {
    return inCorso;
}

void Esegui(const std::function<void()>& lavoro) {
    // Nested inside a running operation, or called off the windows' thread, the work runs right
    // here, with no second loop or filter.
    if (inCorso || QThread::currentThread() != qApp->thread()) {
        lavoro();
        return;
    }
    inCorso = true;
    FiltroInput filtro;
    qApp->installEventFilter(&filtro);
    QEventLoop ciclo;
    std::exception_ptr errore;
    std::thread lavoratore([&] {
        try {
            lavoro();
        } catch (...) {
            errore = std::current_exception();
        }
        // The quit is queued behind whatever the work posted with SulleFinestreDopo, so those
        // functions run before exec returns.
        QMetaObject::invokeMethod(&ciclo, &QEventLoop::quit, Qt::QueuedConnection);
    });
    ciclo.exec();
    // The thread captured locals by reference, so it must end before ciclo, filtro and errore go
    // out of scope.
    lavoratore.join();
    qApp->removeEventFilter(&filtro);
    inCorso = false;
    // Rethrown only after the filter is removed and the flag cleared, so the program is back to
    // normal when the caller catches it.
    if (errore)
        std::rethrow_exception(errore);
}

void SulleFinestre(const std::function<void()>& f) {
    if (QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    std::exception_ptr errore;
    // A blocking queued call made from the windows' thread itself would never return, which is why
    // that case runs f directly above.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            try {
                f();
            } catch (...) {
                errore = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (errore)
        std::rethrow_exception(errore);
}

void SulleFinestreDopo(std::function<void()> f) {
    if (QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    // Queued as Esegui's end is: the windows' thread runs them in the order they were posted.
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

} // namespace klavo::attesa
