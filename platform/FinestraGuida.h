#pragma once

// The help window: the topics of the help file in a list that a search box filters as one types,
// and the chosen topic beside it. It opens on the page asked for, with the focus in the search
// box, as a topics finder does; Escape closes it.

#include "platform/Guida.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace klavo {

class FinestraGuida : public QWidget {
    Q_OBJECT
public:
    FinestraGuida();

    // Loads the topics of a help file and shows the page of that name (the first topic when no
    // page has it). False, with the window empty, when the file cannot be read.
    bool Apri(const QString& file, const QString& pagina);
    // A modal dialog blocks every window but its own: asked for from one, the help becomes a
    // window of that dialog until the dialog goes, then a window of its own again.
    void Accanto(QWidget* modale);

    QLineEdit* Txt_Cerca;
    QListWidget* Lst_Argomenti;
    QTextBrowser* Pagina;
    QLabel* Lbl_Trovati;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

private:
    void Filtra();
    void MostraArgomento();

    QList<guida::Argomento> argomenti_;
};

} // namespace klavo
