#include "platform/Scorrevole.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace klavo {

namespace {

class Area : public QScrollArea {
public:
    explicit Area(QWidget& finestra) : QScrollArea(&finestra) {
        setObjectName(QStringLiteral("Scorrevole"));
        setAccessibleName(finestra.windowTitle());
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // Tab goes straight to the controls; the area only scrolls to them.
        setFocusPolicy(Qt::NoFocus);
        auto* contenuto = new QWidget;
        contenuto->setObjectName(QStringLiteral("Contenuto"));
        setWidget(contenuto);
        auto* colonna = new QVBoxLayout(&finestra);
        colonna->setContentsMargins(0, 0, 0, 0);
        colonna->addWidget(this);
    }

    // All of the contents, with room for a scroll bar along a side that the screen cuts.
    QSize sizeHint() const override {
        QSize voluta = widget()->sizeHint();
        const QSize massima = Massima();
        if (voluta.height() > massima.height())
            voluta.rwidth() += verticalScrollBar()->sizeHint().width();
        if (voluta.width() > massima.width())
            voluta.rheight() += horizontalScrollBar()->sizeHint().height();
        return voluta.boundedTo(massima);
    }

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override {
        // The contents changed their size (a longer text): the window follows while shown, as
        // a window of fixed size would. Before the first showing its placement sizes it.
        if (oggetto == widget() && evento->type() == QEvent::LayoutRequest && window()->isVisible())
            window()->resize(sizeHint());
        return QScrollArea::eventFilter(oggetto, evento);
    }

private:
    // The screen's available area less the frame that the window manager adds.
    QSize Massima() const {
        const QWidget* finestra = window();
        const QSize cornice =
            finestra->isVisible() && finestra->frameGeometry().size() != finestra->size()
                ? finestra->frameGeometry().size() - finestra->size()
                : QSize(8, 32);
        return finestra->screen()->availableGeometry().size() - cornice;
    }
};

} // namespace

QWidget* ContenutoScorrevole(QWidget& finestra) {
    return (new Area(finestra))->widget();
}

} // namespace klavo
