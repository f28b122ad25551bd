/*
 * Picks the system-information tool by walking the fixed table in order and asking QStandardPaths
 * for the first program found on the search path.
 */
#include "shell/InformazioniSistema.h"

#include <QStandardPaths>

namespace klavo {

QString ComandoInformazioniSistema() {
    struct Strumento {
        const char* programma;
        const char* argomenti;
    };
    static constexpr Strumento strumenti[] = {
        {"hardinfo", ""}, {"kinfocenter", ""},          {"gnome-control-center", " info-overview"},
        {"cpu-x", ""},    {"gnome-system-monitor", ""},
    };
    for (const Strumento& s : strumenti) {
        const QString percorso = QStandardPaths::findExecutable(QLatin1String(s.programma));
        // The found path is quoted so that a folder holding blanks stays one word; each table
        // entry's arguments already carry their leading blank.
        if (!percorso.isEmpty())
            return QLatin1Char('"') + percorso + QLatin1Char('"') + QLatin1String(s.argomenti);
    }
    return {};
}

} // namespace klavo
