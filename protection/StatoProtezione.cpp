#include "protection/StatoProtezione.h"

#include "protection/FrmVLProtection.h"
#include "protection/Immagini.h"
#include "protection/Protezione.h"
#include "shell/Frm_Principale.h"
#include "shell/common/Finestre.h"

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

void CreaIndicatoreProtezione(Frm_Principale& principale, QBoxLayout* layout) {
    auto* indicatore = new Immagine(principale.Frame);
    indicatore->setObjectName(QStringLiteral("VornalixProtection"));
    indicatore->setToolTip(QStringLiteral("Vornalix Protection: "));
    indicatore->setFixedSize(Lato, Lato);
    indicatore->setCursor(Qt::PointingHandCursor);
    indicatore->clic = [] { ApriProtezione(); };
    principale.VornalixProtection = indicatore;
    layout->addWidget(indicatore, 0, Qt::AlignCenter);

    principale.PicAccesa = new QLabel(principale.Frame);
    principale.PicAccesa->setObjectName(QStringLiteral("PicAccesa"));
    principale.PicAccesa->setPixmap(protezione::Scudo(true, Lato));
    principale.PicAccesa->hide();
    principale.PicSpenta = new QLabel(principale.Frame);
    principale.PicSpenta->setObjectName(QStringLiteral("PicSpenta"));
    principale.PicSpenta->setPixmap(protezione::Scudo(false, Lato));
    principale.PicSpenta->hide();
}

void AggiornaStatoProtezione(Frm_Principale& principale) {
    if (protezione::Attiva()) {
        principale.VornalixProtection->setToolTip(QStringLiteral("De Raduvadori attivata"));
        principale.VornalixProtection->setPixmap(principale.PicAccesa->pixmap());
        principale.MnuProtection->setText(QStringLiteral("&Modifica De Raduvadori..."));
    } else {
        principale.VornalixProtection->setToolTip(QStringLiteral("De Raduvadori non attiva"));
        principale.VornalixProtection->setPixmap(principale.PicSpenta->pixmap());
        principale.MnuProtection->setText(QStringLiteral("&De Raduvadori..."));
    }
}

void AggiornaStatoProtezione() {
    if (Frm_Principale* principale = finestre::SeCaricata<Frm_Principale>())
        AggiornaStatoProtezione(*principale);
}

void ApriProtezione() {
    if (Frm_Principale* principale = finestre::SeCaricata<Frm_Principale>())
        principale->hide();
    FrmVLProtection& procedura = finestre::Finestra<FrmVLProtection>();
    procedura.show();
}

} // namespace klavo
