#pragma once

// The archive password dialog, in four purposes told apart by its caption: the access check as
// the archive opens ("Accesso"), a first password ("Password Archivio"), changing or removing it
// ("Cambia password Archivio"), and the new password that encrypting the archive asks for
// ("Cifra l'archivio"). Enter confirms; the close box cancels. One instance.

#include "archive/PasswordArchivio.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace klavo {
class MisuratorePassword;
}

namespace klavo {

class Frm_PasswordArchivio : public QDialog {
    Q_OBJECT
public:
    Frm_PasswordArchivio();

    // The access check, modal: true once the right password is typed, false when the dialog is
    // closed. Sets AccessoArchivio.
    static bool VerificaAccesso();
    // What the last access check that let the user in derived from the password, taken once:
    // the archive then opens with it.
    static std::optional<archivio::Credenziali> PrendiCredenziali();
    // Cmd_Password and Mnu_Protezione: the set dialog, or, when a password exists and the user
    // agrees to change it, the change dialog; neither is modal.
    static void GestisciProtezione();
    // "Cifra l'archivio": a new password, typed twice, modal; nothing when the dialog is closed.
    // Never the password that Systm2.dll holds now (ControllaPasswordCifratura).
    static std::optional<QString> ChiediPasswordCifratura();

    void Txt_Password_Invio();
    void Txt_Conferma_Invio();
    void Cmd_Elimina_Click();

    QLabel* Label1;
    QLineEdit* Txt_Password;
    QLabel* Label2;
    QLineEdit* Txt_Conferma;
    QPushButton* Cmd_Elimina;
    // "?", and F1, open the help on the dialog's page.
    QPushButton* Cmd_Help;
    // The new password's strength: hidden for the access check.
    MisuratorePassword* Misuratore;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    enum class Scopo { Accesso, Imposta, Cambia, Cifra };
    void Prepara(Scopo scopo);
    Scopo ScopoAttuale() const;
    // The purposes shown modal, which the caller unloads.
    bool Modale() const;
    // The typed password checked against the stored one (under the hourglass: it may be a
    // derivation); nothing after a message when the file cannot be read.
    std::optional<std::optional<archivio::Credenziali>> Verifica(const QString& digitata);
    bool Scrivi(const QString& password);
    void Riprova();
    void Chiudi();
};

} // namespace klavo
