#pragma once

// The main window as every other window sees it. The shell registers it when it loads; the
// subsystems hide, show, restore, enable or unload it through here, never through its class. A
// subsystem that offers the main window a part of its own (an interface the main window
// implements) finds it with a cast of Caricata().

class QString;
class QWidget;

namespace klavo::finestraPrincipale {

void Registra(QWidget* finestra);

// The main window while it is loaded (registered and not unloaded), else nullptr.
QWidget* Caricata();

// Each does nothing when the main window is not loaded.
void Nascondi();
void Mostra();
// Back from minimised or hidden to its normal state.
void Ripristina();
void Abilita(bool abilitata);
// One line that says what an operation did, shown in the window's status.
void MostraStato(const QString& riga);
void Scarica();

} // namespace klavo::finestraPrincipale
