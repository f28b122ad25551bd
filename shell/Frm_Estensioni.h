#pragma once

// The association of encrypted files and containers with Klavo: the dialog writes the registry
// script Klavo.dat and hands it to the importer, which asks the user and carries it out.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace klavo {

class Frm_Estensioni : public QDialog {
    Q_OBJECT
public:
    Frm_Estensioni();
    ~Frm_Estensioni() override;

    // Strumenti > Estensione file criptati: the dialog, modal, unloaded once closed.
    static void Apri();

    void Cmd_OK_Click();
    void Cmd_Annulla_Click();
    void Cmd_Help_Click();

    QGroupBox* Frame1;
    QRadioButton* OptAssocia;
    QRadioButton* OptNoAssocia;
    QLabel* Label3;
    QPushButton* Cmd_OK;
    QPushButton* Cmd_Annulla;
    QPushButton* Cmd_Help;

    // The program the association opens: the running executable in the program folder.
    static QString ProgrammaAssociato();

protected:
    void showEvent(QShowEvent* evento) override;
};

} // namespace klavo
