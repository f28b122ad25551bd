/*
 * Reads a registry script and turns it into what a Linux desktop can use. LeggiScript parses the
 * text into a list of Chiave, normalising each key name so that the classes root has one spelling.
 * Riepilogo describes that list for the user and attaches the warnings of Avvertenze to every
 * command. Importa and RimuoviTutto hand the list, or an empty one, to Importatore, and
 * AggiornaBanche then rebuilds the desktop's MIME and application caches. Cartelle::Utente gathers
 * the XDG folders all of these write in, and ComandoExec and TipoMime format the commands and
 * types written there.
 */
#include "shell/registro/ImportaRegistro.h"

#include "shell/registro/Importatore.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/TestoFile.h"
#include "platform/RigaComando.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace klavo::registro {

namespace {

// The classes root under its other names.
QString NormalizzaChiave(const QString& nome) {
    // split always yields at least one part, so parti[0] exists even for an empty name.
    QStringList parti = nome.split(QLatin1Char('\\'));
    const QString radice = parti.value(0).toUpper();
    if (radice == QLatin1String("HKCR"))
        parti[0] = Radice;
    // The size test comes before parti[1] and parti[2] are read, so a short name such as "HKLM"
    // alone never indexes past the end.
    const auto classi = [&parti](qsizetype n) {
        return parti.size() >= n &&
               parti[1].compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0 &&
               parti[2].compare(QLatin1String("Classes"), Qt::CaseInsensitive) == 0;
    };
    if ((radice == QLatin1String("HKEY_LOCAL_MACHINE") || radice == QLatin1String("HKLM") ||
         radice == QLatin1String("HKEY_CURRENT_USER") || radice == QLatin1String("HKCU")) &&
        classi(3)) {
        // "HKLM\SOFTWARE\Classes\.txt" loses its middle two parts and becomes Radice + "\.txt";
        // "HKCU\Software\classes" matches too, since the comparison ignores case.
        parti.remove(1, 2);
        parti[0] = Radice;
    }
    // Any other casing of Radice's own name is replaced by its exact spelling, so later
    // comparisons with Radice can be case-sensitive.
    if (parti[0].compare(Radice, Qt::CaseInsensitive) == 0)
        parti[0] = Radice;
    return parti.join(QLatin1Char('\\'));
}

// A string value of the script: \\ and \" stand for \ and ".
std::optional<QString> LeggiStringa(QStringView testo) {
    // The value must be quoted at both ends; a lone quote character fails the length test.
    if (testo.size() < 2 || !testo.startsWith(QLatin1Char('"')) ||
        !testo.endsWith(QLatin1Char('"')))
        return std::nullopt;
    QString valore;
    for (qsizetype i = 1; i < testo.size() - 1; ++i) {
        QChar c = testo[i];
        // A backslash takes the next character literally: "a\"b" in quotes gives a"b. A backslash
        // just before the closing quote has no next character and is kept, while an unescaped
        // quote inside makes the whole string invalid.
        if (c == QLatin1Char('\\') && i + 1 < testo.size() - 1)
            c = testo[++i];
        else if (c == QLatin1Char('"'))
            return std::nullopt;
        valore += c;
    }
    return valore;
}

// Programs that reach other computers.
const QStringList ProgrammiRete = {
    QStringLiteral("curl"),    QStringLiteral("wget"),   QStringLiteral("wget2"),
    QStringLiteral("nc"),      QStringLiteral("ncat"),   QStringLiteral("netcat"),
    QStringLiteral("socat"),   QStringLiteral("telnet"), QStringLiteral("ssh"),
    QStringLiteral("scp"),     QStringLiteral("sftp"),   QStringLiteral("rsync"),
    QStringLiteral("ftp"),     QStringLiteral("tftp"),   QStringLiteral("lftp"),
    QStringLiteral("aria2c"),  QStringLiteral("axel"),   QStringLiteral("http"),
    QStringLiteral("https"),   QStringLiteral("xh"),     QStringLiteral("smbclient"),
    QStringLiteral("rclone"),  QStringLiteral("lynx"),   QStringLiteral("w3m"),
    QStringLiteral("torsocks")};

// The option that makes an interpreter run the code that follows it, for the program's name; an
// empty list for awk, whose first argument is its program.
std::optional<QStringList> OpzioniCodice(const QString& programma) {
    static const QRegularExpression shell(
        QStringLiteral("^(sh|bash|dash|ash|zsh|ksh|mksh|fish|csh|tcsh|busybox)$"));
    static const QRegularExpression python(QStringLiteral("^(python|pypy)[0-9.]*$"));
    static const QRegularExpression perl(QStringLiteral("^(perl|ruby|lua|luajit)[0-9.]*$"));
    // The lists hold short options as bare letters and long ones with their leading dash, which
    // OpzioneCodice tells apart.
    if (shell.match(programma).hasMatch() || python.match(programma).hasMatch())
        return QStringList{QStringLiteral("c"), QStringLiteral("--command")};
    if (perl.match(programma).hasMatch())
        return QStringList{QStringLiteral("e"), QStringLiteral("E")};
    if (programma == QLatin1String("node") || programma == QLatin1String("nodejs"))
        return QStringList{QStringLiteral("e"), QStringLiteral("p"), QStringLiteral("--eval"),
                           QStringLiteral("--print")};
    if (programma == QLatin1String("php"))
        return QStringList{QStringLiteral("r")};
    if (programma == QLatin1String("pwsh") || programma == QLatin1String("powershell"))
        return QStringList{QStringLiteral("c"), QStringLiteral("-command"),
                           QStringLiteral("-encodedcommand")};
    // awk and the names of up to four letters that end in it, such as gawk or mawk; a longer name
    // ending in awk is not counted.
    if (programma.endsWith(QLatin1String("awk")) && programma.size() <= 4)
        return QStringList{};
    return std::nullopt;
}

// Whether the argument is one of those options: a long one whole, a short one alone or among
// other short ones ("-lc", "-ne").
bool OpzioneCodice(const QString& argomento, const QStringList& opzioni) {
    if (!argomento.startsWith(QLatin1Char('-')) || argomento.size() < 2)
        return false;
    for (const QString& o : opzioni) {
        // A long option matches whole, ignoring case, with or without one extra dash: "--command"
        // and "-command" both match "-command". A short letter matches anywhere in a single-dash
        // group, with case: "-lc" holds "c", "-E" does not hold "e".
        if (o.startsWith(QLatin1Char('-'))
                ? argomento.compare(QLatin1Char('-') + o, Qt::CaseInsensitive) == 0 ||
                      argomento.compare(o, Qt::CaseInsensitive) == 0
                : !argomento.startsWith(QLatin1String("--")) && argomento.mid(1).contains(o))
            return true;
    }
    return false;
}

QString NomeProgramma(const QString& parola) {
    // The last path segment, lowercased: "/usr/bin/Python3" gives "python3".
    return parola.section(QLatin1Char('/'), -1).toLower();
}

// The interpreters of the command that are given code to run, with the option that gives it
// ("sh -c"); the code of an argument holding blanks is looked into as well ("env -S", "sh -c"
// handing on to "python3 -c").
void CercaCodice(const QStringList& parti, QStringList& codice, int profondita) {
    for (qsizetype i = 0; i < parti.size(); ++i) {
        // Recursion stops at depth 3, so arguments with blanks nested more deeply are not looked
        // into.
        if (profondita < 3 && parti[i].contains(QLatin1Char(' ')))
            CercaCodice(DividiRigaComando(parti[i]), codice, profondita + 1);
        const QString nome = NomeProgramma(parti[i]);
        const std::optional<QStringList> opzioni = OpzioniCodice(nome);
        if (!opzioni)
            continue;
        // For awk the next argument is its program, so any following argument counts as code.
        if (opzioni->isEmpty() && i + 1 < parti.size()) {
            codice.append(nome);
            continue;
        }
        // The interpreter's options, up to its first other argument.
        for (qsizetype j = i + 1; j < parti.size() && parti[j].startsWith(QLatin1Char('-')); ++j) {
            // Only options right after the interpreter are checked: the first non-dash word ends
            // the search, and only the first matching option is recorded.
            if (OpzioneCodice(parti[j], *opzioni)) {
                codice.append(nome + QLatin1Char(' ') + parti[j]);
                break;
            }
        }
    }
}

} // namespace

