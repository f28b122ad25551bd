#pragma once

// The new-drive window: name, folder, algorithm, size, password and file system of a new
// container, checked and handed to KlavoFormat.exe and "TrueCrypt Format.exe", which create it;
// the window closes as soon as both are started.

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace klavo {

class FrmDriveVirtuale : public QDialog {
    Q_OBJECT
public:
    FrmDriveVirtuale();

    // "Crea un nuovo Drive Virtuale Criptato": the presence check of the creating programs, then
    // the window, modal.
    static void Apri();

    void Form_Activate();
    void Image1_Click();
    void Image3_Click();
    void TxtDim_Change();
    void CmdCrea_Click();

    // The description of each algorithm of CmbAlg, by index.
    static const QStringList& Descrizioni();

    QGroupBox* Frame1;
    QLineEdit* TxtNome;
    QComboBox* CmbAlg;
    QLineEdit* TxtDim;
    QLineEdit* TxtPassword;
    QLineEdit* TxtRipeti;
    QComboBox* CmbFS;
    QLabel* Image1;
    QLabel* Image3;
    QTreeView* FolderView1;
    QPushButton* CmdCrea;
    QPushButton* CmdAnnulla;
    QLabel* Label5;
    QLabel* Label1;
    QLabel* Label2;

    // The folder selected in FolderView1; empty when none.
    QString CartellaSelezionata() const;
    void SelezionaCartella(const QString& cartella);

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void CreaDrive();

    QFileSystemModel* cartelle_;
    // The next key of TxtDim passes unchecked: it is the Backspace that removes a refused key.
    bool tastoLibero_ = false;
};

} // namespace klavo
