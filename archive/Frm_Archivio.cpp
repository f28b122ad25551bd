#include "archive/Frm_Archivio.h"

#include "archive/Frm_PasswordArchivio.h"
#include "archive/PasswordArchivio.h"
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
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace klavo {

using namespace archivio;

namespace {

const QString TitoloArchivio = QStringLiteral("Archivio");
const QString ArchivioVuoto = QStringLiteral("L'archivio è vuoto.");
const QString DigitarePassword = QStringLiteral("Digitare la password.");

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

} // namespace

Frm_Archivio::Frm_Archivio() {
    setObjectName(QStringLiteral("Frm_Archivio"));
    setWindowTitle(QStringLiteral("KLAVO - Archivio Password"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    CreaControlli();
    CreaMenu();
    Blocca(true);
}

Frm_Archivio::~Frm_Archivio() = default;

void Frm_Archivio::CreaControlli() {
    auto* centro = new QWidget(this);
    setCentralWidget(centro);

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
    Txt_Info->setFixedHeight(Txt_Info->fontMetrics().lineSpacing() * 4 +
                             2 * Txt_Info->frameWidth() +
                             static_cast<int>(2 * Txt_Info->document()->documentMargin()));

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
    colonna->addLayout(campi);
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
    // Printing is not part of this version yet.
    MnuImposta = VoceDisattivata(Mnu_Archivio, QStringLiteral("MnuImposta"),
                                 QStringLiteral("Imposta stampante predefinita..."));
    MnuStampa1 = VoceDisattivata(Mnu_Archivio, QStringLiteral("MnuStampa1"),
                                 QStringLiteral("Stampa schermata"));
    MnuStampa2 = VoceDisattivata(Mnu_Archivio, QStringLiteral("MnuStampa2"),
                                 QStringLiteral("Stampa archivio"));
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
    // The tabular layout is not part of this version yet: the record layout is the only one.
    MnuVerticale =
        VoceDisattivata(MnuVisualizza, QStringLiteral("MnuVerticale"),
                        QStringLiteral("Layout &verticale"), QKeySequence(Qt::CTRL | Qt::Key_F1));
    MnuVerticale->setCheckable(true);
    MnuVerticale->setChecked(true);
    MnuTabulare =
        VoceDisattivata(MnuVisualizza, QStringLiteral("MnuTabulare"),
                        QStringLiteral("Layout &tabulare"), QKeySequence(Qt::CTRL | Qt::Key_F2));
    MnuTabulare->setCheckable(true);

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

bool Frm_Archivio::EseguiLungo(const std::function<void()>& lavoro) {
    QString errore;
    {
        const Clessidra clessidra;
        try {
            attesa::Esegui(lavoro);
            return true;
        } catch (const Errore& e) {
            errore = e.messaggio();
        }
    }
    Msg(errore, Icona::Nessuna);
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
            attesa::Esegui([this] { archivio_->Apri(); });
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

bool Frm_Archivio::eventFilter(QObject* oggetto, QEvent* evento) {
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