QStringList Avvertenze(const QString& comando) {
    QStringList rete, codice;
    // Every word of the command, those of the code it hands an interpreter included.
    static const QRegularExpression separatori(QStringLiteral("[\\s;|&()`'\"<>$={}]+"));
    // Words are split at blanks and shell punctuation, so curl is found in "x;curl" and in "$(curl
    // ...)".
    for (const QString& parola : comando.split(separatori, Qt::SkipEmptyParts)) {
        const QString nome = NomeProgramma(parola);
        // Each network program is listed once, in the order of its first use.
        if (ProgrammiRete.contains(nome) && !rete.contains(nome))
            rete.append(nome);
    }
    // Also counts the shell's network redirections, which need no program; the trailing slash is
    // dropped for the message.
    for (const char* dispositivo : {"/dev/tcp/", "/dev/udp/"}) {
        if (comando.contains(QLatin1String(dispositivo)))
            rete.append(QLatin1String(dispositivo).chopped(1));
    }
    CercaCodice(DividiRigaComando(comando), codice, 0);
    // The same interpreter and option found both in the whole command and in a nested argument are
    // listed once.
    codice.removeDuplicates();
    QStringList avvertenze;
    if (!rete.isEmpty())
        avvertenze.append(QStringLiteral("ATTENZIONE: questo comando usa la rete (%1): può "
                                         "mandare i file a un altro computer o scaricare "
                                         "programmi da Internet.")
                              .arg(rete.join(QStringLiteral(", "))));
    if (!codice.isEmpty())
        avvertenze.append(QStringLiteral("ATTENZIONE: questo comando esegue codice scritto nel "
                                         "comando stesso (%1), che può fare qualsiasi cosa con "
                                         "i file e i dati dell'utente.")
                              .arg(codice.join(QStringLiteral(", "))));
    // Empty when the command shows neither network programs nor embedded code; otherwise one line
    // for each kind found.
    return avvertenze;
}

