#pragma once

// De Raduvadori on the main window: the status picture VornalixProtection with its tooltip, and
// the caption of the menu item MnuProtection, both of which open the wizard. The main window
// offers them by implementing IndicatoreProtezione.

#include "protection/ClienteGuardia.h"

#include <functional>
#include <optional>

class QAction;
class QObject;
class QBoxLayout;
class QLabel;
class QWidget;

namespace klavo {

// What the protection service says of the user's files, nothing when no service answers,
// handed to the function given once known; the question never holds up the windows' thread and
// is dropped with the object given. By default the running service is asked on its socket, with
// two seconds to answer; the tests put their own.
using RispostaServizio = std::function<void(std::optional<QList<guardia::StatoFile>>)>;
using InterrogaServizio = std::function<void(QObject* contesto, RispostaServizio risposta)>;
void ImpostaInterrogazione(InterrogaServizio interroga);
// The question asked of a service listening at presa.
InterrogaServizio InterrogazionePresa(const QString& presa);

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

    // The menu's caption follows the list mpvl.dll; the picture says "on" only once the service
    // has answered that it guards every file of the list, and otherwise says why not. The
    // service is asked in the background, never holding up the window.
    void AggiornaStatoProtezione();

    // The main window's, while it is loaded.
    static IndicatoreProtezione* Caricato();

private:
    void MostraStato(bool attiva, const QString& suggerimento);
    // Each update's number: an answer that comes after a newer question is dropped.
    int domanda_ = 0;
};

// The same on the main window when it is loaded.
void AggiornaStatoProtezione();

// Hides the main window and shows the wizard, not modal.
void ApriProtezione();

} // namespace klavo
