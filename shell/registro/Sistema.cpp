/*
 * These functions read the freedesktop data folders passed in `cartelle`. `GlobDelSistema` gathers
 * the file-name patterns that the packages' XML files declare for one MIME type.
 * `ApertoDalSistema` tells whether a launcher there, one not marked hidden, lists that type and
 * starts the same program file. The folders are searched in the order given, and a folder that is
 * missing simply lists nothing.
 */
#include "shell/registro/Importatore.h"

// What the system's data folders give every user: the MIME types of its packages and the
// launchers that open them.

#include "platform/RigaComando.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace klavo::registro {

// Patterns come from every folder and file, duplicates kept: a type declaring "*.kla" in two
// folders yields it twice, and an empty list means no package declares the type.
QStringList GlobDelSistema(const QStringList& cartelle, const QString& tipo) {
    QStringList glob;
    for (const QString& c : cartelle) {
        const QDir pacchetti(c + QStringLiteral("/mime/packages"));
        for (const QString& nome : pacchetti.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile file(pacchetti.filePath(nome));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QXmlStreamReader xml(&file);
            // Each `mime-type` start resets the flag, so globs inside another type's element are
            // never taken.
            bool dentro = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("mime-type"))
                    dentro = xml.attributes().value(QLatin1String("type")) == tipo;
                else if (xml.isEndElement() && xml.name() == QLatin1String("mime-type"))
                    dentro = false;
                else if (dentro && xml.isStartElement() && xml.name() == QLatin1String("glob"))
                    glob.append(xml.attributes().value(QLatin1String("pattern")).toString());
            }
        }
    }
    return glob;
}

namespace {

// The file a command's program is, as the desktop would start it: a bare name through PATH.
QString PercorsoProgramma(const QString& programma) {
    const QString percorso = programma.contains(QLatin1Char('/'))
                                 ? programma
                                 : QStandardPaths::findExecutable(programma);
    // The canonical path resolves links and is empty for a missing file, so two names of one
    // program compare equal.
    return percorso.isEmpty() ? QString() : QFileInfo(percorso).canonicalFilePath();
}

} // namespace

bool ApertoDalSistema(const QStringList& cartelle, const QString& tipo, const QString& programma) {
    // With no program file found nothing can match, so the folders are not read.
    const QString cercato = PercorsoProgramma(programma);
    if (cercato.isEmpty())
        return false;
    for (const QString& c : cartelle) {
        const QDir applicazioni(c + QStringLiteral("/applications"));
        for (const QString& nome :
             applicazioni.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            QString gruppo, exec;
            QStringList tipi;
            bool nascosto = false;
            for (const QString& riga :
                 LeggiTesto(applicazioni.filePath(nome)).split(QLatin1Char('\n'))) {
                // Only keys of the [Desktop Entry] group count; an Exec line of an action group is
                // skipped.
                if (riga.startsWith(QLatin1Char('[')))
                    gruppo = riga.trimmed();
                else if (gruppo != QLatin1String("[Desktop Entry]"))
                    continue;
                else if (riga.startsWith(QLatin1String("Exec=")))
                    exec = riga.mid(5);
                else if (riga.startsWith(QLatin1String("MimeType=")))
                    tipi = riga.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
                else if (riga.trimmed() == QLatin1String("Hidden=true"))
                    nascosto = true;
            }
            // The first word of Exec is resolved as the wanted program was: "klavo %f" with klavo
            // on PATH matches that same file.
            if (!nascosto && tipi.contains(tipo) &&
                PercorsoProgramma(DividiRigaComando(exec).value(0)) == cercato)
                return true;
        }
    }
    return false;
}

} // namespace klavo::registro
