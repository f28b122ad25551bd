#include "archive/Frm_Archivio.h"

// The archive window's search as you type: the matches listed and counted, the tabular layout
// showing only them, the record layout's moves stepping through them.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

#include <algorithm>

namespace klavo {

using namespace archivio;

namespace {

// The most matches the filter lists; Enter goes to the first whatever their number.
constexpr int MassimoElencati = 200;

bool PrimaDi(const Trovata& t, qsizetype posizione) {
    return t.posizione < posizione;
}

} // namespace

bool Frm_Archivio::FiltroAttivo() const {
    return Dati() && !Txt_Filtro->text().isEmpty();
}

void Frm_Archivio::Txt_Filtro_Cambiato() {
    Lst_Filtro->clear();
    const bool tabulare = pagine_->currentWidget() == Picture1;
    trovateScadute_ = false;
    if (!FiltroAttivo()) {
        trovate_.clear();
        Lst_Filtro->hide();
        Lbl_Filtro->clear();
        // Every record again, from the first.
        if (tabulare && !Vuoto()) {
            Esegui([this] {
                Dati()->PrimoRecord();
                MostraRegistrazione(Dati()->LeggiSegnalibro());
            });
            MostraPagina(0);
        }
        return;
    }
    if (!Esegui([this] { trovate_ = filtro_.Cerca(*Dati(), Txt_Filtro->text()); }))
        return;
    const qsizetype elencati = std::min<qsizetype>(trovate_.size(), MassimoElencati);
    for (qsizetype i = 0; i < elencati; ++i)
        Lst_Filtro->addItem(filtro_.Etichetta(trovate_[i]));
    Lbl_Filtro->setText(trovate_.isEmpty() ? QStringLiteral("nessuna")
                                           : QStringLiteral("%1 trovate").arg(trovate_.size()));
    Lst_Filtro->setVisible(!trovate_.isEmpty());
    if (tabulare) {
        // The first record shown is the current one, as without a filter.
        if (!trovate_.isEmpty())
            Esegui([this] { MostraRegistrazione(trovate_.first().posto); });
        MostraPagina(0);
    }
}

void Frm_Archivio::AggiornaTrovate() {
    if (trovateScadute_ && FiltroAttivo())
        Txt_Filtro_Cambiato();
}

void Frm_Archivio::MostraRegistrazione(Segnalibro posto) {
    Registrazioni& dati = *Dati();
    dati.VaiA(posto);
    ScriviNumeri(dati.PosizioneAssoluta());
    CaricaRecord();
    modificato_ = false;
}

bool Frm_Archivio::MuoviFiltrata(Mossa mossa) {
    if (!FiltroAttivo())
        return false;
    AggiornaTrovate();
    // After a deletion the record that took the deleted one's place is the next one.
    const qsizetype qui = posizioneEliminata_.value_or(Dati()->PosizioneAssoluta());
    const auto primoDa = std::lower_bound(trovate_.cbegin(), trovate_.cend(), qui, PrimaDi);
    const auto successiva = [&]() -> std::optional<qsizetype> {
        auto dopo = primoDa;
        if (!posizioneEliminata_ && dopo != trovate_.cend() && dopo->posizione == qui)
            ++dopo;
        if (dopo == trovate_.cend())
            return std::nullopt;
        return dopo - trovate_.cbegin();
    };
    const auto precedente = [&]() -> std::optional<qsizetype> {
        if (primoDa == trovate_.cbegin())
            return std::nullopt;
        return primoDa - trovate_.cbegin() - 1;
    };
    std::optional<qsizetype> scelta;
    switch (mossa) {
    case Mossa::Prima:
        if (!trovate_.isEmpty())
            scelta = 0;
        break;
    case Mossa::Ultima:
        if (!trovate_.isEmpty())
            scelta = trovate_.size() - 1;
        break;
    case Mossa::Successiva:
        scelta = successiva();
        // A deleted record's place is taken by a match on either side.
        if (!scelta && posizioneEliminata_)
            scelta = precedente();
        break;
    case Mossa::Precedente:
        scelta = precedente();
        if (!scelta && posizioneEliminata_)
            scelta = successiva();
        break;
    }
    // No match left after a deletion: the record that took its place, as without a filter.
    if (!scelta && posizioneEliminata_)
        return false;
    // No match that way: the record stays.
    if (scelta)
        Esegui([this, &scelta] { MostraRegistrazione(trovate_[*scelta].posto); });
    Txt_URL->setFocus();
    return true;
}

void Frm_Archivio::VaiATrovata(int indice) {
    if (indice < 0 || indice >= trovate_.size() || !Dati() || nuovo_)
        return;
    ConservaModifiche();
    AggiornaTrovate();
    if (indice >= trovate_.size())
        return;
    if (Esegui([this, indice] { MostraRegistrazione(trovate_[indice].posto); }))
        Txt_URL->setFocus();
}

} // namespace klavo
