/*
 * Turns one imported context-menu verb into the menu entries of several file managers. CreaVerbo
 * derives a caption and an id from the registry key and its verb, writes a service menu, two shell
 * scripts, a Nemo action and a libfm action through Scrivi, then hands the Thunar entry to
 * AzioneThunar. Thunar keeps every action in one uca.xml, so AzioneThunar splices an action into
 * that file and records it in voci_, and TogliAzioneThunar cuts it out again by its unique id,
 * noting the removal in rimossi_.
 */
#include "shell/registro/Importatore.h"

// The importer's entries of every file's context menu, one for each file manager: Dolphin,
// Nautilus, Caja, Nemo, PCManFM and Thunar.

#include "common/Errore.h"
#include "common/File.h"
#include "platform/RigaComando.h"

#include <QFileInfo>

namespace klavo::registro {

void Importatore::CreaVerbo(const QString& chiave, const QString& verbo) {
    const QString comando = Valore(chiave + QStringLiteral("\\Command"));
    // A verb without a command value writes nothing at all.
    if (comando.isEmpty())
        return;
    // A caption that is empty or only blanks falls back to the verb's own name.
    QString titolo = SenzaAcceleratori(Valore(chiave));
    if (titolo.trimmed().isEmpty())
        titolo = verbo;
    // The id names the generated files and Thunar's unique-id, so one verb always maps to the same
    // files and the same action.
    const QString id = QStringLiteral("klavo-") + NomeFile(verbo);
    // The mark, the registry key in a comment line, goes into the script and Nemo files.
    const QString marca = QStringLiteral("Klavo: ") + chiave;

    // Dolphin: a KIO service menu, which KDE reads only when executable.
    Scrivi(chiave, c_.dati + QStringLiteral("/kio/servicemenus/") + id + QStringLiteral(".desktop"),
           QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "MimeType=all/allfiles;\n"
                          "Actions=klavo;\n"
                          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                          "X-KDE-Priority=TopLevel\n"
                          "X-Klavo-Chiave=%1\n"
                          "\n"
                          "[Desktop Action klavo]\n"
                          "Name=%2\n"
                          "Exec=%3\n")
               .arg(ValoreDesktop(chiave), ValoreDesktop(titolo),
                    ValoreDesktop(ComandoExec(comando, QStringLiteral("%f"))))
               .toUtf8(),
           true);

    // Nautilus and Caja: a script named by the caption, given the chosen files.
    QStringList argomenti;
    // Every "%1" word becomes the loop's file, quoted; each other word goes through ArgomentoSh.
    for (const QString& a : DividiRigaComando(comando))
        argomenti.append(a == QLatin1String("%1") ? QStringLiteral("\"$f\"") : ArgomentoSh(a));
    const QByteArray script = QStringLiteral("#!/bin/sh\n"
                                             "# %1\n"
                                             "# One start for each chosen file, by its full path.\n"
                                             "for f in \"$@\"; do\n"
                                             "    case \"$f\" in /*) ;; *) f=\"$PWD/$f\" ;; esac\n"
                                             "    %2 &\n"
                                             "done\n")
                                  .arg(marca, argomenti.join(QLatin1Char(' ')))
                                  .toUtf8();
    // A caption holding '/' would name a path rather than a file, so each '/' becomes '-':
    // "Cripta/Decripta" gives "Cripta-Decripta".
    const QString nomeScript = QString(titolo).replace(QLatin1Char('/'), QLatin1Char('-'));
    Scrivi(chiave, c_.dati + QStringLiteral("/nautilus/scripts/") + nomeScript, script, true);
    // Caja's scripts folder lies under the configuration folder, Nautilus's under the data folder.
    // Only the service menu and these two scripts pass true to Scrivi.
    Scrivi(chiave, c_.configurazione + QStringLiteral("/caja/scripts/") + nomeScript, script, true);

    // Nemo: an action on one chosen file, not a folder.
    Scrivi(chiave, c_.dati + QStringLiteral("/nemo/actions/") + id + QStringLiteral(".nemo_action"),
           QStringLiteral("[Nemo Action]\n"
                          "# %1\n"
                          "Name=%2\n"
                          "Comment=%2\n"
                          "Exec=%3\n"
                          "Selection=s\n"
                          "Extensions=nodirs;\n")
               .arg(marca, ValoreDesktop(titolo),
                    ValoreDesktop(ComandoExec(comando, QStringLiteral("%F"))))
               .toUtf8());

