/*
 * Lets the user choose how virtual drives are closed, from three radio buttons whose object names
 * are the stored option words. The constructor checks the button whose name matches
 * LeggiOpzioneChiusura. OK writes the checked button's name back through ScriviOpzioneChiusura.
 * Both OK and Annulla unload the dialog.
 */
#include "shell/FrmAltreOpzioni.h"

#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Messaggi.h"
#include "shell/OpzioniChiusura.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace klavo {

FrmAltreOpzioni::FrmAltreOpzioni() : QDialog(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("FrmAltreOpzioni"));
    setWindowTitle(QStringLiteral("Drive Virtuali"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Frame1 = new QGroupBox(QStringLiteral(" Chiusura Drive Virtuali "), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // Each option's object name is the word saved for it, so loading and saving compare and copy
    // names with no separate table.
    const auto opzione = [this](const QString& nome, const QString& testo) {
        auto* o = new QRadioButton(testo, Frame1);
        o->setObjectName(nome);
        return o;
    };
    Option1 = opzione(OpzioneTraybar, QStringLiteral("Avvia Klavo ridotto ad icona (in traybar)"));
    Option2 = opzione(OpzioneTrueCrypt, QStringLiteral("Gestisci la chiusura con TrueCrypt"));
    Option3 =
        opzione(OpzioneNessunaGestione, QStringLiteral("Non gestire la chiusura dei drive aperti"));
    auto* riquadro = new QVBoxLayout(Frame1);
    riquadro->addWidget(Option1);
    riquadro->addWidget(Option2);
    riquadro->addWidget(Option3);

    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    CmdAnnulla->setObjectName(QStringLiteral("CmdAnnulla"));
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(CmdOK);
    pulsanti->addWidget(CmdAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(pulsanti);
    // The dialog takes exactly the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdOK, &QPushButton::clicked, this, &FrmAltreOpzioni::CmdOK_Click);
    connect(CmdAnnulla, &QPushButton::clicked, this, &FrmAltreOpzioni::CmdAnnulla_Click);

    // No choice made yet (no file, or an empty one) proposes the tray; a word that names no
    // option selects none.
    const QString scelta = LeggiOpzioneChiusura();
    if (scelta.isEmpty())
        Option1->setChecked(true);
    // Example: a saved word equal to OpzioneTrueCrypt checks Option2. An unknown word matches no
    // button and leaves all three unchecked.
    for (QRadioButton* o : {Option1, Option2, Option3}) {
        if (o->objectName() == scelta)
            o->setChecked(true);
    }
}

void FrmAltreOpzioni::CmdOK_Click() {
    // Stays empty when no button is checked, and the empty word is then what gets saved.
    QString scelta;
    for (QRadioButton* o : {Option1, Option2, Option3}) {
        if (o->isChecked()) {
            scelta = o->objectName();
            break;
        }
    }
    // On a write error the message shows and the dialog stays open, so the user can try again or
    // cancel.
    try {
        ScriviOpzioneChiusura(scelta);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        return;
    }
    // The result is set to accepted before the window is unloaded.
    accept();
    finestre::Scarica(this);
}

void FrmAltreOpzioni::CmdAnnulla_Click() {
    reject();
    finestre::Scarica(this);
}

} // namespace klavo
