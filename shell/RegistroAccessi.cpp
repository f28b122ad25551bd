/*
 * Appends a timestamped line for each refused start and reads the lines back; the date and time
 * come from the current Piattaforma, so their short formats are the platform's.
 */
#include "shell/RegistroAccessi.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/TestoFile.h"
#include "platform/Piattaforma.h"

#include <QFileInfo>

namespace klavo {

QString FileRegistroAccessi() {
    return FileUtente(QStringLiteral("alarm.jpg"));
}

bool EsisteRegistroAccessi() {
    return QFileInfo::exists(FileRegistroAccessi());
}

void RegistraAccessoNegato() {
    Piattaforma& p = Piattaforma::attuale();
    const QDateTime adesso = p.Adesso();
    testo::AggiungiRiga(FileRegistroAccessi(),
                        p.DataBreve(adesso.date()) + QLatin1Char(' ') + p.OraBreve(adesso.time()));
}

QStringList LeggiRegistroAccessi() {
    if (!EsisteRegistroAccessi())
        return {};
    try {
        // A read error gives an empty list, the same answer as a missing log.
        return testo::LeggiRighe(FileRegistroAccessi());
    } catch (const Errore&) {
        return {};
    }
}

bool EliminaRegistroAccessi() {
    // The false passed to EliminaFile is the non-forced delete.
    return EliminaFile(FileRegistroAccessi(), false);
}

} // namespace klavo
