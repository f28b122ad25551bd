#pragma once

// TrueCrypt.exe's password dialog: the drive's password and, when one was chosen at its
// creation, its VeraCrypt PIM. Enter in the password box opens the drive.

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace klavo {

class FrmPasswordDrive : public QDialog {
    Q_OBJECT
public:
    explicit FrmPasswordDrive(const QString& nome, QWidget* padre = nullptr);

    // The PIM typed: 0 when the box is empty; none when it is no valid PIM (after a message).
    std::optional<quint32> Pim() const;

    QLabel* LblPassword;
    QLineEdit* TxtPassword;
    QLineEdit* TxtPim;
    QPushButton* CmdOK;
    QPushButton* CmdAnnulla;
};

} // namespace klavo
