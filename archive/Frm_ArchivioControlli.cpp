/*
 * Builds every widget of the archive window and the menu bar. CreaControlli creates the stacked
 * client area `pagine_` and fills page 0 with the record layout: the tool row with the filter box
 * and its match list, the four edit boxes with copy buttons and a strength meter, and the
 * navigation row. CreaTabella adds page 1, a read-only grid, so it must run after CreaControlli
 * has created `pagine_`. CreaMenu builds the four menus, whose entries call the same handlers as
 * the buttons. The filter box, the four edit boxes and the tabular layout's two arrow labels all
 * send their events to the window's own event filter.
 */
#include "archive/Frm_Archivio.h"

// The archive window's controls: the record layout with its tool row, the tabular layout and the
// menus.

#include "archive/TestiArchivio.h"
#include "common/FontPassword.h"
#include "common/Menu.h"
#include "common/MisuratorePassword.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace klavo {

using namespace archivio;
using namespace finestraArchivio;

namespace {

// Pictures of the tool row, drawn so that they follow the palette and need no files; drawn for
// each pixel ratio a screen may have, so that a scaled screen shows them sharp.
QIcon Disegno(const std::function<void(QPainter&)>& disegna) {
    // One pixmap per pixel ratio goes into the same icon, and Qt picks the one that matches the
    // screen.
    QIcon icona;
    for (const int rapporto : {1, 2, 3}) {
        // With ratio 2 the pixmap is 48×48 pixels, but because of the device pixel ratio the
        // painter still works in a 24×24 space, so each drawing lambda uses one set of
        // coordinates.
        QPixmap immagine(24 * rapporto, 24 * rapporto);
        immagine.setDevicePixelRatio(rapporto);
        // A new QPixmap holds undefined pixels, so it is cleared first and only the strokes show
        // on the toolbar.
        immagine.fill(Qt::transparent);
        QPainter p(&immagine);
        p.setRenderHint(QPainter::Antialiasing);
        disegna(p);
        // The painter must let go of the pixmap before the icon copies it.
        p.end();
        icona.addPixmap(immagine);
    }
    return icona;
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
        // The lens fills 3 to 15 on both axes, and the handle starts at (14,14) on its lower-right
        // rim.
        p.drawEllipse(QRectF(3, 3, 12, 12));
        // Round caps make the handle's end look like a grip rather than a square cut.
        p.setPen(QPen(QColor(60, 60, 60), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(20.5, 20.5));
    });
}

QToolButton* PulsanteStrumento(QWidget* padre, const QString& nome, const QString& suggerimento,
                               const QIcon& icona) {
    // The button is parented to `padre`, so Qt deletes it along with its parent.
    auto* b = new QToolButton(padre);
    b->setObjectName(nome);
    b->setToolTip(suggerimento);
    // A picture alone says nothing to a screen reader.
    b->setAccessibleName(suggerimento);
    b->setIcon(icona);
    b->setIconSize(QSize(24, 24));
    // Flat until the pointer hovers over it, like a toolbar button.
    b->setAutoRaise(true);
    // Room for the 24-pixel icon plus a 5-pixel margin on each side.
    b->setFixedSize(34, 34);
    return b;
}

QPushButton* PulsanteNavigazione(QWidget* padre, const QString& nome, const QString& testo,
                                 const QString& suggerimento) {
    auto* b = new QPushButton(testo, padre);
    b->setObjectName(nome);
    b->setToolTip(suggerimento);
    // Its arrows read as "less than" to a screen reader.
    b->setAccessibleName(suggerimento);
    // Keeps the button from becoming the default button that Enter presses.
    b->setAutoDefault(false);
    // Every navigation button gets the width of "<<<<" plus 16, so "<", "<<", ">" and ">>" all
    // come out the same width whatever the font.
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
    // Copies the label's own font, so only the weight changes and the size and family stay.
    QFont carattere = l->font();
    carattere.setBold(true);
    l->setFont(carattere);
    return l;
}

} // namespace

