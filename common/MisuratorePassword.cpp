/*
 * A widget that estimates a password with robustezza::Valuta at each change of a followed line
 * edit, showing the score as a five-step coloured bar and a verdict in the matching colour. Valuta
 * is the one path of an update: it stores the estimate and the empty flag, builds the text with
 * Testo, and touches the bar, the label's colour and the accessible descriptions only when what is
 * shown changes. ImpostaPersonali affects only later estimates. Two helpers warn before a weak
 * password is accepted and put the meter under a platform input box.
 */
#include "common/MisuratorePassword.h"

#include "common/Messaggi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace klavo {

namespace {

// Indexed by punteggio, weakest to strongest; the bar picks the same colour from its value minus
// one.
const QColor Colori[] = {QColor(198, 40, 40), QColor(230, 81, 0), QColor(200, 140, 0),
                         QColor(104, 159, 56), QColor(46, 125, 50)};

// A bar of five steps painted in the colour of its score: a repaint, no style sheet to apply at
// every key. A progress bar still, so that screen readers know its role and value.
class BarraColorata final : public QProgressBar {
public:
    explicit BarraColorata(QWidget* padre) : QProgressBar(padre) {
        setRange(0, 5);
        setValue(0);
        setTextVisible(false);
        setFixedHeight(fontMetrics().height() / 2 + 2);
        setMinimumWidth(fontMetrics().averageCharWidth() * 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Shrunk by one pixel so that the outline drawRect draws, which covers width plus one
        // pixels, stays inside the widget.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(palette().color(QPalette::Base));
        p.drawRect(r);
        if (value() <= 0)
            return;
        // For example, width 160 and value 3 of 5 fill 96 pixels; the fill starts one pixel in so
        // the outline stays visible.
        const int larghezza = r.width() * value() / maximum();
        p.fillRect(QRect(r.left() + 1, r.top() + 1, larghezza - 1, r.height() - 1),
                   Colori[std::clamp(value() - 1, 0, 4)]);
    }
};

} // namespace

MisuratorePassword::MisuratorePassword(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("MisuratorePassword"));
    Barra = new BarraColorata(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    Barra->setAccessibleName(QStringLiteral("Robustezza della password"));
    Lbl_Giudizio = new QLabel(this);
    Lbl_Giudizio->setObjectName(QStringLiteral("Lbl_Giudizio"));
    Lbl_Giudizio->setTextFormat(Qt::PlainText);
    // The longest verdict and reason fit without the dialog changing width as one types.
    Lbl_Giudizio->setMinimumWidth(
        Lbl_Giudizio->fontMetrics().horizontalAdvance(QStringLiteral("Molto debole: "
                                                                     "due parole del dizionario")));
    auto* riga = new QHBoxLayout(this);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->addWidget(Barra);
    riga->addWidget(Lbl_Giudizio, 1);
    setToolTip(QStringLiteral("Quanto è difficile indovinare la password"));
    // Starts in the empty state: the bar at 0 and no verdict.
    Valuta(QString());
}

void MisuratorePassword::Segui(QLineEdit* casella) {
    connect(casella, &QLineEdit::textChanged, this, &MisuratorePassword::Valuta);
    // textChanged fires only on later changes, so the box's current text is estimated at once.
    Valuta(casella->text());
}

void MisuratorePassword::ImpostaPersonali(const QStringList& parole) {
    // Nothing is estimated again here: the words count from the next Valuta.
    personali_ = parole;
}

QString MisuratorePassword::Testo() const {
    if (vuota_)
        return {};
    const QString ragione = valutazione_.Ragione();
    return ragione.isEmpty() ? valutazione_.Giudizio()
                             : valutazione_.Giudizio() + QStringLiteral(": ") + ragione;
}

void MisuratorePassword::Valuta(const QString& password) {
    vuota_ = password.isEmpty();
    valutazione_ = robustezza::Valuta(password, personali_);
    const QString testo = Testo();
    // Returns early when neither the verdict nor the bar's step would change, so a key that keeps
    // the same verdict sets no palette and no descriptions.
    if (testo == Lbl_Giudizio->text() &&
        Barra->value() == (vuota_ ? 0 : valutazione_.punteggio + 1))
        return;
    // One step above the score, so even score 0 shows a red step; only an empty password leaves
    // the bar blank.
    Barra->setValue(vuota_ ? 0 : valutazione_.punteggio + 1);
    Lbl_Giudizio->setText(testo);
    QPalette p = Lbl_Giudizio->palette();
    p.setColor(QPalette::WindowText,
               vuota_ ? palette().color(QPalette::WindowText) : Colori[valutazione_.punteggio]);
    Lbl_Giudizio->setPalette(p);
    // Read again by a screen reader that is on the bar: the description changes with the text.
    const QString descrizione = vuota_ ? QStringLiteral("Nessuna password") : testo;
    Barra->setAccessibleDescription(descrizione);
    setAccessibleDescription(descrizione);
}

bool AccettaPasswordDebole(const robustezza::Valutazione& valutazione) {
    // Score 2 or more passes without asking.
    if (valutazione.punteggio >= 2)
        return true;
    const QString ragione = valutazione.Ragione();
    return Msg(QStringLiteral("La password scelta è %1%2: si indovina in pochi tentativi."
                              "\r\n\r\nUsare comunque questa password?")
                   .arg(valutazione.Giudizio().toLower(),
                        ragione.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(ragione)),
               Icona::Esclamazione, Pulsanti::SiNo, TitoloProgramma, Risposta::No) == Risposta::Si;
}

QString InputBoxNuovaPassword(const QString& prompt, const QString& titolo, bool nascosto) {
    RichiestaTesto richiesta{prompt, titolo, {}, nascosto};
    // The platform calls this with its own line edit, and the meter follows that box from then on.
    richiesta.sotto = [](QLineEdit& casella) {
        auto* misuratore = new MisuratorePassword;
        misuratore->Segui(&casella);
        return misuratore;
    };
    return Piattaforma::attuale().ChiediTesto(richiesta);
}

} // namespace klavo
