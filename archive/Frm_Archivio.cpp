#include "archive/Frm_Archivio.h"

#include "archive/BloccoArchivio.h"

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
#include "platform/Collocazione.h"
#include "platform/Interruzione.h"
#include "platform/Piattaforma.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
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

// The access check of the archive password, the one place where access to the archive is decided.
bool Frm_Archivio::ConcediAccesso() {
    if (!ArchivioProtetto(CartellaWindows))
        return true;
    if (!Frm_PasswordArchivio::VerificaAccesso())
        return false;
    if (std::optional<Credenziali> credenziali = Frm_PasswordArchivio::PrendiCredenziali())
        archivio_->ImpostaCredenziali(std::move(*credenziali));
    return true;
}

bool Frm_Archivio::Form_Load() {
    AccessoArchivio = false;
    archivio_ = std::make_unique<Archivio>(CartellaWindows);
    if (!EseguiLungo([this] { archivio_->Prepara(); }))
        return true; // the window stays, without an open archive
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
    if (ArchivioProtetto(CartellaWindows))
        new BloccoArchivio(this, [this] { ChiudiPerBlocco(); });
    AggiornaCifratura();
    return true;
}

Archivio* Frm_Archivio::ArchivioAperto() {
    return archivio_ && archivio_->Aperto() ? archivio_.get() : nullptr;
}

void Frm_Archivio::AggiornaCifratura() {
    Archivio* aperto = ArchivioAperto();
    Mnu_Cifra->setChecked(aperto && aperto->Cifrato());
    Mnu_Cifra->setEnabled(aperto && !nuovo_ && aperto->HaCredenziali() &&
                          ArchivioProtetto(CartellaWindows));
}

void Frm_Archivio::Mnu_Cifra_Click() {
    Archivio* aperto = ArchivioAperto();
    if (!aperto) {
        AggiornaCifratura();
        return;
    }
    const bool cifra = !aperto->Cifrato();
    const QString domanda =
        cifra ? QStringLiteral("Cifrare l'archivio con la sua password?\r\n\r\nNessuna "
                               "registrazione resterà in chiaro sul disco, neppure ad archivio "
                               "aperto. Se la password viene dimenticata, le registrazioni non si "
                               "potranno più recuperare.")
              : QStringLiteral("Riportare l'archivio ai formati non cifrati?\r\n\r\nLe "
                               "registrazioni saranno di nuovo leggibili da chi ha accesso ai file "
                               "dell'archivio.");
    if (Msg(domanda, Icona::Domanda, Pulsanti::OKAnnulla, TitoloArchivio) != Risposta::OK) {
        AggiornaCifratura();
        return;
    }
    ConservaModifiche();
    const bool fatto = EseguiLungo([aperto, cifra] {
        if (cifra)
            aperto->Cifra();
        else
            aperto->Decifra();
    });
    AggiornaCifratura();
    if (fatto)
        Msg(cifra ? QStringLiteral("L'archivio è cifrato.")
                  : QStringLiteral("L'archivio non è più cifrato."),
            Icona::Informazione, Pulsanti::OK, TitoloArchivio);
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
