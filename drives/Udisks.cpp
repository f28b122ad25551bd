/*
 * Talks to the udisks2 service on the D-Bus system bus to handle a container file. It attaches the
 * file as a loop device, unlocks it, formats, mounts, unmounts and locks it, detaches it, and
 * lists the containers the current user has open. Every request goes through Chiama, a blocking
 * call that turns an error reply into ErroreDbus. The public methods catch that error and rethrow
 * it through Rilancia as an Errore with an Italian message; the exceptions are calls where a
 * missing interface or device is an expected answer. The object paths form a chain: CollegaLoop
 * gives the loop device, Sblocca the clear device and Monta the mount folder. Chiudi walks that
 * chain back in reverse.
 */
#include "drives/Udisks.h"

#include "common/Errore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace klavo::udisks {

namespace {

// The udisks2 bus name, its manager object and the interfaces used. Properties is the standard
// D-Bus interface through which every property here is read.
const QString Servizio = QStringLiteral("org.freedesktop.UDisks2");
const QString Manager = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString IfManager = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString IfBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString IfLoop = QStringLiteral("org.freedesktop.UDisks2.Loop");
const QString IfEncrypted = QStringLiteral("org.freedesktop.UDisks2.Encrypted");
const QString IfFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString IfProprieta = QStringLiteral("org.freedesktop.DBus.Properties");

// Key derivations and formatting are slow on small machines: minutes, not seconds.
constexpr int AttesaLunga = 10 * 60 * 1000;
// One minute, for the calls that only set up, detach or list devices and read properties.
constexpr int AttesaBreve = 60 * 1000;

// Name and text of a D-Bus error reply. Chiama throws it, and it never leaves this file except
// through Rilancia.
struct ErroreDbus {
    QString nome;
    QString testo;
};

QDBusConnection Bus() {
    return QDBusConnection::systemBus();
}

QList<QVariant> Chiama(const QString& percorso, const QString& interfaccia, const QString& metodo,
                       const QList<QVariant>& argomenti, int attesa = AttesaBreve) {
    QDBusMessage m = QDBusMessage::createMethodCall(Servizio, percorso, interfaccia, metodo);
    m.setArguments(argomenti);
    // QDBus::Block waits without running the event loop, so the windows do not react until the
    // reply arrives or attesa (in milliseconds) runs out. A timeout also comes back as an error
    // reply and is thrown.
    const QDBusMessage r = Bus().call(m, QDBus::Block, attesa);
    if (r.type() == QDBusMessage::ErrorMessage)
        throw ErroreDbus{r.errorName(), r.errorMessage()};
    return r.arguments();
}

QVariant Proprieta(const QString& percorso, const QString& interfaccia, const QString& nome) {
    const auto r = Chiama(percorso, IfProprieta, QStringLiteral("Get"), {interfaccia, nome});
    // Get answers with the value wrapped in a QDBusVariant. Unwrapping it gives the value itself,
    // which may still be a QDBusArgument for composite types.
    return r.isEmpty() ? QVariant() : r[0].value<QDBusVariant>().variant();
}

bool HaInterfaccia(const QString& percorso, const QString& interfaccia) {
    try {
        // Any error reply counts as false, whether the object lacks the interface or has gone
        // away.
        Chiama(percorso, IfProprieta, QStringLiteral("GetAll"), {interfaccia});
        return true;
    } catch (const ErroreDbus&) {
        return false;
    }
}

QByteArray Byte(const QVariant& v) {
    QByteArray b = v.toByteArray();
    // Byte-array properties end in a NUL. That one terminator is dropped, so the decoded text does
    // not carry it.
    if (b.endsWith('\0'))
        b.chop(1);
    return b;
}

QByteArrayList ListaByte(const QVariant& v) {
    QByteArrayList lista;
    // The list may arrive as a raw QDBusArgument or already converted; both forms are read.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg >> lista;
    } else {
        lista = v.value<QByteArrayList>();
    }
    for (QByteArray& b : lista)
        if (b.endsWith('\0'))
            b.chop(1);
    return lista;
}

