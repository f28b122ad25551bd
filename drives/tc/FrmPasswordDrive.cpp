/*
 * Asks for a drive's password and optional PIM. OK closes the dialog only when the password box is
 * not empty and Pim() reads a valid value. The caller then reads TxtPassword and Pim() and clears
 * both boxes itself. Cancelling rejects the dialog.
 */
#include "drives/tc/FrmPasswordDrive.h"

#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Messaggi.h"
#include "drives/Formati.h"
#include "drives/tc/ComandiTc.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace klavo {

FrmPasswordDrive::FrmPasswordDrive(const QString& nome, QWidget* padre)
    : QDialog(padre, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("FrmPasswordDrive"));
    setWindowTitle(tc::TitoloTc);
    LblPassword = new QLabel(QStringLiteral("Password del drive \"%1\":").arg(nome), this);
    LblPassword->setObjectName(QStringLiteral("LblPassword"));
    TxtPassword = new QLineEdit(this);
    TxtPassword->setObjectName(QStringLiteral("TxtPassword"));
    TxtPassword->setEchoMode(QLineEdit::Password);
    LblPassword->setBuddy(TxtPassword);
    TxtPim = new QLineEdit(this);
    TxtPim->setObjectName(QStringLiteral("TxtPim"));
    // The PIM is masked like the password.
    TxtPim->setEchoMode(QLineEdit::Password);
    // The validator lets at most seven digits be typed, or none. The value and its range are then
    // left to LeggiPim.
    TxtPim->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), TxtPim));
    auto* etichettaPim =
        new QLabel(QStringLiteral("PIM (solo se scelto alla creazione del drive):"), this);
    etichettaPim->setBuddy(TxtPim);
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    CmdAnnulla->setObjectName(QStringLiteral("CmdAnnulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblPassword);
    layout->addWidget(TxtPassword);
    layout->addWidget(etichettaPim);
    layout->addWidget(TxtPim);
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(CmdOK);
    pulsanti->addWidget(CmdAnnulla);
    layout->addLayout(pulsanti);
    setMinimumWidth(380);
    // An empty password makes the click do nothing. An invalid PIM shows Pim()'s message and keeps
    // the dialog open.
    connect(CmdOK, &QPushButton::clicked, this, [this] {
        if (!TxtPassword->text().isEmpty() && Pim())
            accept();
    });
    connect(CmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    TxtPassword->setFocus();
}

// LeggiPim reads the text by VeraCrypt's rules. Its Errore is turned into a message box and an
// empty result, so callers only need to test for a value.
std::optional<quint32> FrmPasswordDrive::Pim() const {
    try {
        return volume::LeggiPim(TxtPim->text(), volume::Formato::VeraCrypt);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Esclamazione, Pulsanti::OK, tc::TitoloTc);
        return std::nullopt;
    }
}

} // namespace klavo
