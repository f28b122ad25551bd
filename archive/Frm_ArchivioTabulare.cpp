#include "archive/Frm_Archivio.h"

// The archive window's tabular layout, ten records a page, and its printing.

#include "archive/StampaArchivio.h"
#include "archive/TestiArchivio.h"
#include "common/Clessidra.h"
#include "common/Messaggi.h"
#include "platform/Piattaforma.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QStackedWidget>

#include <array>
#include <optional>

namespace klavo {

using namespace archivio;
using namespace finestraArchivio;

QString FormattaDati(const QString& testo) {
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
    posizioniRighe_[riga].reset();
}

void Frm_Archivio::VisualizzaLayoutTabulare(bool avanti, bool dallInizio) {
    if (Vuoto()) {
        Msg(NessunaRegistrazione, Icona::Informazione);
        return;
    }
    Cmd_First_Click();
    Registrazioni& dati = *Dati();
    std::optional<Clessidra> clessidra;
    if (!dallInizio) {
        Chk_Modify->setChecked(false);
        const std::optional<qsizetype> primo = posizioniRighe_[0];
        if (!primo)
            return;
        qsizetype ultimo = *primo;
        for (const std::optional<qsizetype>& posizione : posizioniRighe_)
            if (posizione)
                ultimo = *posizione;
        // Pages are reached from the first record, one move at a time.
        qsizetype mosse = 0;
        if (avanti) {
            if (ultimo == dati.Conteggio() - 1)
                return;
            mosse = ultimo + 1;
        } else {
            if (*primo == 0)
                return;
            mosse = *primo - RigheTabella;
        }
        for (qsizetype i = 0; i < mosse; ++i)
            dati.Successivo();
        clessidra.emplace();
        for (int riga = 0; riga < RigheTabella; ++riga)
            SvuotaRiga(riga);
    }
    bool riuscito = Esegui([&] {
        for (int riga = 0; riga < RigheTabella; ++riga) {
            if (dati.FineFile()) {
                SvuotaRiga(riga);
                continue;
            }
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
            posizioniRighe_[riga] = dati.PosizioneAssoluta();
            dati.Successivo();
        }
    });
    dati.PrimoRecord();
    if (riuscito)
        pagine_->setCurrentWidget(Picture1);
}

void Frm_Archivio::MnuTabulare_Click() {
    if (!MnuVerticale->isChecked() || RifiutaDuranteNuovo())
        return;
    VisualizzaLayoutTabulare(true, true);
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
    Cmd_First_Click();
    Registrazioni& dati = *Dati();
    Stampa([&dati](QPrinter& stampante) { StampaRegistrazioni(stampante, dati.Tutte()); });
    dati.PrimoRecord();
}

} // namespace klavo
