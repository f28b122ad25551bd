/*
 * Prints records or a single image on a QPrinter. Documento wraps the painter: it begins the job,
 * sends it through Termina, and abandons it when it goes out of scope early or something fails.
 * Records are laid out in twips, converted to device pixels at the printer's resolution. Each
 * label sits in one column and its value lines sit in another, wrapped to the right edge, with a
 * new page whenever the next line would not fit.
 */
#include "archive/StampaArchivio.h"

#include "common/Errore.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

namespace klavo::archivio {

namespace {

// Margine and the column positions below are in twips. At 600 dpi perTwip is 600/1440 ≈ 0.417, so
// the value column (300 twips) starts about 125 pixels in.
constexpr qreal TwipPerPollice = 1440;
constexpr int Margine = 150;
constexpr int ColonnaEtichetta = 150;
constexpr int ColonnaValore = 300;

const std::array<QString, NumeroCampi> Etichette{
    QStringLiteral("URL del sito:"), QStringLiteral("User ID:"), QStringLiteral("Password:"),
    QStringLiteral("Ulteriori informazioni:")};

QString NomeStampante(const QPrinter& stampante) {
    // For PDF output the file name identifies where the print goes.
    if (stampante.outputFormat() == QPrinter::PdfFormat)
        return stampante.outputFileName();
    return stampante.printerName();
}

Errore StampaNonRiuscita(const QPrinter& stampante) {
    return Errore(QStringLiteral("La stampa su \"%1\" non è riuscita: controllare che la "
                                 "stampante sia accesa e pronta, oppure sceglierne un'altra con "
                                 "\"Imposta stampante predefinita...\".")
                      .arg(NomeStampante(stampante)));
}

// A document open on the printer, closed (and so sent) by Termina; on a failure, or when the
// object goes without Termina, the job is abandoned.
class Documento {
public:
    explicit Documento(QPrinter& stampante) : stampante_(stampante) {
        // Failing to begin throws before any page exists, so no job is started.
        if (!pittore_.begin(&stampante_))
            throw StampaNonRiuscita(stampante_);
    }
    ~Documento() {
        // Still active only when Termina was never reached, so a finished document is not aborted.
        if (pittore_.isActive()) {
            stampante_.abort();
            pittore_.end();
        }
    }
    Documento(const Documento&) = delete;
    Documento& operator=(const Documento&) = delete;

    QPainter& Pittore() { return pittore_; }
    void NuovaPagina() {
        if (!stampante_.newPage())
            throw StampaNonRiuscita(stampante_);
    }
    void Termina() {
        // Ending can succeed while the printer reports an error, so both are checked.
        if (!pittore_.end() || stampante_.printerState() == QPrinter::Error)
            throw StampaNonRiuscita(stampante_);
    }

private:
    QPrinter& stampante_;
    QPainter pittore_;
};

} // namespace

void StampaRegistrazioni(QPrinter& stampante, const QList<Registrazione>& registrazioni) {
    // An empty list starts no print job at all.
    if (registrazioni.isEmpty())
        return;
    Documento documento(stampante);
    QPainter& p = documento.Pittore();
    QFont carattere(QStringLiteral("Arial"), PuntiCarattereStampa);
    carattere.setStyleHint(QFont::SansSerif);
    p.setFont(carattere);
    p.setPen(Qt::black);

    const qreal perTwip = stampante.resolution() / TwipPerPollice;
    const QRectF pagina(QPointF(0, 0),
                        stampante.pageLayout().paintRectPixels(stampante.resolution()).size());
    const QFontMetricsF metriche(p.font(), &stampante);
    const qreal riga = metriche.lineSpacing();
    qreal y = Margine * perTwip;

    // One line at the given column; the page breaks first when the line would not fit.
    auto scrivi = [&](const QString& testo, int colonna) {
        const qreal x = colonna * perTwip;
        QTextLayout impaginazione(testo, p.font(), &stampante);
        QTextOption opzioni;
        opzioni.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        impaginazione.setTextOption(opzioni);
        impaginazione.beginLayout();
        for (QTextLine linea = impaginazione.createLine(); linea.isValid();
             linea = impaginazione.createLine()) {
            // The width runs from the column to the right edge. It never drops below one line
            // spacing, so each line still holds at least some text on a very narrow page.
            linea.setLineWidth(std::max(pagina.width() - x, riga));
            linea.setPosition(QPointF(0, 0));
        }
        impaginazione.endLayout();
        for (int i = 0; i < impaginazione.lineCount(); ++i) {
            // The y > top-margin check stops a line taller than the page from forcing a new page
            // without end, since a line at the top is drawn anyway.
            if (y + riga > pagina.height() && y > Margine * perTwip) {
                documento.NuovaPagina();
                y = Margine * perTwip;
            }
            const QTextLine linea = impaginazione.lineAt(i);
            // Subtracting the line's own y from the layout puts every wrapped line at the running
            // y.
            linea.draw(&p, QPointF(x, y - linea.y()));
            y += riga;
        }
        // An empty text still takes one blank line, so empty fields keep their place under the
        // label.
        if (impaginazione.lineCount() == 0)
            y += riga;
    };

    for (const Registrazione& r : registrazioni) {
        for (int campo = 0; campo < NumeroCampi; ++campo) {
            scrivi(Etichette[campo], ColonnaEtichetta);
            // Each stored line of the notes prints as a line of its own under the label.
            QString valore = r[campo];
            // CR LF is replaced first, so it counts as one break and not two; lone CRs are
            // replaced next.
            valore.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            valore.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            for (const QString& parte : valore.split(QLatin1Char('\n')))
                scrivi(parte, ColonnaValore);
        }
        // Two blank lines separate one record from the next.
        y += 2 * riga;
    }
    documento.Termina();
}

void StampaImmagine(QPrinter& stampante, const QImage& immagine, qreal dpi) {
    Documento documento(stampante);
    const QSizeF pagina = stampante.pageLayout().paintRectPixels(stampante.resolution()).size();
    // The image is converted from its own dpi to the printer's. For example, 300 pixels at 100 dpi
    // become 1800 pixels at 600 dpi. It is shrunk to fit the page with its aspect ratio kept, and
    // never enlarged beyond that size.
    QSizeF dimensione = QSizeF(immagine.size()) * (stampante.resolution() / dpi);
    if (dimensione.width() > pagina.width() || dimensione.height() > pagina.height())
        dimensione.scale(pagina, Qt::KeepAspectRatio);
    documento.Pittore().setRenderHint(QPainter::SmoothPixmapTransform);
    documento.Pittore().drawImage(QRectF(QPointF(0, 0), dimensione), immagine);
    documento.Termina();
}

} // namespace klavo::archivio
