// Writes tc/disk.ico, the icon of virtual-drive containers, into the program folder given: a
// drive with a padlock, in two sizes.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

// Draws on a 32-by-32 design grid that the scale below maps onto a square of side lato, so every
// coordinate here is in those 32 units; Disco(64) would double each one.
QImage Disco(int lato) {
    QImage immagine(lato, lato, QImage::Format_ARGB32);
    immagine.fill(Qt::transparent);
    QPainter p(&immagine);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(lato / 32.0, lato / 32.0);
    // The drive.
    p.setPen(QPen(QColor(60, 66, 76), 1));
    p.setBrush(QColor(150, 158, 170));
    p.drawRoundedRect(QRectF(2.5, 13.5, 27, 13), 2.5, 2.5);
    p.setBrush(QColor(90, 200, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(24, 21, 3, 3));
    // The padlock over it.
    p.setPen(QPen(QColor(21, 101, 192), 2.2));
    p.setBrush(Qt::NoBrush);
    // drawArc takes its angles in sixteenths of a degree, so 0 to 180 * 16 is the upper half of
    // the 9-by-11 ellipse, the padlock's shackle; the two lines carry its sides from 8.5 down to
    // 12.
    p.drawArc(QRectF(9, 3, 9, 11), 0, 180 * 16);
    p.drawLine(QPointF(9, 8.5), QPointF(9, 12));
    p.drawLine(QPointF(18, 8.5), QPointF(18, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(21, 101, 192));
    // The body, drawn after the shackle, starts at 11 and so covers the shackle's lower ends.
    p.drawRoundedRect(QRectF(6.5, 11, 14, 10), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(12.3, 14, 2.4, 2.4));
    p.drawRect(QRectF(13, 15.5, 1, 3));
    return immagine;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("uso: crea_icona CARTELLA\n", stderr);
        return 2;
    }
    const QDir cartella(QString::fromLocal8Bit(argv[1]));
    // The result of mkpath is not checked: if the folder cannot be made, the write below fails and
    // its error is printed.
    cartella.mkpath(QStringLiteral("tc"));
    QImageWriter scrittore(cartella.filePath(QStringLiteral("tc/disk.ico")), "ico");
    // Only the 32-unit image at its natural size is written.
    if (!scrittore.write(Disco(32))) {
        std::fprintf(stderr, "crea_icona: %s\n", qPrintable(scrittore.errorString()));
        return 1;
    }
    return 0;
}
