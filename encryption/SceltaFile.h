#pragma once

// The main window's single-file operations: the file dialog, the checks of the chosen file and
// the password dialog opened in its mode. From the command line the file is the one of the
// request, and every way of ending without the dialog ends the program. A file dropped onto a
// button is taken as if chosen in the dialog.

#include <QString>

class QWidget;

namespace klavo {

// Whether the path's mount may be written; a refusal is shown ("Scrittura non consentita ...").
bool ScritturaConsentita(const QString& percorso);

// finestra: the window the dialog opens over, repainted when it closes. nomeFile: the file name
// that the dialog starts from and leaves (the file of a request of the command line). scelto: a
// file already chosen (dropped); empty, the dialog asks for one.
void CriptaFile(QWidget& finestra, QString& nomeFile, const QString& scelto = {});
void DecriptaFile(QWidget& finestra, QString& nomeFile, const QString& scelto = {});

} // namespace klavo
