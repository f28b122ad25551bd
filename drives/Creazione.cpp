/*
 * LeggiRiga checks the create line and turns it into a Richiesta. Crea then writes the volume into
 * a new file, formats it through a loop device when asked, and only at the end gives the file its
 * name. Progress reaches the caller through a callback, from which a Stato can be written as JSON,
 * one file per process id, in the private folder from CartellaStati. LeggiStati reads those files
 * back for the follower, and InVita tells whether a writer still runs.
 */
#include "drives/Creazione.h"

#include "common/Errore.h"
#include "common/File.h"
#include "drives/TrueCrypt.h"
#include "drives/Udisks.h"
#include "drives/VolumeTc.h"
#include "platform/Descrittore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace klavo::creazione {

namespace {

// Megabytes on the line are binary: 1 MB is 1,048,576 bytes.
constexpr qint64 Mega = 1024 * 1024;
// Beyond this the byte count would not fit the header's fields as the tools read them.
constexpr qint64 MassimoMegabyte = qint64(1) << 40;

// The order follows Stato::Fase, so a phase's value indexes this table, both when writing and when
// reading a name back.
const char* const NomiFasi[] = {"scrittura", "formattazione", "pronto", "fallito"};

QString FileStato(qint64 pid) {
    return CartellaStati() + QStringLiteral("/%1.json").arg(pid);
}

// Undoes what udisks2 set up, as far as it went; a failure here leaves the first one to tell.
void Disfa(udisks::Udisks& u, const QString& loop, const QString& chiaro) {
    // The lock is tried only once an unlocked device exists. Each step has its own try, so a
    // failed lock still lets the loop be deleted.
    try {
        if (!chiaro.isEmpty())
            u.Blocca(loop);
    } catch (const Errore&) {
    }
    try {
        u.EliminaLoop(loop);
    } catch (const Errore&) {
    }
}

void Formatta(int fd, const Richiesta& r) {
    udisks::Udisks u;
    // The loop is writable and attached to the same descriptor the volume was just written
    // through.
    const QString loop = u.CollegaLoop(fd, false);
    QString chiaro;
    try {
        chiaro = u.Sblocca(loop, r.password, r.pim);
        // The line's file system becomes udisks2's type: "NTFS" gives ntfs, "ext4" gives ext4, and
        // anything else gives vfat. LeggiRiga lets only "FAT" reach vfat, since Formatta is called
        // only when formatting was asked.
        u.Formatta(chiaro, r.fileSystem == QLatin1String("NTFS")   ? QStringLiteral("ntfs")
                           : r.fileSystem == QLatin1String("ext4") ? QStringLiteral("ext4")
                                                                   : QStringLiteral("vfat"));
    } catch (const udisks::PasswordErrata&) {
        Disfa(u, loop, chiaro);
        throw Errore(QStringLiteral("Il drive appena scritto non si apre per la formattazione."));
    } catch (...) {
        Disfa(u, loop, chiaro);
        throw;
    }
    // On success the device is locked and the loop deleted before Crea names the file. A failure
    // in these two calls goes out without Disfa.
    u.Blocca(loop);
    u.EliminaLoop(loop);
}

} // namespace

