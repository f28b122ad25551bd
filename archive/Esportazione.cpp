/*
 * Turns records into CSV in one of five layouts. Esporta writes IntestazioneCsv's header, then one
 * RigaCsv line for each record, so the order of fields in each branch of RigaCsv must match its
 * layout's header. For layouts with title, folder or TOTP columns, Separa takes those labelled
 * lines back from the end of Informazioni, and Titolo fills in the title. NomeTracciato gives
 * display names; TracciatoDaNome reads layout names in any letter case.
 */
#include "archive/Esportazione.h"

#include "archive/Csv.h"
#include "archive/Importazione.h"

#include <QUrl>

namespace klavo::archivio {

namespace {

// Informazioni taken apart: the notes, and the lines the importer adds after them.
struct Parti {
    QString note;
    QString nome;
    QString cartella;
    QString totp;
};

// Only a closing run of labelled lines in the importer's order is taken back: anything else
// stays in the notes, as written.
Parti Separa(const QString& informazioni, bool conCartella, bool conTotp) {
    // Because prendi only looks at the last line, the labels are taken in reverse order: TOTP,
    // then folder, then name. If a name line comes after a folder line, the name is taken and the
    // folder line stays in the notes.
    Parti p;
    QStringList righe = informazioni.split(QStringLiteral("\r\n"));
    const auto prendi = [&righe](const char* etichetta, QString& valore) {
        const QString prefisso = QLatin1String(etichetta) + QStringLiteral(": ");
        if (righe.isEmpty() || !righe.last().startsWith(prefisso))
            return;
        valore = righe.takeLast().mid(prefisso.size());
    };
    if (conTotp)
        prendi(EtichettaTotp, p.totp);
    if (conCartella)
        prendi(EtichettaCartella, p.cartella);
    prendi(EtichettaNome, p.nome);
    p.note = righe.join(QStringLiteral("\r\n"));
    return p;
}

// A title where the record has none: the site's host, which the importer leaves out again.
QString Titolo(const Parti& p, const QString& url) {
    if (!p.nome.isEmpty())
        return p.nome;
    const QString host = QUrl(url).host();
    return host.isEmpty() ? url : host;
}

} // namespace

QString NomeTracciato(Tracciato tracciato) {
    switch (tracciato) {
    case Tracciato::Klavo:
        return QStringLiteral("CSV di Klavo");
    case Tracciato::Firefox:
        return QStringLiteral("Firefox");
    case Tracciato::Chrome:
        return QStringLiteral("Chrome, Chromium, Edge");
    case Tracciato::Bitwarden:
        return QStringLiteral("Bitwarden");
    case Tracciato::KeePassXC:
        return QStringLiteral("KeePassXC");
    }
    // Reached only for a value outside the enumeration; it gives an empty name.
    return {};
}

std::optional<Tracciato> TracciatoDaNome(const QString& nome) {
    // Lower-casing makes Firefox, firefox and FIREFOX all match.
    const QString n = nome.toLower();
    if (n == QLatin1String("klavo"))
        return Tracciato::Klavo;
    if (n == QLatin1String("firefox"))
        return Tracciato::Firefox;
    if (n == QLatin1String("chrome"))
        return Tracciato::Chrome;
    if (n == QLatin1String("bitwarden"))
        return Tracciato::Bitwarden;
    if (n == QLatin1String("keepassxc"))
        return Tracciato::KeePassXC;
    return std::nullopt;
}

QByteArray IntestazioneCsv(Tracciato tracciato) {
    switch (tracciato) {
    case Tracciato::Klavo:
        break;
    case Tracciato::Firefox:
        return QByteArrayLiteral("url,username,password,httpRealm,formActionOrigin,guid,"
                                 "timeCreated,timeLastUsed,timePasswordChanged\r\n");
    case Tracciato::Chrome:
        return QByteArrayLiteral("name,url,username,password,note\r\n");
    case Tracciato::Bitwarden:
        return QByteArrayLiteral("folder,favorite,type,name,notes,fields,reprompt,login_uri,"
                                 "login_username,login_password,login_totp\r\n");
    case Tracciato::KeePassXC:
        return QByteArrayLiteral("Group,Title,Username,Password,URL,Notes,TOTP\r\n");
    }
    // The Klavo layout breaks out of the switch to this header, as does any value outside the
    // enumeration.
    return QByteArrayLiteral("URL,UserID,Password,Informazioni\r\n");
}

QByteArray RigaCsv(Tracciato tracciato, const Registrazione& r) {
    const QString& url = r[CampoURL];
    const QString& utente = r[CampoUserID];
    const QString& password = r[CampoPassword];
    switch (tracciato) {
    case Tracciato::Klavo:
        break;
    case Tracciato::Firefox:
        // Firefox's six columns after the password are left empty.
        return RigaCsv(QStringList{url, utente, password, {}, {}, {}, {}, {}, {}});
    case Tracciato::Chrome: {
        // Chrome has no folder or TOTP column, so those labelled lines stay in the note.
        const Parti p = Separa(r[CampoInformazioni], false, false);
        return RigaCsv(QStringList{Titolo(p, url), url, utente, password, p.note});
    }
    case Tracciato::Bitwarden: {
        const Parti p = Separa(r[CampoInformazioni], true, true);
        // Every Bitwarden row is of type login with reprompt 0; the favourite and fields columns
        // are left empty.
        return RigaCsv(QStringList{p.cartella,
                                   {},
                                   QStringLiteral("login"),
                                   Titolo(p, url),
                                   p.note,
                                   {},
                                   QStringLiteral("0"),
                                   url,
                                   utente,
                                   password,
                                   p.totp});
    }
    case Tracciato::KeePassXC: {
        const Parti p = Separa(r[CampoInformazioni], true, true);
        return RigaCsv(
            QStringList{p.cartella, Titolo(p, url), utente, password, url, p.note, p.totp});
    }
    }
    // The Klavo layout keeps Informazioni whole, labelled lines included.
    return RigaCsv(QStringList{url, utente, password, r[CampoInformazioni]});
}

QByteArray Esporta(const QList<Registrazione>& registrazioni, Tracciato tracciato) {
    QByteArray csv = IntestazioneCsv(tracciato);
    for (const Registrazione& r : registrazioni)
        csv += RigaCsv(tracciato, r);
    return csv;
}

QByteArray ScriviCsv(const QList<Registrazione>& registrazioni) {
    return Esporta(registrazioni, Tracciato::Klavo);
}

} // namespace klavo::archivio