    // PCManFM: a file-manager action (the format of libfm) on every file.
    Scrivi(chiave,
           c_.dati + QStringLiteral("/file-manager/actions/") + id + QStringLiteral(".desktop"),
           QStringLiteral("[Desktop Entry]\n"
                          "Type=Action\n"
                          "Name=%2\n"
                          "Tooltip=%2\n"
                          "Profiles=klavo;\n"
                          "X-Klavo-Chiave=%1\n"
                          "\n"
                          "[X-Action-Profile klavo]\n"
                          "MimeTypes=all/allfiles;\n"
                          "Exec=%3\n")
               .arg(ValoreDesktop(chiave), ValoreDesktop(titolo),
                    ValoreDesktop(ComandoExec(comando, QStringLiteral("%f"))))
               .toUtf8());

    // Thunar gets the %f placeholder, as do the service menu and the libfm action; Nemo's line
    // takes %F.
    AzioneThunar(chiave, id, titolo, ComandoExec(comando, QStringLiteral("%f")));
}

QString Importatore::ThunarIniziale() const {
    // The first system uca.xml found is the starting text, so the user's file can start from the
    // system's actions; when there is none, an empty action list is used.
    for (const QString& d : c_.configurazioniSistema) {
        const QString f = d + QStringLiteral("/Thunar/uca.xml");
        if (QFileInfo(f).isFile())
            return LeggiTesto(f);
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
}

void Importatore::AzioneThunar(const QString& chiave, const QString& id, const QString& titolo,
                               const QString& comando) {
    // Inizia is given the text to start FileThunar from; the file is then read whole so that the
    // action can be inserted.
    Inizia(FileThunar(), ThunarIniziale());
    QString testo = LeggiTesto(FileThunar());
    // The new action goes just before the last closing tag; a file without that tag is refused
    // rather than rewritten.
    const qsizetype fine = testo.lastIndexOf(QStringLiteral("</actions>"));
    if (fine < 0)
        throw Errore(QStringLiteral("Il file \"%1\" non è un elenco di azioni di Thunar.")
                         .arg(FileThunar()));
    const QString azione = QStringLiteral("<action>\n"
                                          "\t<icon></icon>\n"
                                          "\t<name>%1</name>\n"
                                          "\t<unique-id>%2</unique-id>\n"
                                          "\t<command>%3</command>\n"
                                          "\t<description>%1</description>\n"
                                          "\t<patterns>*</patterns>\n"
                                          "\t<audio-files/>\n"
                                          "\t<image-files/>\n"
                                          "\t<other-files/>\n"
                                          "\t<text-files/>\n"
                                          "\t<video-files/>\n"
                                          "</action>\n")
                               .arg(Xml(titolo), Xml(id), Xml(comando));
    // Caption, id and command were escaped with Xml, so characters such as & or < cannot break the
    // file.
    testo.insert(fine, azione);
    ScriviFile(FileThunar(), testo.toUtf8());
    // The entry records the registry key, the action kind and the id that TogliAzioneThunar needs
    // later.
    voci_.append({chiave, TipoAzione, id});
}

bool Importatore::TogliAzioneThunar(const QString& id) {
    QString testo = LeggiTesto(FileThunar());
    // The id is escaped the same way as when it was written, so the search matches the stored
    // text.
    const qsizetype marca =
        testo.indexOf(QStringLiteral("<unique-id>") + Xml(id) + QStringLiteral("</unique-id>"));
    // Returns false, writing nothing, when the id or its enclosing tags are not found.
    if (marca < 0)
        return false;
    // The search runs back from the id to the nearest opening tag and forward to the nearest
    // closing tag, bounding the one action that holds it.
    qsizetype inizio = testo.lastIndexOf(QStringLiteral("<action>"), marca);
    const QString chiusura = QStringLiteral("</action>");
    qsizetype fine = testo.indexOf(chiusura, marca);
    if (inizio < 0 || fine < 0)
        return false;
    fine += chiusura.size();
    // The whole lines: the indent before it and the line end after it.
    while (inizio > 0 &&
           (testo[inizio - 1] == QLatin1Char(' ') || testo[inizio - 1] == QLatin1Char('\t')))
        --inizio;
    // Only one line end is taken, so a blank line after the action survives.
    if (fine < testo.size() && testo[fine] == QLatin1Char('\n'))
        ++fine;
    testo.remove(inizio, fine - inizio);
    ScriviFile(FileThunar(), testo.toUtf8());
    rimossi_.append(QStringLiteral("rimossa da %1 l'azione \"%2\"").arg(FileThunar(), id));
    return true;
}

} // namespace klavo::registro
