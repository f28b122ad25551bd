/*
 * Sizes and places a window before it is shown: it picks a screen, estimates the outer frame,
 * bounds the size so the framed window fits the available area, then centres it over the origin or
 * the area and clamps it inside.
 */
#include "platform/Collocazione.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace klavo {

void Colloca(QWidget& finestra, const QWidget* origine) {
    // A hidden or minimized origin counts as none: the pointer's screen is used instead, then the
    // primary screen.
    const bool daFinestra = origine && origine->isVisible() && !origine->isMinimized();
    QScreen* schermo = daFinestra ? origine->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!schermo)
        schermo = QGuiApplication::primaryScreen();
    const QRect area = schermo->availableGeometry();
    // The frame that the window manager adds, as it is around the window of origin; before the
    // first showing a window knows nothing of its own.
    const QSize cornice =
        daFinestra && origine->window()->frameGeometry().size() != origine->window()->size()
            ? origine->window()->frameGeometry().size() - origine->window()->size()
            : QSize(8, 32);
    finestra.ensurePolished();
    QSize dimensione =
        finestra.testAttribute(Qt::WA_Resized) ? finestra.size() : finestra.sizeHint();
    // The minimum size is applied last, so it wins even when it exceeds the area.
    dimensione = dimensione.boundedTo(area.size() - cornice).expandedTo(finestra.minimumSize());
    if (dimensione != finestra.size())
        finestra.resize(dimensione);
    const QRect sopra = daFinestra ? origine->window()->frameGeometry() : area;
    const QSize esterna = dimensione + cornice;
    QPoint angolo = sopra.center() - QPoint(esterna.width() / 2, esterna.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1. With an area from 0 to 1919 and an outer
    // width of 800, x is clamped to 0..1120. The max keeps the upper bound at least area.left(),
    // which std::clamp needs when the window is wider than the area.
    angolo.setX(std::clamp(angolo.x(), area.left(),
                           std::max(area.left(), area.right() + 1 - esterna.width())));
    angolo.setY(std::clamp(angolo.y(), area.top(),
                           std::max(area.top(), area.bottom() + 1 - esterna.height())));
    finestra.move(angolo);
}

} // namespace klavo
