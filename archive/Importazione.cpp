/*
 * Turns an exported password file into records and adds them to the archive. LeggiImportazione
 * decodes the bytes and reads them as Bitwarden JSON when the text starts with '{', otherwise as a
 * CSV table. It recognises the format from the header and fills the field-to-column mapping
 * through Mappa. Converti copies each mapped column into its field and folds every other column,
 * except bookkeeping ones, into Informazioni as labelled lines ordered by rank. Importa then adds
 * only the records whose URL, UserID and Password are not already present, and
 * DescriviImportazione turns its counts into a sentence.
 */
#include "archive/Importazione.h"

#include "archive/Csv.h"
#include "common/Errore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <optional>

namespace klavo::archivio {

namespace {

// Header names are compared after trimming and lower-casing, so " Login_URI " and "login_uri" give
// the same key.
QString Chiave(const QString& nome) {
    return nome.trimmed().toLower();
}

// One entry of the synonym table: a lower-case header name and the field index it fills.
struct Colonna {
    const char* nome;
    int campo;
};

// The names of each field in the exports people make, lower case.
constexpr Colonna Colonne[] = {
    {"url", CampoURL},
    {"uri", CampoURL},
    {"login_uri", CampoURL},
    {"website", CampoURL},
    {"web site", CampoURL},
    {"userid", CampoUserID},
    {"username", CampoUserID},
    {"user name", CampoUserID},
    {"login", CampoUserID},
    {"login_username", CampoUserID},
    {"login name", CampoUserID},
    {"password", CampoPassword},
    {"login_password", CampoPassword},
    {"informazioni", CampoInformazioni},
    {"note", CampoInformazioni},
    {"notes", CampoInformazioni},
    {"extra", CampoInformazioni},
    {"comments", CampoInformazioni},
};

// Linear search of Colonne. Several names share one field, so two such columns in one header make
// Mappa throw. Any name not in the table gives nullopt and is left to Informazioni or to
// Contabile.
std::optional<int> CampoColonna(const QString& nome) {
    const QString chiave = Chiave(nome);
    for (const Colonna& c : Colonne) {
        if (chiave == QLatin1String(c.nome))
            return c.campo;
    }
    return std::nullopt;
}

// The bookkeeping of the exports: ids, dates, icons, flags. Nothing a person wrote.
bool Contabile(const QString& nome) {
    // Built once, on the first call, and looked up by the normalised key, so "Last Modified"
    // matches too. Columns found here never reach Informazioni in Converti.
    static const QSet<QString> nomi = {
        QStringLiteral("favorite"),     QStringLiteral("fav"),
        QStringLiteral("reprompt"),     QStringLiteral("type"),
        QStringLiteral("guid"),         QStringLiteral("id"),
        QStringLiteral("uuid"),         QStringLiteral("icon"),
        QStringLiteral("created"),      QStringLiteral("last modified"),
        QStringLiteral("modified"),     QStringLiteral("timecreated"),
        QStringLiteral("timelastused"), QStringLiteral("timepasswordchanged"),
        QStringLiteral("httprealm"),    QStringLiteral("formactionorigin"),
    };
    return nomi.contains(Chiave(nome));
}

// The label of a column kept in Informazioni, its rank among them (lower first), or an empty
// label for the custom fields, which are lines "name: value" already.
struct Etichetta {
    // Written before ": " in Informazioni; when empty, the cell is written as it is.
    QString testo;
    // Sort rank in Converti: name 0, folder 1, TOTP 2, notes and other columns 3, custom fields 4.
    int ordine;
};
// Known labels are checked first. A column that CampoColonna sends to Informazioni but that the
// mapping leaves out is labelled "Note". Any other column keeps its own trimmed header as its
// label, at rank 3.
Etichetta EtichettaColonna(const QString& nome) {
    const QString chiave = Chiave(nome);
    if (chiave == QLatin1String("name") || chiave == QLatin1String("title"))
        return {QString::fromLatin1(EtichettaNome), 0};
    if (chiave == QLatin1String("folder") || chiave == QLatin1String("group") ||
        chiave == QLatin1String("grouping"))
        return {QString::fromLatin1(EtichettaCartella), 1};
    if (chiave == QLatin1String("totp") || chiave == QLatin1String("login_totp") ||
        chiave == QLatin1String("otp"))
        return {QString::fromLatin1(EtichettaTotp), 2};
    if (chiave == QLatin1String("fields"))
        return {QString(), 4};
    if (const std::optional<int> campo = CampoColonna(nome); campo == CampoInformazioni)
        return {QStringLiteral("Note"), 3};
    return {nome.trimmed(), 3};
}

// True only when every listed name is in the set.
bool Ha(const QSet<QString>& chiavi, std::initializer_list<const char*> nomi) {
    for (const char* n : nomi) {
        if (!chiavi.contains(QLatin1String(n)))
            return false;
    }
    return true;
}

// Only Klavo's format needs exactly these four columns in this order; the others need a set of
// names, tested from the most specific down. Firefox and Chrome both have url, username and
// password: guid or httpRealm picks Firefox first. Example: a header "name,url,username,password"
// has no login_uri, group or guid, so it is taken as Chrome.
Formato Riconosci(const QStringList& colonne) {
    QSet<QString> chiavi;
    QStringList ordinate;
    for (const QString& c : colonne) {
        chiavi.insert(Chiave(c));
        ordinate.append(Chiave(c));
    }
    if (ordinate == QStringList{QStringLiteral("url"), QStringLiteral("userid"),
                                QStringLiteral("password"), QStringLiteral("informazioni")})
        return Formato::Klavo;
    if (Ha(chiavi, {"login_uri", "login_username", "login_password"}))
        return Formato::Bitwarden;
    if (Ha(chiavi, {"group", "title", "username", "password", "url"}))
        return Formato::KeePassXC;
    if (Ha(chiavi, {"url", "username", "password"}) &&
        (chiavi.contains(QStringLiteral("guid")) || chiavi.contains(QStringLiteral("httprealm"))))
        return Formato::Firefox;
    if (Ha(chiavi, {"name", "url", "username", "password"}))
        return Formato::Chrome;
    return Formato::Altro;
}

// Resets every field to -1, then gives each field the column whose name maps to it. A second
// column for a field already taken throws and names both headers: "URL" and "website" together,
// for example, both give CampoURL. Columns outside the table stay unmapped.
void Mappa(Importazione& imp) {
    imp.mappatura.fill(-1);
    for (qsizetype i = 0; i < imp.colonne.size(); ++i) {
        const std::optional<int> campo = CampoColonna(imp.colonne[i]);
        if (!campo)
            continue;
        qsizetype& c = imp.mappatura[static_cast<std::size_t>(*campo)];
        if (c >= 0)
            throw Errore(
                QStringLiteral("Le colonne \"%1\" e \"%2\" indicano lo stesso campo (%3).")
                    .arg(imp.colonne[c].trimmed(), imp.colonne[i].trimmed(), NomeCampo(*campo)));
        c = i;
    }
}

// Numbers go through QString::number and booleans become "sì" or "no". Null, arrays and objects
// give an empty string, which the card and identity loop then skips.
QString Scalare(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("sì") : QStringLiteral("no");
    return {};
}

// Bitwarden's JSON as the table of its CSV, so that both go through one mapping.
Importazione LeggiJson(QByteArrayView byte) {
    // A parse error and a root that is not an object both fail the "items" check, since object()
    // of such a document is empty.
    QJsonParseError errore{};
    const QJsonDocument documento = QJsonDocument::fromJson(byte.toByteArray(), &errore);
    const QJsonObject radice = documento.object();
    if (errore.error != QJsonParseError::NoError ||
        !radice.value(QStringLiteral("items")).isArray())
        throw Errore(QStringLiteral("Il file JSON non è un'esportazione di Bitwarden: manca "
                                    "l'elenco \"items\"."));
    if (radice.value(QStringLiteral("encrypted")).toBool())
        throw Errore(QStringLiteral("L'esportazione di Bitwarden è cifrata: esportare di nuovo "
                                    "in JSON non cifrato, oppure in CSV."));
    // Maps folder id to folder name. An item whose folderId is unknown or missing gets an empty
    // folder.
    QHash<QString, QString> cartelle;
    for (const QJsonValue& c : radice.value(QStringLiteral("folders")).toArray())
        cartelle.insert(c[QStringLiteral("id")].toString(), c[QStringLiteral("name")].toString());

    Importazione imp;
    imp.formato = Formato::BitwardenJson;
    // The order here must match the order of the cells appended for each row. With these names,
    // CampoColonna maps notes and the login_uri, login_username and login_password columns, and
    // EtichettaColonna labels the others.
    imp.colonne = {QStringLiteral("folder"),         QStringLiteral("name"),
                   QStringLiteral("notes"),          QStringLiteral("fields"),
                   QStringLiteral("login_uri"),      QStringLiteral("login_username"),
                   QStringLiteral("login_password"), QStringLiteral("login_totp")};
    for (const QJsonValue& v : radice.value(QStringLiteral("items")).toArray()) {
        const QJsonObject e = v.toObject();
        const QJsonObject accesso = e.value(QStringLiteral("login")).toObject();
        QStringList campi;
        const QJsonArray uri = accesso.value(QStringLiteral("uris")).toArray();
        // The first URI fills the URL column; each further one, from index 1, becomes a "URI: ..."
        // line.
        for (qsizetype i = 1; i < uri.size(); ++i)
            campi.append(QStringLiteral("URI: ") + uri[i][QStringLiteral("uri")].toString());
        for (const QJsonValue& f : e.value(QStringLiteral("fields")).toArray())
            campi.append(f[QStringLiteral("name")].toString() + QStringLiteral(": ") +
                         Scalare(f[QStringLiteral("value")]));
        // Cards, identities and keys: their values by name.
        for (const char* gruppo : {"card", "identity", "sshKey"}) {
            const QJsonObject o = e.value(QLatin1String(gruppo)).toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (const QString valore = Scalare(it.value()); !valore.isEmpty())
                    campi.append(it.key() + QStringLiteral(": ") + valore);
            }
        }
        // Extra URIs, custom fields and card, identity and key values are joined with CR LF into
        // the single "fields" cell, which has rank 4 and an empty label.
        imp.righe.append({cartelle.value(e.value(QStringLiteral("folderId")).toString()),
                          e.value(QStringLiteral("name")).toString(),
                          e.value(QStringLiteral("notes")).toString(),
                          campi.join(QStringLiteral("\r\n")),
                          uri.isEmpty() ? QString() : uri[0][QStringLiteral("uri")].toString(),
                          accesso.value(QStringLiteral("username")).toString(),
                          accesso.value(QStringLiteral("password")).toString(),
                          accesso.value(QStringLiteral("totp")).toString()});
    }
    return imp;
}

// A value kept in Informazioni that says nothing: the site's own host as a title (Chrome's
// names, and what the exports of Klavo write where there is none), KeePassXC's root group.
QString Significativo(const QString& etichetta, const QString& valore, const QString& url) {
    // A name equal to the URL, or to the URL's host, ignoring case, is dropped. An empty host,
    // from a URL with no scheme, is never compared.
    if (etichetta == QLatin1String(EtichettaNome)) {
        const QString host = QUrl(url).host();
        if (valore.compare(url, Qt::CaseInsensitive) == 0 ||
            (!host.isEmpty() && valore.compare(host, Qt::CaseInsensitive) == 0))
            return {};
    } else if (etichetta == QLatin1String(EtichettaCartella)) {
        if (valore == QLatin1String("Root"))
            return {};
        // Example: "Root/Work" becomes "Work"; 5 is the length of "Root/".
        if (valore.startsWith(QLatin1String("Root/")))
            return valore.mid(5);
    }
    return valore;
}

// URL, UserID and Password are joined with a NUL separator. Values split differently, such as
// "ab"+"c" and "a"+"bc", therefore give different keys.
QString Chiave(const Registrazione& r) {
    return r[CampoURL] + QChar(0) + r[CampoUserID] + QChar(0) + r[CampoPassword];
}

} // namespace

