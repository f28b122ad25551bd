#pragma once

// The window of "TrueCrypt Format.exe": the creation that KlavoFormat.exe began (the newest one
// started shortly before this window, or after it), its progress, and how it ended.

#include "drives/Creazione.h"

#include <QDateTime>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace klavo {

class FrmCreazione : public QWidget {
    Q_OBJECT
public:
    explicit FrmCreazione(QWidget* padre = nullptr);

    // Reads the state files once (the timer calls it every 300 ms).
    void Aggiorna();

    QLabel* LblDrive;
    QLabel* LblStato;
    QProgressBar* Barra;
    QPushButton* CmdChiudi;

    // How long a creation may take to show up before the window says there is none.
    static constexpr int AttesaInizio = 15;

private:
    void Fine(const QString& testo, bool riuscita);

    QDateTime avvio_;
    qint64 seguito_ = 0;
    bool finito_ = false;
    QTimer* timer_;
};

} // namespace klavo
