/*
 * Carries out a script's keys for this user while keeping a record of every file, folder, default
 * and Thunar action it makes, each tied to its key, so that a "[-KEY]" or a repeated import can
 * undo exactly that. The constructor loads the record and indexes the keys' "@" values by
 * lower-cased name. Esegui then walks the keys in order: deletions remove what their key made, and
 * every other key rebuilds its owner once, removing the old output first. Riordina drops the lists
 * and folders the importer started that no longer hold anything of its own, and the record is
 * written back last.
 */
#include "shell/registro/Importatore.h"

#include "common/Errore.h"
#include "common/File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace klavo::registro {

bool Uguale(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The separator is required, so "HKEY_CLASSES_ROOT\.tx" does not own "HKEY_CLASSES_ROOT\.txt"; the
// comparison ignores case.
bool Sotto(const QString& chiave, const QString& radice) {
    return Uguale(chiave, radice) ||
           chiave.startsWith(radice + QLatin1Char('\\'), Qt::CaseInsensitive);
}

// Only ASCII letters pass the range checks, so accented letters become '_' too: "My File.TXT"
// gives "my_file.txt".
QString NomeFile(const QString& testo) {
    QString nome;
    for (const QChar c : testo.toLower()) {
        const bool ammesso = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             QStringLiteral("#.+-").contains(c);
        nome += ammesso ? c : QLatin1Char('_');
    }
    return nome;
}

// Each run of anything but an ASCII letter or digit becomes a single '-', and leading and trailing
// runs are dropped: "  File--Criptato!" gives "file-criptato". A name with no such characters
// gives "classe".
QString Parole(const QString& testo) {
    QString nome;
    bool separa = false;
    for (const QChar c : testo.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            if (separa && !nome.isEmpty())
                nome += QLatin1Char('-');
            nome += c;
            separa = false;
        } else {
            separa = true;
        }
    }
    return nome.isEmpty() ? QStringLiteral("classe") : nome;
}

QString Xml(const QString& testo) {
    return testo.toHtmlEscaped();
}

// Only the backslash and the control characters are escaped; each character is handled once, so
// the backslashes added are never escaped again.
QString ValoreDesktop(const QString& testo) {
    QString valore;
    for (const QChar c : testo) {
        if (c == QLatin1Char('\\'))
            valore += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            valore += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            valore += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            valore += QStringLiteral("\\r");
        else
            valore += c;
    }
    return valore;
}

// Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
QString ArgomentoSh(const QString& testo) {
    QString t = testo;
    t.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// "&&" keeps one '&' ("A&&B" gives "A&B"), "&Open" gives "Open", and a trailing '&' is dropped.
QString SenzaAcceleratori(const QString& testo) {
    QString t;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        if (testo[i] == QLatin1Char('&') && i + 1 < testo.size())
            ++i;
        else if (testo[i] == QLatin1Char('&'))
            continue;
        t += testo[i];
    }
    return t;
}

// A missing file gives an empty record; lines without exactly three tab-separated fields, such as
// the empty one after the last newline, are skipped.
QList<Voce> LeggiElenco(const QString& file) {
    QList<Voce> voci;
    if (!QFileInfo::exists(file))
        return voci;
    const QList<QByteArray> righe = LeggiFile(file).split('\n');
    for (const QByteArray& riga : righe) {
        const QStringList campi = QString::fromUtf8(riga).split(QLatin1Char('\t'));
        if (campi.size() == 3)
            voci.append({campi[0], campi[1], campi[2]});
    }
    return voci;
}

// An empty record deletes the file instead of writing it, so the file exists only while something
// is recorded.
void ScriviElenco(const QString& file, const QList<Voce>& voci) {
    if (voci.isEmpty()) {
        QFile::remove(file);
        return;
    }
    QByteArray testo;
    for (const Voce& v : voci)
        testo +=
            (v.chiave + QLatin1Char('\t') + v.tipo + QLatin1Char('\t') + v.valore).toUtf8() + '\n';
    QDir().mkpath(QFileInfo(file).absolutePath());
    ScriviFile(file, testo);
}

QString LeggiTesto(const QString& file) {
    return QFileInfo::exists(file) ? QString::fromUtf8(LeggiFile(file)) : QString();
}

