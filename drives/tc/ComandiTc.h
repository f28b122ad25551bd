#pragma once

// What TrueCrypt.exe is asked on its command line, and the work of each request: a container
// opened (its password asked in a dialog, tried again when wrong) and mounted, one drive closed,
// every drive of this user closed. The drive work runs on a worker thread (attesa::Esegui).

#include "drives/Udisks.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace klavo::tc {

struct Comando {
    enum class Tipo { Finestra, Apri, Chiudi, ChiudiTutti };
    Tipo tipo = Tipo::Finestra;
    QString contenitore;
    // The drive to close: its mount point, a folder inside it, or its container.
    QString drive;
    // /q: no window of its own after the work; /e: the drive's folder opened in the file manager.
    bool silenzioso = false;
    bool esplora = false;
};

// Switches in any case, in any order: "/v <container>", "/a", "/q", "/e", "/d [drive]". None
// when the line means nothing.
std::optional<Comando> LeggiComando(const QStringList& argomenti);
inline const QString MessaggioUso = QStringLiteral(
    "Parametri non validi. Uso:\r\nTrueCrypt.exe /v \"<drive.kevd>\" /a [/q] [/e]\r\n"
    "TrueCrypt.exe /d [<cartella del drive>] /q");

inline const QString TitoloTc = QStringLiteral("Drive Virtuale Criptato");

// Opens a container: the folder where it is mounted, or empty text when the user cancelled or
// it failed (after its message).
QString Apri(const QString& contenitore);
// Closes the drive mounted on a folder (or holding it, or of that container). False after a
// message.
bool Chiudi(const QString& drive);
// Closes every container (".kevd") this user opened; false when one of them stayed open (after a
// message).
bool ChiudiTutti();
// The containers (".kevd") that this user opened, open now; empty after a message when udisks2
// cannot be asked.
QList<udisks::Contenitore> Aperti();

} // namespace klavo::tc
