/*
 * Installs the portable Klavo on a disk and carries the request to the installation package.
 * Argomenti and RigaComando encode the disk root, the automatic-start keyword and the hide option
 * after Token, and LeggiArgomenti decodes them back into a Richiesta. Installa copies the program
 * folder into CartellaPortatile on the disk and writes the shell launcher and the autorun files.
 * For ListaMenu only, it also writes the disk handler, a SHA-256 manifest of the package and the
 * GIO and Solid desktop entries into the user's data folder. Failures to create folders or to copy
 * or read files are thrown as Errore.
 */
#include "drives/klavousb/PortatileUSB.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "drives/klavousb/GestoreDischi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>

namespace klavo::usb {

namespace {

// Keywords of the three automatic-start choices as they travel in the package's argument list.
const QString ParolaNulla = QStringLiteral("auto_nothing");
const QString ParolaLista = QStringLiteral("auto_list");
const QString ParolaListaMenu = QStringLiteral("auto_listmenu");
// Text by which TogliAutorun recognises an autorun file as one of this code's; both autorun texts
// below contain it.
const QString MarcaAutorun = QStringLiteral("KlavoUSB");

void Eseguibile(const QString& file) {
    // Adds execute permission for owner, group and others to what the file already has; a failure
    // is not reported.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner | QFile::ExeGroup |
                                    QFile::ExeOther);
}

void Scrivi(const QString& file, const QByteArray& byte, bool eseguibile = false) {
    ScriviFile(file, byte);
    if (eseguibile)
        Eseguibile(file);
}

void CreaCartella(const QString& cartella) {
    // mkpath also creates missing parents. If errno is left at zero, the message falls back to
    // EACCES.
    if (!QDir().mkpath(cartella))
        throw Errore(MessaggioScrittura(cartella, errno ? errno : EACCES));
}

// Copies the folder over the one at the target: a file of the package replaces the one there,
// any other file there stays.
void CopiaCartella(const QString& sorgente, const QString& destinazione) {
    CreaCartella(destinazione);
    QDirIterator it(sorgente, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir radice(sorgente);
    while (it.hasNext()) {
        const QString origine = it.next();
        // Keeps the same relative path under the target: sorgente/lib/x.so lands at
        // destinazione/lib/x.so.
        const QString copia = destinazione + QLatin1Char('/') + radice.relativeFilePath(origine);
        if (it.fileInfo().isDir()) {
            CreaCartella(copia);
            continue;
        }
        // QFile::copy does not overwrite, so a file already there is removed first. A removal that
        // fails is reported as a permission error.
        if (QFileInfo::exists(copia) && !QFile::remove(copia))
            throw Errore(MessaggioScrittura(copia, EACCES));
        QFile file(origine);
        if (!file.copy(copia))
            throw Errore(
                MessaggioScrittura(copia, QFileInfo(destinazione).isWritable() ? ENOSPC : EACCES));
    }
}

// Removes an autorun file of the disk, when it is KlavoUSB's.
void TogliAutorun(const QString& file) {
    // Only a file containing MarcaAutorun is removed, so an autorun written by other software
    // stays.
    if (QFileInfo(file).isFile() && QString::fromLatin1(LeggiFile(file)).contains(MarcaAutorun))
        QFile::remove(file);
}

// The UUID of the file system that holds the folder, as /dev/disk/by-uuid names it; empty when
// it has none (or a name that could not be a UUID).
QString UuidDisco(const QString& cartella) {
    // Resolves symlinks in the device path, so it compares with the resolved targets of the
    // by-uuid links; returns empty when the folder's storage names no device.
    const QString dispositivo = QFileInfo(QStorageInfo(cartella).device()).canonicalFilePath();
    if (dispositivo.isEmpty())
        return {};
    const QDir perUuid(QStringLiteral("/dev/disk/by-uuid"));
    // Accepts 4 to 64 hex digits and dashes, which covers both a FAT serial such as 1A2B-3C4D and
    // a 36-character UUID; other names are skipped.
    static const QRegularExpression forma(QStringLiteral("^[0-9A-Fa-f-]{4,64}$"));
    for (const QFileInfo& voce : perUuid.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        // The first link that resolves to the same device supplies the UUID.
        if (voce.canonicalFilePath() == dispositivo && forma.match(voce.fileName()).hasMatch())
            return voce.fileName();
    }
    return {};
}

} // namespace

QByteArray Manifesto(const QString& cartella) {
    QStringList file;
    // Lists files only, hidden ones included; folders add no line.
    QDirIterator it(cartella, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        file.append(QDir(cartella).relativeFilePath(it.next()));
    // Sorted, so the same folder always gives the same bytes, whatever order the iterator yields.
    file.sort();
    QByteArray manifesto;
    for (const QString& nome : std::as_const(file)) {
        QFile f(cartella + QLatin1Char('/') + nome);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
            throw Errore(MessaggioLettura(f.fileName(), EACCES));
        // Each line follows sha256sum's format: the hex digest, two blanks, then ./ and the
        // relative path.
        manifesto += hash.result().toHex() + "  ./" + nome.toUtf8() + '\n';
    }
    return manifesto;
}

QString ParolaChiave(AvvioAutomatico avvio) {
    // Nulla, and any value outside the enum, fall through to ParolaNulla.
    switch (avvio) {
    case AvvioAutomatico::Lista:
        return ParolaLista;
    case AvvioAutomatico::ListaMenu:
        return ParolaListaMenu;
    case AvvioAutomatico::Nulla:
        break;
    }
    return ParolaNulla;
}

QStringList Argomenti(const QString& destinazione, AvvioAutomatico avvio, bool nascondi) {
    // Builds the order LeggiArgomenti expects: Token, destination, keyword, then OpzioneNascondi
    // only when hiding.
    QStringList argomenti{Token, destinazione, ParolaChiave(avvio)};
    if (nascondi)
        argomenti.append(OpzioneNascondi);
    return argomenti;
}

QString RigaComando(const QString& pacchetto, const QString& destinazione, AvvioAutomatico avvio,
                    bool nascondi) {
    // Only the program is quoted, and only when it holds a space or a tab. The arguments are
    // joined with single blanks, unquoted, and LeggiArgomenti undoes this by rejoining the middle
    // words.
    const bool spazi =
        pacchetto.contains(QLatin1Char(' ')) || pacchetto.contains(QLatin1Char('\t'));
    const QString programma = spazi ? QLatin1Char('"') + pacchetto + QLatin1Char('"') : pacchetto;
    return programma + QLatin1Char(' ') +
           Argomenti(destinazione, avvio, nascondi).join(QLatin1Char(' '));
}

std::optional<Richiesta> LeggiArgomenti(const QStringList& argomenti) {
    QStringList resto = argomenti;
    // A list not starting with Token is not a request.
    if (resto.isEmpty() || resto.takeFirst() != Token)
        return std::nullopt;
    Richiesta r;
    // The list is read from the end, since the destination may arrive split into several words.
    if (!resto.isEmpty() && resto.last() == OpzioneNascondi) {
        r.nascondi = true;
        resto.removeLast();
    }
    // At least one destination word and the keyword must remain.
    if (resto.size() < 2)
        return std::nullopt;
    const QString parola = resto.takeLast();
    if (parola == ParolaLista)
        r.avvio = AvvioAutomatico::Lista;
    else if (parola == ParolaListaMenu)
        r.avvio = AvvioAutomatico::ListaMenu;
    else if (parola != ParolaNulla)
        return std::nullopt;
    // Every word between Token and the keyword forms the destination: [Token, "/media/u/MIO",
    // "DISCO", "auto_list"] gives "/media/u/MIO DISCO" with Lista. A run of blanks inside the path
    // comes back as one.
    r.destinazione = resto.join(QLatin1Char(' '));
    return r;
}

QString NomeLanciatore(bool nascosto) {
    // The leading dot hides the launcher from ordinary Linux listings.
    return nascosto ? QStringLiteral(".KlavoUSB.exe") : QStringLiteral("KlavoUSB.exe");
}

QByteArray Lanciatore() {
    // The script unsets the VariabiliCaricamento variables, then runs klavo.exe from the disk if a
    // trial --version run succeeds. Otherwise it copies the folder into the user's cache, under a
    // name taken from cksum of the folder path. It copies again whenever klavo.exe on the disk is
    // newer than the .copiato stamp.
    const QByteArray variabili = VariabiliCaricamento.join(QLatin1Char(' ')).toLatin1();
    return "#!/bin/sh\n"
           "# KlavoUSB: starts the portable Klavo of this disk, with its own libraries.\n"
           "unset " +
           variabili +
           "\n"
           "radice=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd) || exit 1\n"
           "cartella=\"$radice/KlavoUSB\"\n"
           "if \"$cartella/klavo.exe\" --version >/dev/null 2>&1; then\n"
           "    exec \"$cartella/klavo.exe\" \"$@\"\n"
           "fi\n"
           "# A disk mounted without execution: the folder runs from a copy in the user's\n"
           "# cache, made again whenever the disk's program is newer.\n"
           "nome=$(printf '%s' \"$cartella\" | cksum | cut -d ' ' -f 1)\n"
           "copia=\"${XDG_CACHE_HOME:-$HOME/.cache}/KlavoUSB/$nome\"\n"
           "if [ ! -f \"$copia/.copiato\" ] ||\n"
           "    [ \"$cartella/klavo.exe\" -nt \"$copia/.copiato\" ]; then\n"
           "    rm -rf \"$copia\" && mkdir -p \"$copia\" &&\n"
           "        cp -R \"$cartella/.\" \"$copia/\" || exit 1\n"
           "    chmod -R u+rwX \"$copia\"\n"
           "    chmod u+x \"$copia/klavo.exe\" \"$copia/klavo-registro\" \\\n"
           "        \"$copia\"/tc/*.exe 2>/dev/null\n"
           "    touch \"$copia/.copiato\"\n"
           "fi\n"
           "exec \"$copia/klavo.exe\" \"$@\"\n";
}

QByteArray AutorunInf(const QString& lanciatore) {
    // Uses CRLF line ends; open names the launcher in the disk root.
    return (QStringLiteral("[autorun]\r\nopen=%1\r\naction=Avvia KlavoUSB\r\nlabel=KlavoUSB\r\n")
                .arg(lanciatore))
        .toUtf8();
}

QByteArray AutorunSh(const QString& lanciatore) {
    // Runs the launcher through sh from the disk root, so neither file needs to be executable on
    // the disk.
    return (QStringLiteral(
                "#!/bin/sh\n# KlavoUSB\ncd \"$(dirname \"$0\")\" && exec sh ./%1 \"$@\"\n")
                .arg(lanciatore))
        .toUtf8();
}

QByteArray GestoreDischi() {
    // Fills the two placeholders in TestoGestoreDischi with the blank-joined lists.
    QByteArray testo(TestoGestoreDischi);
    testo.replace("%VARIABILI_CARICAMENTO%",
                  VariabiliCaricamento.join(QLatin1Char(' ')).toLatin1());
    testo.replace("%NOMI_FILE_UTENTE%", NomiFileUtente.join(QLatin1Char(' ')).toLatin1());
    return testo;
}

QString FileAvvioUtente(const QString& datiUtente) {
    return datiUtente + QStringLiteral("/KlavoUSB/avvia-klavousb");
}

QString FileGestoreGio(const QString& datiUtente) {
    return datiUtente + QStringLiteral("/applications/klavousb.desktop");
}

QString CartellaManifesti(const QString& datiUtente) {
    return datiUtente + QStringLiteral("/KlavoUSB/manifesti");
}

QString FileAzioneSolid(const QString& datiUtente, const QString& uuid) {
    // Without a UUID the name is klavousb.desktop; with one it is klavousb-UUID.desktop, one file
    // per disk.
    return datiUtente + QStringLiteral("/solid/actions/klavousb") +
           (uuid.isEmpty() ? QString() : QLatin1Char('-') + uuid) + QStringLiteral(".desktop");
}

void Installa(const QString& sorgente, const Richiesta& richiesta, const QString& datiUtente) {
    const QFileInfo destinazione(richiesta.destinazione);
    // The destination must be an existing folder given as an absolute path; a relative path is
    // refused even if it exists.
    if (!destinazione.isAbsolute() || !destinazione.isDir())
        throw Errore(QStringLiteral("La cartella \"%1\" non esiste: indicare la cartella radice "
                                    "del disco portatile (ad esempio /media/utente/DISCO).")
                         .arg(richiesta.destinazione));
    if (!destinazione.isWritable())
        throw Errore(MessaggioScrittura(richiesta.destinazione, EACCES));
    const QString radice = destinazione.absoluteFilePath();
    const QString lanciatore = NomeLanciatore(richiesta.nascondi);

    // Copied over any earlier install: package files are replaced, and other files there stay.
    CopiaCartella(sorgente, radice + QLatin1Char('/') + CartellaPortatile);
    Scrivi(radice + QLatin1Char('/') + lanciatore, Lanciatore(), true);
    // The launcher of an earlier choice goes.
    QFile::remove(radice + QLatin1Char('/') + NomeLanciatore(!richiesta.nascondi));

    const QString inf = radice + QStringLiteral("/autorun.inf");
    const QString sh = radice + QStringLiteral("/autorun.sh");
    // With no automatic start, only autorun files carrying MarcaAutorun are removed. Otherwise
    // both files are written, autorun.sh as executable.
    if (richiesta.avvio == AvvioAutomatico::Nulla) {
        TogliAutorun(inf);
        TogliAutorun(sh);
    } else {
        Scrivi(inf, AutorunInf(lanciatore));
        Scrivi(sh, AutorunSh(lanciatore), true);
    }
    // Only ListaMenu touches the user's data folder; the steps above apply to every choice.
    if (richiesta.avvio != AvvioAutomatico::ListaMenu)
        return;

    const QString avvio = FileAvvioUtente(datiUtente);
    // Creating the manifest folder also creates the KlavoUSB folder that the handler is written
    // into next.
    CreaCartella(CartellaManifesti(datiUtente));
    Scrivi(avvio, GestoreDischi(), true);
    // The manifest covers the package folder, not the disk, so files left there from before are
    // not in it. Its file is named by the first 16 hex digits of its own SHA-256.
    const QByteArray manifesto = Manifesto(sorgente);
    Scrivi(
        CartellaManifesti(datiUtente) + QLatin1Char('/') +
            QString::fromLatin1(
                QCryptographicHash::hash(manifesto, QCryptographicHash::Sha256).toHex().left(16)) +
            QStringLiteral(".sha256"),
        manifesto);
    QString exec = avvio;
    // Backslashes are escaped first, so those added for '"', '$' and '`' are not doubled here. For
    // example, a"b becomes a\"b, and after the doubling below it becomes a\\"b.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('$'), QStringLiteral("\\$"))
        .replace(QLatin1Char('`'), QStringLiteral("\\`"));
    // Quoted as an Exec argument, then as the value of a key-file entry.
    exec = QString(QLatin1Char('"') + exec + QStringLiteral("\" %f"))
               .replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Offered among the applications for disks that carry software, never made their default.
    CreaCartella(QFileInfo(FileGestoreGio(datiUtente)).absolutePath());
    // Its folder was created just above. NoDisplay keeps the entry out of application menus.
    Scrivi(FileGestoreGio(datiUtente),
           QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=KlavoUSB\n"
                          "Comment=Avvia KlavoUSB dal disco portatile\n"
                          "Exec=%1\n"
                          "Icon=drive-removable-media\n"
                          "MimeType=x-content/unix-software;x-content/win32-software;\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n")
               .arg(exec)
               .toUtf8());
    // KDE's menu on a volume: for this disk only, by its file system's UUID (when it has one).
    QFile::remove(FileAzioneSolid(datiUtente));
    // With no UUID, no Solid action is written and only the GIO entry remains; the UUID-less file
    // was removed just before in either case.
    const QString uuid = UuidDisco(radice);
    if (!uuid.isEmpty()) {
        CreaCartella(QFileInfo(FileAzioneSolid(datiUtente, uuid)).absolutePath());
        // Written with the execute flag set, unlike the GIO entry.
        Scrivi(FileAzioneSolid(datiUtente, uuid),
               QStringLiteral("[Desktop Entry]\n"
                              "X-KDE-Solid-Predicate=[ StorageVolume.usage == 'FileSystem' AND "
                              "StorageVolume.uuid == '%1' ]\n"
                              "Type=Service\n"
                              "Actions=klavousb;\n"
                              "\n"
                              "[Desktop Action klavousb]\n"
                              "Name=Avvia KlavoUSB\n"
                              "Icon=drive-removable-media\n"
                              "Exec=%2\n")
                   .arg(uuid, exec)
                   .toUtf8(),
               true);
    }
    // When the tool is found, it rebuilds the MIME cache of the applications folder so the new
    // MimeType line is picked up. Its exit status is ignored.
    const QString aggiorna =
        QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!aggiorna.isEmpty())
        QProcess::execute(aggiorna, {QFileInfo(FileGestoreGio(datiUtente)).absolutePath()});
}

} // namespace klavo::usb
