/*
 * Finds open containers by comparing canonical paths with udisks2's list, and walks one container
 * through attach, unlock and mount as separate calls. Apertura keeps the udisks connection and the
 * container record from one call to the next. The constructor either adopts a container that is
 * already open or attaches a new loop. Sblocca comes before Monta, and the destructor detaches
 * only a loop that this object attached and left locked.
 */
#include "drives/Apertura.h"

#include "common/Errore.h"
#include "platform/Descrittore.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace klavo::apertura {

namespace {

// Whether a folder is the mount point or lies inside it.
bool Dentro(const QString& cartella, const QString& punto) {
    // The added slash stops "/media/a" from matching "/media/ab". An empty mount point, meaning
    // not mounted, matches nothing.
    return !punto.isEmpty() && (cartella == punto || cartella.startsWith(punto + QLatin1Char('/')));
}

} // namespace

QString Canonico(const QString& percorso) {
    const QString c = QFileInfo(percorso).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so the cleaned path is used in
    // its place.
    return c.isEmpty() ? QDir::cleanPath(percorso) : c;
}

std::optional<udisks::Contenitore> Trova(const QList<udisks::Contenitore>& aperti,
                                         const QString& drive) {
    const QString cercato = Canonico(drive);
    for (const udisks::Contenitore& c : aperti)
        if (Dentro(cercato, c.cartella) || c.file == cercato)
            return c;
    return std::nullopt;
}

Apertura::Apertura(const QString& contenitore) {
    const QString file = Canonico(contenitore);
    if (!QFileInfo(file).isFile())
        throw Errore(QStringLiteral("Il drive \"%1\" non esiste.")
                         .arg(QDir::toNativeSeparators(contenitore)));
    if (!udisks::TcryptAbilitato())
        throw Errore(udisks::MessaggioTcrypt());
    // The record of an already open container is taken as it is, so an unlocked or mounted
    // container already carries its device and folder.
    for (const udisks::Contenitore& a : u_.Aperti())
        if (a.file == file)
            c_ = a;
    c_.file = file;
    if (!c_.loop.isEmpty())
        return;
    // Read-write is tried first, and read-only only when that open fails; the loop is then
    // attached in the same mode.
    int fd = open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    const bool solaLettura = fd < 0;
    if (solaLettura)
        fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Errore(QStringLiteral("Impossibile aprire il file \"%1\".")
                         .arg(QDir::toNativeSeparators(file)));
    // The descriptor is closed when the constructor returns, whether CollegaLoop succeeds or
    // throws.
    const Descrittore aperto(fd);
    c_.loop = u_.CollegaLoop(fd, solaLettura);
    loopProprio_ = true;
}

Apertura::~Apertura() {
    // Once Sblocca has succeeded, the loop carries the unlocked volume and is left in place.
    if (!loopProprio_ || Sbloccato())
        return;
    try {
        u_.EliminaLoop(c_.loop);
    } catch (const Errore&) {
        // udisks2 detaches an unused loop of a closed file by itself in time.
    }
}

void Apertura::Sblocca(const QString& password, quint32 pim) {
    c_.chiaro = u_.Sblocca(c_.loop, password, pim);
}

QString Apertura::Monta() {
    // A container found mounted already keeps its folder, and no second mount is asked.
    if (c_.cartella.isEmpty())
        c_.cartella = u_.Monta(c_.chiaro);
    return c_.cartella;
}

} // namespace klavo::apertura
