#pragma once

// The archive of the test's data folder set up and read back outside any window: opened,
// filled or read, and closed (scrambled) again, a failure thrown.

#include "archive/Archivio.h"
#include "common/Globali.h"

namespace klavo::prova {

inline void CreaArchivio(const QList<archivio::Registrazione>& registrazioni) {
    archivio::Archivio a(CartellaWindows);
    a.Apri();
    a.Dati().AggiungiTutte(registrazioni);
    a.Chiudi();
}

// What the archive holds once whoever had it open has closed it.
inline QList<archivio::Registrazione> ContenutoArchivio() {
    archivio::Archivio a(CartellaWindows);
    a.Apri();
    QList<archivio::Registrazione> tutte = a.Dati().Tutte();
    a.Chiudi();
    return tutte;
}

} // namespace klavo::prova
