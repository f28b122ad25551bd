#include "common/Frm_Avanzamento.h"

#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "common/Twip.h"
#include "platform/Collocazione.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace klavo {

Frm_Avanzamento::Frm_Avanzamento()
    : QWidget(nullptr, finestre::CorniceDialogo | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Frm_Avanzamento"));
    Lbl_Avanzamento = new QLabel(QStringLiteral("Salvataggio opzioni in corso..."), this);
    Lbl_Avanzamento->setObjectName(QStringLiteral("Lbl_Avanzamento"));

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::NoFrame);
    Picture1->setFixedSize(Pixel(LarghezzaTraccia), Pixel(AltezzaBarra));
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Base);

    Shape1 = new QFrame(Picture1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::NoFrame);
    Shape1->setAutoFillBackground(true);
    Shape1->setBackgroundRole(QPalette::Highlight);
    ImpostaLarghezzaBarra(LarghezzaIniziale);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lbl_Avanzamento);
    layout->addWidget(Picture1, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(IntervalloTimer);
    connect(Timer1, &QTimer::timeout, this, &Frm_Avanzamento::Timer1_Timer);
    Timer1->start();

    finestraPrincipale::Abilita(false);
}

void Frm_Avanzamento::ImpostaTitolo(const QString& titolo) {
    setWindowTitle(titolo);
    // Title bars use a bold face; the icon, the buttons some window managers keep on any window
    // and the frame take about 140 pixels.
    QFont grassetto = font();
    grassetto.setBold(true);
    const int margini = layout()->contentsMargins().left() + layout()->contentsMargins().right();
    Lbl_Avanzamento->setMinimumWidth(QFontMetrics(grassetto).horizontalAdvance(titolo) + 140 -
                                     margini);
}

void Frm_Avanzamento::ImpostaLarghezzaBarra(int twip) {
    larghezzaBarra_ = twip;
    Shape1->setGeometry(0, 0, Pixel(twip), Pixel(AltezzaBarra));
}

void Frm_Avanzamento::MostraSopra(QWidget& finestra) {
    if (parentWidget() != &finestra)
        setParent(&finestra, windowFlags());
    Colloca(*this, &finestra);
    show();
    raise();
}

void Frm_Avanzamento::Timer1_Timer() {
    if (larghezzaBarra_ >= 3000) {
        // A message of the work that showed this window (a save that failed) may sit over it:
        // the window waits for it, or the message would go with the window.
        if (QApplication::activeModalWidget())
            return;
        Timer1->stop();
        ChiusuraProgramma = windowTitle() == QLatin1String("Salva opzioni all'uscita");
        finestre::Scarica(this);
        return;
    }
    ImpostaLarghezzaBarra(larghezzaBarra_ + PassoTimer);
}

void Frm_Avanzamento::closeEvent(QCloseEvent* evento) {
    // When the program is closing the main window is left as it is.
    if (!ChiusuraProgramma)
        finestraPrincipale::Abilita(true);
    evento->accept();
    finestre::Scarica(this);
}

} // namespace klavo
