#include "archive/Frm_Archivio.h"

#include "archive/Frm_PasswordArchivio.h"
#include "archive/PasswordArchivio.h"
#include "archive/StampaArchivio.h"
#include "platform/Interruzione.h"
#include "platform/Piattaforma.h"
#include "shell/common/Attesa.h"
#include "shell/common/Clessidra.h"
#include "shell/common/Errore.h"
#include "shell/common/Finestre.h"
#include "shell/common/FontPassword.h"
#include "shell/common/Globali.h"
#include "shell/common/Menu.h"
#include "shell/common/Messaggi.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <limits>
#include <optional>

namespace klavo {

using namespace archivio;

namespace {

const QString TitoloArchivio = QStringLiteral("Archivio");
const QString ArchivioVuoto = QStringLiteral("L'archivio è vuoto.");
const QString DigitarePassword = QStringLiteral("Digitare la password.");
const QString NessunaRegistrazione = QStringLiteral("Nessuna registrazione.");

// The notes box keeps its lines as a text box of the desktop stores them, each ended by CR LF;
// the editor works with LF alone.
QString ANote(const QString& schermo) {
    QString note = schermo;
    note.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return note;
}

QString DaNote(const QString& valore) {
    QString schermo = valore;
    schermo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    schermo.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return schermo;
}

// A key that types a character: printable ones, Backspace and Enter. Undo and redo change the
// text as typing does. Delete and the arrows do not count.
bool TastoCarattere(const QKeyEvent* tasto) {
    if (tasto->matches(QKeySequence::Undo) || tasto->matches(QKeySequence::Redo))
        return true;
    switch (tasto->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString testo = tasto->text();
    return !testo.isEmpty() && testo.front().isPrint();
}

// Pictures of the tool row, drawn so that they follow the palette and need no files.
QIcon Disegno(const std::function<void(QPainter&)>& disegna) {
    QPixmap immagine(24, 24);
    immagine.fill(Qt::transparent);
    QPainter p(&immagine);
    p.setRenderHint(QPainter::Antialiasing);
    disegna(p);
    return QIcon(immagine);
}

QIcon IconaModifica() {
    return Disegno([](QPainter& p) {
        // A pencil across the picture.
        p.translate(12, 12);
        p.rotate(-45);
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        p.setBrush(QColor(240, 190, 40));
        p.drawRect(QRectF(-7, -2.5, 12, 5));
        p.setBrush(QColor(230, 120, 120));
        p.drawRect(QRectF(5, -2.5, 3, 5));
        QPainterPath punta;
        punta.moveTo(-7, -2.5);
        punta.lineTo(-11, 0);
        punta.lineTo(-7, 2.5);
        punta.closeSubpath();
        p.setBrush(QColor(235, 215, 170));
        p.drawPath(punta);
    });
}

QIcon IconaTrova() {
    return Disegno([](QPainter& p) {
        // A magnifying glass.
        p.setPen(QPen(QColor(60, 60, 60), 2.2));
        p.setBrush(QColor(200, 225, 245));
        p.drawEllipse(QRectF(3, 3, 12, 12));
        p.setPen(QPen(QColor(60, 60, 60), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(20.5, 20.5));
    });
}

QToolButton* PulsanteStrumento(QWidget* padre, const QString& nome, const QString& suggerimento,
                               const QIcon& icona) {
    auto* b = new QToolButton(padre);
    b->setObjectName(nome);
    b->setToolTip(suggerimento);
    b->setIcon(icona);
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setFixedSize(34, 34);
    return b;
}

QPushButton* PulsanteNavigazione(QWidget* padre, const QString& nome, const QString& testo,
                                 const QString& suggerimento) {
    auto* b = new QPushButton(testo, padre);
    b->setObjectName(nome);
    b->setToolTip(suggerimento);
    b->setAutoDefault(false);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("<<<<")) + 16);
    return b;
}

QLabel* Etichetta(QWidget* padre, const QString& nome, const QString& testo) {
    auto* l = new QLabel(testo, padre);
    l->setObjectName(nome);
    return l;
}

QLabel* EtichettaGrassetto(QWidget* padre, const QString& nome, const QString& testo) {
    QLabel* l = Etichetta(padre, nome, testo);
    QFont carattere = l->font();
    carattere.setBold(true);
    l->setFont(carattere);
    return l;
}

} // namespace

QString FormattaDati(const QString& testo) {
    QString riga = testo;
    riga.replace(QLatin1Char('\r'), QLatin1Char(' '));
    riga.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return riga;
}

Frm_Archivio::Frm_Archivio() {
    setObjectName(QStringLiteral("Frm_Archivio"));
    setWindowTitle(QStringLiteral("KLAVO - Archivio Password"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    CreaControlli();
    CreaTabella();
    CreaMenu();
    Blocca(true);
}

Frm_Archivio::~Frm_Archivio() = default;

void Frm_Archivio::CreaControlli() {
    // The record layout and the tabular one share the client area, one at a time.
    pagine_ = new QStackedWidget(this);
    setCentralWidget(pagine_);
    auto* centro = new QWidget(pagine_);
    pagine_->addWidget(centro);

    const QStyle* stile = style();
    Cmd_New =
        PulsanteStrumento(centro, QStringLiteral("Cmd_New"), QStringLiteral("Nuova registrazione"),
                          QIcon(QStringLiteral(":/immagini/nuova.png")));
    Chk_Modify = PulsanteStrumento(centro, QStringLiteral("Chk_Modify"),
                                   QStringLiteral("Modifica dati"), IconaModifica());
    Chk_Modify->setCheckable(true);
    Cmd_Del = PulsanteStrumento(centro, QStringLiteral("Cmd_Del"),
                                QStringLiteral("Elimina registrazione corrente"),
                                stile->standardIcon(QStyle::SP_TrashIcon));
    Cmd_Find = PulsanteStrumento(centro, QStringLiteral("Cmd_Find"), QStringLiteral("Trova"),
                                 IconaTrova());
    Cmd_Save = PulsanteStrumento(centro, QStringLiteral("Cmd_Save"), QStringLiteral("Salva"),
                                 stile->standardIcon(QStyle::SP_DialogSaveButton));
    Cmd_Password = PulsanteStrumento(centro, QStringLiteral("Cmd_Password"),
                                     QStringLiteral("Protezione archivio"),
                                     QIcon(QStringLiteral(":/immagini/lucchetto.png")));

    auto* strumenti = new QHBoxLayout;
    strumenti->setSpacing(2);
    for (QToolButton* b : {Cmd_New, Chk_Modify, Cmd_Del, Cmd_Find, Cmd_Save, Cmd_Password})
        strumenti->addWidget(b);
    strumenti->addStretch();

    auto* linea = new QFrame(centro);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);

    Label1 = Etichetta(centro, QStringLiteral("Label1"), QStringLiteral("URL del sito"));
    Label2 = Etichetta(centro, QStringLiteral("Label2"), QStringLiteral("User ID"));
    Label3 = Etichetta(centro, QStringLiteral("Label3"), QStringLiteral("Password"));
    Label4 = Etichetta(centro, QStringLiteral("Label4"), QStringLiteral("Ulteriori informazioni"));
    auto casella = [centro](const QString& nome, const QString& suggerimento) {
        auto* t = new QLineEdit(centro);
        t->setObjectName(nome);
        t->setToolTip(suggerimento);
        t->setMaxLength(std::numeric_limits<int>::max());
        return t;
    };
    Txt_URL = casella(
        QStringLiteral("Txt_URL"),
        QStringLiteral("Indirizzo internet, nome account o informazioni sull'uso della password"));
    Txt_UserID = casella(QStringLiteral("Txt_UserID"), QStringLiteral("User Name per l'accesso"));
    Txt_Password =
        casella(QStringLiteral("Txt_Password"),
                QStringLiteral("Digitare qui la password da memorizzare (obbligatorio)"));
    // In clear, in the font of passwords.
    Txt_Password->setFont(FontPassword(Txt_Password->font().pointSizeF()));
    Txt_Info = new QPlainTextEdit(centro);
    Txt_Info->setObjectName(QStringLiteral("Txt_Info"));
    Txt_Info->setToolTip(QStringLiteral("Altre informazioni sull'uso della Password o altro"));
    Txt_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Txt_Info->setTabChangesFocus(true);
    // About four lines high; the room the tabular layout needs beside it goes to the notes too.
    Txt_Info->setMinimumHeight(Txt_Info->fontMetrics().lineSpacing() * 4 +
                               2 * Txt_Info->frameWidth() +
                               static_cast<int>(2 * Txt_Info->document()->documentMargin()));
    // Its own preferred height (a dozen lines) would make the window taller than either layout.
    Txt_Info->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    auto* campi = new QGridLayout;
    campi->addWidget(Label1, 0, 0);
    campi->addWidget(Txt_URL, 0, 1);
    campi->addWidget(Label2, 1, 0);
    campi->addWidget(Txt_UserID, 1, 1);
    campi->addWidget(Label3, 2, 0);
    campi->addWidget(Txt_Password, 2, 1);
    campi->addWidget(Label4, 3, 0, Qt::AlignTop);
    campi->addWidget(Txt_Info, 3, 1);
    campi->setColumnStretch(1, 1);
    campi->setRowStretch(3, 1);
    campi->setColumnMinimumWidth(1, 320);

    Label5 = Etichetta(centro, QStringLiteral("Label5"), QStringLiteral("Registrazione"));
    Lbl_ID = Etichetta(centro, QStringLiteral("Lbl_ID"), QStringLiteral("0"));
    Label6 = Etichetta(centro, QStringLiteral("Label6"), QStringLiteral("di"));
    Lbl_Registrazioni = Etichetta(centro, QStringLiteral("Lbl_Registrazioni"), QStringLiteral("0"));
    Cmd_First = PulsanteNavigazione(centro, QStringLiteral("Cmd_First"), QStringLiteral("<<"),
                                    QStringLiteral("Prima registrazione"));
    Cmd_Prev = PulsanteNavigazione(centro, QStringLiteral("Cmd_Prev"), QStringLiteral("<"),
                                   QStringLiteral("Precedente"));
    Cmd_Next = PulsanteNavigazione(centro, QStringLiteral("Cmd_Next"), QStringLiteral(">"),
                                   QStringLiteral("Successiva"));
    Cmd_Last = PulsanteNavigazione(centro, QStringLiteral("Cmd_Last"), QStringLiteral(">>"),
                                   QStringLiteral("Ultima registrazione"));

    auto* fondo = new QHBoxLayout;
    for (QLabel* l : {Label5, Lbl_ID, Label6, Lbl_Registrazioni})
        fondo->addWidget(l);
    fondo->addStretch();
    for (QPushButton* b : {Cmd_First, Cmd_Prev, Cmd_Next, Cmd_Last})
        fondo->addWidget(b);

    auto* colonna = new QVBoxLayout(centro);
    colonna->addLayout(strumenti);
    colonna->addWidget(linea);
    colonna->addLayout(campi, 1);
    colonna->addLayout(fondo);

    setTabOrder(Txt_URL, Txt_UserID);
    setTabOrder(Txt_UserID, Txt_Password);
    setTabOrder(Txt_Password, Txt_Info);
    setTabOrder(Txt_Info, Cmd_New);
    setTabOrder(Cmd_New, Chk_Modify);
    setTabOrder(Chk_Modify, Cmd_Del);
    setTabOrder(Cmd_Del, Cmd_Find);
    setTabOrder(Cmd_Find, Cmd_Save);
    setTabOrder(Cmd_Save, Cmd_Password);
    setTabOrder(Cmd_Password, Cmd_First);
    setTabOrder(Cmd_First, Cmd_Prev);
    setTabOrder(Cmd_Prev, Cmd_Next);
    setTabOrder(Cmd_Next, Cmd_Last);
    for (QToolButton* b : {Cmd_New, Chk_Modify, Cmd_Del, Cmd_Find, Cmd_Save, Cmd_Password})
        b->setFocusPolicy(Qt::StrongFocus);

    connect(Cmd_New, &QToolButton::clicked, this, &Frm_Archivio::Cmd_New_Click);
    // Every change of the tick runs the handler, the program's own included.
    connect(Chk_Modify, &QToolButton::toggled, this, &Frm_Archivio::Chk_Modify_Click);
    connect(Cmd_Del, &QToolButton::clicked, this, &Frm_Archivio::Cmd_Del_Click);
    connect(Cmd_Find, &QToolButton::clicked, this, &Frm_Archivio::Cmd_Find_Click);
    connect(Cmd_Save, &QToolButton::clicked, this, &Frm_Archivio::Cmd_Save_Click);
    connect(Cmd_Password, &QToolButton::clicked, this, &Frm_Archivio::Cmd_Password_Click);
    connect(Cmd_First, &QPushButton::clicked, this, &Frm_Archivio::Cmd_First_Click);
    connect(Cmd_Prev, &QPushButton::clicked, this, &Frm_Archivio::Cmd_Prev_Click);
    connect(Cmd_Next, &QPushButton::clicked, this, &Frm_Archivio::Cmd_Next_Click);
    connect(Cmd_Last, &QPushButton::clicked, this, &Frm_Archivio::Cmd_Last_Click);

    for (QWidget* t :
         std::initializer_list<QWidget*>{Txt_URL, Txt_UserID, Txt_Password, Txt_Info}) {
        t->installEventFilter(this);
        // Text reaches the boxes only as typing or through the Modifica menu, which keep the
        // modified flag; the boxes' own menu and drops would go around it.
        t->setAcceptDrops(false);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t, &QWidget::customContextMenuRequested, this,
                [this, t](const QPoint& punto) { Mnu_Modifica->popup(t->mapToGlobal(punto)); });
    }
}

void Frm_Archivio::CreaTabella() {
    Picture1 = new QWidget(pagine_);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    pagine_->addWidget(Picture1);

    auto* griglia = new QGridLayout(Picture1);
    griglia->setHorizontalSpacing(4);
    griglia->setVerticalSpacing(2);
    Label7 = EtichettaGrassetto(Picture1, QStringLiteral("Label7"), QStringLiteral("URL"));
    Label8 = EtichettaGrassetto(Picture1, QStringLiteral("Label8"), QStringLiteral("User ID"));
    Label9 = EtichettaGrassetto(Picture1, QStringLiteral("Label9"), QStringLiteral("Password"));
    Label10 = EtichettaGrassetto(Picture1, QStringLiteral("Label10"), QStringLiteral("Info"));
    const std::array<QLabel*, NumeroCampi> intestazioni{Label7, Label8, Label9, Label10};
    std::array<std::array<QLineEdit*, RigheTabella>*, NumeroCampi> colonne{&TxtURL, &TxtUserID,
                                                                           &TxtPassword, &TxtInfo};
    const std::array<const char*, NumeroCampi> nomi{"TxtURL", "TxtUserID", "TxtPassword",
                                                    "TxtInfo"};
    for (int c = 0; c < NumeroCampi; ++c) {
        griglia->addWidget(intestazioni[c], 0, c);
        for (int r = 0; r < RigheTabella; ++r) {
            auto* t = new QLineEdit(Picture1);
            t->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(nomi[c])).arg(r));
            t->setReadOnly(true);
            t->setMaxLength(std::numeric_limits<int>::max());
            if (c == CampoPassword)
                t->setFont(FontPassword(t->font().pointSizeF()));
            (*colonne[c])[r] = t;
            griglia->addWidget(t, r + 1, c);
        }
    }
    // The notes column a little wider than the others.
    for (int c = 0; c < NumeroCampi; ++c) {
        griglia->setColumnStretch(c, c == CampoInformazioni ? 5 : 4);
        griglia->setColumnMinimumWidth(c, 110);
    }

    Label12 = EtichettaGrassetto(Picture1, QStringLiteral("Label12"), QStringLiteral("<<"));
    Label12->setToolTip(QStringLiteral("Registrazioni precedenti"));
    Label11 = EtichettaGrassetto(Picture1, QStringLiteral("Label11"), QStringLiteral(">>"));
    Label11->setToolTip(QStringLiteral("Registrazioni successive"));
    Label13 = Etichetta(Picture1, QStringLiteral("Label13"),
                        QStringLiteral("NOTA: il layout tabulare è in sola lettura."));
    auto* fondo = new QHBoxLayout;
    fondo->addWidget(Label12);
    fondo->addStretch();
    fondo->addWidget(Label13);
    fondo->addStretch();
    fondo->addWidget(Label11);
    griglia->addLayout(fondo, RigheTabella + 1, 0, 1, NumeroCampi);
    griglia->setRowStretch(RigheTabella + 2, 1);
    for (QLabel* l : {Label11, Label12}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
}

