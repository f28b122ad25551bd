#pragma once

// Systemscan.exe's window: whether the protection service runs, and each path of the user's
// lists with its state.

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace klavo {

class FrmStatoProtezione : public QWidget {
    Q_OBJECT
public:
    FrmStatoProtezione(QString cartellaDati, QString presa);

    QLabel* LblServizio;
    QTreeWidget* ListaStato;
    QPushButton* CmdAggiorna;
    QPushButton* CmdChiudi;

    void Aggiorna();

private:
    QString cartellaDati_;
    QString presa_;
};

} // namespace klavo