QString Percorso(const QVariant& v) {
    return v.value<QDBusObjectPath>().path();
}

// Waits for a device's interface to appear: udev probes a new device after udisks2 answers.
bool AttendiInterfaccia(const QString& percorso, const QString& interfaccia, int secondi) {
    // One check every 200 ms, five per second: 20 seconds gives at most 100 checks.
    for (int i = 0; i < secondi * 5; ++i) {
        if (HaInterfaccia(percorso, interfaccia))
            return true;
        QThread::msleep(200);
    }
    return false;
}

// The Italian text of a failure of udisks2, with its own text on the next line for whoever
// must look into it.
[[noreturn]] void Rilancia(const ErroreDbus& e, const QString& operazione) {
    QString testo;
    // startsWith also matches the longer error names that begin with NotAuthorized, not only the
    // plain one.
    if (e.nome.startsWith(QLatin1String("org.freedesktop.UDisks2.Error.NotAuthorized")))
        testo = QStringLiteral("%1: operazione non autorizzata dal sistema.").arg(operazione);
    else if (e.nome == QLatin1String("org.freedesktop.UDisks2.Error.DeviceBusy") ||
             e.testo.contains(QLatin1String("busy")))
        testo = QStringLiteral("%1: il drive è in uso. Chiudere i file e le finestre che lo "
                               "usano, poi riprovare.")
                    .arg(operazione);
    else if (e.nome == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
             e.nome == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        testo =
            QStringLiteral("%1: il servizio dei dischi (udisks2) non risponde.").arg(operazione);
    else
        testo = QStringLiteral("%1 non riuscita.").arg(operazione);
    throw Errore(testo + QStringLiteral("\n(") + e.testo + QLatin1Char(')'));
}

// An empty a{sv} options dictionary, for the methods that take one but need no option set.
QVariantMap Opzioni() {
    return {};
}

} // namespace

bool TcryptAbilitato() {
    // Support counts as enabled exactly when the FileTcrypt path exists.
    return QFile::exists(FileTcrypt);
}

QString MessaggioTcrypt() {
    return QStringLiteral("Questo sistema non apre ancora i drive criptati in formato VeraCrypt "
                          "e TrueCrypt.") +
           QStringLiteral("\r\n\r\nUn amministratore li abilita una volta per tutte con il "
                          "comando:\r\n\r\n") +
           ComandoTcrypt;
}

Udisks::Udisks() {
    QDBusConnectionInterface* bus = Bus().interface();
    // Both the connection and its bus interface are needed, because the interface is used next to
    // look up the service.
    if (!Bus().isConnected() || !bus)
        throw Errore(QStringLiteral(
            "Impossibile collegarsi al bus di sistema (D-Bus): i drive virtuali non sono "
            "disponibili.\r\n\r\nIl bus di sistema è il servizio dbus (pacchetto dbus), che un "
            "desktop avvia da sé: se manca, un amministratore lo installa e lo avvia con "
            "\"sudo apt install dbus udisks2\" e \"sudo systemctl start dbus\"."));
    const auto attivabile = bus->isServiceRegistered(Servizio);
    // udisks2 need not be running already: it is accepted when it is registered now or when the
    // bus can start it on the first call.
    if (!attivabile.value() && !bus->activatableServiceNames().value().contains(Servizio))
        throw Errore(QStringLiteral("Il servizio dei dischi udisks2 non è disponibile: installare "
                                    "il pacchetto udisks2."));
}

QString Udisks::CollegaLoop(int fd, bool solaLettura) {
    QVariantMap opzioni;
    opzioni.insert(QStringLiteral("read-only"), solaLettura);
    try {
        // The descriptor itself travels over the bus, not the file name. The reply's first value
        // is the object path of the new loop device.
        const auto r = Chiama(Manager, IfManager, QStringLiteral("LoopSetup"),
                              {QVariant::fromValue(QDBusUnixFileDescriptor(fd)), opzioni});
        return Percorso(r.value(0));
    } catch (const ErroreDbus& e) {
        Rilancia(e, QStringLiteral("Collegamento del file a un dispositivo"));
    }
}