// Altro leaves the switch and falls to the plain "CSV".
QString NomeFormato(Formato formato) {
    switch (formato) {
    case Formato::Klavo:
        return QStringLiteral("CSV di Klavo");
    case Formato::Firefox:
        return QStringLiteral("Firefox (CSV)");
    case Formato::Chrome:
        return QStringLiteral("Chrome, Chromium o Edge (CSV)");
    case Formato::Bitwarden:
        return QStringLiteral("Bitwarden (CSV)");
    case Formato::BitwardenJson:
        return QStringLiteral("Bitwarden (JSON non cifrato)");
    case Formato::KeePassXC:
        return QStringLiteral("KeePassXC (CSV)");
    case Formato::Altro:
        break;
    }
    return QStringLiteral("CSV");
}

// JSON text is re-encoded to UTF-8 for the parser. On the CSV path, a mapping error is rethrown
// prefixed with the header's line number, with its first letter lowered to fit after the colon.
// The JSON columns map distinct fields, so Mappa runs there without that wrapper.
Importazione LeggiImportazione(QByteArrayView byte) {
    const QString testo = TestoCsv(byte);
    Importazione imp;
    if (testo.trimmed().startsWith(QLatin1Char('{'))) {
        imp = LeggiJson(testo.toUtf8());
    } else {
        TabellaCsv tabella = LeggiTabellaCsv(testo);
        imp.colonne = std::move(tabella.intestazione);
        imp.righe = std::move(tabella.righe);
        imp.formato = Riconosci(imp.colonne);
        try {
            Mappa(imp);
        } catch (const Errore& e) {
            throw Errore(QStringLiteral("File CSV, riga %1: %2")
                             .arg(tabella.rigaIntestazione)
                             .arg(e.messaggio().left(1).toLower() + e.messaggio().mid(1)));
        }
        return imp;
    }
    Mappa(imp);
    return imp;
}