// Builds page 0 of `pagine_`. The record layout must be added first, because the rest of the code
// tells the two layouts apart by comparing the current page with `Picture1`, which is added later.
void Frm_Archivio::CreaControlli() {
    // The record layout and the tabular one share the client area, one at a time.
    pagine_ = new QStackedWidget(this);
    setCentralWidget(pagine_);
    auto* centro = new QWidget(pagine_);
    pagine_->addWidget(centro);

    const QStyle* stile = style();
    // Its picture comes from the program's Qt resources; the other pictures come from the style or
    // are drawn in code.
    Cmd_New =
        PulsanteStrumento(centro, QStringLiteral("Cmd_New"), QStringLiteral("Nuova registrazione"),
                          QIcon(QStringLiteral(":/immagini/nuova.png")));
    Chk_Modify = PulsanteStrumento(centro, QStringLiteral("Chk_Modify"),
                                   QStringLiteral("Modifica dati"), IconaModifica());
    // Checkable, so the button stays down while editing is on; its `toggled` signal is connected
    // further down.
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
    // Kept in a member so that other code can still reach this row after it has been nested inside
    // the column layout.
    rigaStrumenti_ = strumenti;
    strumenti->setSpacing(2);
    for (QToolButton* b : {Cmd_New, Chk_Modify, Cmd_Del, Cmd_Find, Cmd_Save, Cmd_Password})
        strumenti->addWidget(b);
    // The stretch keeps the buttons on the left and pushes the filter box and its count to the
    // right.
    strumenti->addStretch();
    // Search as you type, beside Trova, which stays as it is.
    Txt_Filtro = new QLineEdit(centro);
    Txt_Filtro->setObjectName(QStringLiteral("Txt_Filtro"));
    Txt_Filtro->setPlaceholderText(QStringLiteral("Filtra: URL, User ID, informazioni"));
    Txt_Filtro->setAccessibleName(QStringLiteral("Filtra le registrazioni"));
    Txt_Filtro->setClearButtonEnabled(true);
    // The hint whole, and a count of six figures beside it that does not move the box.
    Txt_Filtro->setMinimumWidth(
        Txt_Filtro->fontMetrics().horizontalAdvance(Txt_Filtro->placeholderText()) + 40);
    // Its focus reads the archive's texts, before the first keystroke needs them.
    Txt_Filtro->installEventFilter(this);
    Lbl_Filtro = Etichetta(centro, QStringLiteral("Lbl_Filtro"), QString());
    Lbl_Filtro->setMinimumWidth(
        Lbl_Filtro->fontMetrics().horizontalAdvance(QStringLiteral("100000 trovate")));
    strumenti->addWidget(Txt_Filtro);
    strumenti->addWidget(Lbl_Filtro);
    // Matches are listed here. The list stays hidden until a search finds something.
    Lst_Filtro = new QListWidget(centro);
    Lst_Filtro->setObjectName(QStringLiteral("Lst_Filtro"));
    Lst_Filtro->setAccessibleName(QStringLiteral("Registrazioni trovate"));
    // At most six lines high, so a long list of matches does not push the fields far down.
    Lst_Filtro->setMaximumHeight(Lst_Filtro->fontMetrics().lineSpacing() * 6);
    Lst_Filtro->hide();
    connect(Txt_Filtro, &QLineEdit::textChanged, this, &Frm_Archivio::Txt_Filtro_Cambiato);
    // Enter goes to the first match. VaiATrovata ignores an index that is out of range, so Enter
    // with no matches does nothing.
    connect(Txt_Filtro, &QLineEdit::returnPressed, this, [this] { VaiATrovata(0); });
    // Both activation and a single click go to the clicked row's match.
    connect(Lst_Filtro, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* voce) { VaiATrovata(Lst_Filtro->row(voce)); });
    connect(Lst_Filtro, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* voce) { VaiATrovata(Lst_Filtro->row(voce)); });

    auto* linea = new QFrame(centro);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);

    Label1 = Etichetta(centro, QStringLiteral("Label1"), QStringLiteral("URL del sito"));
    Label2 = Etichetta(centro, QStringLiteral("Label2"), QStringLiteral("User ID"));
    Label3 = Etichetta(centro, QStringLiteral("Label3"), QStringLiteral("Password"));
    Label4 = Etichetta(centro, QStringLiteral("Label4"), QStringLiteral("Ulteriori informazioni"));
    // Builds the three single-line boxes with the same settings.
    auto casella = [centro](const QString& nome, const QString& suggerimento) {
        auto* t = new QLineEdit(centro);
        t->setObjectName(nome);
        t->setToolTip(suggerimento);
        // Removes QLineEdit's default limit of 32767 characters, so long stored values are never
        // cut short.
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
    // The scroll bar always takes its room, so the text does not reflow when the notes grow past
    // the box.
    Txt_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the notes instead of inserting a tab character, so the tab order set below also
    // works from this box.
    Txt_Info->setTabChangesFocus(true);
    // About four lines high; the room the tabular layout needs beside it goes to the notes too.
    Txt_Info->setMinimumHeight(Txt_Info->fontMetrics().lineSpacing() * 4 +
                               2 * Txt_Info->frameWidth() +
                               static_cast<int>(2 * Txt_Info->document()->documentMargin()));
    // Its own preferred height (a dozen lines) would make the window taller than either layout.
    Txt_Info->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    // Each label is tied to its box, so the box takes focus through any mnemonic in the label's
    // text and is named by it.
    Label1->setBuddy(Txt_URL);
    Label2->setBuddy(Txt_UserID);
    Label3->setBuddy(Txt_Password);
    Label4->setBuddy(Txt_Info);

    // Column 0 holds the labels, column 1 the boxes and column 2 the copy buttons. Row 3 holds the
    // meter under the password, and row 4 holds the notes.
    auto* campi = new QGridLayout;
    campi->addWidget(Label1, 0, 0);
    campi->addWidget(Txt_URL, 0, 1);
    campi->addWidget(Label2, 1, 0);
    campi->addWidget(Txt_UserID, 1, 1);
    Cmd_CopiaUserID =
        PulsanteStrumento(centro, QStringLiteral("Cmd_CopiaUserID"),
                          QStringLiteral("Copia lo User ID"), QIcon::fromTheme("edit-copy"));
    Cmd_CopiaPassword = PulsanteStrumento(
        centro, QStringLiteral("Cmd_CopiaPassword"),
        QStringLiteral("Copia la password (tolta dagli appunti dopo il tempo scelto)"),
        QIcon::fromTheme("edit-copy"));
    for (QToolButton* b : {Cmd_CopiaUserID, Cmd_CopiaPassword}) {
        b->setText(QStringLiteral("Copia"));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Each copy button is as wide as its own icon and text need, plus 8 pixels, and always 26
        // pixels high, so it sits level with its line box.
        b->setFixedSize(b->sizeHint().width() + 8, 26);
    }
    campi->addWidget(Cmd_CopiaUserID, 1, 2);
    campi->addWidget(Cmd_CopiaPassword, 2, 2);
    connect(Cmd_CopiaUserID, &QToolButton::clicked, this, &Frm_Archivio::Cmd_CopiaUserID_Click);
    connect(Cmd_CopiaPassword, &QToolButton::clicked, this, &Frm_Archivio::Cmd_CopiaPassword_Click);
    campi->addWidget(Label3, 2, 0);
    campi->addWidget(Txt_Password, 2, 1);
    Misuratore = new MisuratorePassword(centro);
    Misuratore->setObjectName(QStringLiteral("Misuratore"));
    Misuratore->Segui(Txt_Password);
    // Hidden at the start, so its grid row takes no room until it is shown.
    Misuratore->hide();
    campi->addWidget(Misuratore, 3, 1);
    campi->addWidget(Label4, 4, 0, Qt::AlignTop);
    campi->addWidget(Txt_Info, 4, 1);
    // Spare width goes to the boxes and spare height to the notes row, so the notes are the part
    // that grows with the window.
    campi->setColumnStretch(1, 1);
    campi->setRowStretch(4, 1);
    campi->setColumnMinimumWidth(1, 320);

    Label5 = Etichetta(centro, QStringLiteral("Label5"), QStringLiteral("Registrazione"));
    // The counters read "Registrazione 0 di 0" until a record is shown.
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

    // Created on `centro`, this column layout takes ownership of the nested row and grid layouts
    // added to it.
    auto* colonna = new QVBoxLayout(centro);
    colonna->addLayout(strumenti);
    colonna->addWidget(Lst_Filtro);
    colonna->addWidget(linea);
    // Stretch factor 1, so the fields, rather than the tool row or the navigation row, take any
    // extra height.
    colonna->addLayout(campi, 1);
    colonna->addLayout(fondo);

    // Tab goes through the four fields, then the tool row, then the navigation buttons. The filter
    // box and the copy buttons are not placed in this chain.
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
    // QToolButton takes focus only by Tab by default. StrongFocus also gives focus on a click, so
    // a click moves focus away from the box being edited.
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

    // The same treatment for the four editable boxes: the window's event filter, no drops, and the
    // Modifica menu in place of their own menu.
    for (QWidget* t :
         std::initializer_list<QWidget*>{Txt_URL, Txt_UserID, Txt_Password, Txt_Info}) {
        t->installEventFilter(this);
        // Text reaches the boxes only as typing or through the Modifica menu, which keep the
        // modified flag; the boxes' own menu and drops would go around it.
        t->setAcceptDrops(false);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        // The point arrives in the box's own coordinates and is mapped to the screen, so the menu
        // opens at the pointer. Mnu_Modifica is read when the menu is asked for, so CreaMenu only
        // has to have run before the first right-click.
        connect(t, &QWidget::customContextMenuRequested, this,
                [this, t](const QPoint& punto) { Mnu_Modifica->popup(t->mapToGlobal(punto)); });
    }
}