QString Udisks::Sblocca(const QString& blocco, const QString& password, quint32 pim) {
    // No Encrypted interface within 20 seconds. If tcrypt support is missing, that is what gets
    // reported; otherwise it is reported as a wrong password, the same answer a failed unlock
    // gets.
    if (!AttendiInterfaccia(blocco, IfEncrypted, 20)) {
        if (!TcryptAbilitato())
            throw Errore(MessaggioTcrypt());
        throw PasswordErrata();
    }
    try {
        // One Unlock opens both formats: udisks2 asks cryptsetup for VeraCrypt's derivations
        // too. The PIM travels over the bus as the password does, never on a command line.
        QVariantMap opzioni;
        // A PIM of zero leaves the option out entirely.
        if (pim != 0)
            opzioni.insert(QStringLiteral("pim"), QVariant::fromValue(pim));
        const auto r =
            Chiama(blocco, IfEncrypted, QStringLiteral("Unlock"), {password, opzioni}, AttesaLunga);
        // The reply is the object path of the unlocked clear device, which Formatta and Monta then
        // work on.
        return Percorso(r.value(0));
    } catch (const ErroreDbus& e) {
        // cryptsetup cannot tell a wrong password from a file that is no volume.
        if (e.nome == QLatin1String("org.freedesktop.UDisks2.Error.Failed") &&
            !e.testo.contains(QLatin1String("not authorized"), Qt::CaseInsensitive) &&
            !e.testo.contains(QLatin1String("kernel"), Qt::CaseInsensitive))
            throw PasswordErrata();
        // Any other failure, including authorization and kernel errors, gets one of the general
        // messages.
        Rilancia(e, QStringLiteral("Apertura del drive"));
    }
}

void Udisks::Formatta(const QString& blocco, const QString& tipo) {
    QVariantMap opzioni;
    opzioni.insert(QStringLiteral("label"), QStringLiteral("Klavo"));
    // FAT and NTFS are mounted as the user's; ext4 keeps owners, so its root is made the user's.
    if (tipo == QLatin1String("ext4"))
        opzioni.insert(QStringLiteral("take-ownership"), true);
    try {
        // Format writes the file system named by tipo, for example ext4, on the device given.
        Chiama(blocco, IfBlock, QStringLiteral("Format"), {tipo, opzioni}, AttesaLunga);
    } catch (const ErroreDbus& e) {
        Rilancia(e, QStringLiteral("Formattazione del drive"));
    }
}

QString Udisks::Monta(const QString& blocco) {
    // Up to thirty seconds for the new device to be probed after unlocking or formatting.
    if (!AttendiInterfaccia(blocco, IfFilesystem, 30))
        throw Errore(QStringLiteral("Il drive non contiene un file system riconosciuto: non è "
                                    "stato ancora formattato?"));
    const QByteArrayList montato =
        ListaByte(Proprieta(blocco, IfFilesystem, QStringLiteral("MountPoints")));
    // Already mounted: the first mount point is returned and no second Mount is sent.
    if (!montato.isEmpty())
        return QFile::decodeName(montato.first());
    try {
        const auto r =
            Chiama(blocco, IfFilesystem, QStringLiteral("Mount"), {Opzioni()}, AttesaLunga);
        // Mount answers with the mount path as a string.
        return r.value(0).toString();
    } catch (const ErroreDbus& e) {
        Rilancia(e, QStringLiteral("Montaggio del drive"));
    }
}

void Udisks::Smonta(const QString& blocco) {
    try {
        Chiama(blocco, IfFilesystem, QStringLiteral("Unmount"), {Opzioni()}, AttesaLunga);
    } catch (const ErroreDbus& e) {
        Rilancia(e, QStringLiteral("Smontaggio del drive"));
    }
}

