/*
 * Runs the start-up sequence and the password gate. Avvia loads the options, falling back to
 * defaults with a warning on error, then either opens the main window straight away or shows this
 * window. When a password file exists, OK compares the typed text with the stored password. The
 * third wrong try logs the attempt and ends the program. With no password file, the typed text
 * becomes the first password after a confirmation. Nuova Password checks the old password and
 * replaces it with one typed into an input box.
 */
#include "shell/Frm_Password.h"

#include "encryption/BloccoControllo.h"
#include "encryption/NomiCriptati.h"

#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/MisuratorePassword.h"
#include "common/TestoFile.h"
#include "platform/Collocazione.h"
#include "shell/Frm_Principale.h"
#include "shell/Impostazioni.h"
#include "shell/PasswordAvvio.h"
#include "shell/RegistroAccessi.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace klavo {

namespace {

// Builds a flat 32-pixel icon button whose tooltip is also its accessible name.
QToolButton* PulsanteImmagine(QWidget* padre, const QString& nome, const QString& immagine,
                              const QString& suggerimento) {
    auto* b = new QToolButton(padre);
    b->setObjectName(nome);
    b->setIcon(QIcon(immagine));
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setToolTip(suggerimento);
    // A picture alone says nothing to a screen reader.
    b->setAccessibleName(suggerimento);
    return b;
}

QString MessaggioPasswordCambiata(const QString& password) {
    return QStringLiteral("La Password è stata cambiata in '") + password +
           QStringLiteral("'.\r\n\r\nNon dimenticarla!");
}

} // namespace

Frm_Password::Frm_Password()
    : QWidget(nullptr, finestre::CorniceDialogo | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Frm_Password"));
    finestre::AnnunciaDialogo(*this);
    setWindowTitle(TitoloProgramma);
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QIcon(QStringLiteral(":/immagini/lucchetto.png")).pixmap(48));
    Lbl_Password = new QLabel(QStringLiteral("Password:"), this);
    Lbl_Password->setObjectName(QStringLiteral("Lbl_Password"));
    Txt_Password = new QLineEdit(this);
    Txt_Password->setObjectName(QStringLiteral("Txt_Password"));
    Txt_Password->setEchoMode(QLineEdit::Password);
    Txt_Password->setMinimumWidth(180);
    Lbl_Password->setBuddy(Txt_Password);
    Img_OK = PulsanteImmagine(this, QStringLiteral("Img_OK"), QStringLiteral(":/immagini/ok.png"),
                              QStringLiteral("Conferma (INVIO)"));
    Img_New =
        PulsanteImmagine(this, QStringLiteral("Img_New"), QStringLiteral(":/immagini/nuova.png"),
                         QStringLiteral("Nuova Password"));

    auto* griglia = new QGridLayout(this);
    // The padlock spans rows 0 and 1 of column 0. The label spans columns 1 to 3 above the field.
    // The meter, in row 2, sits under the field and both buttons.
    griglia->addWidget(Image1, 0, 0, 2, 1);
    griglia->addWidget(Lbl_Password, 0, 1, 1, 3);
    griglia->addWidget(Txt_Password, 1, 1);
    griglia->addWidget(Img_OK, 1, 2);
    griglia->addWidget(Img_New, 1, 3);
    Misuratore = new MisuratorePassword(this);
    // The meter follows the field's text; it stays hidden until Avvia knows whether a first
    // password is being chosen.
    Misuratore->Segui(Txt_Password);
    Misuratore->hide();
    griglia->addWidget(Misuratore, 2, 1, 1, 3);
    griglia->setSizeConstraint(QLayout::SetFixedSize);

    connect(Img_OK, &QToolButton::clicked, this, &Frm_Password::Img_OK_Click);
    connect(Img_New, &QToolButton::clicked, this, &Frm_Password::Img_New_Click);
    // Enter in the field does the same as clicking OK.
    connect(Txt_Password, &QLineEdit::returnPressed, this, &Frm_Password::Img_OK_Click);
}

void Frm_Password::Avvia() {
    CartellaWindows = Piattaforma::attuale().CartellaWindows();
    PrendiFileUtente();
    RimuoviResiduiCorsa();
    FilePassword = FilePasswordAvvio();
    // Checked once here; the result decides both whether the window is needed and whether the
    // meter shows.
    const bool esistePassword = QFileInfo::exists(FilePassword);
    try {
        CreaImpostazioniPredefinite();
        LeggiOpzioni();
    } catch (const Errore& e) {
        Msg(e.messaggio() + QStringLiteral("\r\n\r\nVerranno usate le opzioni di default."),
            Icona::Esclamazione);
        // When the options cannot be read, these two take fixed defaults and start-up goes on.
        EliminaFileOrigine = true;
        AlgoritmoCodifica = NomeAlgoritmo(AlgoritmoPredefinito);
    }

    // Cases: no password file opens the main window. A file plus a command-line request also opens
    // it. A file with no request turns the flag back on, and the password is asked for.
    if (!ChiediPasswordAvvio) {
        // A password on disk wins over an options file that says otherwise, except for a
        // request from the command line.
        if (!esistePassword || !Piattaforma::attuale().RigaComando().isEmpty()) {
            ApriPrincipale();
            return;
        }
        ChiediPasswordAvvio = true;
    }
    // The meter shows only when no password exists, that is, when the typed text will become the
    // first one.
    Misuratore->setVisible(!esistePassword);
    Colloca(*this, nullptr);
    show();
    Txt_Password->setFocus();
}

