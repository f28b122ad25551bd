#pragma once

// The portable-disk window: it explains KlavoUSB, takes the disk's root and the automatic-start
// choice, and starts the installation package _KlavoUSB.exe with them.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace klavo {

class FrmKlavoUSB : public QDialog {
    Q_OBJECT
public:
    FrmKlavoUSB();

    // Strumenti > KlavoUSB...: the window, modal, unloaded once closed.
    static void Apri();

    void CmdAvanti_Click();
    // Starts the package and, once it started, closes: the package tells how it went.
    void CmdCrea_Click();
    // The folder-browse dialog for the disk's root.
    void CmdSfoglia_Click();

    QGroupBox* Frame1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Picture1;
    QPushButton* CmdAvanti;
    QPushButton* Cmd_Help;
    QGroupBox* Frame2;
    QLabel* Label6;
    QLineEdit* TxtPercorso;
    QPushButton* CmdSfoglia;
    QCheckBox* Check1;
    QGroupBox* Frame3;
    QLabel* Label7;
    QRadioButton* OptNothing;
    QRadioButton* OptList;
    QRadioButton* OptListMenu;
    QPushButton* CmdCrea;
};

} // namespace klavo
