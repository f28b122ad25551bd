#pragma once

// De Raduvadori on the main window: the status picture VornalixProtection with its tooltip, and
// the caption of the menu item MnuProtection, both of which open the wizard. The main window
// offers them by implementing IndicatoreProtezione.

class QAction;
class QBoxLayout;
class QLabel;
class QWidget;

namespace klavo {

class IndicatoreProtezione {
public:
    virtual ~IndicatoreProtezione() = default;

    // The status picture, and the two hidden pictures it takes its image from (protection on,
    // off).
    QLabel* VornalixProtection = nullptr;
    QLabel* PicAccesa = nullptr;
    QLabel* PicSpenta = nullptr;
    // Its caption tells the wizard whether it edits a list already in force.
    QAction* MnuProtection = nullptr;

    // Creates the three pictures as children of cornice, the status picture at the end of the
    // layout. MnuProtection is the host's to create.
    void CreaIndicatoreProtezione(QWidget* cornice, QBoxLayout* layout);

    // Shows whether protection is on (the list mpvl.dll exists).
    void AggiornaStatoProtezione();

    // The main window's, while it is loaded.
    static IndicatoreProtezione* Caricato();
};

// The same on the main window when it is loaded.
void AggiornaStatoProtezione();

// Hides the main window and shows the wizard, not modal.
void ApriProtezione();

} // namespace klavo
