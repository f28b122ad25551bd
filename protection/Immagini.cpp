#include "protection/Immagini.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace klavo::protezione {

QPixmap Scudo(bool acceso, int lato) {
    // At the screen's pixel ratio, sharp on a scaled screen.
    const qreal rapporto = qGuiApp->devicePixelRatio();
    QPixmap immagine(QSize(lato, lato) * rapporto);
    immagine.setDevicePixelRatio(rapporto);
    immagine.fill(Qt::transparent);
    QPainter p(&immagine);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(lato / 32.0, lato / 32.0);

    QPainterPath scudo;
    scudo.moveTo(16, 1.5);
    scudo.cubicTo(20, 3.5, 25, 4.5, 28.5, 4.5);
    scudo.cubicTo(28.5, 17, 24, 25.5, 16, 30.5);
    scudo.cubicTo(8, 25.5, 3.5, 17, 3.5, 4.5);
    scudo.cubicTo(7, 4.5, 12, 3.5, 16, 1.5);
    QLinearGradient colore(0, 0, 32, 32);
    if (acceso) {
        colore.setColorAt(0, QColor(90, 200, 110));
        colore.setColorAt(1, QColor(20, 120, 50));
    } else {
        colore.setColorAt(0, QColor(200, 200, 200));
        colore.setColorAt(1, QColor(130, 130, 130));
    }
    p.setPen(QPen(acceso ? QColor(15, 90, 35) : QColor(100, 100, 100), 1.2));
    p.setBrush(colore);
    p.drawPath(scudo);

    // The padlock: shackle, body, keyhole.
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath ansa;
    ansa.moveTo(12.5, 16);
    ansa.lineTo(12.5, 12.5);
    ansa.arcTo(QRectF(12.5, 9, 7, 7), 180, -180);
    if (acceso)
        ansa.lineTo(19.5, 16);
    p.drawPath(ansa);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10.5, 15.5, 11, 9), 1.5, 1.5);
    p.setBrush(acceso ? QColor(20, 120, 50) : QColor(130, 130, 130));
    p.drawEllipse(QPointF(16, 19), 1.4, 1.4);
    p.drawRect(QRectF(15.4, 19, 1.2, 3.2));
    return immagine;
}

} // namespace klavo::protezione
