#pragma once

// De Raduvadori on the main window: the status picture VornalixProtection with its tooltip, and
// the caption of the menu item MnuProtection, both of which open the wizard.

class QBoxLayout;

namespace klavo {

class Frm_Principale;

// Creates the status picture at the end of the layout and the two hidden pictures it takes its
// image from, PicAccesa and PicSpenta, as children of the main window's Frame.
void CreaIndicatoreProtezione(Frm_Principale& principale, QBoxLayout* layout);

// Shows in the main window whether protection is on (the list mpvl.dll exists).
void AggiornaStatoProtezione(Frm_Principale& principale);
// The same on the main window when it is loaded.
void AggiornaStatoProtezione();

// Hides the main window and shows the wizard, not modal.
void ApriProtezione();

} // namespace klavo
