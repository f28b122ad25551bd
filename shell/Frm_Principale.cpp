#include "shell/Frm_Principale.h"

#include "archive/Frm_Archivio.h"
#include "common/Errore.h"
#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Menu.h"
#include "common/Messaggi.h"
#include "common/TestoFile.h"
#include "common/Twip.h"
#include "drives/ComandiDrive.h"
#include "drives/FrmDriveVirtuale.h"
#include "drives/FrmTaskbar.h"
#include "drives/TrueCrypt.h"
#include "drives/klavousb/FrmKlavoUSB.h"
#include "encryption/ModoCartella.h"
#include "encryption/SceltaFile.h"
#include "generator/Frm_Crea_Password.h"
#include "platform/LettoreAvi.h"
#include "protection/StatoProtezione.h"
#include "shell/FrmAccessi.h"
#include "shell/FrmAltreOpzioni.h"
#include "shell/Frm_Estensioni.h"
#include "shell/Impostazioni.h"
#include "shell/Opzioni.h"
#include "shell/OpzioniChiusura.h"
#include "shell/PasswordAvvio.h"
#include "shell/RegistroAccessi.h"
#include "shell/frmAbout.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace klavo {

namespace {

QToolButton* PulsanteOperazione(QWidget* padre, const QString& nome, const QString& testo,
                                const QString& immagine) {
    auto* b = new QToolButton(padre);
    b->setObjectName(nome);
    b->setText(testo);
    b->setToolTip(testo);
    b->setIcon(QIcon(immagine));
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedSize(112, 72);
    return b;
}

// The first local path carried by a drag that a button takes: a folder for the folder buttons,
// anything that is not a folder for the file buttons (a missing file is refused as if chosen).
QString PercorsoTrascinato(const QMimeData* dati, bool cartella) {
    if (!dati)
        return {};
    const QList<QUrl> indirizzi = dati->urls();
    for (const QUrl& url : indirizzi) {
        if (!url.isLocalFile())
            continue;
        const QString percorso = QDir::cleanPath(url.toLocalFile());
        if (QFileInfo(percorso).isDir() == cartella)
            return percorso;
    }
    return {};
}

// The alarm LED: a red circle, 135 twips across.
QPixmap Led() {
    // At the screen's pixel ratio, sharp on a scaled screen.
    const qreal rapporto = qGuiApp->devicePixelRatio();
    QPixmap led(QSize(9, 9) * rapporto);
    led.setDevicePixelRatio(rapporto);
    led.fill(Qt::transparent);
    QPainter p(&led);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 1));
    p.setBrush(Qt::red);
    p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
    return led;
}

} // namespace

Frm_Principale::Frm_Principale() {
    setObjectName(QStringLiteral("Frm_Principale"));
    finestraPrincipale::Registra(this);
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    CreaControlli();
    CreaMenuCripta();
    CreaMenuOpzioni();
    CreaMenuStrumenti();
    CreaMenuHelp();
    resize(sizeHint().width(), Pixel(AltezzaNormale));

    // Initialisation: the LED blinks for the whole run when the access log exists now.
    if (EsisteRegistroAccessi())
        AlarmBreak->start();

    // Load.
    RigaComando = Piattaforma::attuale().RigaComando();
    // A request hides the window as soon as it is served: it is never seen meanwhile.
    if (!RigaComando.isEmpty())
        setWindowOpacity(0.0);
    setWindowTitle(TitoloProgramma);
    Mnu_Informazioni_SU->setText(QStringLiteral("&Informazioni su ") + TitoloProgramma);
    MostraOpzioni();
    AggiornaStatoProtezione();
    LunghezzaDati = 0;
}

