#pragma once

// The registry importer's run: it reads the script at once, asks the user, carries the script
// out for this user and says how it went.

#include "shell/registro/ImportaRegistro.h"

namespace klavo::registro {

// Exit status: 0 done or declined, 1 failed.
int Importazione(const QString& file, const Cartelle& cartelle);

} // namespace klavo::registro
