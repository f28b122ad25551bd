#pragma once

// The password archive window: one record at a time in four boxes, browsing, new records,
// changes, deletion, search and the clipboard, over the record set of the archive store. One
// instance, opened with Frm_Archivio::Apri(); its loading opens the store and its closing puts the
// file back in its closed state.

#include "archive/Archivio.h"
#include "archive/Copie.h"
#include "archive/Filtro.h"
#include "platform/Piattaforma.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace klavo {

class MisuratorePassword;

class BloccoArchivio;
class Frm_ControlloPassword;

// The notes on one line: every carriage return and every line feed becomes a blank (a CR LF pair
// two blanks).
QString FormattaDati(const QString& testo);

class Frm_Archivio : public QMainWindow {
    Q_OBJECT
public:
    Frm_Archivio();
    ~Frm_Archivio() override;

    // Loads the window and opens the archive, or brings forward the window already open. The
    // window is shown unless its loading ended it (access refused, the program ended).
    static void Apri();

    // Opening of the store as the window loads; false when the window unloaded itself.
    bool Form_Load();
    // A signal asked the program to end (logout, kill): the archive, if open, is closed without
    // questions, then the program ends as the signal asks.
    static void ChiudiPerSegnale(int segnale);
    // The archive while this window holds it open, for the password dialog.
    archivio::Archivio* ArchivioAperto();
    // The encryption item, and the closing with the screen, as the archive and its password now
    // are.
    void AggiornaCifratura();
    // The screen locked, or the minutes without input passed: typed changes are saved without
    // a question, the archive closes and the window with it; reopening asks the password.
    void ChiudiPerBlocco();

    void Cmd_First_Click();
    void Cmd_Prev_Click();
    void Cmd_Next_Click();
    void Cmd_Last_Click();
    void Cmd_New_Click();
    void Cmd_Save_Click();
    void Cmd_Del_Click();
    void Cmd_Find_Click();
    void Cmd_Password_Click();
    void Chk_Modify_Click();
    void Mnu_Successivo_Click();
    void Mnu_Modifica_Dati_Click();
    void Mnu_Protetti_Click();
    void Mnu_Taglia_Click();
    void Mnu_Copia_Click();
    void Mnu_Incolla_Click();
    void Mnu_Compatta_Click();
    // The password check-up of every record, in its own window.
    void Mnu_ControlloPassword_Click();
    void MnuImporta_Click();
    void MnuEsporta_Click();
    void MnuRipristina_Click();
    // Search as you type: while the box holds a text, the tabular layout shows only the
    // matches and the record layout's moves step through them; the matches are listed, Enter
    // or a click goes to one.
    void Txt_Filtro_Cambiato();
    void VaiATrovata(int indice);
    bool FiltroAttivo() const;
    void Cmd_CopiaUserID_Click();
    void Cmd_CopiaPassword_Click();
    // A change saved: an automatic copy, at most once every five minutes.
    void DopoModifica();
    // The copy due, if any, made now (before the archive closes), and written before this
    // returns.
    void CopiaInAttesa();
    // The record at the 0-based position shown, in the record layout.
    void VaiARegistrazione(qsizetype posizione);
    void Mnu_Cifra_Click();
    void Mnu_Guida_Click();
    void MnuImposta_Click();
    void MnuStampa1_Click();
    void MnuStampa2_Click();
    void MnuVerticale_Click();
    void MnuTabulare_Click();
    void Label11_Click();
    void Label12_Click();

    // The tabular layout, ten records a page: the first page (dallInizio), or the next or the
    // previous one. Pages start at positions 0, 10, 20, ...
    void VisualizzaLayoutTabulare(bool avanti, bool dallInizio);
    // The 0-based position of the record shown in a row of the table; nothing for an empty row.
    std::optional<qsizetype> PosizioneRiga(int riga) const { return posizioniRighe_[riga]; }

