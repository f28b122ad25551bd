#include "archive/Filtro.h"

#include <algorithm>

namespace klavo::archivio {

namespace {

// The searches kept for narrowing: a word typed and deleted again, letter by letter.
constexpr std::size_t Recenti = 16;

} // namespace

QString Piega(const QString& testo) {
    // Most texts are plain ASCII: no marks to take away, and folding is lowering.
    if (std::all_of(testo.begin(), testo.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return testo.toLower();
    const QString scomposto = testo.normalized(QString::NormalizationForm_D);
    QString piegato;
    piegato.reserve(scomposto.size());
    for (const QChar c : scomposto) {
        if (c.category() != QChar::Mark_NonSpacing)
            piegato += c;
    }
    return piegato.toCaseFolded();
}

void Filtro::Invalida() {
    letto_ = false;
    voci_.clear();
    recenti_.clear();
}

void Filtro::Leggi(const Registrazioni& dati) {
    if (letto_)
        return;
    voci_.clear();
    recenti_.clear();
    voci_.reserve(static_cast<std::size_t>(dati.Conteggio()));
    dati.PerOgni([this](const Registrazione& r, Segnalibro posto) {
        // One text a record; the separator cannot be typed into the filter.
        voci_.push_back(
            {posto, r[CampoURL] + QStringLiteral("  —  ") + r[CampoUserID],
             Piega(r[CampoURL] + QChar(1) + r[CampoUserID] + QChar(1) + r[CampoInformazioni])});
    });
    letto_ = true;
}

QList<Trovata> Filtro::Cerca(const Registrazioni& dati, const QString& testo) {
    Leggi(dati);
    const QString cercato = Piega(testo);
    // The longest recent search that this text contains: its matches are the only candidates.
    const Ricerca* base = nullptr;
    for (const Ricerca& r : recenti_) {
        if (cercato.contains(r.testo) && (!base || r.testo.size() > base->testo.size()))
            base = &r;
    }
    if (!base || base->testo != cercato) {
        Ricerca nuova{cercato, {}};
        if (base) {
            for (const std::uint32_t i : base->indici) {
                if (voci_[i].testo.contains(cercato))
                    nuova.indici.push_back(i);
            }
        } else {
            for (std::size_t i = 0; i < voci_.size(); ++i) {
                if (voci_[i].testo.contains(cercato))
                    nuova.indici.push_back(static_cast<std::uint32_t>(i));
            }
        }
        if (recenti_.size() >= Recenti)
            recenti_.erase(recenti_.begin());
        recenti_.push_back(std::move(nuova));
        base = &recenti_.back();
    }
    QList<Trovata> trovate;
    trovate.reserve(static_cast<qsizetype>(base->indici.size()));
    for (const std::uint32_t i : base->indici)
        trovate.append({voci_[i].posto, static_cast<qsizetype>(i)});
    return trovate;
}

QString Filtro::Etichetta(const Trovata& trovata) const {
    const auto i = static_cast<std::size_t>(trovata.posizione);
    return i < voci_.size() ? voci_[i].etichetta : QString();
}

} // namespace klavo::archivio
