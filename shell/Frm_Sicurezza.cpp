/*
 * A modal dialog that edits the security settings: how long copied passwords stay on the
 * clipboard, closing the password archive when the screen locks or after inactivity, and how many
 * archive copies to keep. The constructor builds the fields and fills them from LeggiSicurezza. OK
 * writes them back with ScriviSicurezza and unloads the dialog, while Annulla unloads it without
 * writing. A failed write keeps the dialog open.
 */
#include "shell/Frm_Sicurezza.h"

#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Messaggi.h"
#include "common/PulsanteGuida.h"
#include "common/Sicurezza.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace klavo {

Frm_Sicurezza::Frm_Sicurezza() : QDialog(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("Frm_Sicurezza"));
    setWindowTitle(QStringLiteral("Sicurezza"));
    // The question-mark button of the title bar is turned off; Cmd_Help opens the Opzioni page of
    // the help instead.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Spn_Appunti = new QSpinBox(this);
    Spn_Appunti->setObjectName(QStringLiteral("Spn_Appunti"));
    // At 0, the lower end of the range, the box shows the special text instead of the number.
    // Values read from the settings are clamped into 0..MassimoSecondiAppunti by the spin box.
    Spn_Appunti->setRange(0, MassimoSecondiAppunti);
    Spn_Appunti->setSpecialValueText(QStringLiteral("mai"));
    Spn_Appunti->setToolTip(QStringLiteral("0: le password copiate restano negli appunti"));
    Lbl_Appunti =
        new QLabel(QStringLiteral("&Togli dagli appunti le password copiate dopo:"), this);
    Lbl_Appunti->setObjectName(QStringLiteral("Lbl_Appunti"));
    // The buddy makes the label's mnemonic move focus to the spin box.
    Lbl_Appunti->setBuddy(Spn_Appunti);

    Chk_Schermo = new QCheckBox(
        QStringLiteral("&Chiudi l'archivio password quando lo schermo si blocca"), this);
    Chk_Schermo->setObjectName(QStringLiteral("Chk_Schermo"));

    Spn_Inattivita = new QSpinBox(this);
    Spn_Inattivita->setObjectName(QStringLiteral("Spn_Inattivita"));
    Spn_Inattivita->setRange(0, MassimoMinutiInattivita);
    Spn_Inattivita->setSpecialValueText(QStringLiteral("mai"));
    Lbl_Inattivita =
        new QLabel(QStringLiteral("Chiudi l'archivio password dopo un'&inattività di:"), this);
    Lbl_Inattivita->setObjectName(QStringLiteral("Lbl_Inattivita"));
    Lbl_Inattivita->setBuddy(Spn_Inattivita);

    Spn_Copie = new QSpinBox(this);
    Spn_Copie->setObjectName(QStringLiteral("Spn_Copie"));
    Spn_Copie->setRange(0, MassimoCopieArchivio);
    Spn_Copie->setSpecialValueText(QStringLiteral("nessuna"));
    Spn_Copie->setToolTip(QStringLiteral("Copie dell'archivio password fatte da sé dopo le "
                                         "modifiche, nella cartella copie dei dati; 0: nessuna"));
    Lbl_Copie = new QLabel(QStringLiteral("Copie &dell'archivio password da conservare:"), this);
    Lbl_Copie->setObjectName(QStringLiteral("Lbl_Copie"));
    Lbl_Copie->setBuddy(Spn_Copie);

    auto* nota = new QLabel(QStringLiteral("Un archivio con password chiuso così salva prima le "
                                           "modifiche digitate e alla riapertura chiede di nuovo "
                                           "la password."),
                            this);
    nota->setWordWrap(true);

    Cmd_OK = new QPushButton(QStringLiteral("OK"), this);
    Cmd_OK->setObjectName(QStringLiteral("Cmd_OK"));
    // As the default button, OK is triggered by Enter.
    Cmd_OK->setDefault(true);
    Cmd_Annulla = new QPushButton(QStringLiteral("Annulla"), this);
    Cmd_Annulla->setObjectName(QStringLiteral("Cmd_Annulla"));

    auto* campi = new QFormLayout;
    campi->addRow(Lbl_Appunti, Spn_Appunti);
    campi->addRow(Chk_Schermo);
    campi->addRow(Lbl_Inattivita, Spn_Inattivita);
    // The note speaks of the two closings above it, not of the copies.
    campi->addRow(nota);
    campi->addRow(Lbl_Copie, Spn_Copie);
    Cmd_Help = PulsanteGuida(*this, guida::Pagina::Opzioni);

    auto* pulsanti = new QHBoxLayout;
    pulsanti->addWidget(Cmd_Help);
    pulsanti->addStretch();
    pulsanti->addWidget(Cmd_OK);
    pulsanti->addWidget(Cmd_Annulla);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(campi);
    layout->addLayout(pulsanti);

    connect(Cmd_OK, &QPushButton::clicked, this, &Frm_Sicurezza::Cmd_OK_Click);
    connect(Cmd_Annulla, &QPushButton::clicked, this, [this] { finestre::Scarica(this); });

    // "1 minuto", "2 minuti".
    const auto unita = [](QSpinBox* casella, const QString& una, const QString& piu) {
        const auto scegli = [=](int n) { casella->setSuffix(n == 1 ? una : piu); };
        connect(casella, &QSpinBox::valueChanged, casella, scegli);
        scegli(casella->value());
    };
    unita(Spn_Appunti, QStringLiteral(" secondo"), QStringLiteral(" secondi"));
    unita(Spn_Inattivita, QStringLiteral(" minuto"), QStringLiteral(" minuti"));

    // The values are loaded only after the suffix handlers are connected, so a loaded value of 1
    // already shows the singular.
    const ImpostazioniSicurezza s = LeggiSicurezza();
    Spn_Appunti->setValue(s.secondiAppunti);
    Chk_Schermo->setChecked(s.bloccaConSchermo);
    Spn_Inattivita->setValue(s.minutiInattivita);
    Spn_Copie->setValue(s.copieArchivio);
}

void Frm_Sicurezza::Cmd_OK_Click() {
    try {
        // The brace order follows the fields as they are read in the constructor: clipboard
        // seconds, lock with screen, inactivity minutes, archive copies.
        ScriviSicurezza({Spn_Appunti->value(), Chk_Schermo->isChecked(), Spn_Inattivita->value(),
                         Spn_Copie->value()});
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        // On failure the dialog stays open with the user's values, so they can retry or cancel.
        return;
    }
    finestre::Scarica(this);
}

} // namespace klavo
