/*
 * Shows the archive as a table whose rows hold four line edits for URL, user ID, password and
 * information, and pages through it forwards and backwards. It also switches between the vertical
 * and tabular layouts and prints the screen or the archive. MostraPagina fills the rows either by
 * stepping the data's cursor or by jumping to the filtered hits in trovate_. It records each row's
 * position in posizioniRighe_, then puts the cursor back where it was. inizioPagina_ holds the
 * first shown index and is what paging moves from.
 */
#include "archive/Frm_Archivio.h"

// The archive window's tabular layout, ten records a page, and its printing.

#include "archive/StampaArchivio.h"
#include "archive/TestiArchivio.h"
#include "common/Clessidra.h"
#include "common/Messaggi.h"
#include "platform/Piattaforma.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QStackedWidget>

#include <algorithm>
#include <array>
#include <optional>

namespace klavo {

using namespace archivio;
using namespace finestraArchivio;

QString FormattaDati(const QString& testo) {
    // Line breaks become spaces so multi-line information fits one line edit: "a\r\nb" becomes "a
    // b".
    QString riga = testo;
    riga.replace(QLatin1Char('\r'), QLatin1Char(' '));
    riga.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return riga;
}

void Frm_Archivio::SvuotaRiga(int riga) {
    for (auto* colonna : {&TxtURL, &TxtUserID, &TxtPassword, &TxtInfo}) {
        (*colonna)[riga]->clear();
        (*colonna)[riga]->setToolTip(QString());
    }
    // A cleared row has no position, which is how paging tells an empty table from a filled one.
    posizioniRighe_[riga].reset();
}

void Frm_Archivio::VisualizzaLayoutTabulare(bool avanti, bool dallInizio) {
    if (Vuoto()) {
        Msg(NessunaRegistrazione, Icona::Informazione);
        return;
    }
    // Cmd_First_Click writes back pending edits and moves to the first record before any page is
    // built.
    Cmd_First_Click();
    qsizetype inizio = 0;
    if (!dallInizio) {
        Chk_Modify->setChecked(false);
        if (!posizioniRighe_[0])
            return;
        const qsizetype mostrabili = FiltroAttivo() ? trovate_.size() : Dati()->Conteggio();
        if (avanti) {
            // With 25 records and a page starting at 20, moving on needs 20 + 10 < 25, which
            // fails, so nothing happens. Going back from 20 starts at 10, and a start below 10
            // clamps to 0.
            if (inizioPagina_ + RigheTabella >= mostrabili)
                return;
            inizio = inizioPagina_ + RigheTabella;
        } else {
            if (inizioPagina_ == 0)
                return;
            inizio = std::max<qsizetype>(0, inizioPagina_ - RigheTabella);
        }
    }
    const Clessidra clessidra;
    if (MostraPagina(inizio)) {
        PosizionaFiltro(true);
        pagine_->setCurrentWidget(Picture1);
    }
}

bool Frm_Archivio::MostraPagina(qsizetype inizio) {
    Registrazioni& dati = *Dati();
    const bool filtrate = FiltroAttivo();
    const qsizetype mostrabili = filtrate ? trovate_.size() : dati.Conteggio();
    inizioPagina_ = inizio;
    // Filling the page moves the cursor, so the current position is kept as a bookmark when there
    // is one. It is restored afterwards; with no current record the cursor goes to the first one.
    const std::optional<Segnalibro> corrente =
        dati.PosizioneAssoluta() >= 0 ? std::optional(dati.LeggiSegnalibro()) : std::nullopt;
    const bool riuscito = Esegui([&] {
        // Without a filter the page is reached from the first record, one move at a time.
        if (!filtrate) {
            dati.PrimoRecord();
            for (qsizetype i = 0; i < inizio; ++i)
                dati.Successivo();
        }
        for (int riga = 0; riga < RigheTabella; ++riga) {
            const qsizetype indice = inizio + riga;
            // Rows past the last showable record are cleared, so a short last page shows nothing
            // left from the page before.
            if (indice >= mostrabili) {
                SvuotaRiga(riga);
                continue;
            }
            if (filtrate)
                dati.VaiA(trovate_[indice].posto);
            const Registrazione valori = dati.Valori();
            const std::array<QString, NumeroCampi> testi{valori[CampoURL], valori[CampoUserID],
                                                         valori[CampoPassword],
                                                         FormattaDati(valori[CampoInformazioni])};
            int campo = 0;
            for (auto* colonna : {&TxtURL, &TxtUserID, &TxtPassword, &TxtInfo}) {
                QLineEdit* casella = (*colonna)[riga];
                casella->setText(testi[campo]);
                casella->setCursorPosition(0);
                casella->setToolTip(testi[campo]);
                ++campo;
            }
            // Each filled row keeps the absolute position of the record it shows.
            posizioniRighe_[riga] = dati.PosizioneAssoluta();
            // Without a filter the cursor steps once more after each row, so the next row reads
            // the following record.
            if (!filtrate)
                dati.Successivo();
        }
    });
    if (corrente)
        Esegui([&] { dati.VaiA(*corrente); });
    else
        dati.PrimoRecord();
    return riuscito;
}

void Frm_Archivio::PosizionaFiltro(bool tabulare) {
    QHBoxLayout* riga = tabulare ? rigaFiltroTabella_ : rigaStrumenti_;
    // The filter box moves between the toolbar row and the table's row, doing nothing if it
    // already sits under the wanted row's parent. Focus is given back after the move when the box
    // had it.
    if (Txt_Filtro->parentWidget() == riga->parentWidget())
        return;
    const bool aveva = Txt_Filtro->hasFocus();
    riga->addWidget(Txt_Filtro);
    riga->addWidget(Lbl_Filtro);
    Txt_Filtro->show();
    Lbl_Filtro->show();
    if (aveva)
        Txt_Filtro->setFocus();
}

void Frm_Archivio::MnuTabulare_Click() {
    if (!MnuVerticale->isChecked() || RifiutaDuranteNuovo())
        return;
    VisualizzaLayoutTabulare(true, true);
    // The menus change only if the table is actually shown; an empty archive or a failed page load
    // leaves the vertical layout and its menus.
    if (Vuoto() || pagine_->currentWidget() != Picture1)
        return;
    MnuTabulare->setChecked(true);
    MnuVerticale->setChecked(false);
    Mnu_Archivio->setEnabled(false);
    Mnu_Modifica->setEnabled(false);
}

void Frm_Archivio::MnuVerticale_Click() {
    if (!MnuTabulare->isChecked())
        return;
    MnuVerticale->setChecked(true);
    MnuTabulare->setChecked(false);
    Mnu_Archivio->setEnabled(true);
    Mnu_Modifica->setEnabled(true);
    pagine_->setCurrentIndex(0);
    PosizionaFiltro(false);
    Txt_URL->setFocus();
}

void Frm_Archivio::Label11_Click() {
    VisualizzaLayoutTabulare(true, false);
}

void Frm_Archivio::Label12_Click() {
    VisualizzaLayoutTabulare(false, false);
}

void Frm_Archivio::Stampa(const std::function<void(QPrinter&)>& lavoro) {
    QPrinter* stampante = Piattaforma::attuale().Stampante();
    if (!stampante) {
        Msg(QStringLiteral("Nessuna stampante disponibile.\r\nInstallare una stampante, oppure "
                           "sceglierne una con \"Imposta stampante predefinita...\" nel menu "
                           "Archivio."),
            Icona::Esclamazione);
        return;
    }
    EseguiLungo([&] { lavoro(*stampante); }, Icona::Errore);
}

void Frm_Archivio::MnuImposta_Click() {
    Piattaforma::attuale().ImpostaStampante(this);
}

void Frm_Archivio::MnuStampa1_Click() {
    if (Msg(QStringLiteral("Stampare ora la schermata corrente?"), Icona::Domanda,
            Pulsanti::SiNo) != Risposta::Si)
        return;
    const QImage immagine = grab().toImage();
    // The grab is in device pixels, so the logical DPI is scaled by the image's pixel ratio: at 96
    // logical DPI and ratio 2 the image is printed at 192 DPI.
    const qreal dpi = logicalDpiX() * immagine.devicePixelRatio();
    Stampa([&](QPrinter& stampante) { StampaImmagine(stampante, immagine, dpi); });
}

void Frm_Archivio::MnuStampa2_Click() {
    if (RifiutaDuranteNuovo())
        return;
    if (Msg(QStringLiteral("Stampare l'archivio delle password?"), Icona::Domanda,
            Pulsanti::SiNo) != Risposta::Si)
        return;
    if (Vuoto()) {
        Msg(NessunaRegistrazione, Icona::Informazione);
        return;
    }
    // Cmd_First_Click writes back pending edits before printing.
    Cmd_First_Click();
    Registrazioni& dati = *Dati();
    Stampa([&dati](QPrinter& stampante) { StampaRegistrazioni(stampante, dati.Tutte()); });
    // While filtering, the first match stays current, as shown.
    if (!FiltroAttivo())
        dati.PrimoRecord();
}

} // namespace klavo