    // The four values on screen as a record, and the current record loaded into the boxes.
    archivio::Registrazione ValoriSchermo() const;
    void CaricaRecord();
    // SalvaDati: the boxes written into the current record. InserisciNuovoRecord: the boxes
    // appended as a new record, which becomes current.
    void SalvaDati();
    void InserisciNuovoRecord();

    bool NuovoInCorso() const { return nuovo_; }
    bool Modificato() const { return modificato_; }
    // The name of the record box that last had the focus.
    const QString& CampoRicerca() const { return campoRicerca_; }

    QLineEdit* Txt_URL;
    QLineEdit* Txt_UserID;
    QLineEdit* Txt_Password;
    QPlainTextEdit* Txt_Info;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Lbl_ID;
    QLabel* Label6;
    QLabel* Lbl_Registrazioni;

    QToolButton* Cmd_New;
    QToolButton* Chk_Modify;
    QToolButton* Cmd_Del;
    QToolButton* Cmd_Find;
    QToolButton* Cmd_Save;
    QToolButton* Cmd_Password;
    QPushButton* Cmd_First;
    QPushButton* Cmd_Prev;
    QPushButton* Cmd_Next;
    QPushButton* Cmd_Last;

    QMenu* Mnu_Archivio;
    QAction* Mnu_Nuovo;
    QAction* Mnu_Salva;
    QAction* MnuImposta;
    QAction* MnuStampa1;
    QAction* MnuStampa2;
    QAction* Mnu_Protezione;
    // Checked while the archive is encrypted; enabled while it is open and has a password.
    QAction* Mnu_Cifra;
    QAction* Mnu_Compatta;
    QAction* Mnu_ControlloPassword;
    QAction* MnuImporta;
    QAction* MnuEsporta;
    QAction* MnuRipristina;
    QLineEdit* Txt_Filtro;
    QLabel* Lbl_Filtro;
    QListWidget* Lst_Filtro;
    QToolButton* Cmd_CopiaUserID;
    QToolButton* Cmd_CopiaPassword;
    // The strength of the password while the record is edited.
    MisuratorePassword* Misuratore;
    QAction* Mnu_Esci;
    QMenu* Mnu_Modifica;
    QAction* Mnu_Taglia;
    QAction* Mnu_Copia;
    QAction* Mnu_Incolla;
    QAction* Mnu_Modifica_Dati;
    QAction* Mnu_Protetti;
    QAction* Mnu_Elimina;
    QAction* Mnu_Trova;
    QAction* Mnu_Successivo;
    QMenu* MnuVisualizza;
    QAction* MnuVerticale;
    QAction* MnuTabulare;
    QMenu* Mnu__;
    QAction* Mnu_Guida;

