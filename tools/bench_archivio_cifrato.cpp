// Times the encrypted password archive with 100,000 records (or the count given first), in a
// temporary folder under the folder given second (else the current one), each figure the median
// of 5 rounds (or the number given third), at the full cost of the key derivation: opening as the
// window does (the password's check and derivation included), one change written, klavo-cli
// archivio elenca beside the same on the plain archive, and cerca. Beside them, when Debian's
// keepassxc is installed (apt-get install keepassxc), keepassxc-cli on a database of the same
// records imported from KeePass XML: open and list, search, add one entry.

#include "archive/Archivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/PasswordArchivio.h"
#include "tools/Misure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace klavo;
using namespace klavo::archivio;
using namespace klavo::misure;

namespace {

// The one password of the run: stored for the plain archive, used to encrypt it, and given with a
// newline on standard input to klavo-cli and keepassxc-cli.
const QString Password = QStringLiteral("Gatto viola 2026");

// Every field comes from the index alone, so all URLs and user names differ and runs repeat
// exactly. Notes appear when i % 4 == 0 and are empty otherwise. For i = 3 the password is
// "Pw3!xYz-23757", since 3 * 7919 = 23757 is below 100003.
QList<Registrazione> Campione(int quante) {
    QList<Registrazione> r;
    r.reserve(quante);
    for (int i = 0; i < quante; ++i)
        r.append({QStringLiteral("https://sito%1.example.com/login").arg(i),
                  QStringLiteral("utente%1@example.com").arg(i),
                  QStringLiteral("Pw%1!xYz-%2").arg(i).arg(i * 7919 % 100003),
                  i % 4 == 0 ? QStringLiteral("Domanda segreta: gatto %1").arg(i) : QString()});
    return r;
}

// Builds KeePass XML with a single root group holding one entry per record, with the URL as both
// Title and URL; keepassxc-cli import turns it into the kdbx.
QByteArray Xml(const QList<Registrazione>& registrazioni) {
    QByteArray x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Root><Group>"
                   "<UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Root</Name>\n";
    const auto campo = [](const char* chiave, const QString& valore) {
        return QByteArray("<String><Key>") + chiave + "</Key><Value>" +
               valore.toHtmlEscaped().toUtf8() + "</Value></String>";
    };
    int n = 0;
    for (const Registrazione& r : registrazioni) {
        // The counter padded to 16 characters and base64-encoded gives each entry its own UUID; n
        // = 7 pads to fifteen zeros followed by 7.
        QByteArray uuid = QByteArray::number(++n).rightJustified(16, '0').toBase64();
        x += "<Entry><UUID>" + uuid + "</UUID>" + campo("Title", r[CampoURL]) +
             campo("URL", r[CampoURL]) + campo("UserName", r[CampoUserID]) +
             campo("Password", r[CampoPassword]) + campo("Notes", r[CampoInformazioni]) +
             "</Entry>\n";
    }
    return x + "</Group></Root></KeePassFile>\n";
}

void Riga(const char* cosa, double ms, const char* nota = "") {
    std::printf("%-52s %10.1f ms %s\n", cosa, ms, nota);
}

} // namespace