Richiesta LeggiRiga(const QStringList& argomenti) {
    // Five to seven fields are accepted, and a seventh only when it is exactly CampoPim.
    const qsizetype campi = argomenti.size();
    if (campi < 5 || campi > 7 || (campi == 7 && argomenti[6] != truecrypt::CampoPim))
        throw Errore(QStringLiteral(
            "Riga di comando non valida. Uso:\r\nKlavoFormat.exe \"<cartella>/<nome>.kevd\" "
            "<algoritmo> <dimensione in MB> \"<password>\" \"<FAT | NTFS | ext4 | Formatta in "
            "seguito>\" [VeraCrypt | TrueCrypt [PIM]]"));
    Richiesta r;
    r.contenitore = argomenti[0];
    r.algoritmo = argomenti[1];
    r.password = argomenti[3];
    r.fileSystem = argomenti[4];
    if (campi >= 6) {
        const auto formato = volume::FormatoDi(argomenti[5]);
        if (!formato)
            throw Errore(QStringLiteral("Formato sconosciuto: \"%1\" (VeraCrypt o TrueCrypt).")
                             .arg(argomenti[5]));
        r.formato = *formato;
    }
    r.conPim = campi == 7;
    if (r.conPim && r.formato != volume::Formato::VeraCrypt)
        throw Errore(volume::ProblemaPim(r.formato, 1));
    // The refused names get a message for each format before the general check for an unknown
    // name.
    if (volume::NomeRifiutato(r.algoritmo) && r.formato == volume::Formato::VeraCrypt)
        throw Errore(QStringLiteral("L'algoritmo %1 non esiste nel formato VeraCrypt.\r\nScegliere "
                                    "AES, Serpent, Twofish o una loro combinazione.")
                         .arg(r.algoritmo));
    if (volume::NomeRifiutato(r.algoritmo))
        throw Errore(
            QStringLiteral("L'algoritmo %1 non è disponibile: TrueCrypt lo usava solo nella "
                           "modalità LRW, che nessun programma di Linux sa aprire, e il drive "
                           "resterebbe illeggibile.\r\nScegliere AES, Serpent, Twofish o una "
                           "loro combinazione.")
                .arg(r.algoritmo));
    if (volume::CatenaDi(r.algoritmo).empty())
        throw Errore(
            QStringLiteral("Algoritmo di crittografia sconosciuto: \"%1\".").arg(r.algoritmo));
    const QString& dim = argomenti[2];
    // At most 15 decimal digits, so toLongLong cannot overflow, and signs or spaces are refused.
    // "2048" gives 2048, while "0", "-5" and " 12" all end as 0 and are refused below.
    bool ok = !dim.isEmpty() && dim.size() <= 15;
    for (const QChar c : dim)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    r.megabyte = ok ? dim.toLongLong() : 0;
    if (r.megabyte <= 0 || r.megabyte > MassimoMegabyte)
        throw Errore(QStringLiteral("Dimensione non valida: \"%1\". Indicare i megabyte con un "
                                    "numero intero maggiore di zero.")
                         .arg(dim));
    if (const QString problema = volume::ProblemaPassword(r.password); !problema.isEmpty())
        throw Errore(problema);
    if (r.fileSystem != QLatin1String("FAT") && r.fileSystem != QLatin1String("NTFS") &&
        r.fileSystem != QLatin1String("ext4") && r.fileSystem != FormattaInSeguito)
        throw Errore(QStringLiteral("File system non valido: \"%1\" (FAT, NTFS, ext4 o \"%2\").")
                         .arg(r.fileSystem, FormattaInSeguito));
    // The minimum sizes: NTFS needs 3 MB and ext4 needs 2. FAT has no minimum beyond the 1 MB that
    // every drive needs.
    if (r.fileSystem == QLatin1String("NTFS") && r.megabyte < 3)
        throw Errore(QStringLiteral("Un drive NTFS deve essere di almeno 3 MB."));
    // mkfs.ext4 refuses smaller devices.
    if (r.fileSystem == QLatin1String("ext4") && r.megabyte < 2)
        throw Errore(QStringLiteral("Un drive ext4 deve essere di almeno 2 MB."));
    const QFileInfo info(r.contenitore);
    // A relative path, or a parent folder that does not exist, is refused. An existing file of
    // that name is not refused here.
    if (!info.isAbsolute() || !info.dir().exists())
        throw Errore(QStringLiteral("Impossibile accedere al percorso \"%1\".")
                         .arg(QDir::toNativeSeparators(info.path())));
    if (info.isDir())
        throw Errore(QStringLiteral("\"%1\" è una cartella.").arg(r.contenitore));
    return r;
}