// Builds page 1: a row of bold headings, then RigheTabella rows of read-only boxes for each of the
// NumeroCampi fields, then the arrow row. It uses `pagine_`, so it must run after CreaControlli.
void Frm_Archivio::CreaTabella() {
    Picture1 = new QWidget(pagine_);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    pagine_->addWidget(Picture1);

    // The filter box comes here while this layout is shown (PosizionaFiltro).
    auto* colonna = new QVBoxLayout(Picture1);
    // The stretch goes in first, so a widget added to this row later sits on the right.
    rigaFiltroTabella_ = new QHBoxLayout;
    rigaFiltroTabella_->addStretch();
    colonna->addLayout(rigaFiltroTabella_);
    auto* griglia = new QGridLayout;
    colonna->addLayout(griglia, 1);
    griglia->setHorizontalSpacing(4);
    griglia->setVerticalSpacing(2);
    Label7 = EtichettaGrassetto(Picture1, QStringLiteral("Label7"), QStringLiteral("URL"));
    Label8 = EtichettaGrassetto(Picture1, QStringLiteral("Label8"), QStringLiteral("User ID"));
    Label9 = EtichettaGrassetto(Picture1, QStringLiteral("Label9"), QStringLiteral("Password"));
    Label10 = EtichettaGrassetto(Picture1, QStringLiteral("Label10"), QStringLiteral("Info"));
    // The headings, the member arrays and the names are listed in the same field order, so index c
    // picks matching entries in all three; CampoPassword and CampoInformazioni index into that
    // same order.
    const std::array<QLabel*, NumeroCampi> intestazioni{Label7, Label8, Label9, Label10};
    std::array<std::array<QLineEdit*, RigheTabella>*, NumeroCampi> colonne{&TxtURL, &TxtUserID,
                                                                           &TxtPassword, &TxtInfo};
    const std::array<const char*, NumeroCampi> nomi{"TxtURL", "TxtUserID", "TxtPassword",
                                                    "TxtInfo"};
    for (int c = 0; c < NumeroCampi; ++c) {
        griglia->addWidget(intestazioni[c], 0, c);
        for (int r = 0; r < RigheTabella; ++r) {
            auto* t = new QLineEdit(Picture1);
            // For example, the first box of the URL column is named "TxtURL(0)".
            t->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(nomi[c])).arg(r));
            t->setReadOnly(true);
            // For example, the password box in the third row is read as "Password, riga 3", since
            // r is counted from zero.
            t->setAccessibleName(
                QStringLiteral("%1, riga %2").arg(intestazioni[c]->text()).arg(r + 1));
            t->setMaxLength(std::numeric_limits<int>::max());
            if (c == CampoPassword)
                t->setFont(FontPassword(t->font().pointSizeF()));
            (*colonne[c])[r] = t;
            // Row r+1, because row 0 holds the headings.
            griglia->addWidget(t, r + 1, c);
        }
    }
    // The notes column a little wider than the others.
    for (int c = 0; c < NumeroCampi; ++c) {
        // The stretch factors add up to 4+4+4+5 = 17, so 170 spare pixels are shared as 40, 40, 40
        // and 50.
        griglia->setColumnStretch(c, c == CampoInformazioni ? 5 : 4);
        griglia->setColumnMinimumWidth(c, 110);
    }

    // "<<" and ">>" are labels, not buttons. The hand cursor and the event filter installed at the
    // end of this method make them act as links.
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
    // The arrow row spans all columns in the row just below the last row of boxes.
    griglia->addLayout(fondo, RigheTabella + 1, 0, 1, NumeroCampi);
    // An empty row below takes all spare height, so the boxes stay packed at the top.
    griglia->setRowStretch(RigheTabella + 2, 1);
    for (QLabel* l : {Label11, Label12}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
}

