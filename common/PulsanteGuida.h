#pragma once

// The help of a window: its "?" button and F1, both opening the help on the window's page.

#include "platform/Guida.h"

class QPushButton;
class QWidget;

namespace klavo {

// Opens the help file of the program folder on the page.
void MostraGuida(guida::Pagina pagina);

// A "?" button of the window (Cmd_Help, with its tooltip and accessible name) and F1 anywhere in
// the window, both opening the page; the caller places the button.
QPushButton* PulsanteGuida(QWidget& finestra, guida::Pagina pagina);

} // namespace klavo