void Frm_Principale::CreaControlli() {
    auto* centro = new QWidget(this);
    setCentralWidget(centro);

    Animation1 = new LettoreAvi(centro);
    Animation1->setObjectName(QStringLiteral("Animation1"));
    Animation1->setFixedSize(136, 28);

    Frame = new QGroupBox(centro);
    Frame->setObjectName(QStringLiteral("Frame"));
    Cmd_Cripta_File =
        PulsanteOperazione(Frame, QStringLiteral("Cmd_Cripta_File"), QStringLiteral("Cripta file"),
                           QStringLiteral(":/immagini/cripta_file.png"));
    Cmd_Cripta_Cartella = PulsanteOperazione(Frame, QStringLiteral("Cmd_Cripta_Cartella"),
                                             QStringLiteral("Cripta cartella"),
                                             QStringLiteral(":/immagini/cripta_cartella.png"));
    Cmd_Decripta_File = PulsanteOperazione(Frame, QStringLiteral("Cmd_Decripta_File"),
                                           QStringLiteral("Decripta file"),
                                           QStringLiteral(":/immagini/decripta_file.png"));
    Cmd_Decripta_Cartella = PulsanteOperazione(Frame, QStringLiteral("Cmd_Decripta_Cartella"),
                                               QStringLiteral("Decripta cartella"),
                                               QStringLiteral(":/immagini/decripta_cartella.png"));
    auto* pulsanti = new QHBoxLayout(Frame);
    // Tight enough that the window's idle height holds the buttons under a drop hint.
    pulsanti->setContentsMargins(4, 2, 4, 4);
    for (QToolButton* b :
         {Cmd_Cripta_File, Cmd_Cripta_Cartella, Cmd_Decripta_File, Cmd_Decripta_Cartella}) {
        pulsanti->addWidget(b);
        b->setAcceptDrops(true);
        b->installEventFilter(this);
    }
    CreaIndicatoreProtezione(Frame, pulsanti);
    // Raised buttons show their focus only as the panel they also show under the mouse: a frame
    // marks the one that the keyboard reaches.
    auto* cornice = new QFocusFrame(Frame);
    connect(qApp, &QApplication::focusChanged, cornice, [this, cornice](QWidget*, QWidget* ora) {
        auto* b = qobject_cast<QToolButton*>(ora);
        cornice->setWidget(b && b->parentWidget() == Frame ? b : nullptr);
    });
    connect(Cmd_Cripta_File, &QToolButton::clicked, this, &Frm_Principale::Cmd_Cripta_File_Click);
    connect(Cmd_Cripta_Cartella, &QToolButton::clicked, this,
            &Frm_Principale::Cmd_Cripta_Cartella_Click);
    connect(Cmd_Decripta_File, &QToolButton::clicked, this,
            &Frm_Principale::Cmd_Decripta_File_Click);
    connect(Cmd_Decripta_Cartella, &QToolButton::clicked, this,
            &Frm_Principale::Cmd_Decripta_Cartella_Click);

    auto* layout = new QVBoxLayout(centro);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(Animation1, 0, Qt::AlignLeft);
    layout->addWidget(Frame);
    CreaControlliCartella(this, layout);

    // The LED stands at 2280, 240 twips, over the rest of the window.
    Image1 = new QLabel(centro);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Led());
    Image1->setGeometry(152, 16, 9, 9);
    Image1->hide();

    AlarmShow = new QTimer(this);
    AlarmShow->setObjectName(QStringLiteral("AlarmShow"));
    AlarmShow->setInterval(IntervalloAlarmShow);
    AlarmBreak = new QTimer(this);
    AlarmBreak->setObjectName(QStringLiteral("AlarmBreak"));
    AlarmBreak->setInterval(IntervalloAlarmBreak);
    TimerInfo = new QTimer(this);
    TimerInfo->setObjectName(QStringLiteral("TimerInfo"));
    TimerInfo->setInterval(IntervalloTimerInfo);
    connect(AlarmShow, &QTimer::timeout, this, &Frm_Principale::AlarmShow_Timer);
    connect(AlarmBreak, &QTimer::timeout, this, &Frm_Principale::AlarmBreak_Timer);
    connect(TimerInfo, &QTimer::timeout, this, &Frm_Principale::TimerInfo_Timer);
}

void Frm_Principale::Cmd_Cripta_File_Click() {
    CriptaFile(*this, CommonDialog1.FileName);
}

