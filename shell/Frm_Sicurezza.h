#pragma once

// Opzioni > Sicurezza...: how long a copied password stays on the clipboard, and when an open
// password archive closes by itself (with the screen's lock, after minutes without input).
// Kept in Sicurezza.dat, apart from Setting.dat.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace klavo {

class Frm_Sicurezza : public QDialog {
    Q_OBJECT
public:
    Frm_Sicurezza();

    void Cmd_OK_Click();

    QLabel* Lbl_Appunti;
    QSpinBox* Spn_Appunti;
    QCheckBox* Chk_Schermo;
    QLabel* Lbl_Inattivita;
    QSpinBox* Spn_Inattivita;
    QLabel* Lbl_Copie;
    QSpinBox* Spn_Copie;
    QPushButton* Cmd_OK;
    QPushButton* Cmd_Annulla;
    QPushButton* Cmd_Help;
};

} // namespace klavo
