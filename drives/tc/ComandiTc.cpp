/*
 * Turns TrueCrypt.exe's switches into a Comando and carries out its requests: opening a container,
 * closing one drive, and closing every drive. Every udisks2 call runs on the worker through
 * attesa::Esegui. Apri builds an apertura::Apertura and asks for the password until the container
 * unlocks or the user cancels, then mounts it. On every way out, the lambda lascia drops the
 * Apertura. Chiudi and ChiudiTutti both start from Aperti, which keeps only the ".kevd"
 * containers. Each failure ends in a message box titled TitoloTc.
 */
#include "drives/tc/ComandiTc.h"

#include "common/Attesa.h"
#include "common/Errore.h"
#include "common/Messaggi.h"
#include "common/Segreto.h"
#include "drives/Apertura.h"
#include "drives/tc/FrmPasswordDrive.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace klavo::tc {

namespace {

void MostraErrore(const Errore& e) {
    Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, TitoloTc);
}

// Tells whether an argument is one of the five switches, in any case. LeggiComando uses it so that
// the word after "/d" is taken as a drive only when it is not a switch: "/d /q" closes every
// drive, while "/d X /q" closes X.
bool Interruttore(const QString& argomento) {
    static const QStringList interruttori = {QStringLiteral("/v"), QStringLiteral("/a"),
                                             QStringLiteral("/q"), QStringLiteral("/e"),
                                             QStringLiteral("/d")};
    return interruttori.contains(argomento.toLower());
}

} // namespace

// A later switch overrides an earlier one's tipo, and an empty list leaves Finestra. "/a" is
// accepted and changes nothing. A "/v" with no argument after it falls through to the last branch
// and rejects the line.
std::optional<Comando> LeggiComando(const QStringList& argomenti) {
    Comando c;
    for (qsizetype i = 0; i < argomenti.size(); ++i) {
        // The argument is lower-cased only for the comparison; the container and the drive are
        // stored exactly as typed.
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
            // The match is case-insensitive, so "Dati.KEVD" is listed too.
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
    const QString nome = QFileInfo(contenitore).fileName();
    std::optional<apertura::Apertura> a;
    // The loop that a given-up opening attached goes on the worker, like every udisks2 call.
    const auto lascia = [&a] {
        try {
            attesa::Esegui([&a] { a.reset(); });
        } catch (const Errore&) {
        }
    };
    try {
        // If the constructor throws, the outer catch runs lascia on an optional that is still
        // empty.
        attesa::Esegui([&] { a.emplace(contenitore); });
        // Already unlocked: only what is missing is done.
        while (!a->Sbloccato()) {
            FrmPasswordDrive dialogo(nome);
            if (Piattaforma::attuale().EseguiModale(dialogo) != QDialog::Accepted) {
                lascia();
                return {};
            }
            QString password = dialogo.TxtPassword->text();
            // The dialog accepts only with a valid PIM, so this call yields a value, and an empty
            // box gives 0.
            const quint32 pim = dialogo.Pim().value_or(0);
            // Both boxes are emptied before the attempt, leaving the typed secret only in
            // password, which is wiped after the try whether it worked or not.
            dialogo.TxtPassword->clear();
            dialogo.TxtPim->clear();
            try {
                attesa::Esegui([&] { a->Sblocca(password, pim); });
                Cancella(password);
            } catch (const udisks::PasswordErrata&) {
                Cancella(password);
                Msg(QStringLiteral(
                        "Password o PIM errati, oppure \"%1\" non è un drive criptato.\r\n"
                        "Riprovare.")
                        .arg(nome),
                    Icona::Esclamazione, Pulsanti::OK, TitoloTc);
            }
        }
        QString cartella;
        attesa::Esegui([&] { cartella = a->Monta(); });
        // The Apertura is released once mounted, so the drive stays mounted while nothing of this
        // call is kept.
        lascia();
        return cartella;
    } catch (const Errore& e) {
        lascia();
        MostraErrore(e);
        return {};
    }
}

bool Chiudi(const QString& drive) {
    // apertura::Trova picks, from the open containers, the one that drive names. When Aperti has
    // already failed with a message, its empty list leads on to the "Nessun drive" message as
    // well.
    if (const auto c = apertura::Trova(Aperti(), drive)) {
        try {
            attesa::Esegui([&] { udisks::Udisks().Chiudi(*c); });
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

// Keeps closing the remaining drives after one fails, showing each error; a single failure makes
// the result false.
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
