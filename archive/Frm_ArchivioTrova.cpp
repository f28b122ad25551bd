/*
 * Searches the archive by one field and handles the edit menu's copy, cut and paste over the four
 * record boxes. Cerca asks for text in the field named by campoRicerca_, stores it in
 * criterioRicerca_ and finds the first match. With successivo true it looks for the next match
 * with the stored criterion, and Mnu_Successivo_Click starts a new search when none is stored.
 * CasellaAttiva picks the box the clipboard commands act on, and text moving between Txt_Info and
 * the clipboard passes through ANote and DaNote.
 */
#include "archive/Frm_Archivio.h"

#include "common/Appunti.h"

// The archive window's search of a field's value and its clipboard commands.

#include "archive/TestiArchivio.h"
#include "common/Messaggi.h"
#include "platform/Piattaforma.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <array>

namespace klavo {

using namespace archivio;
using namespace finestraArchivio;

void Frm_Archivio::Cerca(bool successivo) {
    Registrazioni& dati = *Dati();
    if (!successivo) {
        static const std::array<std::pair<const char*, int>, NumeroCampi> Campi{
            {{"Txt_URL", CampoURL},
             {"Txt_UserID", CampoUserID},
             {"Txt_Password", CampoPassword},
             {"Txt_Info", CampoInformazioni}}};
        // campoRicerca_ holds a box's object name; a name not in the table leaves the URL field.
        int campo = CampoURL;
        for (const auto& [casella, ordinale] : Campi) {
            if (campoRicerca_ == QLatin1String(casella))
                campo = ordinale;
        }
        const QString nome = NomeCampo(campo);
        const QString testo =
            InputBox(QStringLiteral("Inserire il testo (cerca per ") + nome + QStringLiteral("):"),
                     QStringLiteral("Cerca per ") + nome);
        if (testo.isEmpty())
            return;
        ConservaModifiche();
        // The criterion is stored before searching, so Mnu_Successivo_Click can go on even after a
        // first search with no match.
        criterioRicerca_ = Criterio{campo, testo};
        bool trovato = false;
        if (!Esegui([&] { trovato = dati.TrovaPrimo(campo, testo); }))
            return;
        if (!trovato) {
            Msg(QStringLiteral("Testo non trovato in ") + nome, Icona::Informazione);
            return;
        }
    } else {
        ConservaModifiche();
        bool trovato = false;
        if (!Esegui([&] {
                trovato = dati.TrovaSuccessivo(criterioRicerca_->campo, criterioRicerca_->testo);
            }))
            return;
        // When no further match is found, the record is still reloaded and its number rewritten
        // below.
        if (!trovato)
            Msg(QStringLiteral("Raggiunta la fine dell'archivio.\r\nTesto non trovato."),
                Icona::Informazione, Pulsanti::OK, TitoloArchivio);
    }
    // Both branches end by reloading the current record from the data and showing its one-based
    // number.
    CaricaRecord();
    ScriviNumeri(dati.PosizioneAssoluta());
}

void Frm_Archivio::Cmd_Find_Click() {
    if (Vuoto())
        return;
    Cerca(false);
}

void Frm_Archivio::Mnu_Successivo_Click() {
    if (!criterioRicerca_) {
        Cmd_Find_Click();
        return;
    }
    if (Vuoto())
        return;
    Cerca(true);
}

QWidget* Frm_Archivio::CasellaAttiva() const {
    QWidget* attiva = focusWidget();
    // Only the four record boxes count; focus anywhere else gives nullptr, and then copy, cut and
    // paste change nothing.
    for (QWidget* t : std::initializer_list<QWidget*>{Txt_URL, Txt_UserID, Txt_Password, Txt_Info})
        if (attiva == t)
            return t;
    return nullptr;
}

void Frm_Archivio::Mnu_Copia_Click() {
    QString selezione;
    if (auto* riga = qobject_cast<QLineEdit*>(CasellaAttiva()))
        selezione = riga->selectedText();
    else if (CasellaAttiva() == Txt_Info)
        selezione = ANote(Txt_Info->textCursor().selection().toPlainText());
    if (selezione.isEmpty())
        return;
    // A password leaves the clipboard after a while, and clipboard managers keep none.
    if (CasellaAttiva() == Txt_Password)
        appunti::CopiaPassword(selezione);
    else
        Piattaforma::attuale().ImpostaTestoAppunti(selezione);
}

void Frm_Archivio::Mnu_Taglia_Click() {
    // Cutting works only while editing is enabled; the selection is copied first, then removed.
    if (!Chk_Modify->isChecked())
        return;
    Mnu_Copia_Click();
    if (auto* riga = qobject_cast<QLineEdit*>(CasellaAttiva()))
        riga->del();
    else if (CasellaAttiva() == Txt_Info)
        Txt_Info->textCursor().removeSelectedText();
}

bool Frm_Archivio::Digita(QWidget* casella, const QString& testo) {
    if (auto* riga = qobject_cast<QLineEdit*>(casella)) {
        if (riga->isReadOnly())
            return false;
        // Enter types no line break into a one-line box.
        QString una = testo;
        una.remove(QLatin1Char('\r'));
        una.remove(QLatin1Char('\n'));
        riga->insert(una);
        return true;
    }
    if (casella == Txt_Info && !Txt_Info->isReadOnly()) {
        Txt_Info->insertPlainText(DaNote(testo));
        return true;
    }
    return false;
}

void Frm_Archivio::Mnu_Incolla_Click() {
    const QString testo = Piattaforma::attuale().TestoAppunti();
    if (testo.isEmpty())
        return;
    // Only a paste into an editable box, with editing enabled, marks the record as changed.
    if (Digita(CasellaAttiva(), testo) && Chk_Modify->isChecked())
        modificato_ = true;
}

} // namespace klavo
