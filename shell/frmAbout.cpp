/*
 * Builds the about box and runs its scrolling description. The constructor creates every widget,
 * places all but the description with layouts, and starts Timer1. Each tick moves the description
 * left by PassoDescrizione through ImpostaSinistraDescrizione, which keeps the position in twips
 * in sinistra_ and turns it into pixels. Clicks on the icon and on the two link labels arrive
 * through eventFilter, and the System Info button starts whatever tool ComandoInformazioniSistema
 * finds.
 */
#include "shell/frmAbout.h"

#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/Twip.h"
#include "platform/Piattaforma.h"
#include "platform/Versione.h"
#include "shell/InformazioniSistema.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QVBoxLayout>

namespace klavo {

namespace {

// The description frame's fixed size in twips, turned into pixels by Pixel when the frame is
// built.
constexpr int LarghezzaFrame1 = 5400;
constexpr int AltezzaFrame1 = 810;

// A small square logo: a coloured tile with its initials.
QPixmap Logo(const QColor& colore, const QString& sigla) {
    // At the screen's pixel ratio, sharp on a scaled screen.
    const qreal rapporto = qGuiApp->devicePixelRatio();
    // The pixmap is sized in device pixels while all drawing below uses 32 by 32 logical units: at
    // a ratio of 2 it holds 64 by 64 pixels.
    QPixmap logo(QSize(32, 32) * rapporto);
    logo.setDevicePixelRatio(rapporto);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colore);
    // A 30 by 30 rounded tile, leaving one unit of margin on each side of the 32 by 32 pixmap.
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    QFont carattere = p.font();
    carattere.setBold(true);
    carattere.setPixelSize(13);
    p.setFont(carattere);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, sigla);
    return logo;
}

// A QLabel drawn as a link, underlined in dark blue with a pointing-hand cursor; it does nothing
// by itself, and its clicks are caught by frmAbout::eventFilter.
QLabel* Collegamento(QWidget* padre, const QString& nome, const QString& testo) {
    auto* l = new QLabel(testo, padre);
    l->setObjectName(nome);
    QFont carattere = l->font();
    carattere.setUnderline(true);
    l->setFont(carattere);
    QPalette colori = l->palette();
    colori.setColor(QPalette::WindowText, QColor(0, 0, 192));
    l->setPalette(colori);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

QFrame* Linea(QWidget* padre) {
    auto* linea = new QFrame(padre);
    linea->setObjectName(QStringLiteral("Line1"));
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    return linea;
}

} // namespace