// Arguments are the record count, the parent folder and the rounds; a round count below 1 becomes
// 1.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int quante = a.size() > 1 ? a[1].toInt() : 100000;
    const QString base = a.size() > 2 ? a[2] : QDir::currentPath();
    const int giri = a.size() > 3 ? std::max(1, a[3].toInt()) : 5;
    QTemporaryDir tmp(base + QStringLiteral("/bench_archivio_cifrato-XXXXXX"));
    // toInt gives 0 for text that is not a number, so a bad count ends here with the usage line
    // and exit code 2.
    if (quante < 1 || !tmp.isValid()) {
        std::fprintf(stderr, "Uso: bench_archivio_cifrato [registrazioni] [cartella] [prove]\n");
        return 2;
    }
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli");
    const QString dati = tmp.filePath(QStringLiteral("dati"));
    // klavo-cli finds this archive through XDG_DATA_HOME, which is set to dati in the environment
    // below.
    const QString cartella = dati + QStringLiteral("/Klavo/Klavo");
    QDir().mkpath(cartella);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), dati);
    const QList<Registrazione> registrazioni = Campione(quante);
    // One line answers one passphrase prompt; import at 798 is given two such lines.
    const QByteArray conPassword = (Password + QLatin1Char('\n')).toUtf8();
    // The same timed listing is used before and after encryption. Both runs get the password on
    // standard input, so the two figures differ only in the archive.
    const auto elenca = [&] {
        return Misura(giri, [&] {
            Esegui(cli, {QStringLiteral("archivio"), QStringLiteral("elenca")}, conPassword,
                   ambiente);
        });
    };
    try {
        {
            Archivio archivio(cartella);
            archivio.Apri();
            archivio.Dati().AggiungiTutte(registrazioni);
            archivio.Chiudi();
        }
        ScriviPasswordArchivio(cartella, Password);
        // Taken while the archive is still plain and its password is stored.
        const double elencaChiaro = elenca();
        {
            // Encrypting asks a password that Systm2.dll never held.
            EliminaPasswordArchivio(cartella);
            Archivio archivio(cartella);
            archivio.Apri();
            archivio.Cifra(Password);
            archivio.Chiudi();
        }
        // Read after encryption and passed to the bare derivation below, so that figure uses the
        // same passes and memory as the archive.
        const cifratura::Parametri p = cifratura::ParametriAttuali();
        std::printf("Archivio cifrato con %d registrazioni (SysDat.dll %.1f MB), Argon2id %u "
                    "passaggi e %u MiB, mediana di %d prove\n",
                    quante, static_cast<double>(QFileInfo(FileArchivio(cartella)).size()) / 1e6,
                    p.passaggi, p.memoriaKiB / 1024, giri);

        Riga("derivazione Argon2id da sola", Misura(giri, [&] {
                 // Each round derives with a fresh random salt, for comparison with the opening
                 // figure.
                 cifratura::Deriva(Segreto::DaTesto(Password),
                                   derivazione::Casuali(cifratura::LunghezzaSale), p);
             }));
        // Each round's preparation destroys the previous Archivio, so every timed round builds and
        // opens a new one. After the last round it stays open for the two change steps.
        std::optional<Archivio> aperto;
        Riga("apertura (verifica della password compresa)",
             Misura(
                 giri,
                 [&] {
                     aperto.emplace(cartella);
                     // The timed opening includes checking the password against the folder.
                     aperto->ImpostaCredenziali(*VerificaPasswordArchivio(cartella, Password));
                     aperto->Apri();
                 },
                 [&] { aperto.reset(); }));
        // Numbering the additions gives each added record its own URL: nuovo1, nuovo2, and so on.
        int n = 0;
        Riga("una modifica scritta (aggiungi)", Misura(giri, [&] {
                 aperto->Dati().Aggiungi({QStringLiteral("nuovo%1").arg(++n), "u", "p", ""});
             }));
        Riga("una modifica scritta (elimina)", Misura(giri, [&] {
                 // Each round moves to the last record and deletes it, so giri records go.
                 aperto->Dati().UltimoRecord();
                 aperto->Dati().Elimina();
             }));
        // The session is ended before klavo-cli is timed on the same folder.
        aperto.reset();
        const double elencaCifrato = elenca();
        Riga("klavo-cli archivio elenca, non cifrato", elencaChiaro);
        Riga("klavo-cli archivio elenca, cifrato", elencaCifrato,
             qPrintable(QStringLiteral("(%1 volte)").arg(elencaCifrato / elencaChiaro, 0, 'f', 2)));
        Riga("klavo-cli archivio cerca", Misura(giri, [&] {
                 Esegui(cli,
                        {QStringLiteral("archivio"), QStringLiteral("cerca"),
                         QStringLiteral("userid"),
                         QStringLiteral("utente%1@example.com").arg(quante - 1)},
                        conPassword, ambiente);
             }));
        Riga("klavo-cli archivio aggiungi", Misura(giri, [&] {
                 Esegui(cli, {QStringLiteral("archivio"), QStringLiteral("aggiungi")},
                        conPassword + "nuova\n", ambiente);
             }));

        const QString keepassxc = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
        // Without keepassxc-cli, only Klavo's figures are printed and the run still succeeds.
        if (keepassxc.isEmpty()) {
            std::printf("keepassxc-cli non installato: nessun confronto.\n");
            return 0;
        }
        const QString xml = tmp.filePath(QStringLiteral("voci.xml"));
        const QString kdbx = tmp.filePath(QStringLiteral("voci.kdbx"));
        {
            QFile f(xml);
            if (!f.open(QIODevice::WriteOnly) || f.write(Xml(registrazioni)) < 0)
                return 1;
        }
        // If the kdbx cannot be built, the run stops with exit code 1 before any keepassxc figure.
        if (!Esegui(
                keepassxc,
                {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), xml, kdbx},
                conPassword + conPassword))
            return 1;
        std::printf("keepassxc-cli (%s, %.1f MB)\n", qPrintable(QFileInfo(keepassxc).fileName()),
                    static_cast<double>(QFileInfo(kdbx).size()) / 1e6);
        Riga("keepassxc-cli ls -R (apertura ed elenco)", Misura(giri, [&] {
                 Esegui(keepassxc,
                        {QStringLiteral("ls"), QStringLiteral("-q"), QStringLiteral("-R"), kdbx},
                        conPassword);
             }));
        Riga("keepassxc-cli search", Misura(giri, [&] {
                 Esegui(keepassxc,
                        {QStringLiteral("search"), QStringLiteral("-q"), kdbx,
                         QStringLiteral("utente%1@example.com").arg(quante - 1)},
                        conPassword);
             }));
        // A new title each round (nuova1, nuova2, …) keeps every add a fresh entry.
        int k = 0;
        Riga("keepassxc-cli add", Misura(giri, [&] {
                 Esegui(keepassxc,
                        {QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-u"),
                         QStringLiteral("u"), kdbx, QStringLiteral("nuova%1").arg(++k)},
                        conPassword);
             }));
    } catch (const Errore& e) {
        // Any Errore from the archive steps ends the run here with its message and exit code 1.
        std::fprintf(stderr, "%s\n", qPrintable(e.messaggio()));
        return 1;
    }
    return 0;
}