QList<Registrazione> Converti(const Importazione& imp) {
    // The columns kept in Informazioni, by their rank there.
    struct Resto {
        qsizetype colonna;
        Etichetta etichetta;
    };
    QList<Resto> resto;
    for (qsizetype i = 0; i < imp.colonne.size(); ++i) {
        // The rest holds every column that no field uses and that is not bookkeeping. The stable
        // sort keeps header order among equal ranks.
        if (std::find(imp.mappatura.begin(), imp.mappatura.end(), i) == imp.mappatura.end() &&
            !Contabile(imp.colonne[i]))
            resto.append({i, EtichettaColonna(imp.colonne[i])});
    }
    std::stable_sort(resto.begin(), resto.end(), [](const Resto& a, const Resto& b) {
        return a.etichetta.ordine < b.etichetta.ordine;
    });

    QList<Registrazione> registrazioni;
    registrazioni.reserve(imp.righe.size());
    for (const QStringList& riga : imp.righe) {
        Registrazione r;
        for (int f = 0; f < NumeroCampi; ++f) {
            const qsizetype c = imp.mappatura[static_cast<std::size_t>(f)];
            // A row shorter than the header leaves empty any field whose column lies past its end.
            if (c >= 0 && c < riga.size())
                r[static_cast<std::size_t>(f)] = riga[c];
        }
        QStringList righe;
        // The notes come first, then one line per rest column, all joined with CR LF. Example:
        // notes "pin", name "Mail" and folder "Root/Work" give "pin\r\nNome: Mail\r\nCartella:
        // Work".
        if (!r[CampoInformazioni].isEmpty())
            righe.append(r[CampoInformazioni]);
        for (const Resto& x : std::as_const(resto)) {
            // value() gives an empty string past the row's end, so such cells are skipped like
            // empty ones.
            const QString valore =
                Significativo(x.etichetta.testo, riga.value(x.colonna), r[CampoURL]);
            if (valore.isEmpty())
                continue;
            righe.append(x.etichetta.testo.isEmpty()
                             ? valore
                             : x.etichetta.testo + QStringLiteral(": ") + valore);
        }
        r[CampoInformazioni] = righe.join(QStringLiteral("\r\n"));
        registrazioni.append(r);
    }
    return registrazioni;
}

