/*
 * Finds the three TrueCrypt programs under the program's tc folder, checks that they are present
 * and builds the text of the command lines sent to them. A program counts as present only when its
 * path is a regular file with execute permission. Quoting goes through TraVirgolette, used both
 * for container paths and for mount points.
 */
#include "drives/TrueCrypt.h"

#include "common/Globali.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace klavo::truecrypt {

namespace {

bool Eseguibile(const QString& file) {
    const QFileInfo info(file);
    return info.isFile() && info.isExecutable();
}

bool InizioConLettera(const QString& percorso) {
    // Only the first two characters are tested: "E:\x" and "e:x" both count, while a path starting
    // with "/" never does.
    return percorso.size() >= 2 && percorso[1] == QLatin1Char(':') &&
           ((percorso[0] >= QLatin1Char('A') && percorso[0] <= QLatin1Char('Z')) ||
            (percorso[0] >= QLatin1Char('a') && percorso[0] <= QLatin1Char('z')));
}

} // namespace

QString FileTrueCrypt() {
    return FileProgramma(QStringLiteral("tc/TrueCrypt.exe"));
}

QString FileTrueCryptFormat() {
    return FileProgramma(QStringLiteral("tc/TrueCrypt Format.exe"));
}

QString FileKlavoFormat() {
    return FileProgramma(QStringLiteral("tc/KlavoFormat.exe"));
}

bool Presente(Uso uso) {
    switch (uso) {
    case Uso::Drive:
        return Eseguibile(FileTrueCrypt());
    case Uso::Creazione:
        return Eseguibile(FileTrueCryptFormat()) && Eseguibile(FileKlavoFormat());
    }
    // Reached only for an Uso value outside the two listed cases.
    return false;
}

QString TraVirgolette(const QString& argomento) {
    QString testo(QLatin1Char('"'));
    qsizetype barre = 0;
    for (const QChar c : argomento) {
        if (c == QLatin1Char('\\')) {
            ++barre;
        } else {
            if (c == QLatin1Char('"'))
                testo += QString(barre + 1, QLatin1Char('\\'));
            barre = 0;
        }
        testo += c;
    }
    testo += QString(barre, QLatin1Char('\\'));
    return testo + QLatin1Char('"');
}

QString ParametriApertura(const QString& contenitore, bool chiusuraDaTrueCrypt) {
    return QStringLiteral("/v ") + TraVirgolette(contenitore) +
           (chiusuraDaTrueCrypt ? QStringLiteral(" /a /e") : QStringLiteral(" /a /q /e"));
}

QString ParametriChiusura(const QString& drive) {
    return QStringLiteral("/d ") + drive + QStringLiteral(" /q");
}

QString DriveDiCartella(const QString& cartella) {
    if (InizioConLettera(cartella))
        return cartella.left(1);
    const QStorageInfo volume(cartella);
    // A folder that QStorageInfo cannot resolve, such as a path that does not exist, gives the
    // empty result.
    if (!volume.isValid())
        return {};
    const QString punto = volume.rootPath();
    const bool daCitare = punto.contains(QLatin1Char(' ')) || punto.contains(QLatin1Char('\t')) ||
                          punto.contains(QLatin1Char('"'));
    return daCitare ? TraVirgolette(punto) : punto;
}

} // namespace klavo::truecrypt
