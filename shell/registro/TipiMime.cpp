/*
 * These methods turn the script's keys into per-user freedesktop files. For an extension they
 * write a MIME package. For a class they write a 48-pixel icon, a hidden launcher and its line in
 * [Default Applications]. Every file goes through `Scrivi` under the key it came from, and each
 * default line is recorded in `voci_`. `TogliPredefinita` takes such a line out again during
 * removal. When `DelSistema` finds that the system's package already opens the class, `CreaClasse`
 * writes nothing.
 */
#include "shell/registro/Importatore.h"

// The importer's MIME types of the extensions, their icons, and the programs that open them made
// the types' defaults.

#include "common/File.h"
#include "platform/RigaComando.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace klavo::registro {

void Importatore::CreaEstensione(const QString& chiave, const QString& estensione) {
    const QString classe = Valore(chiave);
    // An extension key without a value names no class, so no type is made.
    if (classe.isEmpty())
        return;
    // The system's own pattern, compared without letter case, already covers the extension.
    if (DelSistema(classe) && GlobDelSistema(c_.datiSistema, TipoMime(classe))
                                  .contains(QLatin1Char('*') + estensione, Qt::CaseInsensitive))
        return;
    // The type is shown by the name the script gives it; the class's own value describes
    // the program that opens it.
    const QString descrizione = classe;
    const QString tipo = TipoMime(classe);
    // The key sits in an XML comment, the mark removal looks for, and a comment cannot hold "--",
    // hence "- -". The glob is "*" plus the extension, so ".kla" gives "*.kla".
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!-- Klavo: %1 -->\n"
                       "<mime-info "
                       "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"%2\">\n"
                       "    <comment>%3</comment>\n"
                       "    <icon name=\"%4\"/>\n"
                       "    <glob pattern=\"*%5\"/>\n"
                       "  </mime-type>\n"
                       "</mime-info>\n")
            .arg(Xml(chiave).replace(QStringLiteral("--"), QStringLiteral("- -")), tipo,
                 Xml(descrizione), NomeIcona(classe), Xml(estensione));
    Scrivi(chiave,
           c_.dati + QStringLiteral("/mime/packages/klavo-") + NomeFile(estensione.mid(1)) +
               QStringLiteral(".xml"),
           xml.toUtf8());
}

QString Importatore::NomeIcona(const QString& classe) {
    // A slash becomes a hyphen, so "a/b" is named "a-b", the form icon themes use for type icons.
    return TipoMime(classe).replace(QLatin1Char('/'), QLatin1Char('-'));
}

bool Importatore::DelSistema(const QString& classe) const {
    const QString comando =
        Valore(Radice + QLatin1Char('\\') + classe + QStringLiteral("\\shell\\open\\command"));
    const QString tipo = TipoMime(classe);
    // True only when the class has an open command, the system declares a pattern for its type,
    // and a system launcher opens that type with the same program.
    return !comando.isEmpty() && !GlobDelSistema(c_.datiSistema, tipo).isEmpty() &&
           ApertoDalSistema(c_.datiSistema, tipo, DividiRigaComando(comando).value(0));
}

void Importatore::CreaClasse(const QString& chiave, const QString& classe) {
    // Klavo's package gives the type, its icon and its launcher to every user: another, per
    // user, would outlive the package.
    if (DelSistema(classe))
        return;
    const QString icona = chiave + QStringLiteral("\\DefaultIcon");
    // The icon is written before the command is checked, so a class without a command still gets
    // it.
    if (HaValore(icona))
        ScriviIcona(chiave, classe, Valore(icona));
    const QString comando = Valore(chiave + QStringLiteral("\\shell\\open\\command"));
    if (comando.isEmpty())
        return;
    const QString tipo = TipoMime(classe);
    const QString desktop = QStringLiteral("klavo-") + Parole(classe) + QStringLiteral(".desktop");
    const QString descrizione = Valore(chiave).isEmpty() ? classe : Valore(chiave);
    // TryExec: a desktop passes the entry over once its program is gone (a Klavo removed or
    // moved), instead of offering a default that starts nothing.
    const QString testo =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Klavo\n"
                       "Comment=%1\n"
                       "TryExec=%6\n"
                       "Exec=%2\n"
                       "Icon=%3\n"
                       "MimeType=%4;\n"
                       "NoDisplay=true\n"
                       "Terminal=false\n"
                       "X-Klavo-Chiave=%5\n")
            .arg(ValoreDesktop(descrizione),
                 ValoreDesktop(ComandoExec(comando, QStringLiteral("%f"))), NomeIcona(classe), tipo,
                 ValoreDesktop(chiave), ValoreDesktop(DividiRigaComando(comando).value(0)));
    // The launcher then becomes the type's default.
    Scrivi(chiave, c_.dati + QStringLiteral("/applications/") + desktop, testo.toUtf8());
    Predefinita(chiave, tipo + QLatin1Char('=') + desktop);
}

