#include "shell/registro/ImportaRegistro.h"

#include "platform/RigaComando.h"
#include "shell/common/Errore.h"
#include "shell/common/File.h"
#include "shell/common/TestoFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace klavo::registro {

namespace {

const QString Radice = QStringLiteral("HKEY_CLASSES_ROOT");

// The classes root under its other names.
QString NormalizzaChiave(const QString& nome) {
    QStringList parti = nome.split(QLatin1Char('\\'));
    const QString radice = parti.value(0).toUpper();
    if (radice == QLatin1String("HKCR"))
        parti[0] = Radice;
    const auto classi = [&parti](qsizetype n) {
        return parti.size() >= n &&
               parti[1].compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0 &&
               parti[2].compare(QLatin1String("Classes"), Qt::CaseInsensitive) == 0;
    };
    if ((radice == QLatin1String("HKEY_LOCAL_MACHINE") || radice == QLatin1String("HKLM") ||
         radice == QLatin1String("HKEY_CURRENT_USER") || radice == QLatin1String("HKCU")) &&
        classi(3)) {
        parti.remove(1, 2);
        parti[0] = Radice;
    }
    if (parti[0].compare(Radice, Qt::CaseInsensitive) == 0)
        parti[0] = Radice;
    return parti.join(QLatin1Char('\\'));
}

// A string value of the script: \\ and \" stand for \ and ".
std::optional<QString> LeggiStringa(QStringView testo) {
    if (testo.size() < 2 || !testo.startsWith(QLatin1Char('"')) ||
        !testo.endsWith(QLatin1Char('"')))
        return std::nullopt;
    QString valore;
    for (qsizetype i = 1; i < testo.size() - 1; ++i) {
        QChar c = testo[i];
        if (c == QLatin1Char('\\') && i + 1 < testo.size() - 1)
            c = testo[++i];
        else if (c == QLatin1Char('"'))
            return std::nullopt;
        valore += c;
    }
    return valore;
}

bool Uguale(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The key itself or one of its sub-keys.
bool Sotto(const QString& chiave, const QString& radice) {
    return Uguale(chiave, radice) ||
           chiave.startsWith(radice + QLatin1Char('\\'), Qt::CaseInsensitive);
}

// A name fit for a file: lower case, anything but letters, digits, '#', '.', '+' and '-' as '_'.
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

// The words of a name joined by '-', lower case: "File Criptato" -> "file-criptato".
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

// A value of a .desktop (or other key file) entry.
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

// An argument quoted for /bin/sh.
QString ArgomentoSh(const QString& testo) {
    QString t = testo;
    t.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// A caption without its access-key marks.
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

// What the importer made, each with the key it belongs to (empty for folders and for lists it
// started).
struct Voce {
    QString chiave;
    QString tipo;
    QString valore;
};
const QString TipoFile = QStringLiteral("file");
const QString TipoCartella = QStringLiteral("cartella");
const QString TipoPredefinita = QStringLiteral("predefinita");
const QString TipoAzione = QStringLiteral("azione");
const QString TipoCreato = QStringLiteral("creato");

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

class Importatore {
public:
    Importatore(const QList<Chiave>& chiavi, const Cartelle& cartelle)
        : chiavi_(chiavi), c_(cartelle), voci_(LeggiElenco(cartelle.elenco)) {
        for (const Chiave& k : chiavi_) {
            if (!k.elimina && k.haPredefinito)
                valori_.insert(k.nome.toLower(), k.predefinito);
        }
    }

    void Esegui() {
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

private:
    // The key whose meaning a key of the script is part of: an extension, a verb of every file,
    // or a class.
    static QString Proprietario(const QString& chiave) {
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

    QString Valore(const QString& chiave) const { return valori_.value(chiave.toLower()); }
    bool HaValore(const QString& chiave) const { return valori_.contains(chiave.toLower()); }

    void Crea(const QString& proprietario) {
        const QString nome = proprietario.section(QLatin1Char('\\'), 1, 1);
        if (nome.startsWith(QLatin1Char('.')))
            CreaEstensione(proprietario, nome);
        else if (nome == QLatin1String("*"))
            CreaVerbo(proprietario, proprietario.section(QLatin1Char('\\'), 3, 3));
        else
            CreaClasse(proprietario, nome);
    }

    void CreaEstensione(const QString& chiave, const QString& estensione) {
        const QString classe = Valore(chiave);
        if (classe.isEmpty())
            return;
        // The type is shown by the name the script gives it; the class's own value describes
        // the program that opens it.
        const QString descrizione = classe;
        const QString tipo = TipoMime(classe);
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

    static QString NomeIcona(const QString& classe) {
        return TipoMime(classe).replace(QLatin1Char('/'), QLatin1Char('-'));
    }

    void CreaClasse(const QString& chiave, const QString& classe) {
        const QString icona = chiave + QStringLiteral("\\DefaultIcon");
        if (HaValore(icona))
            ScriviIcona(chiave, classe, Valore(icona));
        const QString comando = Valore(chiave + QStringLiteral("\\shell\\open\\command"));
        if (comando.isEmpty())
            return;
        const QString tipo = TipoMime(classe);
        const QString desktop =
            QStringLiteral("klavo-") + Parole(classe) + QStringLiteral(".desktop");
        const QString descrizione = Valore(chiave).isEmpty() ? classe : Valore(chiave);
        const QString testo = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Klavo\n"
                                             "Comment=%1\n"
                                             "Exec=%2\n"
                                             "Icon=%3\n"
                                             "MimeType=%4;\n"
                                             "NoDisplay=true\n"
                                             "Terminal=false\n"
                                             "X-Klavo-Chiave=%5\n")
                                  .arg(ValoreDesktop(descrizione),
                                       ValoreDesktop(ComandoExec(comando, QStringLiteral("%f"))),
                                       NomeIcona(classe), tipo, ValoreDesktop(chiave));
        Scrivi(chiave, c_.dati + QStringLiteral("/applications/") + desktop, testo.toUtf8());
        Predefinita(chiave, tipo + QLatin1Char('=') + desktop);
    }

    // "path,index": a picture file as it is, a program as Klavo's own icon.
    void ScriviIcona(const QString& chiave, const QString& classe, const QString& valore) {
        QString percorso = valore;
        const qsizetype virgola = valore.lastIndexOf(QLatin1Char(','));
        if (virgola > 0) {
            bool numero = false;
            valore.mid(virgola + 1).trimmed().toInt(&numero);
            if (numero)
                percorso = valore.left(virgola);
        }
        QImage immagine;
        QImageReader lettore(percorso);
        for (int i = 0; lettore.canRead(); ++i) {
            const QImage parte = lettore.read();
            if (parte.width() > immagine.width())
                immagine = parte;
            if (!lettore.jumpToNextImage())
                break;
        }
        if (immagine.isNull())
            immagine.load(QStringLiteral(":/immagini/klavo.png"));
        if (immagine.isNull())
            return;
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            immagine.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .save(&buffer, "PNG");
        }
        Scrivi(chiave,
               c_.dati + QStringLiteral("/icons/hicolor/48x48/mimetypes/") + NomeIcona(classe) +
                   QStringLiteral(".png"),
               png);
    }

    void CreaVerbo(const QString& chiave, const QString& verbo) {
        const QString comando = Valore(chiave + QStringLiteral("\\Command"));
        if (comando.isEmpty())
            return;
        QString titolo = SenzaAcceleratori(Valore(chiave));
        if (titolo.trimmed().isEmpty())
            titolo = verbo;
        const QString id = QStringLiteral("klavo-") + NomeFile(verbo);
        const QString marca = QStringLiteral("Klavo: ") + chiave;

        // Dolphin: a KIO service menu, which KDE reads only when executable.
        Scrivi(chiave,
               c_.dati + QStringLiteral("/kio/servicemenus/") + id + QStringLiteral(".desktop"),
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
        for (const QString& a : DividiRigaComando(comando))
            argomenti.append(a == QLatin1String("%1") ? QStringLiteral("\"$f\"") : ArgomentoSh(a));
        const QByteArray script =
            QStringLiteral("#!/bin/sh\n"
                           "# %1\n"
                           "# One start for each chosen file, by its full path.\n"
                           "for f in \"$@\"; do\n"
                           "    case \"$f\" in /*) ;; *) f=\"$PWD/$f\" ;; esac\n"
                           "    %2 &\n"
                           "done\n")
                .arg(marca, argomenti.join(QLatin1Char(' ')))
                .toUtf8();
        const QString nomeScript = QString(titolo).replace(QLatin1Char('/'), QLatin1Char('-'));
        Scrivi(chiave, c_.dati + QStringLiteral("/nautilus/scripts/") + nomeScript, script, true);
        Scrivi(chiave, c_.configurazione + QStringLiteral("/caja/scripts/") + nomeScript, script,
               true);

        // Nemo: an action on one chosen file, not a folder.
        Scrivi(chiave,
               c_.dati + QStringLiteral("/nemo/actions/") + id + QStringLiteral(".nemo_action"),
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

        AzioneThunar(chiave, id, titolo, ComandoExec(comando, QStringLiteral("%f")));
    }

    // Writes a file of the key, recording it and the folders made for it.
    void Scrivi(const QString& chiave, const QString& percorso, const QByteArray& byte,
                bool eseguibile = false) {
        CreaCartella(QFileInfo(percorso).absolutePath());
        ScriviFile(percorso, byte);
        if (eseguibile)
            QFile::setPermissions(percorso, QFile::permissions(percorso) | QFile::ExeOwner |
                                                QFile::ExeGroup | QFile::ExeOther);
        voci_.append({chiave, TipoFile, percorso});
    }

    void CreaCartella(const QString& cartella) {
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

    QString FileMimeapps() const { return c_.configurazione + QStringLiteral("/mimeapps.list"); }
    QString FileThunar() const { return c_.configurazione + QStringLiteral("/Thunar/uca.xml"); }

    // A list of the user's that the importer writes into: when it made the file, it records so.
    void Inizia(const QString& file, const QString& iniziale) {
        if (QFileInfo::exists(file))
            return;
        CreaCartella(QFileInfo(file).absolutePath());
        ScriviFile(file, iniziale.toUtf8());
        voci_.append({QString(), TipoCreato, file});
    }

    void Predefinita(const QString& chiave, const QString& riga) {
        Inizia(FileMimeapps(), QString());
        QStringList righe = LeggiTesto(FileMimeapps()).split(QLatin1Char('\n'));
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
        for (; i < righe.size() && !righe[i].startsWith(QLatin1Char('[')); ++i) {
            if (righe[i].startsWith(tipo))
                righe.removeAt(i--);
        }
        righe.insert(inizio + 1, riga);
        ScriviFile(FileMimeapps(), (righe.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        voci_.append({chiave, TipoPredefinita, riga});
    }

    void TogliPredefinita(const QString& riga) {
        const QString testo = LeggiTesto(FileMimeapps());
        QStringList righe = testo.split(QLatin1Char('\n'));
        QString gruppo;
        for (qsizetype i = 0; i < righe.size(); ++i) {
            if (righe[i].startsWith(QLatin1Char('[')))
                gruppo = righe[i];
            else if (gruppo == QLatin1String("[Default Applications]") && righe[i] == riga)
                righe.removeAt(i--);
        }
        const QString nuovo = righe.join(QLatin1Char('\n'));
        if (nuovo != testo)
            ScriviFile(FileMimeapps(), nuovo.toUtf8());
    }

    QString ThunarIniziale() const {
        for (const QString& d : c_.configurazioniSistema) {
            const QString f = d + QStringLiteral("/Thunar/uca.xml");
            if (QFileInfo(f).isFile())
                return LeggiTesto(f);
        }
        return QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
    }

    void AzioneThunar(const QString& chiave, const QString& id, const QString& titolo,
                      const QString& comando) {
        Inizia(FileThunar(), ThunarIniziale());
        QString testo = LeggiTesto(FileThunar());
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
        testo.insert(fine, azione);
        ScriviFile(FileThunar(), testo.toUtf8());
        voci_.append({chiave, TipoAzione, id});
    }

    void TogliAzioneThunar(const QString& id) {
        QString testo = LeggiTesto(FileThunar());
        const qsizetype marca =
            testo.indexOf(QStringLiteral("<unique-id>") + Xml(id) + QStringLiteral("</unique-id>"));
        if (marca < 0)
            return;
        qsizetype inizio = testo.lastIndexOf(QStringLiteral("<action>"), marca);
        const QString chiusura = QStringLiteral("</action>");
        qsizetype fine = testo.indexOf(chiusura, marca);
        if (inizio < 0 || fine < 0)
            return;
        fine += chiusura.size();
        // The whole lines: the indent before it and the line end after it.
        while (inizio > 0 &&
               (testo[inizio - 1] == QLatin1Char(' ') || testo[inizio - 1] == QLatin1Char('\t')))
            --inizio;
        if (fine < testo.size() && testo[fine] == QLatin1Char('\n'))
            ++fine;
        testo.remove(inizio, fine - inizio);
        ScriviFile(FileThunar(), testo.toUtf8());
    }

    // Removes what was made for the key and its sub-keys.
    void Rimuovi(const QString& chiave) {
        QList<Voce> restano;
        for (const Voce& v : std::as_const(voci_)) {
            if (v.chiave.isEmpty() || !Sotto(v.chiave, chiave)) {
                restano.append(v);
                continue;
            }
            if (v.tipo == TipoFile)
                QFile::remove(v.valore);
            else if (v.tipo == TipoPredefinita)
                TogliPredefinita(v.valore);
            else if (v.tipo == TipoAzione)
                TogliAzioneThunar(v.valore);
        }
        voci_ = restano;
    }

    bool Usato(const QString& tipo) const {
        return std::any_of(voci_.begin(), voci_.end(),
                           [&tipo](const Voce& v) { return v.tipo == tipo; });
    }

    // Lists and folders the importer started and no longer needs go, with the files that the
    // databases generated in them.
    void Riordina() {
        QList<Voce> restano;
        for (const Voce& v : std::as_const(voci_)) {
            if (v.tipo != TipoCreato) {
                restano.append(v);
                continue;
            }
            bool vuoto = false;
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
        std::sort(cartelle.begin(), cartelle.end(),
                  [](const Voce& a, const Voce& b) { return a.valore.size() > b.valore.size(); });
        const QString mime = c_.dati + QStringLiteral("/mime");
        const QString applicazioni = c_.dati + QStringLiteral("/applications");
        for (const Voce& v : std::as_const(cartelle)) {
            QDir cartella(v.valore);
            const QStringList contenuto = cartella.entryList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
            bool via = contenuto.isEmpty();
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
            if (QFileInfo::exists(v.valore))
                restano.append(v);
        }
        voci_ = restano;
    }

    const QList<Chiave>& chiavi_;
    const Cartelle& c_;
    QList<Voce> voci_;
    QHash<QString, QString> valori_;
};

} // namespace

QList<Chiave> LeggiScript(const QByteArray& byte, const QString& file) {
    const auto nonValido = [&file](qsizetype riga) {
        return Errore(QStringLiteral("Il file \"%1\" non è uno script del registro di "
                                     "configurazione valido (riga %2).")
                          .arg(file)
                          .arg(riga));
    };
    const QStringList righe = testo::DividiRighe(byte);
    QList<Chiave> chiavi;
    bool intestazione = false;
    for (qsizetype n = 0; n < righe.size(); ++n) {
        const QString riga = righe[n].trimmed();
        if (riga.isEmpty() || riga.startsWith(QLatin1Char(';')))
            continue;
        if (!intestazione) {
            if (riga != QLatin1String("REGEDIT4") &&
                riga != QLatin1String("Windows Registry Editor Version 5.00"))
                throw nonValido(n + 1);
            intestazione = true;
            continue;
        }
        if (riga.startsWith(QLatin1Char('['))) {
            if (!riga.endsWith(QLatin1Char(']')) || riga.size() < 3)
                throw nonValido(n + 1);
            Chiave k;
            QString nome = riga.mid(1, riga.size() - 2);
            if (nome.startsWith(QLatin1Char('-'))) {
                k.elimina = true;
                nome.remove(0, 1);
            }
            k.nome = NormalizzaChiave(nome);
            chiavi.append(k);
            continue;
        }
        const qsizetype uguale = riga.indexOf(QLatin1Char('='));
        if (chiavi.isEmpty() || chiavi.last().elimina || uguale < 1)
            throw nonValido(n + 1);
        const QString nomeValore = riga.left(uguale).trimmed();
        const QString dato = riga.mid(uguale + 1).trimmed();
        if (nomeValore != QLatin1String("@")) {
            // Named values mean nothing to a desktop; only their form is checked.
            if (!LeggiStringa(nomeValore))
                throw nonValido(n + 1);
            continue;
        }
        if (dato.startsWith(QLatin1Char('"'))) {
            const std::optional<QString> valore = LeggiStringa(dato);
            if (!valore)
                throw nonValido(n + 1);
            chiavi.last().haPredefinito = true;
            chiavi.last().predefinito = *valore;
        }
    }
    if (!intestazione)
        throw nonValido(1);
    return chiavi;
}

Cartelle Cartelle::Utente() {
    Cartelle c;
    c.dati = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    c.configurazione = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString sistema = qEnvironmentVariable("XDG_CONFIG_DIRS");
    c.configurazioniSistema = sistema.isEmpty()
                                  ? QStringList{QStringLiteral("/etc/xdg")}
                                  : sistema.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    c.elenco = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/Associazioni.dat");
    return c;
}

void Importa(const QList<Chiave>& chiavi, const Cartelle& cartelle) {
    Importatore(chiavi, cartelle).Esegui();
}

void AggiornaBanche(const Cartelle& cartelle) {
    const auto esegui = [](const QString& programma, const QString& cartella) {
        const QString percorso = QStandardPaths::findExecutable(programma);
        if (percorso.isEmpty() || !QFileInfo(cartella).isDir())
            return;
        QProcess processo;
        processo.start(percorso, {cartella});
        processo.waitForFinished(60000);
    };
    esegui(QStringLiteral("update-mime-database"), cartelle.dati + QStringLiteral("/mime"));
    esegui(QStringLiteral("update-desktop-database"),
           cartelle.dati + QStringLiteral("/applications"));
}

QString ComandoExec(const QString& comando, const QString& codice) {
    static const QString riservati = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList parti;
    for (const QString& a : DividiRigaComando(comando)) {
        if (a == QLatin1String("%1") || a == QLatin1String("%L")) {
            parti.append(codice);
            continue;
        }
        const bool virgolette = a.isEmpty() || std::any_of(a.begin(), a.end(), [](QChar c) {
                                    return riservati.contains(c);
                                });
        QString p;
        for (const QChar c : a) {
            if (c == QLatin1Char('%'))
                p += QStringLiteral("%%");
            else if (virgolette && QStringLiteral("\"`$\\").contains(c))
                p += QLatin1Char('\\') + QString(c);
            else
                p += c;
        }
        parti.append(virgolette ? QLatin1Char('"') + p + QLatin1Char('"') : p);
    }
    return parti.join(QLatin1Char(' '));
}

QString TipoMime(const QString& classe) {
    return QStringLiteral("application/x-klavo-") + Parole(classe);
}

} // namespace klavo::registro