void Udisks::Blocca(const QString& blocco) {
    try {
        Chiama(blocco, IfEncrypted, QStringLiteral("Lock"), {Opzioni()}, AttesaLunga);
    } catch (const ErroreDbus& e) {
        Rilancia(e, QStringLiteral("Chiusura del drive"));
    }
}

void Udisks::EliminaLoop(const QString& loop) {
    try {
        Chiama(loop, IfLoop, QStringLiteral("Delete"), {Opzioni()});
    } catch (const ErroreDbus& e) {
        Rilancia(e, QStringLiteral("Scollegamento del file"));
    }
}

QString Udisks::DispositivoChiaro(const QString& loop) {
    try {
        // Lists every block device and picks the one whose CryptoBackingDevice is this loop
        // device.
        const auto r = Chiama(Manager, IfManager, QStringLiteral("GetBlockDevices"), {Opzioni()});
        const QDBusArgument arg = r.value(0).value<QDBusArgument>();
        QList<QDBusObjectPath> blocchi;
        arg >> blocchi;
        for (const QDBusObjectPath& b : blocchi)
            if (Percorso(Proprieta(b.path(), IfBlock, QStringLiteral("CryptoBackingDevice"))) ==
                loop)
                return b.path();
    } catch (const ErroreDbus&) {
    }
    // Empty both when no device matches and when any call fails, so a locked container and a
    // failed lookup look the same to the caller.
    return {};
}

QList<Contenitore> Udisks::Aperti() {
    QList<Contenitore> aperti;
    QList<QDBusObjectPath> blocchi;
    try {
        const auto r = Chiama(Manager, IfManager, QStringLiteral("GetBlockDevices"), {Opzioni()});
        const QDBusArgument arg = r.value(0).value<QDBusArgument>();
        arg >> blocchi;
    } catch (const ErroreDbus& e) {
        Rilancia(e, QStringLiteral("Elenco dei drive aperti"));
    }
    for (const QDBusObjectPath& b : blocchi) {
        try {
            // Keeps only loop devices that this user set up, comparing SetupByUID with getuid(). A
            // device that errors is skipped by the catch below.
            if (!HaInterfaccia(b.path(), IfLoop) ||
                Proprieta(b.path(), IfLoop, QStringLiteral("SetupByUID")).toUInt() != getuid())
                continue;
            Contenitore c;
            c.loop = b.path();
            c.file =
                QFile::decodeName(Byte(Proprieta(b.path(), IfLoop, QStringLiteral("BackingFile"))));
            // A loop device with no backing file is not a container and is skipped.
            if (c.file.isEmpty())
                continue;
            c.dispositivo =
                QFile::decodeName(Byte(Proprieta(b.path(), IfBlock, QStringLiteral("Device"))));
            c.chiaro = DispositivoChiaro(c.loop);
            // A locked container has no clear device, and an unlocked one may have no file system
            // or no mount yet; in those cases cartella stays empty.
            if (!c.chiaro.isEmpty() && HaInterfaccia(c.chiaro, IfFilesystem)) {
                const QByteArrayList punti =
                    ListaByte(Proprieta(c.chiaro, IfFilesystem, QStringLiteral("MountPoints")));
                if (!punti.isEmpty())
                    c.cartella = QFile::decodeName(punti.first());
            }
            aperti.append(c);
        } catch (const ErroreDbus&) {
            // A device that went away meanwhile.
        }
    }
    return aperti;
}

// The reverse of opening: unmount only if mounted, lock only if unlocked, and always detach the
// loop. Since each step throws on failure, a failed step stops the ones after it.
void Udisks::Chiudi(const Contenitore& c) {
    if (!c.cartella.isEmpty())
        Smonta(c.chiaro);
    // Lock goes to the loop device, which carries the Encrypted interface, while unmounting goes
    // to the clear device.
    if (!c.chiaro.isEmpty())
        Blocca(c.loop);
    EliminaLoop(c.loop);
}

} // namespace klavo::udisks
