#pragma once

// The drive work of the tc/ programs, done by udisks2 over the system bus, so that a desktop user
// needs no root: a container file attached to a loop device, unlocked with its password (udisks2
// opens VeraCrypt and TrueCrypt volumes alike through cryptsetup), formatted, mounted, and all of
// it undone.
// Every call blocks until udisks2 answers; failures throw Errore with an Italian text.

#include <QString>
#include <QStringList>

namespace klavo::udisks {

// udisks2 treats volumes without a recognisable header as possible TrueCrypt volumes only when
// this file exists: one administrator step.
inline const QString FileTcrypt = QStringLiteral("/etc/udisks2/tcrypt.conf");
inline const QString ComandoTcrypt =
    QStringLiteral("sudo mkdir -p /etc/udisks2 && sudo touch /etc/udisks2/tcrypt.conf");
// The message that says so, with the command.
QString MessaggioTcrypt();
bool TcryptAbilitato();

// An udisks2 block device, by its object path.
struct Contenitore {
    QString file;        // the container (the loop's backing file)
    QString loop;        // object path of the loop device
    QString dispositivo; // its device node, /dev/loopN
    QString chiaro;      // object path of the unlocked device; empty while locked
    QString cartella;    // where it is mounted; empty when not mounted
};

class Udisks {
public:
    // Throws when udisks2 cannot be reached.
    Udisks();

    // Attaches a file (an open descriptor of it) to a new loop device: its object path.
    QString CollegaLoop(int fd, bool solaLettura);
    // Opens a VeraCrypt or TrueCrypt volume, with its PIM when not 0: the unlocked device's
    // object path. PasswordErrata when refused.
    QString Sblocca(const QString& blocco, const QString& password, quint32 pim = 0);
    // The file system: "vfat", "ntfs" or "ext4" (whose root then belongs to the user).
    void Formatta(const QString& blocco, const QString& tipo);
    // Mounts the unlocked device (waiting for its file system to be recognised): the folder.
    QString Monta(const QString& blocco);
    void Smonta(const QString& blocco);
    void Blocca(const QString& blocco);
    void EliminaLoop(const QString& loop);

    // The containers attached to loop devices by this user (udisks2 records who set a loop up).
    QList<Contenitore> Aperti();
    // Unmounts, locks and detaches a container, as far as each step applies.
    void Chiudi(const Contenitore& c);

private:
    QString DispositivoChiaro(const QString& loop);
};

// A wrong password or PIM (or a file that is no volume), told apart from other failures so
// that the password can be asked again.
class PasswordErrata : public std::exception {
public:
    const char* what() const noexcept override { return "password errata"; }
};

} // namespace klavo::udisks
