#include "archive/Filtro.h"

namespace klavo::archivio {

QString Piega(const QString& testo) {
    const QString scomposto = testo.normalized(QString::NormalizationForm_D);
    QString piegato;
    piegato.reserve(scomposto.size());
    for (const QChar c : scomposto) {
        if (c.category() != QChar::Mark_NonSpacing)
            piegato += c;
    }
    return piegato.toCaseFolded();
}

QList<Trovata> Filtro::Cerca(const Registrazioni& dati, const QString& testo) {
    if (!letto_) {
        voci_.clear();
        voci_.reserve(static_cast<std::size_t>(dati.Conteggio()));
        dati.PerOgni([this](const Registrazione& r, Segnalibro posto) {
            // One text a record; the separator cannot be typed into the filter.
            voci_.push_back(
                {{posto, r[CampoURL] + QStringLiteral("  —  ") + r[CampoUserID]},
                 Piega(r[CampoURL] + QChar(1) + r[CampoUserID] + QChar(1) + r[CampoInformazioni])});
        });
        letto_ = true;
    }
    const QString cercato = Piega(testo);
    QList<Trovata> trovate;
    for (const Voce& v : voci_) {
        if (v.testo.contains(cercato))
            trovate.append(v.trovata);
    }
    return trovate;
}

} // namespace klavo::archivio
