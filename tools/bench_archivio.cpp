// Times the password archive with 100,000 records of realistic sizes (or the count given
// first), in a temporary folder under the folder given second (else the current one), each
// figure the median of 5 rounds (or the number given third): opening and closing as the window
// does (scrambling included), Last then First, 1,000 Next, a Find of the last record, a
// compaction, klavo-cli archivio elenca and an importa of as many CSV rows. Beside each, the
// same work done by the sqlite3 tool on the same data, unscrambled, where the tool can do it;
// those figures include starting the tool, whose bare start is shown as well. The tool is
// Debian's package sqlite3 (apt-get install sqlite3); without it only Klavo's figures appear.
//
// "bench_archivio scala [cartella]": klavo-cli archivio elenca, esporta and cerca on archives
// of 1,000 to 1,000,000 records, plain and encrypted (at the least key cost, so that the
// derivation's memory does not hide the listing's), each with its time and the peak resident
// memory of the klavo-cli process, flushed line by line.

#include "archive/Archivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/Csv.h"
#include "common/Errore.h"
#include "common/Rimescola.h"
#include "tools/Misure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace klavo;
using namespace klavo::archivio;
using namespace klavo::misure;

namespace {

const char* const Parole[] = {"posta",  "banca",    "negozio",  "forum",   "comune",   "scuola",
                              "viaggi", "giornale", "assicura", "energia", "telefono", "club"};

QString Casuale(QRandomGenerator& g, int lunghezza, QStringView alfabeto) {
    QString s;
    for (int i = 0; i < lunghezza; ++i)
        s += alfabeto[static_cast<qsizetype>(g.bounded(static_cast<quint32>(alfabeto.size())))];
    return s;
}

// Sizes as people keep them: an address, an e-mail as user name, a 16-character password,
// notes that are often empty, sometimes a line or two.
QList<Registrazione> Campione(int quante) {
    QRandomGenerator g(2026);
    const QString lettere = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const QString segni =
        QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!?%");
    QList<Registrazione> r;
    r.reserve(quante);
    for (int i = 0; i < quante; ++i) {
        const QString parola = QString::fromLatin1(Parole[g.bounded(12)]);
        QString note;
        switch (g.bounded(4)) {
        case 0:
            note = QStringLiteral("Domanda segreta: %1. PIN %2")
                       .arg(Casuale(g, 8, lettere))
                       .arg(g.bounded(100000));
            break;
        case 1:
            note = QStringLiteral("Conto aperto il %1/%2/20%3\r\nCodice cliente %4")
                       .arg(g.bounded(1, 29))
                       .arg(g.bounded(1, 13))
                       .arg(g.bounded(10, 27))
                       .arg(Casuale(g, 12, segni));
            break;
        default:
            break;
        }
        r.append({QStringLiteral("https://www.%1%2.example.it/accedi").arg(parola).arg(i),
                  QStringLiteral("%1.%2%3@posta.it")
                      .arg(Casuale(g, 6, lettere), Casuale(g, 8, lettere))
                      .arg(i),
                  Casuale(g, 16, segni), note});
    }
    return r;
}

void Riga(const char* cosa, double klavo, double sqlite = -1, const char* nota = "") {
    if (sqlite < 0)
        std::printf("%-42s %10.3f ms\n", cosa, klavo);
    else
        std::printf("%-42s %10.3f ms   %10.3f ms %s\n", cosa, klavo, sqlite, nota);
}

// A klavo-cli run with its output to /dev/null (or a file), its standard input from a pipe:
// the wall time and the peak resident memory in MiB, from the child's own accounting.
struct Corsa {
    double ms = 0;
    double mib = 0;
    int esito = -1;
};
Corsa Cli(const QString& cli, const QStringList& argomenti, const QByteArray& ingresso,
          const QByteArray& dati) {
    int tubo[2];
    if (pipe(tubo) != 0)
        return {};
    QElapsedTimer t;
    t.start();
    const pid_t figlio = fork();
    if (figlio == 0) {
        dup2(tubo[0], 0);
        close(tubo[1]);
        const int nulla = open("/dev/null", O_WRONLY);
        dup2(nulla, 1);
        setenv("XDG_DATA_HOME", dati.constData(), 1);
        std::vector<QByteArray> byte{QFile::encodeName(cli)};
        for (const QString& x : argomenti)
            byte.push_back(x.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& x : byte)
            argv.push_back(x.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(tubo[0]);
    if (!ingresso.isEmpty() && write(tubo[1], ingresso.constData(), ingresso.size()) < 0)
        std::perror("write");
    close(tubo[1]);
    int stato = 0;
    rusage uso{};
    wait4(figlio, &stato, 0, &uso);
    return {static_cast<double>(t.nsecsElapsed()) / 1e6, static_cast<double>(uso.ru_maxrss) / 1024,
            WIFEXITED(stato) ? WEXITSTATUS(stato) : -1};
}

int Scala(const QString& base, const QString& cli) {
    // Encrypted archives at the least cost: klavo-cli derives with the header's.
    cifratura::ImpostaParametri({1, 8});
    std::printf("%10s %-9s %-8s %10s %12s\n", "record", "archivio", "comando", "tempo",
                "picco RSS");
    for (const int quante : {1000, 10000, 100000, 1000000}) {
        for (const bool cifrato : {false, true}) {
            QTemporaryDir tmp(base + QStringLiteral("/bench_archivio-XXXXXX"));
            const QString dati = tmp.filePath(QStringLiteral("dati"));
            const QString cartella = dati + QStringLiteral("/Klavo/Klavo");
            QDir().mkpath(cartella);
            double immagine = 0;
            try {
                Archivio archivio(cartella);
                archivio.Apri();
                // In slices: the bench itself never holds a million records.
                for (int fatte = 0; fatte < quante; fatte += 10000) {
                    QList<Registrazione> parte = Campione(std::min(10000, quante - fatte));
                    for (Registrazione& r : parte)
                        r[CampoURL] += QString::number(fatte);
                    archivio.Dati().AggiungiTutte(parte);
                }
                if (cifrato)
                    archivio.Cifra(QStringLiteral("password del banco"));
                archivio.Chiudi();
                immagine =
                    static_cast<double>(QFileInfo(FileArchivio(cartella)).size()) / (1024 * 1024);
            } catch (const Errore& e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.messaggio()));
                return 1;
            }
            const QByteArray password = cifrato ? "password del banco\n" : "";
            const QString uscita = tmp.filePath(QStringLiteral("uscita.csv"));
            const struct {
                const char* nome;
                QStringList argomenti;
            } comandi[] = {
                {"elenca", {"archivio", "elenca"}},
                {"esporta", {"archivio", "esporta", uscita}},
                {"cerca", {"archivio", "cerca", "password", "nessuna-così"}},
            };
            for (const auto& c : comandi) {
                std::vector<Corsa> corse;
                for (int i = 0; i < 3; ++i)
                    corse.push_back(Cli(cli, c.argomenti, password, QFile::encodeName(dati)));
                std::sort(corse.begin(), corse.end(),
                          [](const Corsa& x, const Corsa& y) { return x.ms < y.ms; });
                std::printf(
                    "%10d %-9s %-8s %8.0f ms %8.1f MiB%s\n", quante, cifrato ? "cifrato" : "chiaro",
                    c.nome, corse[1].ms, corse[1].mib,
                    cifrato
                        ? qPrintable(QStringLiteral(" (immagine %1 MiB)").arg(immagine, 0, 'f', 1))
                        : "");
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() > 1 && a[1] == QLatin1String("scala"))
        return Scala(a.size() > 2 ? a[2] : QDir::currentPath(),
                     QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"));
    const int quante = a.size() > 1 ? a[1].toInt() : 100000;
    const QString base = a.size() > 2 ? a[2] : QDir::currentPath();
    const int giri = a.size() > 3 ? std::max(1, a[3].toInt()) : 5;
    QTemporaryDir tmp(base + QStringLiteral("/bench_archivio-XXXXXX"));
    if (quante < 1 || !tmp.isValid()) {
        std::fprintf(stderr, "Uso: bench_archivio [registrazioni] [cartella] [prove]\n");
        return 2;
    }
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli");
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));

    // The folder klavo-cli takes as the Windows directory under this data folder.
    const QString dati = tmp.filePath(QStringLiteral("dati"));
    const QString cartella = dati + QStringLiteral("/Klavo/Klavo");
    QDir().mkpath(cartella);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), dati);