void Frm_Password::ApriPrincipale() {
    finestre::Finestra<Frm_Principale>().show();
    // The main window is shown before this one is unloaded.
    finestre::Scarica(this);
}

void Frm_Password::Riprova() {
    Txt_Password->setFocus();
    // Selecting the whole text lets the next attempt overwrite it.
    Txt_Password->selectAll();
}

std::optional<QString> Frm_Password::PasswordSalvata() {
    try {
        return LeggiPasswordAvvio();
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        Riprova();
        return std::nullopt;
    }
}

void Frm_Password::Img_OK_Click() {
    const QString digitata = Txt_Password->text();
    // Checked again at each click, not only at start-up.
    if (QFileInfo::exists(FilePassword)) {
        const std::optional<QString> salvata = PasswordSalvata();
        if (!salvata)
            return;
        // An exact, case-sensitive comparison of the whole text.
        if (*salvata == digitata) {
            ApriPrincipale();
            return;
        }
        // Example: TentativiErrati goes 0 to 1 on the first wrong try and 1 to 2 on the second.
        // The third wrong try finds 2 and ends the program.
        if (TentativiErrati != 2) {
            Msg(QStringLiteral("Password non valida"), Icona::Errore);
            ++TentativiErrati;
            Riprova();
            return;
        }
        // A failure to write the log is reported, but the program still ends.
        try {
            RegistraAccessoNegato();
        } catch (const Errore& e) {
            Msg(e.messaggio(), Icona::Errore);
        }
        Msg(QStringLiteral("Impossibile avviare il programma senza autorizzazione."),
            Icona::Errore);
        finestre::Scarica(this);
        // The window is unloaded before the program is ended.
        Piattaforma::attuale().TerminaProgramma();
        return;
    }

    // No password yet: the one typed becomes the first.
    if (digitata.isEmpty()) {
        Msg(QStringLiteral("Inserire la Password"), Icona::Informazione);
        Txt_Password->setFocus();
        return;
    }
    // Only a new password is checked for characters; an attempt against a stored password is
    // compared as typed.
    if (const auto c = testo::CarattereNonAmmesso(digitata)) {
        Msg(testo::MessaggioCarattereNonAmmesso(*c), Icona::Errore);
        Riprova();
        return;
    }
    // Any answer other than Sì leaves the window open with the text unchanged.
    if (Msg(QStringLiteral("Confermare la Password '") + digitata + QStringLiteral("'?"),
            Icona::Domanda, Pulsanti::SiNo) != Risposta::Si)
        return;
    try {
        ScriviPasswordAvvio(digitata);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        return;
    }
    // The message shows the password in clear before the main window opens.
    Msg(MessaggioPasswordCambiata(digitata), Icona::Esclamazione);
    ApriPrincipale();
}

void Frm_Password::Img_New_Click() {
    // The old password must be typed in the field before it can be changed.
    if (Txt_Password->text().isEmpty()) {
        Msg(QStringLiteral("Inserire la vecchia password"), Icona::Informazione);
        Txt_Password->setFocus();
        return;
    }
    // With no password file there is nothing to change, and the click does nothing.
    if (!QFileInfo::exists(FilePassword))
        return;
    const std::optional<QString> salvata = PasswordSalvata();
    if (!salvata)
        return;
    if (*salvata != Txt_Password->text()) {
        // Not a start-up attempt: TentativiErrati stays as it is.
        Msg(QStringLiteral("Password non valida"), Icona::Errore);
        Riprova();
        return;
    }
    const QString nuova = InputBoxNuovaPassword(QStringLiteral("Digitare la nuova Password:"),
                                                QStringLiteral("Nuova Password"), false);
    // An empty result ends the change with nothing written.
    if (nuova.isEmpty())
        return;
    if (const auto c = testo::CarattereNonAmmesso(nuova)) {
        Msg(testo::MessaggioCarattereNonAmmesso(*c), Icona::Errore);
        return;
    }
    if (Msg(QStringLiteral("Confermare la nuova Password '") + nuova + QStringLiteral("'?"),
            Icona::Domanda, Pulsanti::SiNo) != Risposta::Si)
        return;
    try {
        // Replaced whole: the old password stays until the new file is complete.
        ScriviPasswordAvvio(nuova);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        return;
    }
    // Unlike the first password, a change leaves this window open; the main window opens only
    // through OK.
    Msg(MessaggioPasswordCambiata(nuova), Icona::Esclamazione);
}

} // namespace klavo
