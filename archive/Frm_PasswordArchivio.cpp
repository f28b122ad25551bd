/*
 * Runs the archive password dialog: one instance reused for access, setting, changing and
 * encrypting, whose purpose Prepara writes into the window title and ScopoAttuale reads back.
 * VerificaAccesso and ChiediPasswordCifratura show it modally and unload it afterwards; the Enter
 * handlers leave their results in the file-scope credenzialiAccesso and passwordCifratura.
 * GestisciProtezione shows it non-modally, and it unloads itself on closing. Verifica checks a
 * typed password against the stored one for every handler that needs it.
 */
#include "archive/Frm_PasswordArchivio.h"

#include "archive/Archivio.h"
#include "archive/Frm_Archivio.h"
#include "archive/PasswordArchivio.h"
#include "common/Attesa.h"
#include "common/Clessidra.h"
#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/MisuratorePassword.h"
#include "common/PulsanteGuida.h"
#include "platform/Piattaforma.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace klavo {

using namespace archivio;

namespace {

const QString TitoloArchivio = QStringLiteral("Archivio");
const QString PasswordNonValida = QStringLiteral("Password non valida.");

QString ApriPerCambiare() {
    return QStringLiteral("L'archivio è cifrato: aprirlo nella finestra Archivio Password per "
                          "cambiarne o eliminarne la password.");
}

const QString CaptionAccesso = QStringLiteral("Accesso");
const QString CaptionImposta = QStringLiteral("Password Archivio");
const QString CaptionCambia = QStringLiteral("Cambia password Archivio");
const QString CaptionCifra = QStringLiteral("Cifra l'archivio");

// Results shared between the handlers and the static callers; each is handed out with
// std::exchange, so it is taken only once.
std::optional<Credenziali> credenzialiAccesso;
std::optional<QString> passwordCifratura;

// The archive that the archive window holds open, if any.
Archivio* ArchivioAperto() {
    // Nothing is returned when the archive window is not loaded.
    auto* finestra = finestre::SeCaricata<Frm_Archivio>();
    return finestra ? finestra->ArchivioAperto() : nullptr;
}

void AggiornaFinestraArchivio() {
    if (auto* finestra = finestre::SeCaricata<Frm_Archivio>())
        finestra->AggiornaCifratura();
}

// The background of the second box: grey while it is disabled, the colour of text boxes once
// it is in use.
void SfondoCasella(QLineEdit* casella, QPalette::ColorRole ruolo) {
    // All three colour groups get the same Base, otherwise the Disabled group would keep its own
    // colour.
    QPalette tavolozza = casella->palette();
    const QColor colore = casella->style()->standardPalette().color(ruolo);
    for (auto gruppo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        tavolozza.setColor(gruppo, QPalette::Base, colore);
    casella->setPalette(tavolozza);
}

} // namespace

Frm_PasswordArchivio::Frm_PasswordArchivio()
    : QDialog(nullptr, finestre::CorniceDialogo | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Frm_PasswordArchivio"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/lucchetto.png")));

    Label1 = new QLabel(QStringLiteral("Password archivio:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Txt_Password = new QLineEdit(this);
    Txt_Password->setObjectName(QStringLiteral("Txt_Password"));
    Txt_Password->setEchoMode(QLineEdit::Password);
    Txt_Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Txt_Conferma = new QLineEdit(this);
    Txt_Conferma->setObjectName(QStringLiteral("Txt_Conferma"));
    Txt_Conferma->setToolTip(QStringLiteral("Invio per OK"));
    Label1->setBuddy(Txt_Password);
    Label2->setBuddy(Txt_Conferma);
    Cmd_Elimina = new QPushButton(QStringLiteral("Elimina password"), this);
    Cmd_Elimina->setObjectName(QStringLiteral("Cmd_Elimina"));
    Cmd_Elimina->setToolTip(QStringLiteral("Elimina la protezione all'Archivio"));
    // Enter belongs to the boxes: the button is never the dialog's default.
    Cmd_Elimina->setAutoDefault(false);

    // Wide enough for the longest caption in a bold title bar beside the frame's buttons.
    QFont titolo = font();
    titolo.setBold(true);
    // The change caption is the longest of the four; 120 pixels leave room for the frame's buttons
    // beside it.
    const int larghezza = QFontMetrics(titolo).horizontalAdvance(CaptionCambia) + 120;
    for (QLineEdit* t : {Txt_Password, Txt_Conferma}) {
        t->setMinimumWidth(larghezza);
        // Both boxes take at most 255 characters.
        t->setMaxLength(255);
    }

    auto* colonna = new QVBoxLayout(this);
    colonna->addWidget(Label1);
    colonna->addWidget(Txt_Password);
    colonna->addSpacing(6);
    colonna->addWidget(Label2);
    colonna->addWidget(Txt_Conferma);
    // Under both boxes: the new password is the first one, or the second when changing.
    Misuratore = new MisuratorePassword(this);
    colonna->addWidget(Misuratore);
    colonna->addSpacing(6);
    Cmd_Help = PulsanteGuida(*this, guida::Pagina::PasswordArchivio);
    Cmd_Help->setFixedWidth(Cmd_Help->sizeHint().height() + 8);
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addWidget(Cmd_Help);
    pulsanti->addStretch();
    pulsanti->addWidget(Cmd_Elimina);
    colonna->addLayout(pulsanti);
    // The dialog's size follows the layout, so showing or hiding Cmd_Elimina and Misuratore
    // resizes it.
    colonna->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(Txt_Password, Txt_Conferma);
    setTabOrder(Txt_Conferma, Cmd_Elimina);
    setTabOrder(Cmd_Elimina, Cmd_Help);

    connect(Txt_Password, &QLineEdit::returnPressed, this,
            &Frm_PasswordArchivio::Txt_Password_Invio);
    connect(Txt_Conferma, &QLineEdit::returnPressed, this,
            &Frm_PasswordArchivio::Txt_Conferma_Invio);
    connect(Cmd_Elimina, &QPushButton::clicked, this, &Frm_PasswordArchivio::Cmd_Elimina_Click);
    // Typing in either box rates again; when changing, the new password is in Txt_Conferma,
    // otherwise in Txt_Password. Nothing is rated while the meter is hidden, as during the access
    // check.
    for (QLineEdit* t : {Txt_Password, Txt_Conferma})
        connect(t, &QLineEdit::textChanged, this, [this] {
            if (Misuratore->isVisibleTo(this))
                Misuratore->Valuta(ScopoAttuale() == Scopo::Cambia ? Txt_Conferma->text()
                                                                   : Txt_Password->text());
        });

    // A new instance starts in the access state.
    Prepara(Scopo::Accesso);
}

void Frm_PasswordArchivio::Prepara(Scopo scopo) {
    // The design state, from which every purpose starts.
    setWindowTitle(CaptionAccesso);
    Label1->setText(QStringLiteral("Password archivio:"));
    Label2->setText(QStringLiteral("Conferma:"));
    Label2->setEnabled(false);
    Txt_Conferma->setEnabled(false);
    SfondoCasella(Txt_Conferma, QPalette::Button);
    Cmd_Elimina->hide();
    // The meter is cleared on every reset, so no earlier password's rating stays on show.
    Misuratore->setVisible(scopo != Scopo::Accesso);
    Misuratore->Valuta(QString());
    if (scopo == Scopo::Accesso)
        return;

    // ScopoAttuale relies on these captions being different from each other; a title matching none
    // of them reads back as Accesso.
    setWindowTitle(scopo == Scopo::Imposta ? CaptionImposta
                   : scopo == Scopo::Cifra ? CaptionCifra
                                           : CaptionCambia);
    if (scopo == Scopo::Cifra)
        Label1->setText(QStringLiteral("Nuova password:"));
    if (scopo == Scopo::Cambia) {
        Label2->setText(QStringLiteral("Nuova Password:"));
        Cmd_Elimina->show();
    }
    SfondoCasella(Txt_Conferma, QPalette::Base);
    Label2->setEnabled(true);
    Txt_Conferma->setEnabled(true);
}

// The purpose is recovered from the title alone: any other title gives Accesso.
Frm_PasswordArchivio::Scopo Frm_PasswordArchivio::ScopoAttuale() const {
    if (windowTitle() == CaptionImposta)
        return Scopo::Imposta;
    if (windowTitle() == CaptionCambia)
        return Scopo::Cambia;
    if (windowTitle() == CaptionCifra)
        return Scopo::Cifra;
    return Scopo::Accesso;
}

bool Frm_PasswordArchivio::Modale() const {
    const Scopo scopo = ScopoAttuale();
    return scopo == Scopo::Accesso || scopo == Scopo::Cifra;
}

std::optional<Credenziali> Frm_PasswordArchivio::PrendiCredenziali() {
    // The first call after a successful access returns the credentials and clears them; later
    // calls return nothing.
    return std::exchange(credenzialiAccesso, std::nullopt);
}

bool Frm_PasswordArchivio::VerificaAccesso() {
    // Both results are reset before showing, so closing the dialog without the right password
    // returns false and leaves no stale credentials.
    AccessoArchivio = false;
    credenzialiAccesso.reset();
    auto& dialogo = finestre::Finestra<Frm_PasswordArchivio>();
    dialogo.Prepara(Scopo::Accesso);
    // The access check does not clear the boxes, unlike the encryption prompt.
    dialogo.Txt_Password->setFocus();
    Piattaforma::attuale().EseguiModale(dialogo);
    // The instance is unloaded after the modal loop only if finestre still holds this same one.
    if (finestre::SeCaricata<Frm_PasswordArchivio>() == &dialogo)
        finestre::Scarica(&dialogo);
    return AccessoArchivio;
}

std::optional<QString> Frm_PasswordArchivio::ChiediPasswordCifratura() {
    passwordCifratura.reset();
    auto& dialogo = finestre::Finestra<Frm_PasswordArchivio>();
    dialogo.Prepara(Scopo::Cifra);
    // Both boxes start empty, so no earlier text is offered as the new password.
    dialogo.Txt_Password->clear();
    dialogo.Txt_Conferma->clear();
    dialogo.Txt_Password->setFocus();
    Piattaforma::attuale().EseguiModale(dialogo);
    if (finestre::SeCaricata<Frm_PasswordArchivio>() == &dialogo)
        finestre::Scarica(&dialogo);
    // Nothing when the dialog was closed without a confirmed password.
    return std::exchange(passwordCifratura, std::nullopt);
}

void Frm_PasswordArchivio::GestisciProtezione() {
    Scopo scopo = Scopo::Imposta;
    // A stored password file means the path is changing, and only after the user agrees; otherwise
    // a first password is set.
    if (ArchivioProtetto(CartellaWindows)) {
        if (Msg(QStringLiteral("Password già impostata. Cambiarla?"), Icona::Domanda,
                Pulsanti::OKAnnulla, TitoloArchivio) != Risposta::OK)
            return;
        scopo = Scopo::Cambia;
    }
    auto& dialogo = finestre::Finestra<Frm_PasswordArchivio>();
    dialogo.Prepara(scopo);
    // The dialog is not modal here: the result comes from the Enter handlers and from
    // Cmd_Elimina_Click.
    dialogo.show();
    dialogo.raise();
    dialogo.activateWindow();
    dialogo.Txt_Password->setFocus();
}

// Three outcomes: outer nothing, a read error already reported; inner nothing, a wrong password; a
// value, the credentials derived from it.
std::optional<std::optional<Credenziali>> Frm_PasswordArchivio::Verifica(const QString& digitata) {
    QString errore;
    std::optional<Credenziali> credenziali;
    {
        const Clessidra clessidra;
        // Errors become a message inside the wait, so the message box appears only after the
        // hourglass is gone.
        attesa::Esegui([&] {
            try {
                // The file may have been removed since the dialog opened.
                if (!ArchivioProtetto(CartellaWindows))
                    throw Errore(QStringLiteral(
                                     "Il file della password dell'Archivio \"%1\" non esiste più.")
                                     .arg(FilePassword(CartellaWindows)));
                credenziali = VerificaPasswordArchivio(CartellaWindows, digitata);
            } catch (const Errore& e) {
                errore = e.messaggio();
            }
        });
    }
    if (!errore.isEmpty()) {
        Msg(errore, Icona::Errore, Pulsanti::OK, TitoloArchivio);
        return std::nullopt;
    }
    return credenziali;
}

bool Frm_PasswordArchivio::Scrivi(const QString& password) {
    try {
        ScriviPasswordArchivio(CartellaWindows, password);
        return true;
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, TitoloArchivio);
        return false;
    }
}