frmAbout::frmAbout() : QWidget(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    // Closing by the frame unloads as OK does.
    setAttribute(Qt::WA_DeleteOnClose);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(QIcon(QStringLiteral(":/immagini/klavo.png")).pixmap(48));
    picIcon->setCursor(Qt::PointingHandCursor);
    // The icon opens the home page just as LblSito does; see eventFilter.
    picIcon->installEventFilter(this);

    lblTitle = new QLabel(QStringLiteral("Titolo applicazione"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titolo = lblTitle->font();
    titolo.setBold(true);
    titolo.setPointSizeF(titolo.pointSizeF() * 1.6);
    lblTitle->setFont(titolo);
    lblVersion = new QLabel(QStringLiteral("Versione"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    Label1 = new QLabel(QStringLiteral("Sviluppo: ORVANE"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Klavo's licence; its text is COPYING, and /usr/share/common-licenses/GPL-3.
    LblLicenza = new QLabel(QStringLiteral("Licenza: GNU GPL, versione 3 o successiva"), this);
    LblLicenza->setObjectName(QStringLiteral("LblLicenza"));

    // The description scrolls inside its frame, which clips it: no layout places it.
    Frame1 = new QGroupBox(QStringLiteral("Descrizione"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // Fixed so that the frame keeps its size whatever the label's width; the label is clipped at
    // the frame's edges.
    Frame1->setFixedSize(Pixel(LarghezzaFrame1), Pixel(AltezzaFrame1));
    // The items are joined on one line, ten blanks apart, so the text scrolls as a single strip.
    const QString spazio(10, QLatin1Char(' '));
    lblDescription = new QLabel(QStringList{QStringLiteral("Cripta / Decripta file e cartelle"),
                                            QStringLiteral("Genera Password"),
                                            QStringLiteral("Archivia Password"),
                                            QStringLiteral("Protegge documenti in real-time"),
                                            QStringLiteral("Realizzato da orvane"), IndirizzoMail}
                                    .join(spazio),
                                Frame1);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setTextFormat(Qt::PlainText);
    // adjustSize gives the label the width of its whole text, which Limite reads to know when the
    // text has left the frame.
    lblDescription->adjustSize();
    // The first position, 120 twips in from the frame's left edge.
    ImpostaSinistraDescrizione(120);

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    LblSito = Collegamento(Frame2, QStringLiteral("LblSito"), QStringLiteral("Home page ORVANE"));
    LblMail =
        Collegamento(Frame2, QStringLiteral("LblMail"), QStringLiteral("Invia una mail a ORVANE"));
    LblSito->installEventFilter(this);
    LblMail->installEventFilter(this);
    auto* collegamenti = new QHBoxLayout(Frame2);
    collegamenti->addWidget(LblSito);
    collegamenti->addStretch();
    collegamenti->addWidget(LblMail);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(Logo(QColor(0, 70, 150), QStringLiteral("TC")));
    Picture1->setToolTip(QStringLiteral("TrueCrypt"));
    Picture2 = new QLabel(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setPixmap(Logo(QColor(40, 130, 60), QStringLiteral("Ai")));
    Picture2->setToolTip(QStringLiteral("Autoit"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Enter presses OK as the default button and Escape presses it through its shortcut, so both
    // unload the box.
    cmdOK->setDefault(true);
    cmdOK->setShortcut(QKeySequence(Qt::Key_Escape));
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    auto* testi = new QVBoxLayout;
    testi->setSpacing(2);
    testi->addWidget(lblTitle);
    testi->addWidget(lblVersion);
    testi->addWidget(Label1);
    testi->addWidget(LblLicenza);
    auto* testa = new QHBoxLayout;
    testa->addWidget(picIcon, 0, Qt::AlignTop);
    testa->addSpacing(8);
    testa->addLayout(testi, 1);

    auto* loghi = new QHBoxLayout;
    loghi->addWidget(Picture1);
    loghi->addWidget(Picture2);
    loghi->addStretch();
    auto* pulsanti = new QVBoxLayout;
    pulsanti->addWidget(cmdOK);
    pulsanti->addWidget(cmdSysInfo);
    loghi->addLayout(pulsanti);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(testa);
    layout->addWidget(Frame1);
    layout->addWidget(Linea(this));
    layout->addWidget(Frame2);
    layout->addWidget(Linea(this));
    layout->addLayout(loghi);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(IntervalloTimer1);
    connect(Timer1, &QTimer::timeout, this, &frmAbout::Timer1_Timer);
    // Scrolling starts as soon as the box is built, not when it is shown.
    Timer1->start();

    // Load.
    setWindowTitle(QStringLiteral("Informazioni su ") + TitoloProgramma);
    lblVersion->setText(QStringLiteral("Versione ") + QLatin1String(VersioneKlavo));
    lblTitle->setText(TitoloProgramma);
}

void frmAbout::ImpostaSinistraDescrizione(int twip) {
    sinistra_ = twip;
    // Centred in the frame's area under its caption.
    QStyleOptionGroupBox opzioni;
    // The style option mirrors Frame1 with its title, so the style reports the same content
    // rectangle it uses to paint the box, below the caption.
    opzioni.initFrom(Frame1);
    opzioni.text = Frame1->title();
    opzioni.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect area = Frame1->style()->subControlRect(QStyle::CC_GroupBox, &opzioni,
                                                       QStyle::SC_GroupBoxContents, Frame1);
    // Centred vertically: with a content area starting at y 20 and 40 high, and a label 16 high, y
    // is 20 + (40 - 16) / 2 = 32.
    const int y = area.top() + (area.height() - lblDescription->height()) / 2;
    // Only x comes from twips; y is already in the frame's pixels.
    lblDescription->move(Pixel(twip), y);
}

int frmAbout::Limite() const {
    // Both values are negative, so min takes the one farther left: with a label 900 pixels wide,
    // -900 * 15 = -13500 lies beyond -12410 and is used; with 600 pixels, -9000, the fixed -12410
    // stays.
    return std::min(LimiteDescrizione, -lblDescription->width() * 15);
}

void frmAbout::Timer1_Timer() {
    // Each tick moves 30 twips left: from the start at 120 the next positions are 90, 60, 30, 0,
    // -30 and so on.
    int sinistra = sinistra_ - PassoDescrizione;
    // Once past the limit, the text jumps to the frame's width times 15 plus 700, just off the
    // right edge, and scrolls in again.
    if (sinistra < Limite())
        sinistra = Frame1->width() * 15 + RientroDescrizione;
    ImpostaSinistraDescrizione(sinistra);
}

void frmAbout::LblSito_Click() {
    // The site is a .url file located through FileProgramma and opened by the platform with both
    // further arguments empty.
    Piattaforma::attuale().ApriFile(FileProgramma(QStringLiteral("orvane.url")), {}, {});
}

void frmAbout::LblMail_Click() {
    Piattaforma::attuale().ApriFile(FileProgramma(QStringLiteral("mail.url")), {}, {});
}

void frmAbout::cmdOK_Click() {
    finestre::Scarica(this);
}

void frmAbout::cmdSysInfo_Click() {
    const QString comando = ComandoInformazioniSistema();
    // One message covers both failures, no tool found and a tool that did not start, and adds what
    // to install.
    if (comando.isEmpty() || !Piattaforma::attuale().AvviaComando(comando))
        Msg(QStringLiteral("Le informazioni sul sistema non sono attualmente disponibili.") +
                MessaggioStrumentiSistema,
            Icona::Nessuna);
}

bool frmAbout::eventFilter(QObject* oggetto, QEvent* evento) {
    if (evento->type() == QEvent::MouseButtonRelease) {
        if (oggetto == LblSito || oggetto == picIcon)
            LblSito_Click();
        else if (oggetto == LblMail)
            LblMail_Click();
    }
    // The event is always handed on, never consumed, so the labels keep their own mouse handling;
    // only a button release acts, like a click.
    return QWidget::eventFilter(oggetto, evento);
}

} // namespace klavo
