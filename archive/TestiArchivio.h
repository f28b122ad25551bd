#pragma once

// The texts and the notes box's line ends that the archive window's source files share.

#include <QString>

namespace klavo::finestraArchivio {

inline const QString TitoloArchivio = QStringLiteral("Archivio");
inline const QString ArchivioVuoto = QStringLiteral("L'archivio è vuoto.");
inline const QString DigitarePassword = QStringLiteral("Digitare la password.");
inline const QString NessunaRegistrazione = QStringLiteral("Nessuna registrazione.");

// The notes box keeps its lines as a text box of the desktop stores them, each ended by CR LF;
// the editor works with LF alone.
inline QString ANote(const QString& schermo) {
    QString note = schermo;
    note.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return note;
}

inline QString DaNote(const QString& valore) {
    QString schermo = valore;
    schermo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    schermo.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return schermo;
}

} // namespace klavo::finestraArchivio