// Most entries call the same handler as the matching tool or navigation button, so a menu entry
// and its button behave the same way.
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
    // The same handler as the lock button in the tool row.
    Mnu_Protezione = Voce(Mnu_Archivio, QStringLiteral("Mnu_Protezione"),
                          QStringLiteral("&Protezione Archivio"), [this] { Cmd_Password_Click(); });
    Mnu_Cifra = Voce(Mnu_Archivio, QStringLiteral("Mnu_Cifra"), QStringLiteral("C&ifra l'archivio"),
                     [this] { Mnu_Cifra_Click(); });
    // Checkable so it can show whether the archive is encrypted, and disabled at the start.
    Mnu_Cifra->setCheckable(true);
    Mnu_Cifra->setEnabled(false);
    Mnu_Compatta = Voce(Mnu_Archivio, QStringLiteral("Mnu_Compatta"),
                        QStringLiteral("&Compatta Archivio"), [this] { Mnu_Compatta_Click(); });
    Mnu_ControlloPassword =
        Voce(Mnu_Archivio, QStringLiteral("Mnu_ControlloPassword"),
             QStringLiteral("Contr&ollo password..."), [this] { Mnu_ControlloPassword_Click(); });
    Separatore(Mnu_Archivio, QStringLiteral("sepScambio"));
    MnuImporta = Voce(Mnu_Archivio, QStringLiteral("MnuImporta"), QStringLiteral("I&mporta..."),
                      [this] { MnuImporta_Click(); });
    MnuEsporta = Voce(Mnu_Archivio, QStringLiteral("MnuEsporta"), QStringLiteral("Espor&ta..."),
                      [this] { MnuEsporta_Click(); });
    MnuRipristina =
        Voce(Mnu_Archivio, QStringLiteral("MnuRipristina"),
             QStringLiteral("&Ripristina da una copia..."), [this] { MnuRipristina_Click(); });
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
    // Unlike Taglia and Copia, Incolla is given no key sequence here.
    Mnu_Incolla = Voce(Mnu_Modifica, QStringLiteral("Mnu_Incolla"), QStringLiteral("&Incolla"),
                       [this] { Mnu_Incolla_Click(); });
    Separatore(Mnu_Modifica, QStringLiteral("sep5"));
    // A checkable entry for editing, alongside the checkable Chk_Modify button in the tool row.
    Mnu_Modifica_Dati =
        VoceSpuntabile(Mnu_Modifica, QStringLiteral("Mnu_Modifica_Dati"),
                       QStringLiteral("&Modifica dati"), [this] { Mnu_Modifica_Dati_Click(); });
    Mnu_Protetti =
        VoceSpuntabile(Mnu_Modifica, QStringLiteral("Mnu_Protetti"),
                       QStringLiteral("Dati &protetti"), [this] { Mnu_Protetti_Click(); });
    // Starts ticked.
    Mnu_Protetti->setChecked(true);
    Separatore(Mnu_Modifica, QStringLiteral("sep6"));
    // The same handler as the Cmd_Del button.
    Mnu_Elimina = Voce(Mnu_Modifica, QStringLiteral("Mnu_Elimina"), QStringLiteral("&Elimina"),
                       [this] { Cmd_Del_Click(); });
    Separatore(Mnu_Modifica, QStringLiteral("sep7"));
    Mnu_Trova = Voce(
        Mnu_Modifica, QStringLiteral("Mnu_Trova"), QStringLiteral("T&rova"),
        [this] { Cmd_Find_Click(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    // F3 moves on through the matches of the last search.
    Mnu_Successivo = Voce(
        Mnu_Modifica, QStringLiteral("Mnu_Successivo"), QStringLiteral("Trova &successivo"),
        [this] { Mnu_Successivo_Click(); }, QKeySequence(Qt::Key_F3));

    MnuVisualizza = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    MnuVisualizza->setObjectName(QStringLiteral("MnuVisualizza"));
    MnuVerticale =
        VoceSpuntabile(MnuVisualizza, QStringLiteral("MnuVerticale"),
                       QStringLiteral("Layout &verticale"), [this] { MnuVerticale_Click(); });
    MnuVerticale->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    // Starts ticked to match page 0, the record layout, which is shown first.
    MnuVerticale->setChecked(true);
    MnuTabulare =
        VoceSpuntabile(MnuVisualizza, QStringLiteral("MnuTabulare"),
                       QStringLiteral("Layout &tabulare"), [this] { MnuTabulare_Click(); });
    MnuTabulare->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));

    // The help menu, whose Guida entry opens with F1.
    Mnu__ = menuBar()->addMenu(QStringLiteral("&?"));
    Mnu__->setObjectName(QStringLiteral("Mnu__"));
    Mnu_Guida = Voce(
        Mnu__, QStringLiteral("Mnu_Guida"), QStringLiteral("&Guida in linea"),
        [this] { Mnu_Guida_Click(); }, QKeySequence(Qt::Key_F1));
}

} // namespace klavo