void Frm_PasswordArchivio::Riprova() {
    Txt_Password->setFocus();
    // Selects the whole text, so typing again replaces it.
    Txt_Password->home(false);
    Txt_Password->end(true);
}

void Frm_PasswordArchivio::Chiudi() {
    // The modal purposes only end their loop; the non-modal ones unload at once.
    if (Modale())
        accept(); // the caller unloads it once the modal loop has ended
    else
        finestre::Scarica(this);
}

void Frm_PasswordArchivio::Txt_Password_Invio() {
    // Outside the access check, Enter in the first box only moves on to the second.
    if (ScopoAttuale() != Scopo::Accesso) {
        Txt_Conferma->setFocus();
        return;
    }
    std::optional<std::optional<Credenziali>> esito = Verifica(Txt_Password->text());
    // Without an outer value, the message has already been shown; a wrong password gets its own.
    // Either way the dialog stays open with the text selected.
    if (!esito || !*esito) {
        AccessoArchivio = false;
        if (esito)
            Msg(PasswordNonValida, Icona::Errore, Pulsanti::OK, TitoloArchivio);
        Riprova();
        return;
    }
    // Stored before Chiudi, so the code after VerificaAccesso can take the credentials with
    // PrendiCredenziali.
    credenzialiAccesso = std::move(*esito);
    AccessoArchivio = true;
    Chiudi();
}

