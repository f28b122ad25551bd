#include "archive/Frm_Archivio.h"

#include "archive/BloccoArchivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/Frm_PasswordArchivio.h"
#include "archive/PasswordArchivio.h"
#include "archive/TestiArchivio.h"
#include "common/Attesa.h"
#include "common/Clessidra.h"
#include "common/Errore.h"
#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/MisuratorePassword.h"
#include "platform/Collocazione.h"
#include "platform/Interruzione.h"
#include "platform/Piattaforma.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>

#include <array>
#include <optional>

namespace klavo {

using namespace archivio;
using namespace finestraArchivio;

namespace {

// A key that types a character: printable ones, Backspace and Enter. Undo and redo change the
// text as typing does. Delete and the arrows do not count.
bool TastoCarattere(const QKeyEvent* tasto) {
    if (tasto->matches(QKeySequence::Undo) || tasto->matches(QKeySequence::Redo))
        return true;
    switch (tasto->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString testo = tasto->text();
    return !testo.isEmpty() && testo.front().isPrint();
}

} // namespace

Frm_Archivio::Frm_Archivio() {
    setObjectName(QStringLiteral("Frm_Archivio"));
    setWindowTitle(QStringLiteral("KLAVO - Archivio Password"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    CreaControlli();
    CreaTabella();
    CreaMenu();
    Blocca(true);
}

Frm_Archivio::~Frm_Archivio() = default;

void Frm_Archivio::Apri() {
    if (auto* aperta = finestre::SeCaricata<Frm_Archivio>()) {
        aperta->show();
        aperta->raise();
        aperta->activateWindow();
        return;
    }
    auto& finestra = finestre::Finestra<Frm_Archivio>();
    if (!finestra.Form_Load())
        return;
    Colloca(finestra, finestraPrincipale::Caricata());
    finestra.show();
    finestra.Txt_URL->setFocus();
}

bool Frm_Archivio::Esegui(const std::function<void()>& passo) {
    try {
        passo();
        return true;
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Nessuna);
        return false;
    }
}

bool Frm_Archivio::EseguiLungo(const std::function<void()>& lavoro, Icona icona) {
    QString errore;
    {
        const Clessidra clessidra;
        try {
            EseguiSulFile(lavoro);
            return true;
        } catch (const Errore& e) {
            errore = e.messaggio();
        }
    }
    Msg(errore, icona);
    return false;
}

// An archive whose header (or verifier) asks far more than the usual cost may be a file made to
// hold the computer for minutes: the person is asked before any derivation runs, once a run.
bool Frm_Archivio::CostoAccettato() {
    const std::optional<cifratura::Parametri> costo = CostoVerifica(CartellaWindows);
    if (!costo || !derivazione::CostoElevato(*costo) || cifratura::CostoElevatoConsentito())
        return true;
    if (Msg(cifratura::MessaggioCostoElevato(*costo) +
                QStringLiteral("\r\n\r\nVerificare comunque la password? Rispondere Sì solo se "
                               "il file è davvero il proprio archivio."),
            Icona::Esclamazione, Pulsanti::SiNo, TitoloArchivio, Risposta::No) != Risposta::Si)
        return false;
    cifratura::ConsentiCostoElevato(true);
    return true;
}

// The access check of the archive password, the one place where access to the archive is decided.
bool Frm_Archivio::ConcediAccesso() {
    if (!ArchivioProtetto(CartellaWindows))
        return true;
    if (!CostoAccettato() || !Frm_PasswordArchivio::VerificaAccesso())
        return false;
    if (std::optional<Credenziali> credenziali = Frm_PasswordArchivio::PrendiCredenziali())
        archivio_->ImpostaCredenziali(std::move(*credenziali));
    return true;
}

Frm_Archivio::Preparazione Frm_Archivio::PreparaArchivio() {
    const auto prepara = [this] { archivio_->Prepara(); };
    std::optional<CodiceArchivio> codice;
    QString errore;
    {
        const Clessidra clessidra;
        try {
            EseguiSulFile(prepara);
            return Preparazione::Fatta;
        } catch (const ErroreArchivio& e) {
            codice = e.codice();
            errore = e.messaggio();
        } catch (const Errore& e) {
            errore = e.messaggio();
        }
    }
    if (codice != CodiceArchivio::NonPiuCifrato) {
        Msg(errore, Icona::Nessuna);
        return Preparazione::Fallita;
    }
    // The file is untouched so far; a No leaves it so.
    if (Msg(MessaggioNonPiuCifrato(CartellaWindows) +
                QStringLiteral("\r\n\r\nAprirlo comunque? Se non si sa perché non è più cifrato, "
                               "rispondere No."),
            Icona::Esclamazione, Pulsanti::SiNo, TitoloArchivio, Risposta::No) != Risposta::Si)
        return Preparazione::Rifiutata;
    archivio_->AccettaNonCifrato();
    return EseguiLungo(prepara) ? Preparazione::Fatta : Preparazione::Fallita;
}

bool Frm_Archivio::Form_Load() {
    AccessoArchivio = false;
    archivio_ = std::make_unique<Archivio>(CartellaWindows);
    switch (PreparaArchivio()) {
    case Preparazione::Fatta:
        break;
    case Preparazione::Fallita:
        return true; // the window stays, without an open archive
    case Preparazione::Rifiutata:
        Form_Unload();
        finestre::Scarica(this);
        return false;
    }
    AccessoArchivio = ConcediAccesso();
    if (!AccessoArchivio) {
        Form_Unload();
        finestre::Scarica(this);
        return false;
    }

    std::optional<CodiceArchivio> codice;
    QString errore;
    {
        const Clessidra clessidra;
        try {
            // From now until it is closed, the file lies open: a request to end the program
            // (logout, kill) closes it first.
            interruzione::RinviaSegnali(true);
            EseguiSulFile([this] { archivio_->Apri(); });
        } catch (const ErroreArchivio& e) {
            codice = e.codice();
            errore = e.messaggio();
        } catch (const Errore& e) {
            errore = e.messaggio();
        }
    }
    if (codice == CodiceArchivio::NonRiconosciuto) {
        // Restoring a file that a program ending with the archive open left in the open state
        // has put it back in the closed state: the next opening finds it whole. The program
        // ends here, and the file is not touched again.
        Msg(QStringLiteral("Archivio non riconosciuto.\r\nLa precedente chiusura anomala del "
                           "programma ha causato danni all'archivio.\r\n\r\nProvo a recuperare i "
                           "dati."),
            Icona::Errore, Pulsanti::OK, TitoloArchivio);
        Msg(QStringLiteral("Se al prossimo avvio comparirà lo stesso messaggio di errore, i dati "
                           "non sono stati recuperati."),
            Icona::Informazione);
        terminato_ = true;
        Piattaforma::attuale().TerminaProgramma();
        return false;
    }
    if (!errore.isEmpty()) {
        Msg(errore, Icona::Nessuna);
        return true; // the window stays, without an open archive
    }

    Registrazioni& dati = archivio_->Dati();
    if (dati.Conteggio() != 0) {
        dati.UltimoRecord();
        dati.PrimoRecord();
        Lbl_ID->setText(QStringLiteral("1"));
        CaricaRecord();
    } else {
        Msg(ArchivioVuoto + QStringLiteral("\r\nPer inserire dati, fare clic su 'Nuovo'."),
            Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        Lbl_ID->setText(QStringLiteral("0"));
    }
    Lbl_Registrazioni->setText(QString::number(dati.Conteggio()));
    AggiornaCifratura();
    return true;
}

Archivio* Frm_Archivio::ArchivioAperto() {
    return archivio_ && archivio_->Aperto() ? archivio_.get() : nullptr;
}

void Frm_Archivio::AggiornaCifratura() {
    Archivio* aperto = ArchivioAperto();
    // Encrypting and decrypting start a new record set.
    SeguiModifiche();
    Mnu_Cifra->setChecked(aperto && aperto->Cifrato());
    // Encrypting asks a new password: the archive needs none beforehand.
    Mnu_Cifra->setEnabled(aperto && !nuovo_);
    // An archive with a password closes with the screen from the moment it has one, also when
    // it was set (or the archive encrypted) while the window is open; without one there is
    // nothing to ask again.
    const bool protetto = aperto && ArchivioProtetto(CartellaWindows);
    if (protetto && !blocco_)
        blocco_ = new BloccoArchivio(this, [this] { ChiudiPerBlocco(); });
    else if (!protetto && blocco_)
        delete blocco_;
}

void Frm_Archivio::Mnu_Cifra_Click() {
    if (!ArchivioAperto()) {
        AggiornaCifratura();
        return;
    }
    const bool cifra = !ArchivioAperto()->Cifrato();
    const QString domanda =
        cifra
            ? QStringLiteral(
                  "Cifrare l'archivio con una nuova password?\r\n\r\nNessuna registrazione "
                  "resterà in chiaro sul disco, neppure ad archivio aperto. La password va scelta "
                  "nuova, mai usata altrove: quella attuale è memorizzata in forma recuperabile "
                  "nel file Systm2.dll e in ogni sua copia, e chi l'ha letta potrebbe aprire "
                  "l'archivio. Se la nuova password viene dimenticata, le registrazioni non si "
                  "potranno più recuperare.")
            : QStringLiteral(
                  "Riportare l'archivio ai formati non cifrati?\r\n\r\nLe registrazioni saranno "
                  "di nuovo leggibili da chi ha accesso ai file dell'archivio, e la password "
                  "dell'archivio sarà di nuovo memorizzata in forma recuperabile nel file "
                  "Systm2.dll: chi legge quel file, o una sua copia, la scopre. Da allora non "
                  "usarla per cifrare altro.");
    if (Msg(domanda, cifra ? Icona::Domanda : Icona::Esclamazione, Pulsanti::OKAnnulla,
            TitoloArchivio, cifra ? Risposta::OK : Risposta::Annulla) != Risposta::OK) {
        AggiornaCifratura();
        return;
    }
    std::optional<QString> nuova;
    if (cifra) {
        const QPointer<Frm_Archivio> finestra(this);
        nuova = Frm_PasswordArchivio::ChiediPasswordCifratura();
        // The screen may have locked meanwhile, closing the archive and this window.
        if (!finestra)
            return;
        if (!nuova || !ArchivioAperto()) {
            AggiornaCifratura();
            return;
        }
    }
    const auto cancella = qScopeGuard([&nuova] {
        if (nuova)
            Cancella(*nuova);
    });
    ConservaModifiche();
    Archivio* aperto = ArchivioAperto();
    const bool fatto = EseguiLungo([aperto, &nuova] {
        if (nuova)
            aperto->Cifra(*nuova);
        else
            aperto->Decifra();
    });
    AggiornaCifratura();
    if (fatto)
        Msg(cifra ? QStringLiteral("L'archivio è cifrato con la nuova password.")
                  : QStringLiteral("L'archivio non è più cifrato."),
            Icona::Informazione, Pulsanti::OK, TitoloArchivio);
    if (fatto && cifra)
        SostituisciCopieNonCifrate();
}

void Frm_Archivio::ChiudiPerBlocco() {
    if (terminato_ || !archivio_)
        return;
    if (lavoroSulFile_) {
        QTimer::singleShot(50, this, [this] { ChiudiPerBlocco(); });
        return;
    }
    // Nobody may be at the screen to answer: what was typed is saved without asking, as far as
    // a record can be saved (it needs its password).
    if (AccessoArchivio && Dati() && !Txt_Password->text().isEmpty()) {
        if (nuovo_)
            Esegui([this] { InserisciNuovoRecord(); });
        else if (modificato_ && !Vuoto())
            Esegui([this] { SalvaDati(); });
    }
    nuovo_ = false;
    modificato_ = false;
    Form_Unload();
    finestre::Scarica(this);
}

void Frm_Archivio::closeEvent(QCloseEvent* evento) {
    evento->accept();
    Form_Unload();
    finestre::Scarica(this);
}

void Frm_Archivio::Form_Unload() {
    if (terminato_ || !archivio_)
        return;
    if (AccessoArchivio && Dati()) {
        if (nuovo_) {
            if (Msg(QStringLiteral("Salvare la nuova registrazione?"), Icona::Domanda,
                    Pulsanti::SiNo, TitoloArchivio) == Risposta::Si) {
                if (Txt_Password->text().isEmpty())
                    Msg(QStringLiteral("Non è stata digitata la password!"), Icona::Informazione,
                        Pulsanti::OK, TitoloArchivio);
                else
                    Esegui([this] { InserisciNuovoRecord(); });
            }
        } else if (modificato_ && !Vuoto()) {
            if (Msg(QStringLiteral("Salvare le modifiche apportate alla registrazione corrente?"),
                    Icona::Domanda, Pulsanti::SiNo, TitoloArchivio) == Risposta::Si) {
                if (Txt_Password->text().isEmpty())
                    Msg(QStringLiteral("Non è stata digitata la password."), Icona::Errore,
                        Pulsanti::OK, TitoloArchivio);
                else
                    Esegui([this] { SalvaDati(); });
            }
        }
    }
    CopiaInAttesa();
    EseguiLungo([this] { archivio_->Chiudi(); });
    archivio_.reset();
    interruzione::RinviaSegnali(false);
}

void Frm_Archivio::EseguiSulFile(const std::function<void()>& lavoro) {
    lavoroSulFile_ = true;
    const auto fine = qScopeGuard([this] { lavoroSulFile_ = false; });
    attesa::Esegui(lavoro);
}

void Frm_Archivio::ChiudiPerSegnale(int segnale) {
    auto* finestra = finestre::SeCaricata<Frm_Archivio>();
    // The archive's own file work ends first: the store is closed between its operations only.
    if (finestra && finestra->lavoroSulFile_) {
        QTimer::singleShot(20, [segnale] { ChiudiPerSegnale(segnale); });
        return;
    }
    // Nobody is there to answer the closing questions: changes not yet saved are dropped.
    if (finestra && finestra->archivio_ && !finestra->terminato_) {
        try {
            finestra->archivio_->Chiudi();
        } catch (const Errore&) {
            // The program ends anyway; the next opening restores what was left.
        }
    }
    interruzione::TerminaPerSegnale(segnale);
}

Registrazioni* Frm_Archivio::Dati() const {
    return archivio_ && archivio_->Aperto() ? &archivio_->Dati() : nullptr;
}

bool Frm_Archivio::Vuoto() const {
    const Registrazioni* dati = Dati();
    return !dati || dati->Conteggio() == 0;
}

Registrazione Frm_Archivio::ValoriSchermo() const {
    return {Txt_URL->text(), Txt_UserID->text(), Txt_Password->text(),
            ANote(Txt_Info->toPlainText())};
}

void Frm_Archivio::CaricaRecord() {
    const Registrazione valori = Dati()->Valori();
    Txt_URL->setText(valori[CampoURL]);
    Txt_UserID->setText(valori[CampoUserID]);
    Txt_Password->setText(valori[CampoPassword]);
    Txt_Info->setPlainText(DaNote(valori[CampoInformazioni]));
    for (QLineEdit* t : {Txt_URL, Txt_UserID, Txt_Password})
        t->setCursorPosition(0);
}

void Frm_Archivio::SvuotaCaselle() {
    for (QLineEdit* t : {Txt_URL, Txt_UserID, Txt_Password})
        t->clear();
    Txt_Info->clear();
}

void Frm_Archivio::Blocca(bool bloccate) {
    for (QLineEdit* t : {Txt_URL, Txt_UserID, Txt_Password})
        t->setReadOnly(bloccate);
    Txt_Info->setReadOnly(bloccate);
    // The meter while a password is chosen or changed, the record's own words counted against it.
    if (!bloccate) {
        Misuratore->ImpostaPersonali(robustezza::ParoleDi(Txt_URL->text()) +
                                     robustezza::ParoleDi(Txt_UserID->text()));
        Misuratore->Valuta(Txt_Password->text());
    }
    Misuratore->setVisible(!bloccate);
}

void Frm_Archivio::Chk_Modify_Click() {
    if (Chk_Modify->isChecked()) {
        if (!nuovo_ && Vuoto()) {
            // Nothing to change: the tick is taken back, which locks the boxes again.
            Chk_Modify->setChecked(false);
            return;
        }
        Blocca(false);
        Mnu_Protetti->setChecked(false);
        Mnu_Modifica_Dati->setChecked(true);
    } else {
        Blocca(true);
        Mnu_Protetti->setChecked(true);
        Mnu_Modifica_Dati->setChecked(false);
    }
    Txt_URL->setFocus();
}

void Frm_Archivio::Mnu_Modifica_Dati_Click() {
    if (Vuoto())
        return;
    Chk_Modify->setChecked(true);
    Mnu_Modifica_Dati->setChecked(true);
    Mnu_Protetti->setChecked(false);
}

void Frm_Archivio::Mnu_Protetti_Click() {
    Chk_Modify->setChecked(false);
    Mnu_Protetti->setChecked(true);
    Mnu_Modifica_Dati->setChecked(false);
}

void Frm_Archivio::AbilitaComandi(bool abilita) {
    for (QAction* a : {Mnu_Nuovo, Mnu_Modifica_Dati, Mnu_Protetti, Mnu_Elimina, Mnu_Trova,
                       Mnu_Successivo, Mnu_Protezione, Mnu_Compatta})
        a->setEnabled(abilita);
    if (abilita)
        AggiornaCifratura();
    else
        Mnu_Cifra->setEnabled(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Chk_Modify, Cmd_Del, Cmd_Find, Cmd_Password, Cmd_First,
                                         Cmd_Prev, Cmd_Next, Cmd_Last, Cmd_New})
        w->setEnabled(abilita);
}

void Frm_Archivio::Cmd_Password_Click() {
    Frm_PasswordArchivio::GestisciProtezione();
}

void Frm_Archivio::Mnu_Guida_Click() {
    Piattaforma::attuale().MostraGuida(FileProgramma(QStringLiteral("VLHLP.hlp")),
                                       guida::Pagina::Archivio);
}

bool Frm_Archivio::RifiutaDuranteNuovo() {
    if (!nuovo_)
        return false;
    Msg(QStringLiteral("Salvare prima la nuova registrazione."), Icona::Informazione, Pulsanti::OK,
        TitoloArchivio);
    return true;
}

bool Frm_Archivio::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto == Txt_Filtro) {
        if (evento->type() == QEvent::FocusIn && Dati() && !filtro_.Letto()) {
            const Clessidra clessidra;
            Esegui([this] { filtro_.Leggi(*Dati()); });
        }
        return QMainWindow::eventFilter(oggetto, evento);
    }
    if (evento->type() == QEvent::MouseButtonRelease &&
        (oggetto == Label11 || oggetto == Label12)) {
        if (static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
            if (oggetto == Label11)
                Label11_Click();
            else
                Label12_Click();
        }
        return true;
    }
    if (evento->type() == QEvent::FocusIn) {
        campoRicerca_ = oggetto->objectName();
    } else if (evento->type() == QEvent::KeyPress) {
        const auto* tasto = static_cast<QKeyEvent*>(evento);
        // The boxes' own clipboard keys would go around the Modifica menu's rules.
        if (tasto->matches(QKeySequence::Copy)) {
            Mnu_Copia_Click();
            return true;
        }
        if (tasto->matches(QKeySequence::Cut)) {
            Mnu_Taglia_Click();
            return true;
        }
        if (tasto->matches(QKeySequence::Paste)) {
            Mnu_Incolla_Click();
            return true;
        }
        if (Chk_Modify->isChecked() && TastoCarattere(tasto))
            modificato_ = true;
    }
    return QMainWindow::eventFilter(oggetto, evento);
}

} // namespace klavo
