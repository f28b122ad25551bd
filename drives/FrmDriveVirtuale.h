#pragma once

// The new-drive window: name, folder, format, algorithm, size, password, PIM and file system of a
// new container, checked and handed to KlavoFormat.exe and "TrueCrypt Format.exe", which create
// it; the window closes as soon as both are started.

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace klavo {
class MisuratorePassword;
}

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
    void CmbFormato_Click();
    void CmdCrea_Click();

    // The description of each algorithm of the TrueCrypt list, by index.
    static const QStringList& Descrizioni();
    // Every algorithm name, in list order: the TrueCrypt list. VeraCrypt lists those it has.
    static const QStringList& Algoritmi();

    QGroupBox* Frame1;
    QLineEdit* TxtNome;
    // "VeraCrypt" (the default) or "TrueCrypt", with a line on which to choose.
    QComboBox* CmbFormato;
    QLabel* LblFormato;
    QComboBox* CmbAlg;
    QLineEdit* TxtDim;
    QLineEdit* TxtPassword;
    QLineEdit* TxtRipeti;
    // The strength of the password being chosen.
    MisuratorePassword* Misuratore;
    // VeraCrypt's optional PIM: empty for VeraCrypt's own count.
    QLineEdit* TxtPim;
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
