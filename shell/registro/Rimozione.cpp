#include "shell/registro/Importatore.h"

// The removal of everything the importer ever made for the user: what its record names, then
// what carries its marks, for a record lost or written by an older Klavo.

#include "common/File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace klavo::registro {

QStringList Importatore::RimuoviTutto() {
    rimossi_.clear();
    Rimuovi(Radice);
    TogliTracce();
    Riordina();
    voci_.clear();
    if (QFile::remove(c_.elenco))
        rimossi_.append(QStringLiteral("rimosso %1").arg(c_.elenco));
    return rimossi_;
}

void Importatore::TogliTracce() {
    // Each kind of file with the name and the mark the importer gives it.
    struct Traccia {
        QString cartella;
        QString nomi;
        QByteArray marca;
    };
    const QString dati = c_.dati;
    const Traccia tracce[] = {
        {dati + QStringLiteral("/applications"), QStringLiteral("klavo-*.desktop"),
         "\nX-Klavo-Chiave="},
        {dati + QStringLiteral("/mime/packages"), QStringLiteral("klavo-*.xml"), "\n<!-- Klavo: "},
        {dati + QStringLiteral("/icons/hicolor/48x48/mimetypes"),
         QStringLiteral("application-x-klavo-*.png"),
         {}},
        {dati + QStringLiteral("/kio/servicemenus"), QStringLiteral("klavo-*.desktop"),
         "\nX-Klavo-Chiave="},
        {dati + QStringLiteral("/file-manager/actions"), QStringLiteral("klavo-*.desktop"),
         "\nX-Klavo-Chiave="},
        {dati + QStringLiteral("/nemo/actions"), QStringLiteral("klavo-*.nemo_action"),
         "\n# Klavo: "},
        {dati + QStringLiteral("/nautilus/scripts"), QStringLiteral("*"), "\n# Klavo: "},
        {c_.configurazione + QStringLiteral("/caja/scripts"), QStringLiteral("*"), "\n# Klavo: "},
    };
    for (const Traccia& t : tracce) {
        const QDir cartella(t.cartella);
        for (const QString& nome : cartella.entryList({t.nomi}, QDir::Files | QDir::Hidden)) {
            const QString file = cartella.filePath(nome);
            if (t.marca.isEmpty() || LeggiFile(file).contains(t.marca))
                Togli(file);
        }
    }

    // The defaults that name a handler of the importer's; the user's own lines stay.
    static const QRegularExpression predefinita(
        QStringLiteral("^[^=\\s]+/[^=\\s]+=klavo-[a-z0-9-]+\\.desktop;?$"));
    QString gruppo;
    for (const QString& riga : LeggiTesto(FileMimeapps()).split(QLatin1Char('\n'))) {
        if (riga.startsWith(QLatin1Char('[')))
            gruppo = riga;
        else if (gruppo == QLatin1String("[Default Applications]") &&
                 predefinita.match(riga).hasMatch())
            TogliPredefinita(riga);
    }

    // Thunar's actions that the importer named; the user's own have other ids.
    static const QRegularExpression azione(QStringLiteral("<unique-id>(klavo-[^<]*)</unique-id>"));
    for (const QRegularExpressionMatch& m : azione.globalMatch(LeggiTesto(FileThunar())))
        TogliAzioneThunar(m.captured(1));
}

} // namespace klavo::registro
