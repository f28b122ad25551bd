/*
 * Builds the main window's menu bar and holds the handlers of the Opzioni and Strumenti items. The
 * Crea* methods add the top-level menus through the Voce, VoceSpuntabile, Sottomenu and Separatore
 * helpers. Each item is tied to a lambda that either calls a handler here or opens another form.
 * The option handlers keep each checkable item and the global option it mirrors in step, and
 * SpuntaAlgoritmo is the one place that turns AlgoritmoCodifica into checks. Modal forms run
 * through Piattaforma::attuale().EseguiModale and are unloaded afterwards; modeless ones go
 * through MostraSopra.
 */
#include "shell/Frm_Principale.h"

// The main window's menus, and the handlers of the Opzioni and Strumenti items.

#include "archive/Frm_Archivio.h"
#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Menu.h"
#include "common/Messaggi.h"
#include "common/MisuratorePassword.h"
#include "common/TestoFile.h"
#include "drives/ComandiDrive.h"
#include "drives/FrmDriveVirtuale.h"
#include "drives/klavousb/FrmKlavoUSB.h"
#include "encryption/NomiCriptati.h"
#include "generator/Frm_Crea_Password.h"
#include "platform/Collocazione.h"
#include "shell/FrmAccessi.h"
#include "shell/FrmAltreOpzioni.h"
#include "shell/Frm_Estensioni.h"
#include "shell/Frm_Sicurezza.h"
#include "shell/Opzioni.h"
#include "shell/PasswordAvvio.h"
#include "shell/frmAbout.h"

#include <QMenuBar>

