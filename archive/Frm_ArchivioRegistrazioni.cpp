/*
 * Drives the record layout's navigation and editing buttons over the Registrazioni returned by
 * Dati(). Each first, last, next and previous move first writes back the screen through Esegui
 * unless a deletion is under way. It then lets MuoviFiltrata handle the move, falling back to the
 * data's own cursor moves. The flags nuovo_, eliminazione_ and modificato_ carry state between the
 * handlers: Cmd_New_Click sets nuovo_ so that Cmd_Save_Click appends instead of updating.
 * Cmd_Del_Click sets eliminazione_ while it reuses Cmd_Prev_Click or Cmd_Next_Click to land on a
 * neighbouring record.
 */
#include "archive/Frm_Archivio.h"

// The record layout's commands: moving through the records, a new record, saving, deleting and
// compacting the archive.

#include "archive/TestiArchivio.h"
#include "common/Messaggi.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace klavo {

using namespace archivio;
using namespace finestraArchivio;

void Frm_Archivio::SalvaDati() {
    // modificato_ is cleared only after Aggiorna returns, so if Aggiorna throws the flag stays set
    // and the edits still count as unsaved.
    Dati()->Aggiorna(ValoriSchermo());
    modificato_ = false;
}

void Frm_Archivio::InserisciNuovoRecord() {
    Registrazioni& dati = *Dati();
    // The cursor goes to the end after appending, so the ID shown equals the new count: with 4
    // records before and one appended, both labels read 5.
    dati.Aggiungi(ValoriSchermo());
    dati.UltimoRecord();
    const QString numero = QString::number(dati.Conteggio());
    Lbl_Registrazioni->setText(numero);
    Lbl_ID->setText(numero);
    CaricaRecord();
    modificato_ = false;
}

void Frm_Archivio::ScriviNumeri(qsizetype posizione) {
    // PosizioneAssoluta counts from zero while the label counts from one, so position 0 shows as
    // 1.
    Lbl_ID->setText(QString::number(posizione + 1));
}

