/*
 * Builds the modal import preview: the detected format and row count, a read-only table of the
 * first rows, and one combo box per archive field that picks its source column. Scegli is the
 * entry point. It builds the dialog over the parent, runs it modally through the platform layer
 * and, when accepted, reads the choice through Mappatura; cancelling yields std::nullopt. Each
 * combo's first item carries -1 for "no column" and every other item carries its column index, so
 * Mappatura copies indices straight from the items' data.
 */
#include "archive/Frm_Importa.h"

#include "common/Finestre.h"
#include "platform/Collocazione.h"
#include "platform/Piattaforma.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace klavo {

using namespace archivio;

Frm_Importa::Frm_Importa(const Importazione& imp, QWidget* padre) : QDialog(padre) {
    setObjectName(QStringLiteral("Frm_Importa"));
    setWindowTitle(QStringLiteral("Importa nell'archivio"));
    setWindowFlags(finestre::CorniceDialogo);

    Lbl_Formato = new QLabel(QStringLiteral("Formato riconosciuto: %1, %2 righe.")
                                 .arg(NomeFormato(imp.formato))
                                 .arg(imp.righe.size()),
                             this);
    Lbl_Formato->setObjectName(QStringLiteral("Lbl_Formato"));

    // Shows at most RigheAnteprima rows: a file of 3 rows shows 3, one of 250 shows 10.
    Tbl_Anteprima =
        new QTableWidget(static_cast<int>(std::min<qsizetype>(imp.righe.size(), RigheAnteprima)),
                         static_cast<int>(imp.colonne.size()), this);
    Tbl_Anteprima->setObjectName(QStringLiteral("Tbl_Anteprima"));
    Tbl_Anteprima->setAccessibleName(QStringLiteral("Anteprima delle prime righe del file"));
    Tbl_Anteprima->setHorizontalHeaderLabels(imp.colonne);
    Tbl_Anteprima->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < Tbl_Anteprima->rowCount(); ++r) {
        for (int c = 0; c < Tbl_Anteprima->columnCount(); ++c) {
            // value() yields an empty string past the end of a short row, so ragged rows fill the
            // rest with blanks instead of reading out of range.
            QString valore = imp.righe[r].value(c);
            // Line breaks inside a field become spaces, so each cell stays on one line.
            valore.replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            Tbl_Anteprima->setItem(r, c, new QTableWidgetItem(valore));
        }
    }
    Tbl_Anteprima->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Tbl_Anteprima->resizeColumnsToContents();
    // The minimum size is fixed in pixels and does not follow the font.
    Tbl_Anteprima->setMinimumSize(560, 220);

    auto* campi = new QFormLayout;
    for (int f = 0; f < NumeroCampi; ++f) {
        auto* cmb = new QComboBox(this);
        cmb->setObjectName(QStringLiteral("Cmb_") + NomeCampo(f));
        cmb->setAccessibleName(QStringLiteral("Colonna per ") + NomeCampo(f));
        // "(nessuna)" sits at item 0, so column c ends up at item c + 1.
        cmb->addItem(QStringLiteral("(nessuna)"), qsizetype(-1));
        for (qsizetype c = 0; c < imp.colonne.size(); ++c)
            cmb->addItem(imp.colonne[c], c);
        // The proposed mapping is shifted by the same one: -1 selects "(nessuna)", column 2
        // selects item 3.
        cmb->setCurrentIndex(static_cast<int>(imp.mappatura[static_cast<std::size_t>(f)] + 1));
        Cmb_Campo[static_cast<std::size_t>(f)] = cmb;
        campi->addRow(NomeCampo(f) + QLatin1Char(':'), cmb);
    }
    Lbl_Resto = new QLabel(
        QStringLiteral("Le colonne che non vanno in un campo (titolo, cartella, TOTP, campi "
                       "personalizzati) si aggiungono alle Informazioni, una riga ciascuna: "
                       "\"Nome: ...\", \"Cartella: ...\". Le righe senza password si importano; "
                       "quelle già presenti nell'archivio si saltano."),
        this);
    Lbl_Resto->setObjectName(QStringLiteral("Lbl_Resto"));
    Lbl_Resto->setWordWrap(true);

    auto* pulsanti = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pulsanti->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Importa"));
    pulsanti->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Cmd_Importa"));
    pulsanti->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(pulsanti, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pulsanti, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* colonna = new QVBoxLayout(this);
    colonna->addWidget(Lbl_Formato);
    colonna->addWidget(Tbl_Anteprima, 1);
    colonna->addLayout(campi);
    colonna->addWidget(Lbl_Resto);
    colonna->addWidget(pulsanti);
}

std::array<qsizetype, NumeroCampi> Frm_Importa::Mappatura() const {
    // Each field gets its combo's data, either -1 or a column index of imp.colonne.
    std::array<qsizetype, NumeroCampi> m{};
    for (std::size_t f = 0; f < m.size(); ++f)
        m[f] = Cmb_Campo[f]->currentData().value<qsizetype>();
    return m;
}

std::optional<std::array<qsizetype, NumeroCampi>> Frm_Importa::Scegli(const Importazione& imp,
                                                                      QWidget* padre) {
    // The dialog lives on the stack only for this call, so the mapping is read before returning.
    Frm_Importa finestra(imp, padre);
    Colloca(finestra, padre);
    // Any result other than Accepted, including the close box, counts as cancelling.
    if (Piattaforma::attuale().EseguiModale(finestra) != QDialog::Accepted)
        return std::nullopt;
    return finestra.Mappatura();
}

} // namespace klavo
