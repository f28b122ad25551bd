#pragma once

// Every long operation of the program (cipher runs, folder listing, saving) runs its file work
// through Attesa::Esegui: the work goes to a worker thread while the windows' thread goes on
// processing events, so every window stays painted, clips play and timers tick. Meanwhile the
// program's windows refuse the user's input (mouse, keys, closing), except a dialog that the work
// itself opened, so that no second operation can start. The work talks to the windows through
// SulleFinestre, in the order it asks.

#include <functional>

namespace klavo::attesa {

// Runs lavoro on a worker thread and returns once it is done; an exception it throws comes back
// here. Called again from inside lavoro, it runs the inner work at once.
void Esegui(const std::function<void()>& lavoro);

// Runs f on the windows' thread and waits for it: a question, a message, a progress step. On
// the windows' thread itself it simply runs f.
void SulleFinestre(const std::function<void()>& f);

// Like SulleFinestre, without waiting for f: it runs on the windows' thread after what the work
// asked before it, and before the Esegui called there returns. Work for the windows then
// overlaps the rest of the work instead of holding it up.
void SulleFinestreDopo(std::function<void()> f);

// Whether an operation is running now.
bool InCorso();

} // namespace klavo::attesa
