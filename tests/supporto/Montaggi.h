#pragma once

// Real file systems for the tests, mounted on a folder (root only): a small tmpfs that fills
// up on request, and a FUSE mount (bindfs), a file system without unnamed temporary files as
// USB sticks, NTFS and network shares often are. Montato() is false where they cannot be had.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace klavo::prova {

// Filled up by a file named "riempitivo".
class DiscoPieno {
public:
    explicit DiscoPieno(const QString& cartella) : cartella_(QFile::encodeName(cartella)) {
        montato_ = mount("tmpfs", cartella_.constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~DiscoPieno() {
        if (montato_)
            umount2(cartella_.constData(), MNT_DETACH);
    }
    bool Montato() const { return montato_; }

    void Riempi() {
        const int fd = open((cartella_ + "/riempitivo").constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray pagina(4096, 'x');
        while (write(fd, pagina.constData(), pagina.size()) > 0) {
        }
        while (write(fd, "x", 1) > 0) {
        }
        close(fd);
    }
    void Libera() { unlink((cartella_ + "/riempitivo").constData()); }

private:
    QByteArray cartella_;
    bool montato_ = false;
};

// The folder sorgente seen through bindfs at the folder punto.
class CartellaFuse {
public:
    CartellaFuse(const QString& sorgente, const QString& punto) : punto_(QFile::encodeName(punto)) {
        montato_ = QProcess::execute(QStringLiteral("bindfs"), {sorgente, punto}) == 0;
    }
    ~CartellaFuse() {
        if (montato_)
            umount2(punto_.constData(), MNT_DETACH);
    }
    bool Montato() const { return montato_; }

private:
    QByteArray punto_;
    bool montato_ = false;
};

} // namespace klavo::prova
