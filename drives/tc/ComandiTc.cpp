#include "drives/tc/ComandiTc.h"

#include "common/Attesa.h"
#include "common/Errore.h"
#include "common/Messaggi.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace klavo::tc {

namespace {

QString Canonico(const QString& percorso) {
    const QString c = QFileInfo(percorso).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(percorso) : c;
}

void MostraErrore(const Errore& e) {
    Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, TitoloTc);
}

// Whether a folder is the mount point or lies inside it.
bool Dentro(const QString& cartella, const QString& punto) {
    return !punto.isEmpty() && (cartella == punto || cartella.startsWith(punto + QLatin1Char('/')));
}

bool Interruttore(const QString& argomento) {
    static const QStringList interruttori = {QStringLiteral("/v"), QStringLiteral("/a"),
                                             QStringLiteral("/q"), QStringLiteral("/e"),
                                             QStringLiteral("/d")};
    return interruttori.contains(argomento.toLower());
}

} // namespace

std::optional<Comando> LeggiComando(const QStringList& argomenti) {
    Comando c;
    for (qsizetype i = 0; i < argomenti.size(); ++i) {
        const QString s = argomenti[i].toLower();
        if (s == QLatin1String("/v") && i + 1 < argomenti.size()) {
            c.tipo = Comando::Tipo::Apri;
            c.contenitore = argomenti[++i];
        } else if (s == QLatin1String("/d")) {
            c.tipo = Comando::Tipo::ChiudiTutti;
            if (i + 1 < argomenti.size() && !Interruttore(argomenti[i + 1])) {
                c.tipo = Comando::Tipo::Chiudi;
                c.drive = argomenti[++i];
            }
        } else if (s == QLatin1String("/q")) {
            c.silenzioso = true;
        } else if (s == QLatin1String("/e")) {
            c.esplora = true;
        } else if (s != QLatin1String("/a")) {
            return std::nullopt;
        }
    }
    return c;
}

QList<udisks::Contenitore> Aperti() {
    QList<udisks::Contenitore> aperti;
    try {
        attesa::Esegui([&] {
            for (const udisks::Contenitore& c : udisks::Udisks().Aperti())
                if (c.file.endsWith(QLatin1String(".kevd"), Qt::CaseInsensitive))
                    aperti.append(c);
        });
    } catch (const Errore& e) {
        MostraErrore(e);
    }
    return aperti;
}

QString Apri(const QString& contenitore) {
    const QString file = Canonico(contenitore);
    const QString nome = QFileInfo(file).fileName();
    if (!QFileInfo(file).isFile()) {
        Msg(QStringLiteral("Il drive \"%1\" non esiste.")
                .arg(QDir::toNativeSeparators(contenitore)),
            Icona::Esclamazione, Pulsanti::OK, TitoloTc);
        return {};
    }
    if (!udisks::TcryptAbilitato()) {
        Msg(udisks::MessaggioTcrypt(), Icona::Esclamazione, Pulsanti::OK, TitoloTc);
        return {};
    }
    try {
        std::optional<udisks::Udisks> u;
        udisks::Contenitore c;
        attesa::Esegui([&] {
            u.emplace();
            for (const udisks::Contenitore& a : u->Aperti())
                if (a.file == file)
                    c = a;
        });
        // Already open: only what is missing is done.
        if (!c.cartella.isEmpty())
            return c.cartella;
        if (!c.chiaro.isEmpty()) {
            attesa::Esegui([&] { c.cartella = u->Monta(c.chiaro); });
            return c.cartella;
        }
        if (c.loop.isEmpty()) {
            int fd = open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
            const bool solaLettura = fd < 0;
            if (solaLettura)
                fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw Errore(QStringLiteral("Impossibile aprire il file \"%1\".")
                                 .arg(QDir::toNativeSeparators(file)));
            struct Chiudi {
                int fd;
                ~Chiudi() { close(fd); }
            } chiudi{fd};
            attesa::Esegui([&] { c.loop = u->CollegaLoop(fd, solaLettura); });
        }
        for (;;) {
            const QString password =
                InputBoxPassword(QStringLiteral("Password del drive \"%1\":").arg(nome), TitoloTc);
            if (password.isEmpty()) {
                attesa::Esegui([&] { u->EliminaLoop(c.loop); });
                return {};
            }
            try {
                attesa::Esegui([&] { c.chiaro = u->Sblocca(c.loop, password); });
                break;
            } catch (const udisks::PasswordErrata&) {
                Msg(QStringLiteral("Password errata, oppure \"%1\" non è un drive criptato.\r\n"
                                   "Riprovare.")
                        .arg(nome),
                    Icona::Esclamazione, Pulsanti::OK, TitoloTc);
            }
        }
        attesa::Esegui([&] { c.cartella = u->Monta(c.chiaro); });
        return c.cartella;
    } catch (const Errore& e) {
        MostraErrore(e);
        return {};
    }
}

bool Chiudi(const QString& drive) {
    const QString cercato = Canonico(drive);
    const QList<udisks::Contenitore> aperti = Aperti();
    for (const udisks::Contenitore& c : aperti) {
        if (!Dentro(cercato, c.cartella) && c.file != cercato)
            continue;
        try {
            attesa::Esegui([&] { udisks::Udisks().Chiudi(c); });
            return true;
        } catch (const Errore& e) {
            MostraErrore(e);
            return false;
        }
    }
    Msg(QStringLiteral("Nessun drive virtuale aperto in \"%1\".")
            .arg(QDir::toNativeSeparators(drive)),
        Icona::Informazione, Pulsanti::OK, TitoloTc);
    return false;
}

bool ChiudiTutti() {
    bool tutti = true;
    for (const udisks::Contenitore& c : Aperti()) {
        try {
            attesa::Esegui([&] { udisks::Udisks().Chiudi(c); });
        } catch (const Errore& e) {
            MostraErrore(e);
            tutti = false;
        }
    }
    return tutti;
}

} // namespace klavo::tc
