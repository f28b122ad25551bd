/*
 * Shows the help file's topics in a list filtered by a search box, with the chosen topic beside
 * it. Typing runs Filtra, which rebuilds the list and calls MostraArgomento. That function renders
 * the topic and highlights the searched words via Evidenzia. Apri loads the topics into argomenti_
 * and selects the asked page. Accanto and eventFilter move the window under a modal dialog and
 * back out when that dialog hides.
 */
#include "platform/FinestraGuida.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace klavo {

namespace {

// The positions of the words of a search in a text, letter case and accents aside.
QList<QTextEdit::ExtraSelection> Evidenzia(QTextDocument* documento, const QString& ricerca) {
    QList<QTextEdit::ExtraSelection> selezioni;
    QTextCharFormat formato;
    formato.setBackground(QColor(255, 230, 120));
    // SkipEmptyParts also keeps each word non-empty, which the search loop below relies on to
    // advance.
    const QStringList parole = guida::Piega(ricerca).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QTextBlock blocco = documento->begin(); blocco.isValid(); blocco = blocco.next()) {
        // Folding keeps one character for each character of plain Italian text, so positions in
        // the folded block are positions in the block.
        const QString testo = blocco.text();
        const QString piegato = guida::Piega(testo);
        // A block whose folding changes its length, such as one written with separate combining
        // accents, gets no highlights.
        if (piegato.size() != testo.size())
            continue;
        for (const QString& parola : parole) {
            // Each search resumes after the previous match, so matches of one word never overlap.
            for (qsizetype i = piegato.indexOf(parola); i >= 0;
                 i = piegato.indexOf(parola, i + parola.size())) {
                QTextCursor cursore(documento);
                // Block offsets become document positions by adding the block's start.
                cursore.setPosition(blocco.position() + int(i));
                cursore.setPosition(blocco.position() + int(i + parola.size()),
                                    QTextCursor::KeepAnchor);
                selezioni.append({cursore, formato});
            }
        }
    }
    return selezioni;
}

} // namespace

FinestraGuida::FinestraGuida() {
    setObjectName(QStringLiteral("FinestraGuida"));
    setWindowTitle(QStringLiteral("Guida di Klavo"));
    // Like a help viewer of its own, it does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* sinistra = new QWidget;
    auto* colonna = new QVBoxLayout(sinistra);
    colonna->setContentsMargins(0, 0, 0, 0);
    // The ampersand gives Alt+D as a shortcut, and the buddy sends that focus to the search box.
    auto* etichetta = new QLabel(QStringLiteral("&Digitare le parole da cercare:"));
    Txt_Cerca = new QLineEdit;
    Txt_Cerca->setObjectName(QStringLiteral("Txt_Cerca"));
    Txt_Cerca->setClearButtonEnabled(true);
    etichetta->setBuddy(Txt_Cerca);
    Lst_Argomenti = new QListWidget;
    Lst_Argomenti->setObjectName(QStringLiteral("Lst_Argomenti"));
    Lst_Argomenti->setAccessibleName(QStringLiteral("Argomenti"));
    Lbl_Trovati = new QLabel;
    Lbl_Trovati->setObjectName(QStringLiteral("Lbl_Trovati"));
    colonna->addWidget(etichetta);
    colonna->addWidget(Txt_Cerca);
    colonna->addWidget(Lst_Argomenti, 1);
    colonna->addWidget(Lbl_Trovati);

    Pagina = new QTextBrowser;
    Pagina->setObjectName(QStringLiteral("Pagina"));
    Pagina->setAccessibleName(QStringLiteral("Argomento scelto"));
    Pagina->setOpenExternalLinks(true);

    auto* divisore = new QSplitter;
    divisore->addWidget(sinistra);
    divisore->addWidget(Pagina);
    divisore->setStretchFactor(1, 1);
    // Initial widths of the list column and the page; the stretch factor gives the page any extra
    // width.
    divisore->setSizes({230, 530});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(divisore);
    resize(780, 540);

    connect(Txt_Cerca, &QLineEdit::textChanged, this, &FinestraGuida::Filtra);
    connect(Lst_Argomenti, &QListWidget::currentRowChanged, this, &FinestraGuida::MostraArgomento);
}

