#include "protection/StatoProtezione.h"

#include "common/Errore.h"
#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "protection/FrmVLProtection.h"
#include "protection/Immagini.h"
#include "protection/Protezione.h"

#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>

namespace klavo {

namespace {

// A picture that does something when clicked, as a picture box of the main window does.
class Immagine : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clic;

protected:
    void mouseReleaseEvent(QMouseEvent* evento) override {
        QLabel::mouseReleaseEvent(evento);
        if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint()) &&
            clic)
            clic();
    }
};

constexpr int Lato = 32;

} // namespace

void IndicatoreProtezione::CreaIndicatoreProtezione(QWidget* cornice, QBoxLayout* layout) {
    auto* indicatore = new Immagine(cornice);
    indicatore->setObjectName(QStringLiteral("VornalixProtection"));
    indicatore->setToolTip(QStringLiteral("Vornalix Protection: "));
    indicatore->setFixedSize(Lato, Lato);
    indicatore->setCursor(Qt::PointingHandCursor);
    indicatore->clic = [] { ApriProtezione(); };
    VornalixProtection = indicatore;
    layout->addWidget(indicatore, 0, Qt::AlignCenter);

    PicAccesa = new QLabel(cornice);
    PicAccesa->setObjectName(QStringLiteral("PicAccesa"));
    PicAccesa->setPixmap(protezione::Scudo(true, Lato));
    PicAccesa->hide();
    PicSpenta = new QLabel(cornice);
    PicSpenta->setObjectName(QStringLiteral("PicSpenta"));
    PicSpenta->setPixmap(protezione::Scudo(false, Lato));
    PicSpenta->hide();
}

void IndicatoreProtezione::AggiornaStatoProtezione() {
    if (protezione::Attiva()) {
        // The menu follows the list's presence, which the wizard's edit mode depends on; the
        // picture says "on" only for a list that can be read.
        MnuProtection->setText(QStringLiteral("&Modifica De Raduvadori..."));
        try {
            protezione::LeggiLista();
            VornalixProtection->setToolTip(QStringLiteral("De Raduvadori attivata"));
            VornalixProtection->setPixmap(PicAccesa->pixmap());
        } catch (const Errore&) {
            VornalixProtection->setToolTip(
                QStringLiteral("De Raduvadori non attiva: la lista dei file protetti è illeggibile "
                               "o danneggiata"));
            VornalixProtection->setPixmap(PicSpenta->pixmap());
        }
    } else {
        VornalixProtection->setToolTip(QStringLiteral("De Raduvadori non attiva"));
        VornalixProtection->setPixmap(PicSpenta->pixmap());
        MnuProtection->setText(QStringLiteral("&De Raduvadori..."));
    }
}

IndicatoreProtezione* IndicatoreProtezione::Caricato() {
    return dynamic_cast<IndicatoreProtezione*>(finestraPrincipale::Caricata());
}

void AggiornaStatoProtezione() {
    if (IndicatoreProtezione* indicatore = IndicatoreProtezione::Caricato())
        indicatore->AggiornaStatoProtezione();
}

void ApriProtezione() {
    finestraPrincipale::Nascondi();
    FrmVLProtection& procedura = finestre::Finestra<FrmVLProtection>();
    procedura.show();
}

} // namespace klavo
