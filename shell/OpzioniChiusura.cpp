/*
 * Reads and writes the one-line closing option file; reading never throws, since a missing, empty
 * or unreadable file all yield an empty name.
 */
#include "shell/OpzioniChiusura.h"

#include "common/Errore.h"
#include "common/Globali.h"
#include "common/TestoFile.h"

#include <QFileInfo>

namespace klavo {

QString FileOpzioniChiusura() {
    return FileUtente(QStringLiteral("drv.dll"));
}

QString LeggiOpzioneChiusura() {
    if (!QFileInfo::exists(FileOpzioniChiusura()))
        return {};
    try {
        const QStringList righe = testo::LeggiRighe(FileOpzioniChiusura());
        return righe.isEmpty() ? QString() : righe.front();
    } catch (const Errore&) {
        return {};
    }
}

void ScriviOpzioneChiusura(const QString& nome) {
    // An empty name writes no lines, so the next read finds an empty file.
    testo::ScriviRighe(FileOpzioniChiusura(), nome.isEmpty() ? QStringList() : QStringList{nome});
}

} // namespace klavo