void Frm_Archivio::Cmd_First_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    // During a deletion the deleted record must not be written back. When the save fails, the move
    // is cancelled and the edits stay on screen.
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    // When MuoviFiltrata returns true it has carried out the move itself, so the unfiltered path
    // below is skipped.
    if (MuoviFiltrata(Mossa::Prima))
        return;
    Dati()->PrimoRecord();
    Lbl_ID->setText(QStringLiteral("1"));
    CaricaRecord();
    modificato_ = false;
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Last_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    if (MuoviFiltrata(Mossa::Ultima))
        return;
    Registrazioni& dati = *Dati();
    dati.UltimoRecord();
    Lbl_ID->setText(QString::number(dati.Conteggio()));
    CaricaRecord();
    modificato_ = false;
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Next_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    if (MuoviFiltrata(Mossa::Successiva))
        return;
    Registrazioni& dati = *Dati();
    dati.Successivo();
    // Stepping past the last record reaches end of file; Precedente puts the cursor back on the
    // last record and the screen is left as it was.
    if (dati.FineFile()) {
        dati.Precedente();
    } else {
        // After a deletion the following record has taken the deleted one's number.
        if (!eliminazione_)
            ScriviNumeri(dati.PosizioneAssoluta());
        CaricaRecord();
    }
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Prev_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    if (MuoviFiltrata(Mossa::Precedente))
        return;
    Registrazioni& dati = *Dati();
    dati.Precedente();
    // Stepping before the first record is undone the same way, leaving the first record shown.
    if (dati.InizioFile()) {
        dati.Successivo();
    } else {
        ScriviNumeri(dati.PosizioneAssoluta());
        CaricaRecord();
        modificato_ = false;
    }
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_New_Click() {
    if (!Dati())
        return;
    // Until Cmd_Save_Click inserts the record, nuovo_ makes saving append rather than update.
    // AbilitaComandi(false) is undone by AbilitaComandi(true) only after a successful insert.
    nuovo_ = true;
    Chk_Modify->setChecked(true);
    AbilitaComandi(false);
    SvuotaCaselle();
    Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Save_Click() {
    if (!Dati())
        return;
    if (nuovo_) {
        // A record needs a password before it is stored, both when inserting here and when
        // updating below.
        if (Txt_Password->text().isEmpty()) {
            Msg(DigitarePassword, Icona::Informazione, Pulsanti::OK, TitoloArchivio);
            Txt_Password->setFocus();
            return;
        }
        if (!Esegui([this] { InserisciNuovoRecord(); }))
            return;
        AbilitaComandi(true);
        nuovo_ = false;
        Chk_Modify->setChecked(false);
        return;
    }
    // With no record there is nothing to write into.
    if (Vuoto() || !(modificato_ || Chk_Modify->isChecked()))
        return;
    if (Txt_Password->text().isEmpty()) {
        Msg(DigitarePassword, Icona::Informazione, Pulsanti::OK, TitoloArchivio);
        Txt_Password->setFocus();
        return;
    }
    if (Esegui([this] { SalvaDati(); }))
        Txt_URL->setFocus();
}

void Frm_Archivio::Cmd_Del_Click() {
    if (Vuoto()) {
        Txt_URL->setFocus();
        return;
    }
    eliminazione_ = true;
    if (Msg(QStringLiteral("Eliminare la registrazione visualizzata?"), Icona::Esclamazione,
            Pulsanti::SiNo, TitoloArchivio) == Risposta::Si) {
        Registrazioni& dati = *Dati();
        // Whether the deleted record was the last decides which neighbour is shown. With 5 records
        // and position 4, ultima is true and the view steps back. Otherwise Cmd_Next_Click loads
        // the following record, which now holds the deleted one's place.
        const bool ultima = dati.PosizioneAssoluta() == dati.Conteggio() - 1;
        posizioneEliminata_ = dati.PosizioneAssoluta();
        if (Esegui([&dati] { dati.Elimina(); })) {
            if (dati.Conteggio() != 0) {
                if (ultima)
                    Cmd_Prev_Click();
                else
                    Cmd_Next_Click();
            } else {
                Msg(ArchivioVuoto, Icona::Informazione, Pulsanti::OK, TitoloArchivio);
                Lbl_ID->setText(QStringLiteral("0"));
                SvuotaCaselle();
                // No record is left to change: the boxes lock until a new one is begun.
                Chk_Modify->setChecked(false);
            }
            // What is on screen now is the stored record, as loaded.
            modificato_ = false;
            Lbl_Registrazioni->setText(QString::number(dati.Conteggio()));
        }
    }
    // Both are cleared on every path, including a No answer or a failed delete, so later moves
    // save again.
    eliminazione_ = false;
    posizioneEliminata_.reset();
}

void Frm_Archivio::ConservaModifiche() {
    // The result of Esegui is ignored, so the caller carries on even if the save fails.
    if (modificato_)
        Esegui([this] { SalvaDati(); });
}

void Frm_Archivio::Mnu_Compatta_Click() {
    if (!Dati())
        return;
    if (Msg(QStringLiteral("Ridurre lo spazio occupato dall'archivio su disco?"), Icona::Domanda,
            Pulsanti::OKAnnulla, TitoloArchivio) != Risposta::OK)
        return;
    // Edits are written before compaction. SeguiModifiche runs afterwards to invalidate the filter
    // and attach the change observer to the data again.
    ConservaModifiche();
    EseguiLungo([this] { archivio_->Compatta(); });
    SeguiModifiche();
    // Shown as the first-record command shows it, with nothing written back.
    if (Vuoto()) {
        Lbl_ID->setText(QStringLiteral("0"));
        Lbl_Registrazioni->setText(QStringLiteral("0"));
        SvuotaCaselle();
        return;
    }
    Registrazioni& dati = *Dati();
    dati.PrimoRecord();
    Lbl_ID->setText(QStringLiteral("1"));
    Lbl_Registrazioni->setText(QString::number(dati.Conteggio()));
    CaricaRecord();
    modificato_ = false;
    Txt_URL->setFocus();
}

} // namespace klavo