    const QList<Registrazione> registrazioni = Campione(quante);
    const QString csv = tmp.filePath(QStringLiteral("registrazioni.csv"));
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(ScriviCsv(registrazioni)) < 0)
            return 1;
    }
    try {
        {
            Archivio archivio(cartella);
            archivio.Apri();
            archivio.Dati().AggiungiTutte(registrazioni);
            archivio.Chiudi();
        }
        // The same database unscrambled, for the tool.
        const QString chiaro = tmp.filePath(QStringLiteral("chiaro.db"));
        QFile::copy(FileArchivio(cartella), chiaro);
        RimescolaFileRado(chiaro, SemeDatabaseArchivio);

        std::printf("Archivio con %d registrazioni (SysDat.dll %.1f MB, CSV %.1f MB), mediana "
                    "di %d prove\n",
                    quante, static_cast<double>(QFileInfo(FileArchivio(cartella)).size()) / 1e6,
                    static_cast<double>(QFileInfo(csv).size()) / 1e6, giri);
        std::printf("%-42s %13s   %13s\n", "", "Klavo", sqlite3.isEmpty() ? "" : "sqlite3");
        auto strumento = [&](const QStringList& argomenti) {
            if (sqlite3.isEmpty())
                return -1.0;
            return Misura(giri, [&] { Esegui(sqlite3, argomenti); });
        };
        const double avvio = strumento({QStringLiteral(":memory:"), QStringLiteral("SELECT 1")});

        // Opening as the window does: restored, opened, the record set over every record.
        std::optional<Archivio> aperto;
        const double apertura = Misura(
            giri,
            [&] {
                aperto.emplace(cartella);
                aperto->Apri();
            },
            [&] { aperto.reset(); });
        const double chiusura = Misura(
            giri, [&] { aperto->Chiudi(); },
            [&] {
                aperto.emplace(cartella);
                aperto->Apri();
            });
        aperto.reset();
        Riga("apertura (ripristino compreso)", apertura,
             strumento({chiaro, QStringLiteral("SELECT count(*) FROM Psw")}),
             "(apertura e conteggio)");
        Riga("chiusura (rimescolamento)", chiusura);

        Archivio archivio(cartella);
        archivio.Apri();
        Registrazioni& d = archivio.Dati();
        Riga("ultimo, poi primo (con i valori)", Misura(giri, [&] {
                 d.UltimoRecord();
                 d.Valori();
                 d.PrimoRecord();
                 d.Valori();
             }));
        Riga("1000 successivi (con i valori)", Misura(giri, [&] {
                 d.PrimoRecord();
                 for (int i = 0; i < 1000; ++i) {
                     d.Successivo();
                     d.Valori();
                 }
             }));
        const QString ultimo = registrazioni.last()[CampoURL].toUpper();
        Riga("trova l'ultimo (URL in maiuscolo)",
             Misura(giri, [&] { d.TrovaPrimo(CampoURL, ultimo); }),
             strumento({chiaro, QStringLiteral("SELECT rowid FROM Psw WHERE URL = '%1' "
                                               "COLLATE NOCASE LIMIT 1")
                                    .arg(ultimo)}));
        const QString copia = tmp.filePath(QStringLiteral("copia.db"));
        double compattaStrumento = -1;
        if (!sqlite3.isEmpty())
            compattaStrumento = Misura(
                giri,
                [&] {
                    Esegui(sqlite3, {chiaro, QStringLiteral("VACUUM INTO '%1'").arg(copia)});
                },
                [&] { QFile::remove(copia); });
        Riga("compattazione", Misura(giri, [&] { archivio.Compatta(); }), compattaStrumento);
        archivio.Chiudi();

        Riga("klavo-cli archivio elenca",
             Misura(giri,
                    [&] {
                        Esegui(cli, {QStringLiteral("archivio"), QStringLiteral("elenca")}, {},
                               ambiente);
                    }),
             strumento({QStringLiteral("-separator"), QStringLiteral("\t"), chiaro,
                        QStringLiteral("SELECT * FROM Psw")}));

        const QString nuovo = tmp.filePath(QStringLiteral("nuovo.db"));
        const double importa = Misura(
            giri,
            [&] {
                Esegui(cli, {QStringLiteral("archivio"), QStringLiteral("importa"), csv}, {},
                       ambiente);
            },
            [&] { QFile::remove(FileArchivio(cartella)); });
        double importaStrumento = -1;
        if (!sqlite3.isEmpty())
            importaStrumento = Misura(
                giri,
                [&] {
                    Esegui(sqlite3,
                           {nuovo, QStringLiteral("-cmd"),
                            QStringLiteral("CREATE TABLE Psw (URL TEXT, UserID TEXT, Password "
                                           "TEXT, Informazioni TEXT)"),
                            QStringLiteral(".import --csv --skip 1 %1 Psw").arg(csv)});
                },
                [&] { QFile::remove(nuovo); });
        Riga(qPrintable(QStringLiteral("klavo-cli archivio importa (%1 righe)").arg(quante)),
             importa, importaStrumento);
        if (avvio >= 0)
            Riga("avvio di sqlite3, nessun lavoro", avvio);
    } catch (const Errore& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.messaggio()));
        return 1;
    }
    return 0;
}
