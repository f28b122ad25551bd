#pragma once

// The preview of an import: the format recognised, the first rows of the file, and the column
// that goes to each field of the archive, which the person may change.

#include "archive/Importazione.h"

#include <QDialog>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QTableWidget;

namespace klavo {

class Frm_Importa : public QDialog {
public:
    Frm_Importa(const archivio::Importazione& importazione, QWidget* padre);

    // Shown modally over the parent; the mapping chosen, or nothing when cancelled.
    static std::optional<std::array<qsizetype, archivio::NumeroCampi>>
    Scegli(const archivio::Importazione& importazione, QWidget* padre);

    std::array<qsizetype, archivio::NumeroCampi> Mappatura() const;

    static constexpr int RigheAnteprima = 10;
    QLabel* Lbl_Formato;
    QTableWidget* Tbl_Anteprima;
    std::array<QComboBox*, archivio::NumeroCampi> Cmb_Campo;
    QLabel* Lbl_Resto;
};

} // namespace klavo