// Only non-deleting keys with "@" give values, under lower-cased names so that Valore and HaValore
// ignore case; a later key of the same name overwrites an earlier one.
Importatore::Importatore(const QList<Chiave>& chiavi, const Cartelle& cartelle)
    : chiavi_(chiavi), c_(cartelle), voci_(LeggiElenco(cartelle.elenco)) {
    for (const Chiave& k : chiavi_) {
        if (!k.elimina && k.haPredefinito)
            valori_.insert(k.nome.toLower(), k.predefinito);
    }
}

// An owner is rebuilt only at its first key; later keys under it, such as a class's DefaultIcon
// after the class, are skipped.
void Importatore::Esegui() {
    QStringList fatti;
    for (const Chiave& k : chiavi_) {
        if (k.elimina) {
            Rimuovi(k.nome);
            continue;
        }
        const QString proprietario = Proprietario(k.nome);
        if (proprietario.isEmpty() ||
            std::any_of(fatti.begin(), fatti.end(),
                        [&](const QString& f) { return Uguale(f, proprietario); }))
            continue;
        // A key imported again replaces what it made before.
        Rimuovi(proprietario);
        Crea(proprietario);
        fatti.append(proprietario);
    }
    Riordina();
    ScriviElenco(c_.elenco, voci_);
}

// The key whose meaning a key of the script is part of: an extension, a verb of every file,
// or a class.
QString Importatore::Proprietario(const QString& chiave) {
    // "HKEY_CLASSES_ROOT\.txt\ShellNew" gives "HKEY_CLASSES_ROOT\.txt";
    // "HKEY_CLASSES_ROOT\*\shell\Apri\command" gives its first four parts; "HKEY_CLASSES_ROOT\*"
    // alone, or without a shell sub-key, gives nothing.
    const QStringList parti = chiave.split(QLatin1Char('\\'));
    if (parti.size() < 2 || parti[0] != Radice || parti[1].isEmpty())
        return {};
    if (parti[1] == QLatin1String("*")) {
        if (parti.size() >= 4 && Uguale(parti[2], QStringLiteral("shell")))
            return parti.mid(0, 4).join(QLatin1Char('\\'));
        return {};
    }
    return parti.mid(0, 2).join(QLatin1Char('\\'));
}

void Importatore::Crea(const QString& proprietario) {
    // Part 1 is the name under the root; for a verb of every file, part 3 is the verb.
    const QString nome = proprietario.section(QLatin1Char('\\'), 1, 1);
    if (nome.startsWith(QLatin1Char('.')))
        CreaEstensione(proprietario, nome);
    else if (nome == QLatin1String("*"))
        CreaVerbo(proprietario, proprietario.section(QLatin1Char('\\'), 3, 3));
    else
        CreaClasse(proprietario, nome);
}

// Writes a file of the key, recording it and the folders made for it.
void Importatore::Scrivi(const QString& chiave, const QString& percorso, const QByteArray& byte,
                         bool eseguibile) {
    // Making the folders first records each new one, so Riordina can later remove it.
    CreaCartella(QFileInfo(percorso).absolutePath());
    ScriviFile(percorso, byte);
    if (eseguibile)
        QFile::setPermissions(percorso, QFile::permissions(percorso) | QFile::ExeOwner |
                                            QFile::ExeGroup | QFile::ExeOther);
    voci_.append({chiave, TipoFile, percorso});
}

void Importatore::CreaCartella(const QString& cartella) {
    // Walks up from the folder until it reaches one that exists, then creates the missing ones
    // from the outermost inward. They are recorded with an empty key, so Rimuovi never removes
    // them and only Riordina decides.
    QStringList nuove;
    for (QString c = QDir::cleanPath(cartella); !QFileInfo::exists(c);
         c = QFileInfo(c).absolutePath())
        nuove.prepend(c);
    for (const QString& c : nuove) {
        if (!QDir().mkdir(c))
            throw Errore(MessaggioScrittura(c, errno));
        voci_.append({QString(), TipoCartella, c});
    }
}