void Frm_PasswordArchivio::Txt_Conferma_Invio() {
    const Scopo scopo = ScopoAttuale();
    if (scopo == Scopo::Accesso)
        return;
    // The checks run in order: first box filled, second box filled, and then the two boxes
    // matching.
    if (Txt_Password->text().isEmpty()) {
        Msg(scopo == Scopo::Cifra ? QStringLiteral("Digitare la nuova password dell'Archivio.")
                                  : QStringLiteral("Digitare la password dell'Archivio."),
            Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        Txt_Password->setFocus();
        return;
    }
    if (Txt_Conferma->text().isEmpty()) {
        Msg(scopo == Scopo::Cambia ? QStringLiteral("Digitare la nuova password.")
                                   : QStringLiteral("Confermare la password per l'Archivio."),
            Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        Txt_Conferma->setFocus();
        return;
    }
    const QString nuova = Txt_Conferma->text();
    // When changing, the first box holds the current password and the second the new one, so only
    // the other purposes require both to be equal. "abc" against "abd" is refused.
    if (scopo != Scopo::Cambia && Txt_Password->text() != nuova) {
        Msg(QStringLiteral("Le due password sono diverse!"), Icona::Informazione, Pulsanti::OK,
            TitoloArchivio);
        Txt_Conferma->setFocus();
        return;
    }
    if (scopo == Scopo::Cifra) {
        try {
            // A refused password is reported, and the second box is emptied for a fresh
            // confirmation.
            ControllaPasswordCifratura(CartellaWindows, nuova);
        } catch (const Errore& e) {
            Msg(e.messaggio(), Icona::Informazione, Pulsanti::OK, TitoloArchivio);
            Txt_Conferma->clear();
            Riprova();
            return;
        }
        // The archive's encryption protects for real: a weak password is questioned first.
        if (!AccettaPasswordDebole(robustezza::Valuta(nuova))) {
            Riprova();
            return;
        }
        // Picked up by ChiediPasswordCifratura once the modal loop ends.
        passwordCifratura = nuova;
        Chiudi();
        return;
    }
    if (scopo == Scopo::Imposta) {
        // When writing fails, the message is shown and the dialog stays open.
        if (!Scrivi(nuova))
            return;
        // The open archive may now be encrypted with it.
        if (Archivio* aperto = ArchivioAperto())
            aperto->ImpostaCredenziali(Credenziali{Segreto::DaTesto(nuova), std::nullopt});
        AggiornaFinestraArchivio();
        Msg(QStringLiteral("L'archivio è protetto con password '") + nuova + QStringLiteral("'."),
            Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        Chiudi();
        return;
    }
    // When changing, the current password from the first box must be verified before anything is
    // written.
    const std::optional<std::optional<Credenziali>> esito = Verifica(Txt_Password->text());
    if (!esito)
        return;
    if (!*esito) {
        Msg(PasswordNonValida, Icona::Errore);
        Txt_Password->setFocus();
        return;
    }
    // An encrypted archive is sealed anew under the new password, which only its holder can do.
    if (Archivio* aperto = ArchivioAperto()) {
        QString errore;
        {
            const Clessidra clessidra;
            attesa::Esegui([&] {
                try {
                    aperto->CambiaPassword(nuova);
                } catch (const Errore& e) {
                    errore = e.messaggio();
                }
            });
        }
        if (!errore.isEmpty()) {
            Msg(errore, Icona::Errore, Pulsanti::OK, TitoloArchivio);
            return;
        }
    } else if ((*esito)->chiavi) {
        Msg(ApriPerCambiare(), Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        return;
    } else if (!Scrivi(nuova)) {
        return;
    }
    Msg(QStringLiteral("La nuova password dell'Archivio è '") + nuova + QStringLiteral("'."),
        Icona::Informazione, Pulsanti::OK, TitoloArchivio);
    Chiudi();
}

void Frm_PasswordArchivio::Cmd_Elimina_Click() {
    // Removal needs the current password typed in the first box.
    if (Txt_Password->text().isEmpty()) {
        Msg(QStringLiteral("Digitare la password dell'archivio."), Icona::Informazione,
            Pulsanti::OK, TitoloArchivio);
        Txt_Password->setFocus();
        return;
    }
    // A file that vanished meanwhile has removed the protection already: nothing to check.
    bool cifrato = false;
    if (ArchivioProtetto(CartellaWindows)) {
        const std::optional<std::optional<Credenziali>> esito = Verifica(Txt_Password->text());
        if (!esito)
            return;
        if (!*esito) {
            Msg(PasswordNonValida, Icona::Errore, Pulsanti::OK, TitoloArchivio);
            Txt_Password->setFocus();
            return;
        }
        // cifrato is true only when verification derived keys.
        cifrato = (*esito)->chiavi.has_value();
    }
    Archivio* aperto = ArchivioAperto();
    // Removing the protection from an encrypted archive needs that archive open and encrypted in
    // the archive window; otherwise a message is shown and nothing is removed.
    if (cifrato && !(aperto && aperto->Cifrato())) {
        Msg(ApriPerCambiare(), Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        return;
    }
    if (Msg(QStringLiteral("Attenzione: qualsiasi utente potrà visualizzare l'Archivio!\r\n\r\n"
                           "Rimuovere la protezione?"),
            Icona::Esclamazione, Pulsanti::SiNo, TitoloArchivio) != Risposta::Si)
        return;
    QString errore;
    {
        const Clessidra clessidra;
        // As in Verifica, errors are collected during the wait and shown after it.
        attesa::Esegui([&] {
            try {
                // An encrypted archive goes back to the plain formats first: without its
                // password it could never be read again. The password is not written down on
                // the way, not even for a moment.
                if (cifrato)
                    aperto->Decifra(false);
                EliminaPasswordArchivio(CartellaWindows);
            } catch (const Errore& e) {
                errore = e.messaggio();
            }
        });
    }
    // The archive window is refreshed even after an error, because decryption may have succeeded
    // before the password file could be deleted.
    AggiornaFinestraArchivio();
    if (!errore.isEmpty()) {
        Msg(errore, Icona::Nessuna);
        return;
    }
    Chiudi();
}

void Frm_PasswordArchivio::keyPressEvent(QKeyEvent* evento) {
    // The close box is the only way to cancel: Escape does not close the dialog.
    if (evento->key() == Qt::Key_Escape) {
        evento->accept();
        return;
    }
    QDialog::keyPressEvent(evento);
}

void Frm_PasswordArchivio::closeEvent(QCloseEvent* evento) {
    // Only the non-modal purposes unload themselves on a close that was accepted; the modal ones
    // are left to their caller.
    QDialog::closeEvent(evento);
    if (evento->isAccepted() && !Modale() && finestre::SeCaricata<Frm_PasswordArchivio>() == this)
        finestre::Scarica(this);
}

} // namespace klavo
