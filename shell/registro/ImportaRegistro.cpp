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
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace klavo::registro {

namespace {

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