// A list of the user's that the importer writes into: when it made the file, it records so.
void Importatore::Inizia(const QString& file, const QString& iniziale) {
    // A list that already exists is the user's: it is neither rewritten nor recorded, so Riordina
    // never deletes it.
    if (QFileInfo::exists(file))
        return;
    CreaCartella(QFileInfo(file).absolutePath());
    ScriviFile(file, iniziale.toUtf8());
    voci_.append({QString(), TipoCreato, file});
}

// Removes what was made for the key and its sub-keys.
void Importatore::Rimuovi(const QString& chiave) {
    // Entries with an empty key (folders and started lists) always stay. Files are deleted,
    // defaults and actions are taken out of the shared lists, and the matching entries leave the
    // record.
    QList<Voce> restano;
    for (const Voce& v : std::as_const(voci_)) {
        if (v.chiave.isEmpty() || !Sotto(v.chiave, chiave)) {
            restano.append(v);
            continue;
        }
        if (v.tipo == TipoFile)
            Togli(v.valore);
        else if (v.tipo == TipoPredefinita)
            TogliPredefinita(v.valore);
        else if (v.tipo == TipoAzione)
            TogliAzioneThunar(v.valore);
    }
    voci_ = restano;
}

// Only a removal that succeeded is reported; a file already gone just leaves the record.
void Importatore::Togli(const QString& file) {
    if (QFile::remove(file))
        rimossi_.append(QStringLiteral("rimosso %1").arg(file));
}

bool Importatore::Usato(const QString& tipo) const {
    return std::any_of(voci_.begin(), voci_.end(),
                       [&tipo](const Voce& v) { return v.tipo == tipo; });
}

// Lists and folders the importer started and no longer needs go, with the files that the
// databases generated in them.
void Importatore::Riordina() {
    QList<Voce> restano;
    for (const Voce& v : std::as_const(voci_)) {
        if (v.tipo != TipoCreato) {
            restano.append(v);
            continue;
        }
        bool vuoto = false;
        // mimeapps.list goes only when no default is recorded and it holds nothing but blank lines
        // and its header; Thunar's list goes only when no action is recorded and it equals the
        // text it was started with.
        if (v.valore == FileMimeapps() && !Usato(TipoPredefinita)) {
            const QStringList righe = LeggiTesto(v.valore).split(QLatin1Char('\n'));
            vuoto = std::all_of(righe.cbegin(), righe.cend(), [](const QString& r) {
                return r.trimmed().isEmpty() || r == QLatin1String("[Default Applications]");
            });
        } else if (v.valore == FileThunar() && !Usato(TipoAzione)) {
            vuoto = LeggiTesto(v.valore) == ThunarIniziale();
        }
        if (vuoto)
            QFile::remove(v.valore);
        else
            restano.append(v);
    }
    voci_ = restano;

    QList<Voce> cartelle;
    restano.clear();
    for (const Voce& v : std::as_const(voci_))
        (v.tipo == TipoCartella ? cartelle : restano).append(v);
    // Sorting folders by path length, longest first, lets each child be emptied and removed before
    // its parent is checked.
    std::sort(cartelle.begin(), cartelle.end(),
              [](const Voce& a, const Voce& b) { return a.valore.size() > b.valore.size(); });
    const QString mime = c_.dati + QStringLiteral("/mime");
    const QString applicazioni = c_.dati + QStringLiteral("/applications");
    for (const Voce& v : std::as_const(cartelle)) {
        QDir cartella(v.valore);
        const QStringList contenuto = cartella.entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        bool via = contenuto.isEmpty();
        // Here the contents do not count: the whole mime folder goes once packages holds no file,
        // because the rest is the database's output.
        if (v.valore == mime) {
            // Only what update-mime-database writes, and no package left.
            via = !QDir(mime + QStringLiteral("/packages"))
                       .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                       .size();
            if (via)
                cartella.removeRecursively();
        } else if (v.valore == applicazioni &&
                   contenuto == QStringList{QStringLiteral("mimeinfo.cache")}) {
            QFile::remove(cartella.filePath(QStringLiteral("mimeinfo.cache")));
            via = true;
        }
        if (via)
            QDir().rmdir(v.valore);
        // A folder that still exists, whether not empty or not removable, stays recorded for a
        // later run.
        if (QFileInfo::exists(v.valore))
            restano.append(v);
    }
    voci_ = restano;
}

} // namespace klavo::registro