namespace klavo {

namespace {

// A window that is not modal, opened from the main window: centred over it the first time.
template <class T> void MostraSopra(const QWidget* principale) {
    T& finestra = finestre::Finestra<T>();
    // Only a hidden window is placed, so one already open keeps the spot the user moved it to and
    // is just brought to the front.
    if (!finestra.isVisible())
        Colloca(finestra, principale);
    finestra.show();
    finestra.raise();
}

} // namespace

void Frm_Principale::CreaMenuCripta() {
    Mnu_Cripta = menuBar()->addMenu(QStringLiteral("&Cripta"));
    // The name goes on both the QMenu and its menu action, so a lookup by object name finds either
    // one.
    Mnu_Cripta->setObjectName(QStringLiteral("Mnu_Cripta"));
    Mnu_Cripta->menuAction()->setObjectName(QStringLiteral("Mnu_Cripta"));
    // F3 and F4 encrypt and F7 and F8 decrypt. The lambdas call the same handlers as the four
    // buttons, so a menu choice and a click behave alike.
    Mnu_File = Voce(
        Mnu_Cripta, QStringLiteral("Mnu_File"), QStringLiteral("&File"),
        [this] { Cmd_Cripta_File_Click(); }, QKeySequence(Qt::Key_F3));
    Separatore(Mnu_Cripta, QStringLiteral("sep1"));
    Mnu_Cartella = Voce(
        Mnu_Cripta, QStringLiteral("Mnu_Cartella"), QStringLiteral("&Cartella"),
        [this] { Cmd_Cripta_Cartella_Click(); }, QKeySequence(Qt::Key_F4));

    Mnu_Decripta = menuBar()->addMenu(QStringLiteral("&Decripta"));
    Mnu_Decripta->setObjectName(QStringLiteral("Mnu_Decripta"));
    Mnu_Decripta->menuAction()->setObjectName(QStringLiteral("Mnu_Decripta"));
    Mnu_File2 = Voce(
        Mnu_Decripta, QStringLiteral("Mnu_File2"), QStringLiteral("&File"),
        [this] { Cmd_Decripta_File_Click(); }, QKeySequence(Qt::Key_F7));
    Separatore(Mnu_Decripta, QStringLiteral("sep2"));
    Mnu_Cartella2 = Voce(
        Mnu_Decripta, QStringLiteral("Mnu_Cartella2"), QStringLiteral("&Cartella"),
        [this] { Cmd_Decripta_Cartella_Click(); }, QKeySequence(Qt::Key_F8));
}

void Frm_Principale::CreaMenuOpzioni() {
    Mnu_Opzioni = menuBar()->addMenu(QStringLiteral("&Opzioni"));
    Mnu_Opzioni->setObjectName(QStringLiteral("Mnu_Opzioni"));
    Mnu_Opzioni->menuAction()->setObjectName(QStringLiteral("Mnu_Opzioni"));
    Mnu_Elimina =
        VoceSpuntabile(Mnu_Opzioni, QStringLiteral("Mnu_Elimina"),
                       QStringLiteral("&Elimina il file origine"), [this] { Mnu_Elimina_Click(); });
    Separatore(Mnu_Opzioni, QStringLiteral("sep5"));
    // The three algorithm items form a submenu whose checks are set only through SpuntaAlgoritmo,
    // not by each item on its own.
    Mnu_Algoritmo = Sottomenu(Mnu_Opzioni, QStringLiteral("Mnu_Algoritmo"),
                              QStringLiteral("&Algoritmo di crittografia"));
    Mnu_Veloce = VoceSpuntabile(Mnu_Algoritmo, QStringLiteral("Mnu_Veloce"),
                                QStringLiteral("&Veloce"), [this] { Mnu_Veloce_Click(); });
    Mnu_Sicuro = VoceSpuntabile(Mnu_Algoritmo, QStringLiteral("Mnu_Sicuro"),
                                QStringLiteral("&Sicuro"), [this] { Mnu_Sicuro_Click(); });
    Mnu_Forte = VoceSpuntabile(Mnu_Algoritmo, QStringLiteral("Mnu_Forte"), QStringLiteral("&Forte"),
                               [this] { Mnu_Forte_Click(); });
    Separatore(Mnu_Opzioni, QStringLiteral("sep3"));
    Mnu_Chiedi_Password = VoceSpuntabile(Mnu_Opzioni, QStringLiteral("Mnu_Chiedi_Password"),
                                         QStringLiteral("Chiedi &Password all'avvio"),
                                         [this] { Mnu_Chiedi_Password_Click(); });
    Separatore(Mnu_Opzioni, QStringLiteral("sep3_1"));
    Mnu_Salva_Adesso =
        Voce(Mnu_Opzioni, QStringLiteral("Mnu_Salva_Adesso"),
             QStringLiteral("&Salva opzioni adesso"), [this] { Mnu_Salva_Adesso_Click(); });
    Mnu_Salva_Uscita = VoceSpuntabile(Mnu_Opzioni, QStringLiteral("Mnu_Salva_Uscita"),
                                      QStringLiteral("Salva opzioni all'uscita"),
                                      [this] { Mnu_Salva_Uscita_Click(); });
    Mnu_Ripristina_Default = Voce(Mnu_Opzioni, QStringLiteral("Mnu_Ripristina_Default"),
                                  QStringLiteral("Ripristina opzioni di default"),
                                  [this] { Mnu_Ripristina_Default_Click(); });
    Separatore(Mnu_Opzioni, QStringLiteral("sep_sicurezza"));
    // Frm_Sicurezza reads the settings in its constructor, so unloading it after the modal run
    // makes the next opening show freshly read values.
    Mnu_Sicurezza =
        Voce(Mnu_Opzioni, QStringLiteral("Mnu_Sicurezza"), QStringLiteral("Sic&urezza..."), [] {
            Piattaforma::attuale().EseguiModale(finestre::Finestra<Frm_Sicurezza>());
            // However the modal run ended, a form still loaded is unloaded here. OK and Annulla
            // unload it themselves; closing from the title bar does not.
            if (Frm_Sicurezza* f = finestre::SeCaricata<Frm_Sicurezza>())
                finestre::Scarica(f);
        });
}

void Frm_Principale::MostraOpzioni() {
    // A false option leaves its item as designed, unchecked.
    if (EliminaFileOrigine)
        Mnu_Elimina->setChecked(true);
    if (ChiediPasswordAvvio)
        Mnu_Chiedi_Password->setChecked(true);
    if (SalvaOpzioniUscita)
        Mnu_Salva_Uscita->setChecked(true);
    SpuntaAlgoritmo();
}

void Frm_Principale::SpuntaAlgoritmo() {
    // Each check comes from its own comparison, so choosing one algorithm also clears the item
    // checked before. For example, AlgoritmoCodifica "Sicuro" leaves only Mnu_Sicuro checked.
    const Algoritmo algoritmo = AlgoritmoImpostato(AlgoritmoCodifica);
    Mnu_Veloce->setChecked(algoritmo == Algoritmo::Veloce);
    Mnu_Sicuro->setChecked(algoritmo == Algoritmo::Sicuro);
    Mnu_Forte->setChecked(algoritmo == Algoritmo::Forte);
}

void Frm_Principale::Mnu_Elimina_Click() {
    // The handler flips the check itself and then copies it into the option, so the item and
    // EliminaFileOrigine always agree after a click.
    Mnu_Elimina->setChecked(!Mnu_Elimina->isChecked());
    EliminaFileOrigine = Mnu_Elimina->isChecked();
}

void Frm_Principale::Mnu_Veloce_Click() {
    // The option is kept as the algorithm's name; SpuntaAlgoritmo reads it back through
    // AlgoritmoImpostato to set the checks.
    AlgoritmoCodifica = QStringLiteral("Veloce");
    SpuntaAlgoritmo();
}

void Frm_Principale::Mnu_Sicuro_Click() {
    AlgoritmoCodifica = QStringLiteral("Sicuro");
    SpuntaAlgoritmo();
}

void Frm_Principale::Mnu_Forte_Click() {
    AlgoritmoCodifica = QStringLiteral("Forte");
    SpuntaAlgoritmo();
}

void Frm_Principale::Mnu_Chiedi_Password_Click() {
    // A checked item means a start-up password is in force, so clicking it offers to remove it.
    // Risposta::No is passed as the default answer of the question.
    if (Mnu_Chiedi_Password->isChecked()) {
        const Risposta r =
            Msg(QStringLiteral("Tutti gli utenti potranno accedere a ") + TitoloProgramma +
                    QStringLiteral(".\r\nEliminare la Password di avvio del "
                                   "programma?"),
                Icona::Esclamazione, Pulsanti::SiNo, TitoloProgramma, Risposta::No);
        if (r != Risposta::Si)
            return;
        Mnu_Chiedi_Password->setChecked(false);
        ChiediPasswordAvvio = false;
        // The option is saved as off before the password file is deleted.
        SalvaOpzioni(QStringLiteral("Elimina Password di avvio"));
        // A file that has vanished meanwhile leaves the password off all the same.
        if (!EliminaPasswordAvvio())
            Msg(QStringLiteral("Impossibile eliminare il file della Password di avvio \"%1\".")
                    .arg(FilePasswordAvvio()),
                Icona::Errore);
        return;
    }

    // An empty result, from cancelling or from typing nothing, leaves the option unchanged.
    const QString password = InputBoxNuovaPassword(QStringLiteral("Inserire la password di avvio:"),
                                                   QStringLiteral("Password di Avvio"), false);
    if (password.isEmpty())
        return;
    // A password with a character that is not allowed is refused with a message naming that
    // character, before anything is saved.
    if (const auto c = testo::CarattereNonAmmesso(password)) {
        Msg(testo::MessaggioCarattereNonAmmesso(*c), Icona::Errore);
        return;
    }
    // The confirmation shows the password in clear, so a typing mistake can be caught before it is
    // stored.
    if (Msg(QStringLiteral("Confermare '") + password + QStringLiteral("' come Password di avvio?"),
            Icona::Domanda, Pulsanti::OKAnnulla) != Risposta::OK)
        return;
    ChiediPasswordAvvio = true;
    Mnu_Chiedi_Password->setChecked(true);
    // The option is saved as on before the password is written. An Errore from writing is shown in
    // a message rather than propagated.
    SalvaOpzioni(QStringLiteral("Salva Password di avvio"));
    try {
        ScriviPasswordAvvio(password);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
    }
}

void Frm_Principale::Mnu_Salva_Adesso_Click() {
    SalvaOpzioni(QStringLiteral("Salva opzioni adesso"));
}

void Frm_Principale::Mnu_Salva_Uscita_Click() {
    Mnu_Salva_Uscita->setChecked(!Mnu_Salva_Uscita->isChecked());
    // Same pattern as Mnu_Elimina_Click: flip the check, then copy it into SalvaOpzioniUscita.
    SalvaOpzioniUscita = Mnu_Salva_Uscita->isChecked();
}

void Frm_Principale::Mnu_Ripristina_Default_Click() {
    // The start-up password is not an option of this kind and stays as it is.
    EliminaFileOrigine = true;
    Mnu_Elimina->setChecked(true);
    SalvaOpzioniUscita = false;
    Mnu_Salva_Uscita->setChecked(false);
    AlgoritmoCodifica = NomeAlgoritmo(AlgoritmoPredefinito);
    SpuntaAlgoritmo();
    // The defaults are written with SalvaOpzioni only when the user answers Yes; otherwise they
    // are just set in memory.
    if (Msg(QStringLiteral(
                "Opzioni di default ripristinate.\r\nUtilizzarle per il prossimo avvio?"),
            Icona::Informazione, Pulsanti::SiNo) == Risposta::Si)
        SalvaOpzioni(QStringLiteral("Salva opzioni di default"));
}

void Frm_Principale::CreaMenuStrumenti() {
    Mnu_Utilita = menuBar()->addMenu(QStringLiteral("&Strumenti"));
    // The object name keeps the accented spelling, unlike the member, so a lookup by name must use
    // "Mnu_Utilità".
    Mnu_Utilita->setObjectName(QStringLiteral("Mnu_Utilità"));
    Mnu_Utilita->menuAction()->setObjectName(QStringLiteral("Mnu_Utilità"));
    Mnu_Genera =
        Voce(Mnu_Utilita, QStringLiteral("Mnu_Genera"), QStringLiteral("&Genera Password..."),
             [this] { MostraSopra<Frm_Crea_Password>(this); });
    Mnu_Archivio = Voce(Mnu_Utilita, QStringLiteral("Mnu_Archivio"),
                        QStringLiteral("&Archivio Password"), [] { Frm_Archivio::Apri(); });
    Separatore(Mnu_Utilita, QStringLiteral("sepa1"));
    MnuProtection = Voce(Mnu_Utilita, QStringLiteral("MnuProtection"),
                         QStringLiteral("&De Raduvadori..."), [] { ApriProtezione(); });
    Separatore(Mnu_Utilita, QStringLiteral("Separator0021"));
    MnuKlavoUSB = Voce(Mnu_Utilita, QStringLiteral("MnuKlavoUSB"), QStringLiteral("KlavoUSB..."),
                       [] { FrmKlavoUSB::Apri(); });
    Separatore(Mnu_Utilita, QStringLiteral("ssas"));

    MnuDriveVirtuale = Sottomenu(Mnu_Utilita, QStringLiteral("MnuDriveVirtuale"),
                                 QStringLiteral("Drive Virtuale Criptato"));
    // The drive items call the drive functions directly; closing one or all drives passes
    // Controllo::Presenza to both.
    MnuApriDrive = Voce(
        MnuDriveVirtuale, QStringLiteral("MnuApriDrive"), QStringLiteral("Apri..."),
        [] { drive::ApriDrive(); }, QKeySequence(Qt::CTRL | Qt::Key_A));
    MnuChiudiDrive = Voce(
        MnuDriveVirtuale, QStringLiteral("MnuChiudiDrive"), QStringLiteral("Chiudi..."),
        [] { drive::ChiudiDrive(drive::Controllo::Presenza); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    MnuChiudiTutti = Voce(
        MnuDriveVirtuale, QStringLiteral("MnuChiudiTutti"),
        QStringLiteral("Chiudi tutti i Drive aperti"),
        [] { drive::ChiudiTutti(drive::Controllo::Presenza); }, QKeySequence(Qt::CTRL | Qt::Key_T));
    Separatore(MnuDriveVirtuale, QStringLiteral("separat01"));
    MnuCreaDrive = Voce(
        MnuDriveVirtuale, QStringLiteral("MnuCreaDrive"),
        QStringLiteral("Crea un nuovo Drive Virtuale Criptato"), [] { FrmDriveVirtuale::Apri(); },
        QKeySequence(Qt::CTRL | Qt::Key_D));
    Separatore(MnuDriveVirtuale, QStringLiteral("separat02"));
    MnuAvviaTC = Voce(MnuDriveVirtuale, QStringLiteral("MnuAvviaTC"),
                      QStringLiteral("Avvia TrueCrypt"), [] { drive::AvviaTrueCrypt(); });
    Separatore(MnuDriveVirtuale, QStringLiteral("separ02"));
    MnuChiusura = Voce(MnuDriveVirtuale, QStringLiteral("MnuChiusura"),
                       QStringLiteral("Opzioni di chiusura..."), [this] { MnuChiusura_Click(); });

    Separatore(Mnu_Utilita, QStringLiteral("separ22"));
    Mnu_Estensioni =
        Voce(Mnu_Utilita, QStringLiteral("Mnu_Estensioni"),
             QStringLiteral("&Estensione file criptati"), [] { Frm_Estensioni::Apri(); });
    MnuAccessi = Voce(Mnu_Utilita, QStringLiteral("MnuAccessi"),
                      QStringLiteral("Accessi non autorizzati..."), [this] { MnuAccessi_Click(); });
}

void Frm_Principale::CreaMenuHelp() {
    Mnu_Help = menuBar()->addMenu(QStringLiteral("&?"));
    Mnu_Help->setObjectName(QStringLiteral("Mnu_Help"));
    Mnu_Help->menuAction()->setObjectName(QStringLiteral("Mnu_Help"));
    Mnu_Guida = Voce(
        Mnu_Help, QStringLiteral("Mnu_Guida"), QStringLiteral("&Guida in linea"),
        [this] { Mnu_Guida_Click(); }, QKeySequence(Qt::Key_F1));
    Separatore(Mnu_Help, QStringLiteral("S"));
    Mnu_Informazioni_SU =
        Voce(Mnu_Help, QStringLiteral("Mnu_Informazioni_SU"), QStringLiteral("&Informazioni su "),
             [this] { MostraSopra<frmAbout>(this); });
}

void Frm_Principale::MnuChiusura_Click() {
    Piattaforma::attuale().EseguiModale(finestre::Finestra<FrmAltreOpzioni>());
    // Closed from its title bar it unloads all the same.
    if (FrmAltreOpzioni* f = finestre::SeCaricata<FrmAltreOpzioni>())
        finestre::Scarica(f);
}

void Frm_Principale::MnuAccessi_Click() {
    Piattaforma::attuale().EseguiModale(finestre::Finestra<FrmAccessi>());
    if (FrmAccessi* f = finestre::SeCaricata<FrmAccessi>())
        finestre::Scarica(f);
}

void Frm_Principale::Mnu_Guida_Click() {
    // The help file is looked up through FileProgramma, and the main page is opened.
    Piattaforma::attuale().MostraGuida(FileProgramma(QStringLiteral("VLHLP.hlp")),
                                       guida::Pagina::Principale);
}

} // namespace klavo
