#pragma once

// The windows of TrueCrypt.exe: FrmTrueCrypt lists the containers this user opened, with open
// and close; FrmDriveAperto stays on screen after one container was opened without "/q", with a
// button that closes that drive.

#include <QWidget>

class QPushButton;
class QLabel;
class QTreeWidget;

namespace klavo {

class FrmTrueCrypt : public QWidget {
    Q_OBJECT
public:
    explicit FrmTrueCrypt(QWidget* padre = nullptr);

    void Aggiorna();
    void CmdApri_Click();
    void CmdCartella_Click();
    void CmdChiudi_Click();
    void CmdChiudiTutti_Click();

    QTreeWidget* LstDrive;
    QPushButton* CmdApri;
    QPushButton* CmdCartella;
    QPushButton* CmdChiudi;
    QPushButton* CmdChiudiTutti;
    QPushButton* CmdEsci;

private:
    QString Selezionata(int colonna) const;
};

class FrmDriveAperto : public QWidget {
    Q_OBJECT
public:
    FrmDriveAperto(const QString& contenitore, const QString& cartella, QWidget* padre = nullptr);

    void CmdChiudi_Click();

    QLabel* LblDrive;
    QPushButton* CmdCartella;
    QPushButton* CmdChiudi;
    QPushButton* CmdEsci;

private:
    QString cartella_;
};

} // namespace klavo