void Frm_Principale::Cmd_Decripta_File_Click() {
    DecriptaFile(*this, CommonDialog1.FileName);
}

void Frm_Principale::Cmd_Cripta_Cartella_Click() {
    EntraModoCartella(true);
}

void Frm_Principale::Cmd_Decripta_Cartella_Click() {
    EntraModoCartella(false);
}

void Frm_Principale::ModoCartellaCambiato(bool attivo) {
    for (QMenu* menu : {Mnu_Cripta, Mnu_Decripta}) {
        menu->setEnabled(!attivo);
        menu->menuAction()->setEnabled(!attivo);
    }
    Frame->setVisible(!attivo);
    if (!attivo) {
        // Each layout learns of the hidden controls from a request posted to its widget, which on
        // its turn posts one to the parent: run them up to the window, or the controls would
        // still hold it open.
        for (QWidget* w = List1->parentWidget(); w; w = w->parentWidget())
            QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    }
    resize(width(), Pixel(attivo ? AltezzaCartella : AltezzaNormale));
}

void Frm_Principale::AlarmBreak_Timer() {
    Image1->hide();
    AlarmBreak->stop();
    AlarmShow->start();
}

void Frm_Principale::AlarmShow_Timer() {
    Image1->show();
    AlarmShow->stop();
    AlarmBreak->start();
}

void Frm_Principale::MostraStato(const QString& riga) {
    Frame->setTitle(riga);
}

void Frm_Principale::TimerInfo_Timer() {
    Frame->setTitle(QString());
}

bool Frm_Principale::eventFilter(QObject* oggetto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo != QEvent::DragEnter && tipo != QEvent::DragMove && tipo != QEvent::Drop)
        return QMainWindow::eventFilter(oggetto, evento);
    struct Bersaglio {
        QToolButton* pulsante;
        QString suggerimento;
        bool cartella;
        bool cripta;
    };
    const Bersaglio bersagli[] = {
        {Cmd_Cripta_File, QStringLiteral("Rilasciare qui per criptare il file..."), false, true},
        {Cmd_Decripta_File, QStringLiteral("Rilasciare qui per Decriptare il file..."), false,
         false},
        {Cmd_Cripta_Cartella, QStringLiteral("Rilasciare qui per criptare la cartella..."), true,
         true},
        {Cmd_Decripta_Cartella, QStringLiteral("Rilasciare qui per Decriptare la cartella..."),
         true, false},
    };
    const auto b = std::find_if(std::begin(bersagli), std::end(bersagli),
                                [oggetto](const Bersaglio& x) { return x.pulsante == oggetto; });
    if (b == std::end(bersagli))
        return QMainWindow::eventFilter(oggetto, evento);

    auto* trascina = static_cast<QDropEvent*>(evento);
    const QString percorso = PercorsoTrascinato(trascina->mimeData(), b->cartella);
    if (percorso.isEmpty())
        trascina->ignore();
    else
        trascina->acceptProposedAction();
    if (tipo != QEvent::Drop) {
        Frame->setTitle(b->suggerimento);
        // Switched on, not restarted: it goes on emptying the caption every tick.
        if (!TimerInfo->isActive())
            TimerInfo->start();
        return true;
    }
    if (percorso.isEmpty())
        return true;
    // The operation's dialogs wait for the drag to end first: the source is still holding it.
    const bool cartella = b->cartella;
    const bool cripta = b->cripta;
    QTimer::singleShot(0, this, [this, percorso, cartella, cripta] {
        if (cartella)
            EntraModoCartella(cripta, percorso);
        else if (cripta)
            CriptaFile(*this, CommonDialog1.FileName, percorso);
        else
            DecriptaFile(*this, CommonDialog1.FileName, percorso);
    });
    return true;
}

bool Frm_Principale::event(QEvent* evento) {
    if (evento->type() == QEvent::WindowActivate)
        Form_Activate();
    return QMainWindow::event(evento);
}