void Frm_Archivio::CreaMenu() {
    Mnu_Archivio = menuBar()->addMenu(QStringLiteral("&Archivio"));
    Mnu_Archivio->setObjectName(QStringLiteral("Mnu_Archivio"));
    Mnu_Nuovo = Voce(
        Mnu_Archivio, QStringLiteral("Mnu_Nuovo"), QStringLiteral("&Nuova registrazione"),
        [this] { Cmd_New_Click(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    Separatore(Mnu_Archivio, QStringLiteral("sep1"));
    Mnu_Salva = Voce(
        Mnu_Archivio, QStringLiteral("Mnu_Salva"), QStringLiteral("&Salva"),
        [this] { Cmd_Save_Click(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    Separatore(Mnu_Archivio, QStringLiteral("sep2"));
    MnuImposta =
        Voce(Mnu_Archivio, QStringLiteral("MnuImposta"),
             QStringLiteral("Imposta stampante predefinita..."), [this] { MnuImposta_Click(); });
    MnuStampa1 = Voce(Mnu_Archivio, QStringLiteral("MnuStampa1"),
                      QStringLiteral("Stampa schermata"), [this] { MnuStampa1_Click(); });
    MnuStampa2 = Voce(Mnu_Archivio, QStringLiteral("MnuStampa2"), QStringLiteral("Stampa archivio"),
                      [this] { MnuStampa2_Click(); });
    Separatore(Mnu_Archivio, QStringLiteral("sep3"));
    Mnu_Protezione = Voce(Mnu_Archivio, QStringLiteral("Mnu_Protezione"),
                          QStringLiteral("&Protezione Archivio"), [this] { Cmd_Password_Click(); });
    Mnu_Compatta = Voce(Mnu_Archivio, QStringLiteral("Mnu_Compatta"),
                        QStringLiteral("&Compatta Archivio"), [this] { Mnu_Compatta_Click(); });
    Separatore(Mnu_Archivio, QStringLiteral("sep4"));
    Mnu_Esci = Voce(Mnu_Archivio, QStringLiteral("Mnu_Esci"), QStringLiteral("&Esci"),
                    [this] { close(); });

    Mnu_Modifica = menuBar()->addMenu(QStringLiteral("&Modifica"));
    Mnu_Modifica->setObjectName(QStringLiteral("Mnu_Modifica"));
    Mnu_Taglia = Voce(
        Mnu_Modifica, QStringLiteral("Mnu_Taglia"), QStringLiteral("&Taglia"),
        [this] { Mnu_Taglia_Click(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
    Mnu_Copia = Voce(
        Mnu_Modifica, QStringLiteral("Mnu_Copia"), QStringLiteral("&Copia"),
        [this] { Mnu_Copia_Click(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    Mnu_Incolla = Voce(Mnu_Modifica, QStringLiteral("Mnu_Incolla"), QStringLiteral("&Incolla"),
                       [this] { Mnu_Incolla_Click(); });
    Separatore(Mnu_Modifica, QStringLiteral("sep5"));
    Mnu_Modifica_Dati =
        VoceSpuntabile(Mnu_Modifica, QStringLiteral("Mnu_Modifica_Dati"),
                       QStringLiteral("&Modifica dati"), [this] { Mnu_Modifica_Dati_Click(); });
    Mnu_Protetti =
        VoceSpuntabile(Mnu_Modifica, QStringLiteral("Mnu_Protetti"),
                       QStringLiteral("Dati &protetti"), [this] { Mnu_Protetti_Click(); });
    Mnu_Protetti->setChecked(true);
    Separatore(Mnu_Modifica, QStringLiteral("sep6"));
    Mnu_Elimina = Voce(Mnu_Modifica, QStringLiteral("Mnu_Elimina"), QStringLiteral("&Elimina"),
                       [this] { Cmd_Del_Click(); });
    Separatore(Mnu_Modifica, QStringLiteral("sep7"));
    Mnu_Trova = Voce(
        Mnu_Modifica, QStringLiteral("Mnu_Trova"), QStringLiteral("T&rova"),
        [this] { Cmd_Find_Click(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    Mnu_Successivo = Voce(
        Mnu_Modifica, QStringLiteral("Mnu_Successivo"), QStringLiteral("Trova &successivo"),
        [this] { Mnu_Successivo_Click(); }, QKeySequence(Qt::Key_F3));

    MnuVisualizza = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    MnuVisualizza->setObjectName(QStringLiteral("MnuVisualizza"));
    MnuVerticale =
        VoceSpuntabile(MnuVisualizza, QStringLiteral("MnuVerticale"),
                       QStringLiteral("Layout &verticale"), [this] { MnuVerticale_Click(); });
    MnuVerticale->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    MnuVerticale->setChecked(true);
    MnuTabulare =
        VoceSpuntabile(MnuVisualizza, QStringLiteral("MnuTabulare"),
                       QStringLiteral("Layout &tabulare"), [this] { MnuTabulare_Click(); });
    MnuTabulare->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));

    Mnu__ = menuBar()->addMenu(QStringLiteral("&?"));
    Mnu__->setObjectName(QStringLiteral("Mnu__"));
    Mnu_Guida = Voce(
        Mnu__, QStringLiteral("Mnu_Guida"), QStringLiteral("&Guida in linea"),
        [this] { Mnu_Guida_Click(); }, QKeySequence(Qt::Key_F1));
}

void Frm_Archivio::Apri() {
    if (auto* aperta = finestre::SeCaricata<Frm_Archivio>()) {
        aperta->show();
        aperta->raise();
        aperta->activateWindow();
        return;
    }
    auto& finestra = finestre::Finestra<Frm_Archivio>();
    if (!finestra.Form_Load())
        return;
    finestra.show();
    finestra.Txt_URL->setFocus();
}

bool Frm_Archivio::Esegui(const std::function<void()>& passo) {
    try {
        passo();
        return true;
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Nessuna);
        return false;
    }
}

bool Frm_Archivio::EseguiLungo(const std::function<void()>& lavoro, Icona icona) {
    QString errore;
    {
        const Clessidra clessidra;
        try {
            EseguiSulFile(lavoro);
            return true;
        } catch (const Errore& e) {
            errore = e.messaggio();
        }
    }
    Msg(errore, icona);
    return false;
}

// The access check of the archive password, the one place where access to the archive is decided.
bool Frm_Archivio::ConcediAccesso() {
    if (!ArchivioProtetto(CartellaWindows))
        return true;
    return Frm_PasswordArchivio::VerificaAccesso();
}

bool Frm_Archivio::Form_Load() {
    AccessoArchivio = false;
    archivio_ = std::make_unique<Archivio>(CartellaWindows);
    if (!EseguiLungo([this] { archivio_->Prepara(); }))
        return true; // the window stays, without an open archive
    AccessoArchivio = ConcediAccesso();
    if (!AccessoArchivio) {
        Form_Unload();
        finestre::Scarica(this);
        return false;
    }

    std::optional<CodiceArchivio> codice;
    QString errore;
    {
        const Clessidra clessidra;
        try {
            // From now until it is closed, the file lies open: a request to end the program
            // (logout, kill) closes it first.
            interruzione::RinviaSegnali(true);
            EseguiSulFile([this] { archivio_->Apri(); });
        } catch (const ErroreArchivio& e) {
            codice = e.codice();
            errore = e.messaggio();
        } catch (const Errore& e) {
            errore = e.messaggio();
        }
    }
    if (codice == CodiceArchivio::NonRiconosciuto) {
        // Restoring a file that a program ending with the archive open left in the open state
        // has put it back in the closed state: the next opening finds it whole. The program
        // ends here, and the file is not touched again.
        Msg(QStringLiteral("Archivio non riconosciuto.\r\nLa precedente chiusura anomala del "
                           "programma ha causato danni all'archivio.\r\n\r\nProvo a recuperare i "
                           "dati."),
            Icona::Errore, Pulsanti::OK, TitoloArchivio);
        Msg(QStringLiteral("Se al prossimo avvio comparirà lo stesso messaggio di errore, i dati "
                           "non sono stati recuperati."),
            Icona::Informazione);
        terminato_ = true;
        Piattaforma::attuale().TerminaProgramma();
        return false;
    }
    if (!errore.isEmpty()) {
        Msg(errore, Icona::Nessuna);
        return true; // the window stays, without an open archive
    }

    Registrazioni& dati = archivio_->Dati();
    if (dati.Conteggio() != 0) {
        dati.UltimoRecord();
        dati.PrimoRecord();
        Lbl_ID->setText(QStringLiteral("1"));
        CaricaRecord();
    } else {
        Msg(ArchivioVuoto + QStringLiteral("\r\nPer inserire dati, fare clic su 'Nuovo'."),
            Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        Lbl_ID->setText(QStringLiteral("0"));
    }
    Lbl_Registrazioni->setText(QString::number(dati.Conteggio()));
    return true;
}

void Frm_Archivio::closeEvent(QCloseEvent* evento) {
    evento->accept();
    Form_Unload();
    finestre::Scarica(this);
}

void Frm_Archivio::Form_Unload() {
    if (terminato_ || !archivio_)
        return;
    if (AccessoArchivio && Dati()) {
        if (nuovo_) {
            if (Msg(QStringLiteral("Salvare la nuova registrazione?"), Icona::Domanda,
                    Pulsanti::SiNo, TitoloArchivio) == Risposta::Si) {
                if (Txt_Password->text().isEmpty())
                    Msg(QStringLiteral("Non è stata digitata la password!"), Icona::Informazione,
                        Pulsanti::OK, TitoloArchivio);
                else
                    Esegui([this] { InserisciNuovoRecord(); });
            }
        } else if (modificato_ && !Vuoto()) {
            if (Msg(QStringLiteral("Salvare le modifiche apportate alla registrazione corrente?"),
                    Icona::Domanda, Pulsanti::SiNo, TitoloArchivio) == Risposta::Si) {
                if (Txt_Password->text().isEmpty())
                    Msg(QStringLiteral("Non è stata digitata la password."), Icona::Errore,
                        Pulsanti::OK, TitoloArchivio);
                else
                    Esegui([this] { SalvaDati(); });
            }
        }
    }
    EseguiLungo([this] { archivio_->Chiudi(); });
    archivio_.reset();
    interruzione::RinviaSegnali(false);
}

void Frm_Archivio::EseguiSulFile(const std::function<void()>& lavoro) {
    lavoroSulFile_ = true;
    const auto fine = qScopeGuard([this] { lavoroSulFile_ = false; });
    attesa::Esegui(lavoro);
}

void Frm_Archivio::ChiudiPerSegnale(int segnale) {
    auto* finestra = finestre::SeCaricata<Frm_Archivio>();
    // The archive's own file work ends first: the store is closed between its operations only.
    if (finestra && finestra->lavoroSulFile_) {
        QTimer::singleShot(20, [segnale] { ChiudiPerSegnale(segnale); });
        return;
    }
    // Nobody is there to answer the closing questions: changes not yet saved are dropped.
    if (finestra && finestra->archivio_ && !finestra->terminato_) {
        try {
            finestra->archivio_->Chiudi();
        } catch (const Errore&) {
            // The program ends anyway; the next opening restores what was left.
        }
    }
    interruzione::TerminaPerSegnale(segnale);
}

Registrazioni* Frm_Archivio::Dati() const {
    return archivio_ && archivio_->Aperto() ? &archivio_->Dati() : nullptr;
}

bool Frm_Archivio::Vuoto() const {
    const Registrazioni* dati = Dati();
    return !dati || dati->Conteggio() == 0;
}

Registrazione Frm_Archivio::ValoriSchermo() const {
    return {Txt_URL->text(), Txt_UserID->text(), Txt_Password->text(),
            ANote(Txt_Info->toPlainText())};
}

void Frm_Archivio::CaricaRecord() {
    const Registrazione valori = Dati()->Valori();
    Txt_URL->setText(valori[CampoURL]);
    Txt_UserID->setText(valori[CampoUserID]);
    Txt_Password->setText(valori[CampoPassword]);
    Txt_Info->setPlainText(DaNote(valori[CampoInformazioni]));
    for (QLineEdit* t : {Txt_URL, Txt_UserID, Txt_Password})
        t->setCursorPosition(0);
}

void Frm_Archivio::SvuotaCaselle() {
    for (QLineEdit* t : {Txt_URL, Txt_UserID, Txt_Password})
        t->clear();
    Txt_Info->clear();
}

void Frm_Archivio::SalvaDati() {
    Dati()->Aggiorna(ValoriSchermo());
    modificato_ = false;
}

void Frm_Archivio::InserisciNuovoRecord() {
    Registrazioni& dati = *Dati();
    dati.Aggiungi(ValoriSchermo());
    dati.UltimoRecord();
    const QString numero = QString::number(dati.Conteggio());
    Lbl_Registrazioni->setText(numero);
    Lbl_ID->setText(numero);
    CaricaRecord();
    modificato_ = false;
}

void Frm_Archivio::ScriviNumeri(qsizetype posizione) {
    Lbl_ID->setText(QString::number(posizione + 1));
}

void Frm_Archivio::Cmd_First_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    Dati()->PrimoRecord();
    Lbl_ID->setText(QStringLiteral("1"));
    CaricaRecord();
    modificato_ = false;
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Last_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    Registrazioni& dati = *Dati();
    dati.UltimoRecord();
    Lbl_ID->setText(QString::number(dati.Conteggio()));
    CaricaRecord();
    modificato_ = false;
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Next_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    Registrazioni& dati = *Dati();
    dati.Successivo();
    if (dati.FineFile()) {
        dati.Precedente();
    } else {
        // After a deletion the following record has taken the deleted one's number.
        if (!eliminazione_)
            ScriviNumeri(dati.PosizioneAssoluta());
        CaricaRecord();
    }
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Prev_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    Registrazioni& dati = *Dati();
    dati.Precedente();
    if (dati.InizioFile()) {
        dati.Successivo();
    } else {
        ScriviNumeri(dati.PosizioneAssoluta());
        CaricaRecord();
        modificato_ = false;
    }
    Txt_URL->setFocus();
}

void Frm_Archivio::Blocca(bool bloccate) {
    for (QLineEdit* t : {Txt_URL, Txt_UserID, Txt_Password})
        t->setReadOnly(bloccate);
    Txt_Info->setReadOnly(bloccate);
}

void Frm_Archivio::Chk_Modify_Click() {
    if (Chk_Modify->isChecked()) {
        if (!nuovo_ && Vuoto()) {
            // Nothing to change: the tick is taken back, which locks the boxes again.
            Chk_Modify->setChecked(false);
            return;
        }
        Blocca(false);
        Mnu_Protetti->setChecked(false);
        Mnu_Modifica_Dati->setChecked(true);
    } else {
        Blocca(true);
        Mnu_Protetti->setChecked(true);
        Mnu_Modifica_Dati->setChecked(false);
    }
    Txt_URL->setFocus();
}

void Frm_Archivio::Mnu_Modifica_Dati_Click() {
    if (Vuoto())
        return;
    Chk_Modify->setChecked(true);
    Mnu_Modifica_Dati->setChecked(true);
    Mnu_Protetti->setChecked(false);
}

void Frm_Archivio::Mnu_Protetti_Click() {
    Chk_Modify->setChecked(false);
    Mnu_Protetti->setChecked(true);
    Mnu_Modifica_Dati->setChecked(false);
}

void Frm_Archivio::AbilitaComandi(bool abilita) {
    for (QAction* a : {Mnu_Nuovo, Mnu_Modifica_Dati, Mnu_Protetti, Mnu_Elimina, Mnu_Trova,
                       Mnu_Successivo, Mnu_Protezione, Mnu_Compatta})
        a->setEnabled(abilita);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Chk_Modify, Cmd_Del, Cmd_Find, Cmd_Password, Cmd_First,
                                         Cmd_Prev, Cmd_Next, Cmd_Last, Cmd_New})
        w->setEnabled(abilita);
}

void Frm_Archivio::Cmd_New_Click() {
    if (!Dati())
        return;
    nuovo_ = true;
    Chk_Modify->setChecked(true);
    AbilitaComandi(false);
    SvuotaCaselle();
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Save_Click() {
    if (!Dati())
        return;
    if (nuovo_) {
        if (Txt_Password->text().isEmpty()) {
            Msg(DigitarePassword, Icona::Informazione, Pulsanti::OK, TitoloArchivio);
            Txt_Password->setFocus();
            return;
        }
        if (!Esegui([this] { InserisciNuovoRecord(); }))
            return;
        AbilitaComandi(true);
        nuovo_ = false;
        Chk_Modify->setChecked(false);
        return;
    }
    // With no record there is nothing to write into.
    if (Vuoto() || !(modificato_ || Chk_Modify->isChecked()))
        return;
    if (Txt_Password->text().isEmpty()) {
        Msg(DigitarePassword, Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        Txt_Password->setFocus();
        return;
    }
    if (Esegui([this] { SalvaDati(); }))
        Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Del_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    eliminazione_ = true;
    if (Msg(QStringLiteral("Eliminare la registrazione visualizzata?"), Icona::Esclamazione,
            Pulsanti::SiNo, TitoloArchivio) == Risposta::Si) {
        Registrazioni& dati = *Dati();
        const bool ultima = dati.PosizioneAssoluta() == dati.Conteggio() - 1;
        if (Esegui([&dati] { dati.Elimina(); })) {
            if (dati.Conteggio() != 0) {
                if (ultima)
                    Cmd_Prev_Click();
                else
                    Cmd_Next_Click();
            } else {
                Msg(ArchivioVuoto, Icona::Informazione, Pulsanti::OK, TitoloArchivio);
                Lbl_ID->setText(QStringLiteral("0"));
                SvuotaCaselle();
                // No record is left to change: the boxes lock until a new one is begun.
                Chk_Modify->setChecked(false);
            }
            // What is on screen now is the stored record, as loaded.
            modificato_ = false;
            Lbl_Registrazioni->setText(QString::number(dati.Conteggio()));
        }
    }
    eliminazione_ = false;
}

void Frm_Archivio::ConservaModifiche() {
    if (modificato_)
        Esegui([this] { SalvaDati(); });
}

void Frm_Archivio::Cerca(bool successivo) {
    Registrazioni& dati = *Dati();
    if (!successivo) {
        static const std::array<std::pair<const char*, int>, NumeroCampi> Campi{
            {{"Txt_URL", CampoURL},
             {"Txt_UserID", CampoUserID},
             {"Txt_Password", CampoPassword},
             {"Txt_Info", CampoInformazioni}}};
        int campo = CampoURL;
        for (const auto& [casella, ordinale] : Campi) {
            if (campoRicerca_ == QLatin1String(casella))
                campo = ordinale;
        }
        const QString nome = NomeCampo(campo);
        const QString testo =
            InputBox(QStringLiteral("Inserire il testo (cerca per ") + nome + QStringLiteral("):"),
                     QStringLiteral("Cerca per ") + nome);
        if (testo.isEmpty())
            return;
        ConservaModifiche();
        criterioRicerca_ = Criterio{campo, testo};
        bool trovato = false;
        if (!Esegui([&] { trovato = dati.TrovaPrimo(campo, testo); }))
            return;
        if (!trovato) {
            Msg(QStringLiteral("Testo non trovato in ") + nome, Icona::Informazione);
            return;
        }
    } else {
        ConservaModifiche();
        bool trovato = false;
        if (!Esegui([&] {
                trovato = dati.TrovaSuccessivo(criterioRicerca_->campo, criterioRicerca_->testo);
            }))
            return;
        if (!trovato)
            Msg(QStringLiteral("Raggiunta la fine dell'archivio.\r\nTesto non trovato."),
                Icona::Informazione, Pulsanti::OK, TitoloArchivio);
    }
    CaricaRecord();
    ScriviNumeri(dati.PosizioneAssoluta());
}

void Frm_Archivio::Cmd_Find_Click() {
    if (Vuoto())
        return;
    Cerca(false);
}

void Frm_Archivio::Mnu_Successivo_Click() {
    if (!criterioRicerca_) {
        Cmd_Find_Click();
        return;
    }
    if (Vuoto())
        return;
    Cerca(true);
}

QWidget* Frm_Archivio::CasellaAttiva() const {
    QWidget* attiva = focusWidget();
    for (QWidget* t : std::initializer_list<QWidget*>{Txt_URL, Txt_UserID, Txt_Password, Txt_Info})
        if (attiva == t)
            return t;
    return nullptr;
}

void Frm_Archivio::Mnu_Copia_Click() {
    QString selezione;
    if (auto* riga = qobject_cast<QLineEdit*>(CasellaAttiva()))
        selezione = riga->selectedText();
    else if (CasellaAttiva() == Txt_Info)
        selezione = ANote(Txt_Info->textCursor().selection().toPlainText());
    if (!selezione.isEmpty())
        Piattaforma::attuale().ImpostaTestoAppunti(selezione);
}

void Frm_Archivio::Mnu_Taglia_Click() {
    if (!Chk_Modify->isChecked())
        return;
    Mnu_Copia_Click();
    if (auto* riga = qobject_cast<QLineEdit*>(CasellaAttiva()))
        riga->del();
    else if (CasellaAttiva() == Txt_Info)
        Txt_Info->textCursor().removeSelectedText();
}

bool Frm_Archivio::Digita(QWidget* casella, const QString& testo) {
    if (auto* riga = qobject_cast<QLineEdit*>(casella)) {
        if (riga->isReadOnly())
            return false;
        // Enter types no line break into a one-line box.
        QString una = testo;
        una.remove(QLatin1Char('\r'));
        una.remove(QLatin1Char('\n'));
        riga->insert(una);
        return true;
    }
    if (casella == Txt_Info && !Txt_Info->isReadOnly()) {
        Txt_Info->insertPlainText(DaNote(testo));
        return true;
    }
    return false;
}

void Frm_Archivio::Mnu_Incolla_Click() {
    const QString testo = Piattaforma::attuale().TestoAppunti();
    if (testo.isEmpty())
        return;
    if (Digita(CasellaAttiva(), testo) && Chk_Modify->isChecked())
        modificato_ = true;
}

void Frm_Archivio::Mnu_Compatta_Click() {
    if (!Dati())
        return;
    if (Msg(QStringLiteral("Ridurre lo spazio occupato dall'archivio su disco?"), Icona::Domanda,
            Pulsanti::OKAnnulla, TitoloArchivio) != Risposta::OK)
        return;
    ConservaModifiche();
    EseguiLungo([this] { archivio_->Compatta(); });
    // Shown as the first-record command shows it, with nothing written back.
    if (Vuoto()) {
        Lbl_ID->setText(QStringLiteral("0"));
        Lbl_Registrazioni->setText(QStringLiteral("0"));
        SvuotaCaselle();
        return;
    }
    Registrazioni& dati = *Dati();
    dati.PrimoRecord();
    Lbl_ID->setText(QStringLiteral("1"));
    Lbl_Registrazioni->setText(QString::number(dati.Conteggio()));
    CaricaRecord();
    modificato_ = false;
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Password_Click() {
    Frm_PasswordArchivio::GestisciProtezione();
}

void Frm_Archivio::Mnu_Guida_Click() {
    Piattaforma::attuale().MostraGuida(FileProgramma(QStringLiteral("VLHLP.hlp")),
                                       guida::Pagina::Archivio);
}

bool Frm_Archivio::RifiutaDuranteNuovo() {
    if (!nuovo_)
        return false;
    Msg(QStringLiteral("Salvare prima la nuova registrazione."), Icona::Informazione, Pulsanti::OK,
        TitoloArchivio);
    return true;
}

void Frm_Archivio::SvuotaRiga(int riga) {
    for (auto* colonna : {&TxtURL, &TxtUserID, &TxtPassword, &TxtInfo}) {
        (*colonna)[riga]->clear();
        (*colonna)[riga]->setToolTip(QString());
    }
    posizioniRighe_[riga].reset();
}

void Frm_Archivio::VisualizzaLayoutTabulare(bool avanti, bool dallInizio) {
    if (Vuoto()) {
        Msg(NessunaRegistrazione, Icona::Informazione);
        return;
    }
    Cmd_First_Click();
    Registrazioni& dati = *Dati();
    std::optional<Clessidra> clessidra;
    if (!dallInizio) {
        Chk_Modify->setChecked(false);
        const std::optional<qsizetype> primo = posizioniRighe_[0];
        if (!primo)
            return;
        qsizetype ultimo = *primo;
        for (const std::optional<qsizetype>& posizione : posizioniRighe_)
            if (posizione)
                ultimo = *posizione;
        // Pages are reached from the first record, one move at a time.
        qsizetype mosse = 0;
        if (avanti) {
            if (ultimo == dati.Conteggio() - 1)
                return;
            mosse = ultimo + 1;
        } else {
            if (*primo == 0)
                return;
            mosse = *primo - RigheTabella;
        }
        for (qsizetype i = 0; i < mosse; ++i)
            dati.Successivo();
        clessidra.emplace();
        for (int riga = 0; riga < RigheTabella; ++riga)
            SvuotaRiga(riga);
    }
    bool riuscito = Esegui([&] {
        for (int riga = 0; riga < RigheTabella; ++riga) {
            if (dati.FineFile()) {
                SvuotaRiga(riga);
                continue;
            }
            const Registrazione valori = dati.Valori();
            const std::array<QString, NumeroCampi> testi{valori[CampoURL], valori[CampoUserID],
                                                         valori[CampoPassword],
                                                         FormattaDati(valori[CampoInformazioni])};
            int campo = 0;
            for (auto* colonna : {&TxtURL, &TxtUserID, &TxtPassword, &TxtInfo}) {
                QLineEdit* casella = (*colonna)[riga];
                casella->setText(testi[campo]);
                casella->setCursorPosition(0);
                casella->setToolTip(testi[campo]);
                ++campo;
            }
            posizioniRighe_[riga] = dati.PosizioneAssoluta();
            dati.Successivo();
        }
    });
    dati.PrimoRecord();
    if (riuscito)
        pagine_->setCurrentWidget(Picture1);
}

void Frm_Archivio::MnuTabulare_Click() {
    if (!MnuVerticale->isChecked() || RifiutaDuranteNuovo())
        return;
    VisualizzaLayoutTabulare(true, true);
    if (Vuoto() || pagine_->currentWidget() != Picture1)
        return;
    MnuTabulare->setChecked(true);
    MnuVerticale->setChecked(false);
    Mnu_Archivio->setEnabled(false);
    Mnu_Modifica->setEnabled(false);
}

void Frm_Archivio::MnuVerticale_Click() {
    if (!MnuTabulare->isChecked())
        return;
    MnuVerticale->setChecked(true);
    MnuTabulare->setChecked(false);
    Mnu_Archivio->setEnabled(true);
    Mnu_Modifica->setEnabled(true);
    pagine_->setCurrentIndex(0);
    Txt_URL->setFocus();
}

void Frm_Archivio::Label11_Click() {
    VisualizzaLayoutTabulare(true, false);
}

void Frm_Archivio::Label12_Click() {
    VisualizzaLayoutTabulare(false, false);
}

void Frm_Archivio::Stampa(const std::function<void(QPrinter&)>& lavoro) {
    QPrinter* stampante = Piattaforma::attuale().Stampante();
    if (!stampante) {
        Msg(QStringLiteral("Nessuna stampante disponibile.\r\nInstallare una stampante, oppure "
                           "sceglierne una con \"Imposta stampante predefinita...\" nel menu "
                           "Archivio."),
            Icona::Esclamazione);
        return;
    }
    EseguiLungo([&] { lavoro(*stampante); }, Icona::Errore);
}

void Frm_Archivio::MnuImposta_Click() {
    Piattaforma::attuale().ImpostaStampante(this);
}

void Frm_Archivio::MnuStampa1_Click() {
    if (Msg(QStringLiteral("Stampare ora la schermata corrente?"), Icona::Domanda,
            Pulsanti::SiNo) != Risposta::Si)
        return;
    const QImage immagine = grab().toImage();
    const qreal dpi = logicalDpiX() * immagine.devicePixelRatio();
    Stampa([&](QPrinter& stampante) { StampaImmagine(stampante, immagine, dpi); });
}

void Frm_Archivio::MnuStampa2_Click() {
    if (RifiutaDuranteNuovo())
        return;
    if (Msg(QStringLiteral("Stampare l'archivio delle password?"), Icona::Domanda,
            Pulsanti::SiNo) != Risposta::Si)
        return;
    if (Vuoto()) {
        Msg(NessunaRegistrazione, Icona::Informazione);
        return;
    }
    Cmd_First_Click();
    Registrazioni& dati = *Dati();
    Stampa([&dati](QPrinter& stampante) { StampaRegistrazioni(stampante, dati.Tutte()); });
    dati.PrimoRecord();
}

bool Frm_Archivio::eventFilter(QObject* oggetto, QEvent* evento) {
    if (evento->type() == QEvent::MouseButtonRelease &&
        (oggetto == Label11 || oggetto == Label12)) {
        if (static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
            if (oggetto == Label11)
                Label11_Click();
            else
                Label12_Click();
        }
        return true;
    }
    if (evento->type() == QEvent::FocusIn) {
        campoRicerca_ = oggetto->objectName();
    } else if (evento->type() == QEvent::KeyPress) {
        const auto* tasto = static_cast<QKeyEvent*>(evento);
        // The boxes' own clipboard keys would go around the Modifica menu's rules.
        if (tasto->matches(QKeySequence::Copy)) {
            Mnu_Copia_Click();
            return true;
        }
        if (tasto->matches(QKeySequence::Cut)) {
            Mnu_Taglia_Click();
            return true;
        }
        if (tasto->matches(QKeySequence::Paste)) {
            Mnu_Incolla_Click();
            return true;
        }
        if (Chk_Modify->isChecked() && TastoCarattere(tasto))
            modificato_ = true;
    }
    return QMainWindow::eventFilter(oggetto, evento);
}

} // namespace klavo
