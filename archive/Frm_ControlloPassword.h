#pragma once

// "Controllo password": the findings of the archive's check-up, one line each naming the record
// and the reason; a double click (or Enter) shows that record in the archive window. The window
// holds positions and reasons only, nothing of a password.

#include "archive/ControlloPassword.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace klavo {

class Frm_Archivio;

class Frm_ControlloPassword : public QWidget {
    Q_OBJECT
public:
    explicit Frm_ControlloPassword(Frm_Archivio& archivio);

    // The check run again over the archive's records, the list shown anew.
    void Aggiorna(const QList<archivio::Registrazione>& registrazioni);
    void Lst_Risultati_DblClick();

    QLabel* Lbl_Sommario;
    QListWidget* Lst_Risultati;
    QPushButton* Cmd_Chiudi;

private:
    Frm_Archivio& archivio_;
};

} // namespace klavo