void Frm_Principale::setVisible(bool visibile) {
    if (visibile == isVisible()) {
        QMainWindow::setVisible(visibile);
        return;
    }
    if (!visibile) {
        posizione_ = pos();
    } else if (posizione_) {
        move(*posizione_);
    } else if (!testAttribute(Qt::WA_Moved)) {
        if (const QScreen* schermo = screen()) {
            QRect area = rect();
            area.moveCenter(schermo->availableGeometry().center());
            move(area.topLeft());
        }
    }
    QMainWindow::setVisible(visibile);
}

void Frm_Principale::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    // A desktop without a window manager never activates the window: showing it does what the
    // activation has not done yet.
    QTimer::singleShot(0, this, [this] {
        if (!RigaComando.isEmpty() || Animation1->NumeroFotogrammi() == 0)
            Form_Activate();
    });
}

void Frm_Principale::Form_Activate() {
    Animation1->Apri(FileProgramma(QStringLiteral("Main.avi")));
    Animation1->Riproduci();
    if (!RigaComando.isEmpty())
        ServiRichiesta();
}

void Frm_Principale::ServiRichiesta() {
    hide();
    setWindowOpacity(1.0);
    DaRigaComando = true;
    // The switch, a blank, the file: quotes are part of the name.
    const QString opzione = RigaComando.left(2);
    FileRigaComando = RigaComando.mid(3);
    // Served once: a later activation finds nothing to do.
    RigaComando.clear();
    Piattaforma& piattaforma = Piattaforma::attuale();

    if (!QFileInfo(FileRigaComando).isFile()) {
        Msg(QStringLiteral("Il nome del file specificato non è valido."), Icona::Esclamazione);
        DaRigaComando = false;
        piattaforma.TerminaProgramma();
        return;
    }
    if (opzione == QLatin1String("/d")) {
        CommonDialog1.FileName = FileRigaComando;
        Cmd_Decripta_File_Click();
    } else if (opzione == QLatin1String("/c")) {
        CommonDialog1.FileName = FileRigaComando;
        Cmd_Cripta_File_Click();
    } else if (opzione == QLatin1String("/o")) {
        ApriContenitore();
    } else {
        Msg(QStringLiteral(
                "La sintassi del nome del file, della directory o del volume non è corretta."),
            Icona::Esclamazione);
        DaRigaComando = false;
        piattaforma.TerminaProgramma();
    }
}

void Frm_Principale::ApriContenitore() {
    // No option chosen (no drv.dll, an empty one, or a word that names no option): the window
    // stays minimised on the taskbar.
    QString opzione = LeggiOpzioneChiusura();
    if (opzione != OpzioneTraybar && opzione != OpzioneTrueCrypt &&
        opzione != OpzioneNessunaGestione)
        opzione.clear();
    if (opzione.isEmpty())
        showMinimized();

    Piattaforma& piattaforma = Piattaforma::attuale();
    if (!truecrypt::Presente()) {
        Msg(truecrypt::MessaggioMancante, Icona::Esclamazione);
        piattaforma.TerminaProgramma();
        return;
    }
    piattaforma.ApriFile(truecrypt::FileTrueCrypt(),
                         truecrypt::ParametriApertura(FileRigaComando, opzione == OpzioneTrueCrypt),
                         QString());

    if (opzione == OpzioneTraybar) {
        setWindowState(windowState() | Qt::WindowMinimized);
        FrmTaskbar& taskbar = finestre::Finestra<FrmTaskbar>();
        // Without a notification area the program would run unseen: the window stays on the
        // taskbar instead.
        if (!taskbar.IconaPresente()) {
            finestre::Scarica(&taskbar);
            showMinimized();
        }
    } else if (!opzione.isEmpty()) {
        piattaforma.TerminaProgramma();
        return;
    }
    // A later encryption from this window is an ordinary one.
    DaRigaComando = false;
}

void Frm_Principale::closeEvent(QCloseEvent* evento) {
    evento->accept();
    finestre::Scarica(this);
    if (SalvaOpzioniUscita)
        SalvaOpzioni(QStringLiteral("Salva opzioni all'uscita"));
}

} // namespace klavo
