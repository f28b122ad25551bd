/*
 * Keeps the start password as one scrambled Cp1252 line in Win.i_o. Writing joins it into a single
 * line and scrambles it with SemePasswordAvvio; reading unscrambles it with the same seed and
 * checks the single-line form before decoding.
 */
#include "shell/PasswordAvvio.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "common/TestoFile.h"

#include <QFileInfo>

namespace klavo {

QString FilePasswordAvvio() {
    return FileWindows(QStringLiteral("Win.i_o"));
}

bool EsistePasswordAvvio() {
    return QFileInfo::exists(FilePasswordAvvio());
}

QString LeggiPasswordAvvio() {
    const QByteArray dati = LeggiRimescolato(FilePasswordAvvio(), SemePasswordAvvio);
    // A sound file is exactly one line: no other line break, and CR LF at its end.
    const qsizetype fine = dati.size() - 2;
    // With fewer than two bytes endsWith already fails, so a negative fine never reaches left or
    // first.
    if (!dati.endsWith("\r\n") || dati.left(fine).contains('\r') || dati.left(fine).contains('\n'))
        throw Errore(
            QStringLiteral(
                "Il file della Password di avvio è vuoto o danneggiato: impossibile verificare la "
                "Password.\r\nPer eliminare la Password di avvio cancellare il file \"%1\" a "
                "programma chiuso.")
                .arg(FilePasswordAvvio()));
    return testo::DaCp1252(QByteArrayView(dati).first(fine));
}

void ScriviPasswordAvvio(const QString& password) {
    ScriviRimescolato(FilePasswordAvvio(), testo::UnisciRighe({password}), SemePasswordAvvio);
}

bool EliminaPasswordAvvio() {
    EliminaFile(FilePasswordAvvio(), true);
    // Success is judged by the file being gone afterwards, not by what EliminaFile returns.
    return !QFileInfo::exists(FilePasswordAvvio());
}

} // namespace klavo
