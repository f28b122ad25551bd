// The peer of Klavo's start in bench_avvio: the least a Qt Widgets program shows, a main window
// with one label, built with the same compiler, flags and Qt.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow finestra;
    finestra.setWindowTitle(QStringLiteral("Finestra minima"));
    finestra.setCentralWidget(new QLabel(QStringLiteral("Finestra minima"), &finestra));
    finestra.show();
    return QApplication::exec();
}