QList<Chiave> LeggiScript(const QByteArray& byte, const QString& file) {
    // Line numbers in errors count from 1, with blank and comment lines included.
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
        // Blank lines and ';' comments are skipped everywhere, before the header too.
        if (riga.isEmpty() || riga.startsWith(QLatin1Char(';')))
            continue;
        // The first other line must be one of the two headers; anything else fails at that line.
        if (!intestazione) {
            if (riga != QLatin1String("REGEDIT4") &&
                riga != QLatin1String("Windows Registry Editor Version 5.00"))
                throw nonValido(n + 1);
            intestazione = true;
            continue;
        }
        if (riga.startsWith(QLatin1Char('['))) {
            // "[]" fails the size test, as a key with no name.
            if (!riga.endsWith(QLatin1Char(']')) || riga.size() < 3)
                throw nonValido(n + 1);
            Chiave k;
            QString nome = riga.mid(1, riga.size() - 2);
            // "[-name]" asks for the key's removal; the flag is kept and the dash is dropped
            // before normalising.
            if (nome.startsWith(QLatin1Char('-'))) {
                k.elimina = true;
                nome.remove(0, 1);
            }
            k.nome = NormalizzaChiave(nome);
            chiavi.append(k);
            continue;
        }
        const qsizetype uguale = riga.indexOf(QLatin1Char('='));
        // A value needs a key before it, one that is not being removed, and a name before '=':
        // "=x" fails with uguale 0.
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
        // Only a quoted default is kept; a default of any other type passes without being stored
        // or checked.
        if (dato.startsWith(QLatin1Char('"'))) {
            const std::optional<QString> valore = LeggiStringa(dato);
            if (!valore)
                throw nonValido(n + 1);
            // A second default in the same key replaces the first.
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
    // Without the variables, the default system folders of the XDG standard are used.
    c.configurazioniSistema = sistema.isEmpty()
                                  ? QStringList{QStringLiteral("/etc/xdg")}
                                  : sistema.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString dati = qEnvironmentVariable("XDG_DATA_DIRS");
    c.datiSistema = dati.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"),
                                                 QStringLiteral("/usr/share")}
                                   : dati.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The list of what was created lives in the program's own data folder, apart from the
    // desktop's folders.
    c.elenco = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/Associazioni.dat");
    return c;
}

