/*
 * Shows the access log in a dialog. The constructor builds the labels, list and buttons, and fills
 * the list once from LeggiRegistroAccessi, so lines added to the log later appear only in a new
 * window. Cancella log deletes the log and empties the list. Chiudi unloads the dialog through
 * finestre::Scarica.
 */
#include "shell/FrmAccessi.h"

#include "common/Finestre.h"
#include "common/Messaggi.h"
#include "common/PulsanteGuida.h"
#include "shell/RegistroAccessi.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace klavo {

// A dialog with no parent and the shared dialog frame; the title-bar help hint is switched off,
// and help is reached through Cmd_Help instead.
FrmAccessi::FrmAccessi() : QDialog(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("FrmAccessi"));
    setWindowTitle(QStringLiteral("Accessi non autorizzati"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Label1 = new QLabel(
        QStringLiteral("Sono stati rilevati i seguenti tentativi di accesso non autorizzati:"),
        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    Label1->setBuddy(List1);
    // An item view takes no name from its label.
    List1->setAccessibleName(QStringLiteral("Tentativi di accesso non autorizzati"));
    Label2 = new QLabel(QStringLiteral("Un led rosso lampeggiante nella schermata principale di "
                                       "Klavo indica la presenza di accessi non autorizzati."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    CmdCancella = new QPushButton(QStringLiteral("Cancella log"), this);
    CmdCancella->setObjectName(QStringLiteral("CmdCancella"));
    CmdChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    CmdChiudi->setObjectName(QStringLiteral("CmdChiudi"));
    // Chiudi is the default button, so Enter closes the window rather than deleting the log.
    CmdChiudi->setDefault(true);

    Cmd_Help = PulsanteGuida(*this, guida::Pagina::Accessi);

    auto* pulsanti = new QHBoxLayout;
    pulsanti->addWidget(Cmd_Help);
    pulsanti->addStretch();
    pulsanti->addWidget(CmdCancella);
    pulsanti->addWidget(CmdChiudi);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(List1);
    layout->addWidget(Label2);
    layout->addLayout(pulsanti);
    resize(420, 300);

    connect(CmdCancella, &QPushButton::clicked, this, &FrmAccessi::CmdCancella_Click);
    connect(CmdChiudi, &QPushButton::clicked, this, &FrmAccessi::CmdChiudi_Click);

    // Each line of the log becomes one list item; the list is read only here and is not refreshed
    // while the window stays open.
    List1->addItems(LeggiRegistroAccessi());
}

void FrmAccessi::CmdCancella_Click() {
    // The error shows only when the deletion failed and the log still exists. A failed deletion of
    // a log that is already gone counts as done, and the list is cleared.
    if (!EliminaRegistroAccessi() && EsisteRegistroAccessi()) {
        // The lines stay listed: they are still in the log.
        Msg(QStringLiteral("Impossibile eliminare il log \"%1\".")
                .arg(QDir::toNativeSeparators(FileRegistroAccessi())),
            Icona::Errore);
        return;
    }
    // Reached after a deletion, or when no log remains to delete.
    List1->clear();
}

void FrmAccessi::CmdChiudi_Click() {
    finestre::Scarica(this);
}

} // namespace klavo