    // The tabular layout: a panel over the whole client area, hidden at start.
    static constexpr int RigheTabella = 10;
    QWidget* Picture1;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    std::array<QLineEdit*, RigheTabella> TxtURL;
    std::array<QLineEdit*, RigheTabella> TxtUserID;
    std::array<QLineEdit*, RigheTabella> TxtPassword;
    std::array<QLineEdit*, RigheTabella> TxtInfo;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void CreaControlli();
    void CreaTabella();
    void CreaMenu();
    // A new record being typed: printing the archive and the tabular layout, which go to the
    // first record, are refused with a message so the typed values stay where they are.
    bool RifiutaDuranteNuovo();
    // A printing job on the printer in use, under the hourglass; its failure in a message.
    void Stampa(const std::function<void(QPrinter&)>& lavoro);
    void SvuotaRiga(int riga);
    // The tabular layout's page from the record shown at that index (of the matches while
    // filtering), the current record left where it was. False when the archive failed.
    bool MostraPagina(qsizetype inizio);
    // The filter box goes with the layout shown.
    void PosizionaFiltro(bool tabulare);
    // The matches again after a change of the archive.
    void AggiornaTrovate();
    // A move of the record layout among the matches while filtering, made (or none, at the
    // ends); false when the move is the unfiltered one: no filter, or a record deleted with no
    // match left.
    enum class Mossa { Prima, Precedente, Successiva, Ultima };
    bool MuoviFiltrata(Mossa mossa);
    // The record at that place made current and shown.
    void MostraRegistrazione(archivio::Segnalibro posto);
    // The record set while the archive is open, else null.
    archivio::Registrazioni* Dati() const;
    bool Vuoto() const;
    // Grants access for this opening: no archive password, or the right one typed.
    bool ConcediAccesso();
    // A cost far above the usual one agreed to by the person, or none asked.
    bool CostoAccettato();
    // The file taken as the window loads; a plain archive where an encrypted one was is opened
    // only when the person, told why, says so.
    enum class Preparazione { Fatta, Fallita, Rifiutata };
    Preparazione PreparaArchivio();
    // The questions of closing, then the store closed and the file scrambled.
    void Form_Unload();
    // Runs a step of the store; its failure is shown in the store's own words. False on failure.
    bool Esegui(const std::function<void()>& passo);
    // The same for the file work of opening, closing, compaction and printing, which runs
    // through attesa::Esegui under the hourglass: it must not touch the widgets. Its failure is
    // shown with the icon given.
    bool EseguiLungo(const std::function<void()>& lavoro, Icona icona = Icona::Nessuna);
    // attesa::Esegui for work on the archive's file, marked as under way meanwhile.
    void EseguiSulFile(const std::function<void()>& lavoro);
    void ScriviNumeri(qsizetype posizione);
    void SvuotaCaselle();
    // The controls that a new record disables, enabled or not.
    void AbilitaComandi(bool abilita);
    // Find: the search run from the first record, or from the current one.
    void Cerca(bool successivo);
    // Pending changes typed in the boxes written back before the current record changes.
    void ConservaModifiche();
    void Blocca(bool bloccate);
    QWidget* CasellaAttiva() const;
    // The text typed into a box, as keystrokes are; false for a locked box.
    bool Digita(QWidget* casella, const QString& testo);

    std::unique_ptr<archivio::Archivio> archivio_;
    QPointer<BloccoArchivio> blocco_;
    QPointer<Frm_ControlloPassword> controllo_;
    // The record set's changes followed (copies, the filter), again after each new set.
    void SeguiModifiche();
    void FaiCopiaAdesso();
    void CopiaNonRiuscita(const QString& messaggio);
    // Once the archive is encrypted, its plain copies replaced by an encrypted one, if the
    // person agrees.
    void SostituisciCopieNonCifrate();
    archivio::Filtro filtro_;
    QList<archivio::Trovata> trovate_;
    // The archive changed since the matches were found.
    bool trovateScadute_ = false;
    // The position of the record being deleted, while the move after it is made.
    std::optional<qsizetype> posizioneEliminata_;
    QHBoxLayout* rigaStrumenti_ = nullptr;
    QHBoxLayout* rigaFiltroTabella_ = nullptr;
    // The index of the tabular page's first record among those it can show.
    qsizetype inizioPagina_ = 0;
    archivio::CopiaInSottofondo copia_;
    std::optional<QDateTime> ultimaCopia_;
    bool copiaInAttesa_ = false;
    bool copiaFallita_ = false;
    QTimer* timerCopie_ = nullptr;
    QStackedWidget* pagine_;
    std::array<std::optional<qsizetype>, RigheTabella> posizioniRighe_;
    // The program ended during the opening: nothing may touch the file any more.
    bool terminato_ = false;
    bool lavoroSulFile_ = false;
    bool nuovo_ = false;
    bool modificato_ = false;
    bool eliminazione_ = false;
    QString campoRicerca_;
    // The field and text of the last Find.
    struct Criterio {
        int campo;
        QString testo;
    };
    std::optional<Criterio> criterioRicerca_;
};

} // namespace klavo