QStringList Riepilogo(const QList<Chiave>& chiavi) {
    // Defaults are looked up by lowercased key name; when one key appears twice, the later default
    // wins.
    QHash<QString, QString> valori;
    for (const Chiave& k : chiavi) {
        if (!k.elimina && k.haPredefinito)
            valori.insert(k.nome.toLower(), k.predefinito);
    }
    const auto valore = [&valori](const QString& chiave) { return valori.value(chiave.toLower()); };
    const auto avvisi = [](const QString& comando) {
        QString testo;
        for (const QString& a : Avvertenze(comando))
            testo += QStringLiteral("\r\n  ") + a;
        return testo;
    };
    QStringList righe;
    for (const Chiave& k : chiavi) {
        const QStringList parti = k.nome.split(QLatin1Char('\\'));
        // Only keys under the classes root are described; others, such as HKLM\SOFTWARE\X, are
        // skipped.
        if (parti.size() < 2 || parti[0] != Radice)
            continue;
        if (k.elimina) {
            righe.append(QStringLiteral("togliere quanto creato per %1").arg(k.nome));
        } else if (parti.size() == 2 && parti[1].startsWith(QLatin1Char('.')) &&
                   !valore(k.nome).isEmpty()) {
            // An extension key such as Radice\.txt with the default "txtfile" is described with
            // the command of Radice\txtfile\shell\open\command, when that has one.
            const QString classe = Radice + QLatin1Char('\\') + valore(k.nome);
            const QString comando = valore(classe + QStringLiteral("\\shell\\open\\command"));
            QString riga = QStringLiteral("file *%1 (\"%2\")").arg(parti[1], valore(k.nome));
            if (!comando.isEmpty())
                riga += QStringLiteral(" aperti con: %1").arg(comando) + avvisi(comando);
            righe.append(riga);
        } else if (parti.size() == 4 && parti[1] == QLatin1String("*") &&
                   Uguale(parti[2], QStringLiteral("shell"))) {
            // A menu verb needs exactly four parts, Radice\*\shell\Verb, and is listed only when
            // its Command subkey has a default.
            const QString comando = valore(k.nome + QStringLiteral("\\Command"));
            if (!comando.isEmpty())
                righe.append(QStringLiteral("voce \"%1\" nel menu di ogni file: %2")
                                 .arg(SenzaAcceleratori(valore(k.nome)), comando) +
                             avvisi(comando));
        }
    }
    // A key repeated in the script would give the same line twice; the copies are dropped.
    righe.removeDuplicates();
    return righe;
}

void Importa(const QList<Chiave>& chiavi, const Cartelle& cartelle) {
    Importatore(chiavi, cartelle).Esegui();
}

QStringList RimuoviTutto(const Cartelle& cartelle) {
    // RimuoviTutto runs on an Importatore given no keys at all.
    const QList<Chiave> nessuna;
    return Importatore(nessuna, cartelle).RimuoviTutto();
}

void AggiornaBanche(const Cartelle& cartelle) {
    QStringList falliti;
    const auto esegui = [&falliti](const QString& programma, const QString& pacchetto,
                                   const QString& cartella) {
        // A program runs only for a folder that exists; a missing folder is neither run nor
        // reported.
        if (!QFileInfo(cartella).isDir())
            return;
        const QString percorso = QStandardPaths::findExecutable(programma);
        if (percorso.isEmpty()) {
            falliti.append(QStringLiteral("%1 non è installato (pacchetto Debian %2).")
                               .arg(programma, pacchetto));
            return;
        }
        QProcess processo;
        processo.start(percorso, {cartella});
        // Sixty seconds to finish; on a timeout, or when the start fails, the process is killed
        // and waited for so that it is not left behind.
        if (!processo.waitForFinished(60000)) {
            processo.kill();
            processo.waitForFinished();
            falliti.append(
                QStringLiteral("%1 non si è avviato o non ha terminato.").arg(programma));
        } else if (processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0) {
            // Only the first line of the error output goes into the message.
            const QString errori = QString::fromLocal8Bit(processo.readAllStandardError())
                                       .trimmed()
                                       .section(QLatin1Char('\n'), 0, 0);
            falliti.append(
                QStringLiteral("%1 non è riuscito (codice %2)%3")
                    .arg(programma)
                    .arg(processo.exitCode())
                    .arg(errori.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errori));
        }
    };
    esegui(QStringLiteral("update-mime-database"), QStringLiteral("shared-mime-info"),
           cartelle.dati + QStringLiteral("/mime"));
    // Both programs run even when the first one fails; their failures are reported together.
    esegui(QStringLiteral("update-desktop-database"), QStringLiteral("desktop-file-utils"),
           cartelle.dati + QStringLiteral("/applications"));
    // The Errore comes after the files were written, so its text says the import itself took
    // place.
    if (!falliti.isEmpty())
        throw Errore(QStringLiteral("I file delle associazioni sono stati scritti, ma il desktop "
                                    "potrebbe non riconoscerli finché l'aggiornamento non "
                                    "riesce:\r\n") +
                     falliti.join(QStringLiteral("\r\n")));
}

QString ComandoExec(const QString& comando, const QString& codice) {
    // Any argument that holds one of these characters, or is empty, is put in double quotes.
    static const QString riservati = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList parti;
    for (const QString& a : DividiRigaComando(comando)) {
        // The file placeholders %1 and %L become the caller's field code, such as %f, unquoted.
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
    // The type is the fixed prefix followed by what Parole gives for the class.
    return QStringLiteral("application/x-klavo-") + Parole(classe);
}

} // namespace klavo::registro
