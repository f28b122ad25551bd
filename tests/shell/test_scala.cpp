// The program on a screen scaled by two (QT_SCALE_FACTOR=2, set by ctest): the pictures are
// drawn for it, not blown up, and a tall window stays within the small screen that is left,
// every control of it brought into view by the keyboard.

#include "common/Finestre.h"
#include "generator/Frm_Crea_Password.h"
#include "platform/Collocazione.h"
#include "platform/FinestraGuida.h"
#include "platform/PiattaformaQt.h"
#include "tests/supporto/Ambiente.h"

#include <QApplication>
#include <QDirIterator>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace klavo;

class TestScala : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        PreparaInterfaccia();
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
    }
    void immagini();
    void generatore();
    void guida();
};

// Each picture has its drawing at twice its pixels, and an icon loaded by the plain name shows
// that drawing (the windows take their pictures through QIcon for this).
void TestScala::immagini() {
    int immagini = 0;
    for (QDirIterator i(QStringLiteral(":/immagini")); i.hasNext();) {
        const QString nome = i.next();
        if (nome.endsWith(QStringLiteral("@2x.png")))
            continue;
        ++immagini;
        QString doppio = nome;
        doppio.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        const QImage doppia = QImage(doppio).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!doppia.isNull(), qPrintable(doppio));
        const QPixmap pixmap = QIcon(nome).pixmap(doppia.size() / 2);
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        QCOMPARE(pixmap.size(), doppia.size());
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 doppia.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    QVERIFY(immagini >= 8);
}

// The generator, taller than the screen at this scale, is whole within the available area and
// Tab brings each of its controls into the window.
void TestScala::generatore() {
    prova::Ambiente amb;
    auto& f = finestre::Finestra<Frm_Crea_Password>();
    Colloca(f, nullptr);
    f.show();
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(f.frameGeometry()));
    f.OptAlmeno->click();
    QWidget* primo = QApplication::focusWidget();
    QVERIFY(primo);
    int visti = 0;
    do {
        QWidget* w = QApplication::focusWidget();
        QTRY_VERIFY2(f.rect().contains(QRect(w->mapTo(&f, QPoint()), w->size())),
                     qPrintable(w->objectName()));
        ++visti;
        QTest::keyClick(w, Qt::Key_Tab);
    } while (QApplication::focusWidget() != primo && visti < 100);
    QVERIFY(visti > 10);
}

// The help window, larger than the screen that is left at this scale, opens whole within it, the
// first time and again once closed.
void TestScala::guida() {
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("VLHLP.hlp"));
    prova::Scrivi(file, "<!DOCTYPE html>\n<html lang=\"it\">\n<head><meta charset=\"utf-8\">"
                        "<title>Guida di Klavo</title></head>\n<body>\n"
                        "<h1 id=\"principale\">Klavo</h1>\n<p>Testo.</p>\n</body>\n</html>\n");
    QWidget origine;
    origine.resize(200, 120);
    Colloca(origine, nullptr);
    origine.show();
    QApplication::setActiveWindow(&origine);
    QVERIFY(QTest::qWaitForWindowActive(&origine));
    PiattaformaQt piattaforma;
    const QRect area = origine.screen()->availableGeometry();
    for (int volta = 0; volta < 2; ++volta) {
        piattaforma.MostraGuida(file, guida::Pagina::Principale);
        FinestraGuida* aperta = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* g = qobject_cast<FinestraGuida*>(w); g && g->isVisible())
                aperta = g;
        }
        QVERIFY(aperta);
        QVERIFY(QTest::qWaitForWindowExposed(aperta));
        QVERIFY2(area.contains(aperta->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(aperta->frameGeometry().x())
                                .arg(aperta->frameGeometry().y())
                                .arg(aperta->frameGeometry().width())
                                .arg(aperta->frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        // Closed, it opens again as new: too large for the screen once more.
        aperta->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QTEST_MAIN(TestScala)
#include "test_scala.moc"