// "path,index": a picture file as it is, a program as Klavo's own icon.
void Importatore::ScriviIcona(const QString& chiave, const QString& classe, const QString& valore) {
    QString percorso = valore;
    // Only a number after the last comma is cut off: "x.exe,0" reads "x.exe", while "foto,a.png"
    // stays whole; a comma in first place is kept.
    const qsizetype virgola = valore.lastIndexOf(QLatin1Char(','));
    if (virgola > 0) {
        bool numero = false;
        valore.mid(virgola + 1).trimmed().toInt(&numero);
        if (numero)
            percorso = valore.left(virgola);
    }
    QImage immagine;
    QImageReader lettore(percorso);
    // Every frame of a multi-image file is read and the widest kept; at equal width the first
    // stays.
    for (int i = 0; lettore.canRead(); ++i) {
        const QImage parte = lettore.read();
        if (parte.width() > immagine.width())
            immagine = parte;
        if (!lettore.jumpToNextImage())
            break;
    }
    // Nothing readable, or a program, falls back to Klavo's own picture.
    if (immagine.isNull())
        immagine.load(QStringLiteral(":/immagini/klavo.png"));
    if (immagine.isNull())
        return;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The aspect ratio is kept, so a non-square picture fits inside 48 by 48.
        immagine.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    }
    Scrivi(chiave,
           c_.dati + QStringLiteral("/icons/hicolor/48x48/mimetypes/") + NomeIcona(classe) +
               QStringLiteral(".png"),
           png);
}

void Importatore::Predefinita(const QString& chiave, const QString& riga) {
    Inizia(FileMimeapps(), QString());
    QStringList righe = LeggiTesto(FileMimeapps()).split(QLatin1Char('\n'));
    // A final newline leaves an empty last element; it is dropped so the join below adds just one.
    if (!righe.isEmpty() && righe.last().isEmpty())
        righe.removeLast();
    const QString gruppo = QStringLiteral("[Default Applications]");
    qsizetype inizio = righe.indexOf(gruppo);
    if (inizio < 0) {
        righe.append(gruppo);
        inizio = righe.size() - 1;
    }
    const QString tipo = riga.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
    qsizetype i = inizio + 1;
    // Every earlier line for the same type in the group is removed, up to the next group header:
    // "t/a=old.desktop" gives way to the new line inserted first.
    for (; i < righe.size() && !righe[i].startsWith(QLatin1Char('[')); ++i) {
        if (righe[i].startsWith(tipo))
            righe.removeAt(i--);
    }
    righe.insert(inizio + 1, riga);
    ScriviFile(FileMimeapps(), (righe.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    voci_.append({chiave, TipoPredefinita, riga});
}

bool Importatore::TogliPredefinita(const QString& riga) {
    const QString testo = LeggiTesto(FileMimeapps());
    QStringList righe = testo.split(QLatin1Char('\n'));
    QString gruppo;
    // Only exact lines in [Default Applications] go; the same text in another group stays.
    for (qsizetype i = 0; i < righe.size(); ++i) {
        if (righe[i].startsWith(QLatin1Char('[')))
            gruppo = righe[i];
        else if (gruppo == QLatin1String("[Default Applications]") && righe[i] == riga)
            righe.removeAt(i--);
    }
    const QString nuovo = righe.join(QLatin1Char('\n'));
    // Nothing removed: the file is not rewritten and nothing is reported.
    if (nuovo == testo)
        return false;
    ScriviFile(FileMimeapps(), nuovo.toUtf8());
    rimossi_.append(QStringLiteral("rimossa da %1 la riga \"%2\"").arg(FileMimeapps(), riga));
    return true;
}

} // namespace klavo::registro
