/*
 * Builds the KlavoUSB dialog as two pages in one grid cell: Frame1 holds the explanation, and
 * Frame2 holds the settings and stays hidden until Avanti is pressed. CmdCrea_Click checks the
 * disk root and the installation package. It then starts the package through Piattaforma with the
 * arguments usb::Argomenti builds, and closes the dialog once the start succeeds. Apri runs the
 * dialog modally and unloads it afterwards.
 */
#include "drives/klavousb/FrmKlavoUSB.h"

#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/PulsanteGuida.h"
#include "drives/klavousb/PortatileUSB.h"
#include "platform/Piattaforma.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace klavo {

namespace {

// Where a desktop mounts a disk called DISCO for this user.
QString EsempioDisco() {
    // Falls back to "utente" when USER is not set. The result only serves as an example path in a
    // label and a message.
    return QStringLiteral("/media/%1/DISCO")
        .arg(qEnvironmentVariable("USER", QStringLiteral("utente")));
}

// The label is owned by padre through Qt's parent link and carries an object name like the other
// widgets here.
QLabel* Etichetta(QWidget* padre, const QString& nome, const QString& testo) {
    auto* l = new QLabel(testo, padre);
    l->setObjectName(nome);
    return l;
}

} // namespace

FrmKlavoUSB::FrmKlavoUSB() : QDialog(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("FrmKlavoUSB"));
    setWindowTitle(QStringLiteral("KlavoUSB"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));

    Frame1 = new QGroupBox(QStringLiteral("Leggimi"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Label1 = Etichetta(Frame1, QStringLiteral("Label1"), QStringLiteral("KlavoUSB"));
    QFont grande = Label1->font();
    grande.setBold(true);
    // The title is drawn bold at 1.8 times the default point size.
    grande.setPointSizeF(grande.pointSizeF() * 1.8);
    Label1->setFont(grande);
    Label2 = Etichetta(Frame1, QStringLiteral("Label2"), QStringLiteral("Versione portatile"));
    Label3 =
        Etichetta(Frame1, QStringLiteral("Label3"), QStringLiteral("Leggere prima dell'utilizzo"));
    QFont grassetto = Label3->font();
    grassetto.setBold(true);
    Label3->setFont(grassetto);
    // The %1 is filled with the running CPU architecture as Qt names it, for example x86_64.
    Label4 = Etichetta(
        Frame1, QStringLiteral("Label4"),
        QStringLiteral("KlavoUSB è la versione portatile di Klavo. Porta con sé Qt e tutte le "
                       "altre librerie che le servono: del sistema usa soltanto ciò che ogni "
                       "desktop Linux possiede (libreria C, X11, OpenGL, font, D-Bus). Collegato "
                       "il disco, la avvia il desktop, se scelto in Avvio automatico; altrimenti "
                       "si esegue KlavoUSB.exe nella cartella del disco (su un disco montato senza "
                       "permesso di esecuzione, con il comando sh KlavoUSB.exe). Funziona "
                       "sui sistemi Linux a 64 bit dello stesso tipo di questo computer (%1) con "
                       "una libreria C recente almeno quanto la sua.")
            .arg(QSysInfo::currentCpuArchitecture()));
    Label5 = Etichetta(
        Frame1, QStringLiteral("Label5"),
        QStringLiteral(
            "Questa versione di Klavo è studiata per l'utilizzo su dispositivi di memorizzazione "
            "USB. Grazie alle sue dimensioni ridotte, può essere facilmente trasportato senza "
            "sottrarre spazio prezioso al dispositivo su cui risiede. KlavoUSB può in alternativa "
            "essere copiato ed utilizzato in qualsiasi dispositivo di archiviazione. KlavoUSB "
            "possiede un algoritmo di crittografia di natura diversa e meno sofisticato di quello "
            "presente in Klavo. Questa caratteristica lo rende adatto alla cifratura di file di "
            "piccole dimensioni, solitamente inferiori ai 4 Mbyte, tenendo anche presente che "
            "operazioni di lettura/scrittura in loop per molto tempo su dispositivi di "
            "memorizzazione USB possono danneggiare i chip di archiviazione."));
    // Only the two long texts wrap. PlainText keeps any '<' in them from being read as markup.
    for (QLabel* l : {Label4, Label5}) {
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
    }
    Picture1 = new QLabel(Frame1);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Uses the same icon resource as the window icon, drawn at 48 pixels.
    Picture1->setPixmap(QIcon(QStringLiteral(":/immagini/klavo.png")).pixmap(48));
    auto* titolo = new QVBoxLayout;
    titolo->setSpacing(0);
    titolo->addWidget(Label1);
    titolo->addWidget(Label2);
    auto* testa = new QHBoxLayout;
    testa->addWidget(Picture1);
    testa->addSpacing(8);
    testa->addLayout(titolo, 1);
    auto* leggimi = new QVBoxLayout(Frame1);
    leggimi->addLayout(testa);
    leggimi->addSpacing(6);
    leggimi->addWidget(Label3);
    leggimi->addWidget(Label4);
    leggimi->addWidget(Label5);
    leggimi->addStretch();

    // The second frame covers the first once shown.
    Frame2 = new QGroupBox(QStringLiteral("Impostazioni"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // A filled background makes the shown Frame2 hide Frame1 beneath it rather than let it show
    // through.
    Frame2->setAutoFillBackground(true);
    Label6 = Etichetta(Frame2, QStringLiteral("Label6"),
                       QStringLiteral("Crea il file su (ad es. %1)").arg(EsempioDisco()));
    TxtPercorso = new QLineEdit(Frame2);
    TxtPercorso->setObjectName(QStringLiteral("TxtPercorso"));
    Label6->setBuddy(TxtPercorso);
    CmdSfoglia = new QPushButton(QStringLiteral("Sfoglia..."), Frame2);
    CmdSfoglia->setObjectName(QStringLiteral("CmdSfoglia"));
    CmdSfoglia->setToolTip(QStringLiteral("Scegli la cartella del disco portatile"));
    // Not auto-default, so pressing Enter in the path field does not open the folder dialog.
    CmdSfoglia->setAutoDefault(false);
    Check1 = new QCheckBox(QStringLiteral("Nascondi il file KlavoUSB.exe"), Frame2);
    Check1->setObjectName(QStringLiteral("Check1"));
    Frame3 = new QGroupBox(QStringLiteral("Avvio automatico "), Frame2);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Label7 = Etichetta(Frame3, QStringLiteral("Label7"),
                       QStringLiteral("Dopo aver collegato il disco portatile:"));
    OptNothing = new QRadioButton(QStringLiteral("Non fare nulla"), Frame3);
    OptNothing->setObjectName(QStringLiteral("OptNothing"));
    // The starting choice. CmdCrea_Click never tests it: it is what remains when neither other
    // button is checked.
    OptNothing->setChecked(true);
    OptList = new QRadioButton(QStringLiteral("Aggiungi KlavoUSB alla lista azioni"), Frame3);
    OptList->setObjectName(QStringLiteral("OptList"));
    OptListMenu = new QRadioButton(QStringLiteral("Aggiungi KlavoUSB alla lista azioni e crea un "
                                                  "menu contestuale al clic destro sul disco"),
                                   Frame3);
    OptListMenu->setObjectName(QStringLiteral("OptListMenu"));
    auto* avvio = new QVBoxLayout(Frame3);
    avvio->addWidget(Label7);
    for (QRadioButton* o : {OptNothing, OptList, OptListMenu})
        avvio->addWidget(o);
    CmdCrea = new QPushButton(QStringLiteral("Crea KlavoUSB!"), Frame2);
    CmdCrea->setObjectName(QStringLiteral("CmdCrea"));
    auto* impostazioni = new QVBoxLayout(Frame2);
    impostazioni->addWidget(Label6);
    auto* destinazione = new QHBoxLayout;
    destinazione->addWidget(TxtPercorso, 1);
    destinazione->addWidget(CmdSfoglia);
    impostazioni->addLayout(destinazione);
    impostazioni->addWidget(Check1);
    impostazioni->addSpacing(6);
    impostazioni->addWidget(Frame3);
    impostazioni->addStretch();
    // Right-aligned at the bottom, below the stretch.
    impostazioni->addWidget(CmdCrea, 0, Qt::AlignRight);
    // Stays hidden until CmdAvanti_Click.
    Frame2->hide();

    CmdAvanti = new QPushButton(QStringLiteral("Avanti >>"), this);
    CmdAvanti->setObjectName(QStringLiteral("CmdAvanti"));
    // The default button on the first page; CmdAvanti_Click moves this role to CmdCrea.
    CmdAvanti->setDefault(true);

    auto* riquadri = new QGridLayout;
    riquadri->addWidget(Frame1, 0, 0);
    // Placed in the same cell as Frame1, so the two frames overlap and showing Frame2 swaps the
    // visible page.
    riquadri->addWidget(Frame2, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(riquadri);
    Cmd_Help = PulsanteGuida(*this, guida::Pagina::KlavoUSB);
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addWidget(Cmd_Help);
    pulsanti->addStretch();
    pulsanti->addWidget(CmdAvanti);
    layout->addLayout(pulsanti);
    // Both frames as wide as the wider of them: the window keeps its size when Frame2 shows.
    Frame1->setFixedWidth(std::max(520, Frame2->sizeHint().width()));
    Frame2->setFixedWidth(Frame1->width());
    // Fixes the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdAvanti, &QPushButton::clicked, this, &FrmKlavoUSB::CmdAvanti_Click);
    connect(CmdCrea, &QPushButton::clicked, this, &FrmKlavoUSB::CmdCrea_Click);
    connect(CmdSfoglia, &QPushButton::clicked, this, &FrmKlavoUSB::CmdSfoglia_Click);
}

void FrmKlavoUSB::Apri() {
    // EseguiModale returns when the dialog closes. The instance, if still loaded, is then
    // unloaded, so a later call does not find the old one with Frame2 already shown.
    Piattaforma::attuale().EseguiModale(finestre::Finestra<FrmKlavoUSB>());
    if (FrmKlavoUSB* f = finestre::SeCaricata<FrmKlavoUSB>())
        finestre::Scarica(f);
}

// Switches to the settings page for good: Avanti stays disabled, so there is no way back to the
// explanation.
void FrmKlavoUSB::CmdAvanti_Click() {
    Frame2->show();
    Frame2->raise();
    CmdAvanti->setEnabled(false);
    CmdAvanti->setDefault(false);
    // From now on, Enter runs CmdCrea_Click.
    CmdCrea->setDefault(true);
    TxtPercorso->setFocus();
}

void FrmKlavoUSB::CmdCrea_Click() {
    // Only emptiness is checked here; a path made of blanks gets through.
    if (TxtPercorso->text().isEmpty()) {
        Msg(QStringLiteral("Immettere la cartella radice del disco portatile (ad esempio '%1').")
                .arg(EsempioDisco()),
            Icona::Informazione);
        return;
    }
    // The package is looked up among the program's own files, and nothing is started without it.
    const QString pacchetto = FileProgramma(usb::NomePacchetto);
    if (!QFileInfo::exists(pacchetto)) {
        Msg(QStringLiteral("Pacchetto di installazione non trovato!"), Icona::Errore);
        return;
    }
    // OptNothing needs no test: it is the case left when neither other button is checked.
    const usb::AvvioAutomatico avvio = OptList->isChecked()       ? usb::AvvioAutomatico::Lista
                                       : OptListMenu->isChecked() ? usb::AvvioAutomatico::ListaMenu
                                                                  : usb::AvvioAutomatico::Nulla;
    // The package's own line, with its arguments handed over as a list: a quote or a blank in
    // the program folder's path reaches it as it is.
    if (!Piattaforma::attuale().AvviaProgramma(
            pacchetto, usb::Argomenti(TxtPercorso->text(), avvio, Check1->isChecked()))) {
        // A false result means the program did not start; the dialog stays open with its settings,
        // so the user can try again.
        Msg(QStringLiteral("Impossibile avviare il programma \"%1\".").arg(pacchetto),
            Icona::Errore);
        return;
    }
    // The package says itself when the disk is ready: nothing is left to do here.
    accept();
}

void FrmKlavoUSB::CmdSfoglia_Click() {
    const QString cartella =
        Piattaforma::attuale().ScegliCartella(QStringLiteral("Scegli il disco portatile"));
    // An empty result means the dialog was cancelled, and the field keeps its current text.
    if (!cartella.isEmpty())
        TxtPercorso->setText(QDir::toNativeSeparators(cartella));
}

} // namespace klavo