QList<Registrazione> LeggiCsv(QByteArrayView byte) {
    const Importazione imp = LeggiImportazione(byte);
    // Refuses a table with no Password column in the suggested mapping, before converting
    // anything.
    if (imp.mappatura[CampoPassword] < 0)
        throw Errore(QStringLiteral("File CSV, riga 1: nell'intestazione manca la colonna della "
                                    "password (Password)."));
    return Converti(imp);
}

// The keys of all records already in dati are collected first. An incoming record whose key was
// already seen, in the archive or earlier in the list, counts as a double and is skipped. The
// others go in through one AggiungiTutte call; a record without a password is still added, and
// only counted.
EsitoImportazione Importa(Registrazioni& dati, const QList<Registrazione>& registrazioni) {
    QSet<QString> presenti;
    presenti.reserve(dati.Conteggio() + registrazioni.size());
    dati.PerOgni([&presenti](const Registrazione& r) { presenti.insert(Chiave(r)); });
    EsitoImportazione esito;
    QList<Registrazione> nuove;
    nuove.reserve(registrazioni.size());
    for (const Registrazione& r : registrazioni) {
        const QString chiave = Chiave(r);
        if (presenti.contains(chiave)) {
            ++esito.doppie;
            continue;
        }
        presenti.insert(chiave);
        if (r[CampoPassword].isEmpty())
            ++esito.senzaPassword;
        nuove.append(r);
    }
    dati.AggiungiTutte(nuove);
    esito.aggiunte = nuove.size();
    return esito;
}

// Uses the singular only for exactly one record. The clauses on missing passwords and doubles
// appear only when their counts are above zero.
QString DescriviImportazione(const EsitoImportazione& esito) {
    QString testo = esito.aggiunte == 1
                        ? QStringLiteral("1 registrazione importata")
                        : QStringLiteral("%1 registrazioni importate").arg(esito.aggiunte);
    if (esito.senzaPassword > 0)
        testo += QStringLiteral(", di cui %1 senza password (per salvarle dopo una modifica "
                                "bisognerà digitarla)")
                     .arg(esito.senzaPassword);
    if (esito.doppie > 0)
        testo += QStringLiteral("; %1 già presenti nell'archivio (stessi URL, UserID e "
                                "Password), saltate")
                     .arg(esito.doppie);
    return testo + QLatin1Char('.');
}

} // namespace klavo::archivio