bool FinestraGuida::Apri(const QString& file, const QString& pagina) {
    std::optional<QList<guida::Argomento>> argomenti = guida::ApriGuida(file);
    argomenti_ = argomenti.value_or(QList<guida::Argomento>());
    Txt_Cerca->clear();
    // clear() emits textChanged only when the box held text, so the new topics are filtered here
    // explicitly.
    Filtra();
    // With the search empty, the list holds every topic in order.
    for (qsizetype i = 0; i < argomenti_.size(); ++i) {
        if (argomenti_[i].pagina == pagina) {
            Lst_Argomenti->setCurrentRow(int(i));
            break;
        }
    }
    Txt_Cerca->setFocus();
    // On failure argomenti_ is empty, so the page shows the unavailable message.
    return argomenti.has_value();
}

void FinestraGuida::Accanto(QWidget* modale) {
    // Nothing changes for a null dialog, the current parent, or the window itself.
    if (!modale || modale == parentWidget() || modale == this)
        return;
    if (QWidget* vecchio = parentWidget())
        vecchio->removeEventFilter(this);
    // Passing the current flags keeps it a separate window rather than a child widget inside the
    // dialog.
    setParent(modale, windowFlags());
    modale->installEventFilter(this);
}

bool FinestraGuida::eventFilter(QObject* oggetto, QEvent* evento) {
    // The dialog's windows go with it: the help stays, on its own.
    if (oggetto == parentWidget() && evento->type() == QEvent::Hide) {
        oggetto->removeEventFilter(this);
        const bool visibile = isVisible();
        const QRect dove = geometry();
        // Reparenting hides the widget, so visibility and geometry are saved first and restored
        // after.
        setParent(nullptr, windowFlags());
        if (visibile) {
            setGeometry(dove);
            show();
        }
    }
    return QWidget::eventFilter(oggetto, evento);
}

void FinestraGuida::keyPressEvent(QKeyEvent* evento) {
    // The controls leave Escape unused, so it reaches the window from any of them.
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier)
        close();
    else
        QWidget::keyPressEvent(evento);
}

void FinestraGuida::Filtra() {
    const QString ricerca = Txt_Cerca->text();
    // Blocks currentRowChanged while the list is rebuilt, so MostraArgomento runs once, at the
    // end, rather than on each change.
    const QSignalBlocker blocco(Lst_Argomenti);
    Lst_Argomenti->clear();
    for (qsizetype i = 0; i < argomenti_.size(); ++i) {
        if (!guida::Corrisponde(argomenti_[i], ricerca))
            continue;
        auto* voce = new QListWidgetItem(argomenti_[i].titolo, Lst_Argomenti);
        // Filtered rows no longer line up with topics, so each item keeps its topic's index in
        // argomenti_.
        voce->setData(Qt::UserRole, int(i));
    }
    Lbl_Trovati->setText(QStringLiteral("Argomenti trovati: %1").arg(Lst_Argomenti->count()));
    Lst_Argomenti->setCurrentRow(Lst_Argomenti->count() > 0 ? 0 : -1);
    MostraArgomento();
}

void FinestraGuida::MostraArgomento() {
    const QListWidgetItem* voce = Lst_Argomenti->currentItem();
    // No current item means either no topics were loaded or the search matched none; the message
    // tells which.
    if (!voce) {
        Pagina->setHtml(
            argomenti_.isEmpty()
                ? QStringLiteral("<p>La guida non è disponibile.</p>")
                : QStringLiteral("<p>Nessun argomento contiene le parole cercate.</p>"));
        return;
    }
    Pagina->setHtml(argomenti_[voce->data(Qt::UserRole).toInt()].html);
    // setHtml replaces the document, so highlights are computed afterwards on the new one.
    Pagina->setExtraSelections(Evidenzia(Pagina->document(), Txt_Cerca->text()));
}

} // namespace klavo
