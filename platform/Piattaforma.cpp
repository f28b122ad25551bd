/*
 * Keeps the process-wide current platform and the parts of Piattaforma that are common to its
 * implementations: the portable-folder check, the short date and time formats, and the starting
 * path of file dialogs. That path comes from the last file chosen through RicordaScelta, which
 * lives in each Piattaforma object.
 */
#include "platform/Piattaforma.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace klavo {

namespace {
// Null until imposta is called; attuale checks it only through Q_ASSERT.
Piattaforma* piattaformaAttuale = nullptr;
}

Piattaforma& Piattaforma::attuale() {
    Q_ASSERT(piattaformaAttuale);
    return *piattaformaAttuale;
}

bool Piattaforma::impostata() {
    return piattaformaAttuale != nullptr;
}

void Piattaforma::imposta(Piattaforma* piattaforma) {
    piattaformaAttuale = piattaforma;
}

// Both conditions are needed: a marker in a folder this user cannot write does not make the
// program portable.
bool Piattaforma::Portatile() {
    const QString cartella = CartellaProgramma();
    return QFileInfo(cartella + QLatin1Char('/') + FileSegnoPortatile).isFile() &&
           QFileInfo(cartella).isWritable();
}

QString Piattaforma::DataBreve(const QDate& data) {
    // Qt's short formats keep a two-digit year; the system's short date writes four.
    QString formato = QLocale::system().dateFormat(QLocale::ShortFormat);
    // For example, "dd/MM/yy" becomes "dd/MM/yyyy", while a format that already has "yyyy" is left
    // alone.
    if (!formato.contains(QStringLiteral("yyyy")))
        formato.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return QLocale::system().toString(data, formato);
}

QString Piattaforma::OraBreve(const QTime& ora) {
    // The system's time is written with seconds and without a time zone.
    QString formato = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing the time-zone field leaves blanks at the end, which trimmed drops: "HH:mm:ss t"
    // becomes "HH:mm:ss".
    formato.remove(QLatin1Char('t'));
    return QLocale::system().toString(ora, formato.trimmed());
}

QString Piattaforma::PercorsoIniziale(const RichiestaFile& richiesta) const {
    const QFileInfo iniziale(richiesta.iniziale);
    // An absolute name in an existing folder is used as given; otherwise only its file name is
    // kept.
    if (!richiesta.iniziale.isEmpty() && iniziale.isAbsolute() &&
        QFileInfo(iniziale.absolutePath()).isDir())
        return iniziale.absoluteFilePath();
    // Never the working folder, which may well be the program's own.
    const QString cartella = !ultimaCartella_.isEmpty() && QFileInfo(ultimaCartella_).isDir()
                                 ? ultimaCartella_
                                 : QDir::homePath();
    // For example, iniziale "nota.txt" with a last folder of "/home/u/doc" gives
    // "/home/u/doc/nota.txt"; an empty iniziale gives the folder alone.
    return richiesta.iniziale.isEmpty() ? cartella : QDir(cartella).filePath(iniziale.fileName());
}

void Piattaforma::RicordaScelta(const QString& file) {
    // A cancelled dialog returns empty text, which leaves the remembered folder as it was.
    if (!file.isEmpty())
        ultimaCartella_ = QFileInfo(file).absolutePath();
}

} // namespace klavo