namespace {

// A folder that this user alone may enter: made when missing, its permissions narrowed when it
// is this user's; false for a link, or a folder of another user.
bool Privata(const QByteArray& cartella) {
    // EEXIST is accepted and then checked by lstat, which does not follow links, so a link to a
    // folder fails S_ISDIR.
    if (mkdir(cartella.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(cartella.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // Group and other bits are removed only when they are set: a folder of this user with mode
    // 0755 is changed to 0700.
    return (st.st_mode & 077) == 0 || chmod(cartella.constData(), 0700) == 0;
}

} // namespace

QString CartellaStati() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // The runtime folder is used only when it is an absolute path, a folder, owned by this user
    // and closed to group and others. Its klavo-creazioni subfolder must then pass Privata as
    // well.
    if (runtime.startsWith('/') && stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 077) == 0 && Privata(runtime + "/klavo-creazioni"))
        return QFile::decodeName(runtime + "/klavo-creazioni");
    // Without a runtime folder of the session: one of this user's own in the temporary folder,
    // which every user can write, so one that is not this user's alone is never used.
    const QByteArray riserva =
        QFile::encodeName(QDir::tempPath()) + "/klavo-creazioni-" + QByteArray::number(geteuid());
    if (Privata(riserva))
        return QFile::decodeName(riserva);
    throw Errore(QStringLiteral("La cartella \"%1\", in cui Klavo segue la creazione dei drive, "
                                "appartiene a un altro utente o non è una cartella: eliminarla, "
                                "oppure avviare Klavo in una sessione che imposti XDG_RUNTIME_DIR, "
                                "quindi riprovare.")
                     .arg(QFile::decodeName(riserva)));
}

// One file per pid, replaced whole on each call. Each phase is stored by its name, not its number.
void ScriviStato(const Stato& s) {
    QJsonObject o;
    o.insert(QStringLiteral("pid"), s.pid);
    o.insert(QStringLiteral("contenitore"), s.contenitore);
    o.insert(QStringLiteral("fase"), QLatin1String(NomiFasi[int(s.fase)]));
    o.insert(QStringLiteral("parte"), s.parte);
    o.insert(QStringLiteral("messaggio"), s.messaggio);
    o.insert(QStringLiteral("inizio"), s.inizio.toString(Qt::ISODateWithMs));
    ScriviFile(FileStato(s.pid), QJsonDocument(o).toJson(QJsonDocument::Compact),
               Accesso::Riservato);
}

QList<Stato> LeggiStati() {
    QList<Stato> stati;
    const QDir cartella(CartellaStati());
    // A file that cannot be opened is skipped. Text that is not JSON gives an empty object, so pid
    // 0 and an invalid start drop the entry below.
    for (const QString& nome : cartella.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(cartella.filePath(nome));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        Stato s;
        s.pid = o.value(QStringLiteral("pid")).toInteger();
        s.contenitore = o.value(QStringLiteral("contenitore")).toString();
        const QString fase = o.value(QStringLiteral("fase")).toString();
        // An unknown phase name leaves the default, Scrittura.
        for (int i = 0; i < 4; ++i)
            if (fase == QLatin1String(NomiFasi[i]))
                s.fase = Stato::Fase(i);
        s.parte = o.value(QStringLiteral("parte")).toDouble();
        s.messaggio = o.value(QStringLiteral("messaggio")).toString();
        s.inizio =
            QDateTime::fromString(o.value(QStringLiteral("inizio")).toString(), Qt::ISODateWithMs);
        if (s.pid > 0 && s.inizio.isValid())
            stati.append(s);
    }
    // Oldest start first.
    std::sort(stati.begin(), stati.end(),
              [](const Stato& a, const Stato& b) { return a.inizio < b.inizio; });
    return stati;
}

void EliminaStato(qint64 pid) {
    // A missing file is ignored, because remove's result is not used.
    QFile::remove(FileStato(pid));
}

bool InVita(qint64 pid) {
    // Signal 0 sends nothing and only tests the process. EPERM means the process exists but
    // belongs to another user.
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString TestoFase(Stato::Fase fase) {
    switch (fase) {
    case Stato::Fase::Scrittura:
        return QStringLiteral("Scrittura del drive criptato...");
    case Stato::Fase::Formattazione:
        return QStringLiteral("Formattazione del drive...");
    case Stato::Fase::Pronto:
        return QStringLiteral("Il drive è pronto.");
    case Stato::Fase::Fallito:
        return QStringLiteral("Creazione del drive non riuscita.");
    }
    // Reached only for a value outside the enum, which gets an empty text.
    return {};
}

void Crea(const Richiesta& r,
          const std::function<void(Stato::Fase fase, double parte)>& avanzamento) {
    // 100 MB gives 104,857,600 bytes. The largest size allowed, 2^40 MB, gives 2^60 bytes, which
    // fits qint64.
    const qint64 byte = r.megabyte * Mega;
    const bool formatta = r.fileSystem != FormattaInSeguito;
    // Checked first, not after minutes of writing.
    if (formatta) {
        udisks::Udisks u;
        if (!udisks::TcryptAbilitato())
            throw Errore(udisks::MessaggioTcrypt());
    }
    struct statvfs disco {};
    const QString cartella = QFileInfo(r.contenitore).absolutePath();
    // When statvfs fails, the space check is skipped. f_bavail counts the blocks open to an
    // unprivileged user: 1,000 blocks of 4,096 bytes give 4,096,000 bytes, which a 100 MB drive
    // exceeds.
    if (statvfs(QFile::encodeName(cartella).constData(), &disco) == 0) {
        const qint64 libero = qint64(disco.f_bavail) * qint64(disco.f_frsize);
        if (libero < byte)
            throw Errore(QStringLiteral("Spazio su disco insufficiente: il drive richiede %1 MB, "
                                        "nella cartella \"%2\" ne restano %3.")
                             .arg(r.megabyte)
                             .arg(QDir::toNativeSeparators(cartella))
                             .arg(libero / Mega));
    }

    // The file is created with mode 0600: only its owner reads or writes it.
    FileNuovo nuovo(r.contenitore, 0600);
    if (!nuovo.Apri())
        throw Errore(MessaggioScrittura(r.contenitore, nuovo.Errore()));
    // Written, and formatted through a loop device, before it has its name: a failure or a kill
    // leaves no half container behind.
    const QByteArray proprio = "/proc/self/fd/" + QByteArray::number(nuovo.Descrittore());
    // A second, read-write descriptor to the same file, opened through /proc/self/fd. It is used
    // for the writing and for the loop device, and it closes when Crea returns.
    const Descrittore aperto(open(proprio.constData(), O_RDWR | O_CLOEXEC));
    if (!aperto.Valido())
        throw Errore(MessaggioScrittura(r.contenitore, errno));
    const int fd = aperto.fd();
    // Writing reports 0 to 0.9 when formatting follows, and 0 to 1 otherwise: half written with
    // formatting reports 0.45.
    const double quotaScrittura = formatta ? 0.9 : 1.0;
    volume::ScriviVolume(fd, r.contenitore, byte, {r.formato, volume::CatenaDi(r.algoritmo), r.pim},
                         r.password, [&](double parte) {
                             avanzamento(Stato::Fase::Scrittura, parte * quotaScrittura);
                             // Returning true continues the writing: this callback never cancels
                             // it.
                             return true;
                         });
    // The data reaches the disk before formatting reads it through the loop and before the file
    // gets its name.
    if (fsync(fd) != 0)
        throw Errore(MessaggioScrittura(r.contenitore, errno));
    if (formatta) {
        avanzamento(Stato::Fase::Formattazione, quotaScrittura);
        Formatta(fd, r);
    }
    // Only now does the file take the requested name. Any result other than Fatto is reported as a
    // write failure.
    if (nuovo.Conferma(true, true) != FileNuovo::Esito::Fatto)
        throw Errore(MessaggioScrittura(r.contenitore, nuovo.Errore()));
    avanzamento(Stato::Fase::Pronto, 1.0);
}

} // namespace klavo::creazione
