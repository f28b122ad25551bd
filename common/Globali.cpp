/*
 * Resets the shared variables and builds the paths of the program's files. PrendiFileUtente moves
 * the user's files out of the program folder into the data folder. Each file is read through a
 * descriptor checked as this user's regular file. The source goes only after ScriviFile has
 * written the copy whole. A failure at any step leaves that file where it was and moves on.
 */
#include "common/Globali.h"

#include "common/Errore.h"
#include "common/File.h"
#include "platform/Descrittore.h"
#include "platform/Piattaforma.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo {

void AzzeraGlobali() {
    EliminaFileOrigine = false;
    ChiediPasswordAvvio = false;
    SalvaOpzioniUscita = false;
    AlgoritmoCodifica.clear();
    CartellaWindows.clear();
    DaRigaComando = false;
    FileRigaComando.clear();
    LunghezzaDati = 0;
    AccessoArchivio = false;
}

QString FileProgramma(const QString& nome) {
    return Piattaforma::attuale().CartellaProgramma() + QLatin1Char('/') + nome;
}

QString FileWindows(const QString& nome) {
    return CartellaWindows + QLatin1Char('/') + nome;
}

QString FileUtente(const QString& nome) {
    // Portable means program folder, so CartellaWindows matters only for an installed Klavo.
    return Piattaforma::attuale().Portatile() ? FileProgramma(nome) : FileWindows(nome);
}

void PrendiFileUtente() {
    Piattaforma& piattaforma = Piattaforma::attuale();
    // A read-only program folder is skipped, since the sources could not be unlinked after
    // copying.
    if (piattaforma.Portatile() || !QFileInfo(piattaforma.CartellaProgramma()).isWritable())
        return;
    for (const QString& nome : NomiFileUtente) {
        const QString destinazione = FileWindows(nome);
        // Collegamento also catches a link whose target is missing, which exists() reports as
        // absent.
        if (QFileInfo::exists(destinazione) || Collegamento(destinazione))
            continue;
        // Only a regular file of this user's, read through the descriptor that was checked: in
        // a folder others may write, a link or another user's file is not taken.
        const QByteArray origine = QFile::encodeName(FileProgramma(nome));
        // O_NOFOLLOW refuses a link as the last part of the path; O_NONBLOCK keeps a FIFO from
        // blocking the open.
        Descrittore fd(open(origine.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valido())
            continue;
        struct stat st {};
        QFile file;
        QByteArray dati;
        const bool suo = fstat(fd.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
                         file.open(fd.fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        if (!suo)
            continue;
        // The file closes it now.
        fd.Rilascia();
        dati = file.readAll();
        const bool letto = file.error() == QFileDevice::NoError;
        file.close();
        if (!letto)
            continue;
        try {
            ScriviFile(destinazione, dati);
        } catch (const Errore&) {
            continue;
        }
        // Reached only after a successful write, so a failed copy keeps its source for the next
        // start.
        unlink(origine.constData());
    }
}

} // namespace klavo
