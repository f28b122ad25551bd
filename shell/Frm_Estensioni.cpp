/*
 * Runs the dialog that associates encrypted files and containers with the program, or removes that
 * association. Opening it disables the main window; the destructor enables it again and deletes
 * the script, whichever way the dialog ends. Esegui builds the chosen script from associazione and
 * writes it as Klavo.dat in the Windows folder. It then starts the importer from the program
 * folder with the script's full path. Once the importer has started, the choices and Esegui are
 * disabled.
 */
#include "shell/Frm_Estensioni.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "platform/Piattaforma.h"
#include "shell/Associazione.h"
#include "shell/Frm_Principale.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace klavo {

namespace {

// Acts only when the main window is loaded; when SeCaricata finds none, nothing happens.
void AbilitaPrincipale(bool abilitata) {
    if (Frm_Principale* principale = finestre::SeCaricata<Frm_Principale>())
        principale->setEnabled(abilitata);
}

} // namespace

Frm_Estensioni::Frm_Estensioni() : QDialog(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("Frm_Estensioni"));
    setWindowTitle(QStringLiteral("Estensione file criptati"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));

    Label3 = new QLabel(QStringLiteral("Scegliere l'operazione da eseguire:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    OptAssocia = new QRadioButton(QStringLiteral("Apri i file criptati con Klavo"), Frame1);
    OptAssocia->setObjectName(QStringLiteral("OptAssocia"));
    OptNoAssocia = new QRadioButton(QStringLiteral("Elimina associazione"), Frame1);
    OptNoAssocia->setObjectName(QStringLiteral("OptNoAssocia"));
    auto* opzioni = new QVBoxLayout(Frame1);
    opzioni->addWidget(OptAssocia);
    opzioni->addWidget(OptNoAssocia);

    Cmd_OK = new QPushButton(QStringLiteral("Esegui"), this);
    Cmd_OK->setObjectName(QStringLiteral("Cmd_OK"));
    Cmd_OK->setToolTip(QStringLiteral(" Esegue il comando specificato "));
    Cmd_OK->setDefault(true);
    Cmd_Annulla = new QPushButton(QStringLiteral("Annulla"), this);
    Cmd_Annulla->setObjectName(QStringLiteral("Cmd_Annulla"));
    Cmd_Help = new QPushButton(QStringLiteral("?"), this);
    Cmd_Help->setObjectName(QStringLiteral("Cmd_Help"));
    Cmd_Help->setAccessibleName(QStringLiteral("Guida"));
    // The help button's width follows its own height hint plus 8 pixels, which keeps it close to
    // square.
    Cmd_Help->setFixedWidth(Cmd_Help->sizeHint().height() + 8);

    auto* pulsanti = new QHBoxLayout;
    pulsanti->addWidget(Cmd_Help);
    pulsanti->addStretch();
    pulsanti->addWidget(Cmd_OK);
    pulsanti->addWidget(Cmd_Annulla);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addWidget(Frame1);
    layout->addLayout(pulsanti);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Room for the whole caption in the title bar.
    Frame1->setMinimumWidth(300);

    connect(Cmd_OK, &QPushButton::clicked, this, &Frm_Estensioni::Cmd_OK_Click);
    connect(Cmd_Annulla, &QPushButton::clicked, this, &Frm_Estensioni::Cmd_Annulla_Click);
    connect(Cmd_Help, &QPushButton::clicked, this, &Frm_Estensioni::Cmd_Help_Click);
    // A click on either option moves the focus back to Esegui, so Enter then runs the chosen
    // operation.
    for (QRadioButton* o : {OptAssocia, OptNoAssocia})
        connect(o, &QRadioButton::clicked, this, [this] { Cmd_OK->setFocus(); });

    // Load.
    AbilitaPrincipale(false);
}

Frm_Estensioni::~Frm_Estensioni() {
    // Unload, however the dialog goes: the main window comes back, the script goes.
    AbilitaPrincipale(true);
    EliminaFile(FileWindows(associazione::NomeScript), true);
}

void Frm_Estensioni::Apri() {
    // EseguiModale returns once the dialog closes. If the window is still loaded afterwards, it is
    // unloaded here so it does not linger between uses.
    Piattaforma::attuale().EseguiModale(finestre::Finestra<Frm_Estensioni>());
    if (Frm_Estensioni* f = finestre::SeCaricata<Frm_Estensioni>())
        finestre::Scarica(f);
}

QString Frm_Estensioni::ProgrammaAssociato() {
    // Only the file name of the running executable is kept; the folder comes from FileProgramma.
    return FileProgramma(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void Frm_Estensioni::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Each time the dialog appears the focus is on Esegui, so Enter runs the selected operation at
    // once.
    Cmd_OK->setFocus();
}

void Frm_Estensioni::Cmd_OK_Click() {
    QByteArray script;
    // The constructor checks neither option, so clicking Esegui before choosing one only shows a
    // hint and writes nothing.
    if (OptAssocia->isChecked()) {
        // The containers' icon is tc/disk.ico in the program folder.
        script = associazione::ScriptAssociazione(ProgrammaAssociato(),
                                                  FileProgramma(QStringLiteral("tc/disk.ico")));
    } else if (OptNoAssocia->isChecked()) {
        script = associazione::ScriptRimozione();
    } else {
        Msg(QStringLiteral("Selezionare l'operazione da eseguire!"), Icona::Informazione);
        return;
    }
    const QString file = FileWindows(associazione::NomeScript);
    try {
        // A failed write shows the error and leaves the dialog usable for another try.
        ScriviFile(file, script);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        return;
    }
    const QString importatore = FileProgramma(associazione::NomeImportatore);
    // The importer is looked for only after the script is written; if it is missing, the script
    // stays until the destructor deletes it.
    if (!QFileInfo(importatore).isFile()) {
        Msg(QStringLiteral("Impossibile trovare il file del registro di configurazione."),
            Icona::Errore);
        return;
    }
    // The script by its full path: the importer does not start in the folder that holds it.
    if (!Piattaforma::attuale().AvviaProgramma(importatore, {file})) {
        Msg(QStringLiteral("Impossibile avviare il programma \"%1\".").arg(importatore),
            Icona::Errore);
        return;
    }
    // The script stays on disk for the importer until the dialog is unloaded; disabling the
    // controls leaves only Annulla and the help usable.
    Cmd_OK->setEnabled(false);
    OptAssocia->setEnabled(false);
    OptNoAssocia->setEnabled(false);
}

void Frm_Estensioni::Cmd_Annulla_Click() {
    reject();
    finestre::Scarica(this);
}

void Frm_Estensioni::Cmd_Help_Click() {
    // Opens the Estensioni page of VLHLP.hlp in the program folder, then returns the focus to
    // Esegui.
    Piattaforma::attuale().MostraGuida(FileProgramma(QStringLiteral("VLHLP.hlp")),
                                       guida::Pagina::Estensioni);
    Cmd_OK->setFocus();
}

} // namespace klavo
