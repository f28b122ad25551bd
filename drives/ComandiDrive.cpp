/*
 * Menu actions for drives, each of which starts TrueCrypt.exe with parameters built in truecrypt.
 * Opening asks for a container file, closing one drive asks for a folder and turns it into a drive
 * name, and closing all needs no choice. The close actions check that the program is present only
 * when the caller passes Controllo::Presenza.
 */
#include "drives/ComandiDrive.h"

#include "common/Messaggi.h"
#include "drives/TrueCrypt.h"

#include <QFileInfo>

namespace klavo::drive {

namespace {

// The presence check of the main window's items; false after its message.
bool TrueCryptPronto() {
    // On a missing program the user sees the message, and the caller does nothing more.
    if (truecrypt::Presente())
        return true;
    Msg(truecrypt::MessaggioMancante, Icona::Esclamazione);
    return false;
}

void Avvia(const QString& parametri) {
    Piattaforma::attuale().ApriFile(truecrypt::FileTrueCrypt(), parametri, QString());
}

} // namespace

void ApriDrive() {
    if (!TrueCryptPronto())
        return;
    const QString contenitore = Piattaforma::attuale().ScegliFile(
        {RichiestaFile::Tipo::Apri, QStringLiteral("Apri"),
         QStringLiteral("Drive virtuale criptato (*.kevd)"), QString()});
    if (!contenitore.isEmpty())
        Avvia(truecrypt::ParametriApertura(contenitore));
}

void AvviaTrueCrypt() {
    if (TrueCryptPronto())
        Avvia(QString());
}

void ChiudiDrive(Controllo controllo) {
    if (controllo == Controllo::Presenza && !TrueCryptPronto())
        return;
    const QString cartella = Piattaforma::attuale().ScegliCartella(
        QStringLiteral("Selezionare il Drive Virtuale Criptato da chiudere:"));
    // A cancelled dialog or a path that is not a folder ends here. A folder that maps to no drive
    // gives an empty name, and no program is started.
    if (cartella.isEmpty() || !QFileInfo(cartella).isDir())
        return;
    const QString drive = truecrypt::DriveDiCartella(cartella);
    if (!drive.isEmpty())
        Avvia(truecrypt::ParametriChiusura(drive));
}

void ChiudiTutti(Controllo controllo) {
    if (controllo == Controllo::Presenza && !TrueCryptPronto())
        return;
    Avvia(truecrypt::ParametriChiusuraTutti);
}

} // namespace klavo::drive
