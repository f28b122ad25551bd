// klavo-cli archivio: listing, searching, adding, exporting and importing over the store; the
// archive password; the archive always left closed, and left alone while Klavo has it open;
// signals during a run served only once the archive is closed again.

#include "archive/Archivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/Copie.h"
#include "archive/Csv.h"
#include "archive/PasswordArchivio.h"
#include "archive/cli/StrumentoArchivio.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/ArchivioProva.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

using namespace klavo;
using namespace klavo::archivio;

class TestArchivioCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void elencaCercaAggiungi();
    void nuovaPassword_data();
    void nuovaPassword();
    void passwordArchivio_data();
    void passwordArchivio();
    void esportaEImporta();
    void importazioneRifiutata();
    void archivioAperto_data();
    void archivioAperto();
    void rigaErrata_data();
    void rigaErrata();
    void segnali_data();
    void segnali();
    void elencoCompleto();
    void archivioNonNormale();
    void copieERipristina();
};

namespace {

class ConsoleProva : public cli::Console {
public:
    explicit ConsoleProva(QStringList righe = {}, bool interattiva = false)
        : righe_(std::move(righe)), interattiva_(interattiva) {}
    bool Interattiva() const override { return interattiva_; }
    std::optional<QString> LeggiPassword(const QString& prompt) override {
        richieste.append(prompt);
        if (righe_.isEmpty())
            return std::nullopt;
        return righe_.takeFirst();
    }
    void Scrivi(const QString& riga) override { uscita.append(riga); }
    void Segnala(const QString& riga) override { errori.append(riga); }

    QStringList richieste, uscita, errori;

private:
    QStringList righe_;
    bool interattiva_;
};

int Esegui(std::initializer_list<QString> argomenti, ConsoleProva& console) {
    return cli::EseguiArchivio(QStringList(argomenti), console);
}

const QList<Registrazione> Campione = {
    {"https://posta.esempio.it", "mario.rossi", "Pw,1\"", "casella\r\nprincipale"},
    {"Banca Città", "MR", "tab\tback\\slash", ""},
    {"", "", "solo password", ""},
};

int Permessi(const QString& percorso) {
    struct stat st {};
    return stat(QFile::encodeName(percorso).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// A record added from a script, listed (tab-separated, special characters escaped, or CSV) and
// found as Find finds it; the archive is in the closed state after every command, and a
// listing of an archive that does not exist creates nothing.
void TestArchivioCli::elencaCercaAggiungi() {
    prova::Ambiente amb;
    {
        ConsoleProva c;
        QCOMPARE(Esegui({"elenca"}, c), 0);
        QCOMPARE(c.errori, QStringList{"L'archivio è vuoto."});
        QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Assente);
    }
    {
        ConsoleProva c({"p\\w\t1"});
        QCOMPARE(
            Esegui({"aggiungi", "--url", "Città", "--userid", "io", "--informazioni", "uno\r\ndue"},
                   c),
            0);
        QCOMPARE(c.richieste, QStringList{"Password da memorizzare: "});
        QCOMPARE(c.uscita, QStringList{"Registrazione aggiunta: 1 nell'archivio."});
        QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    }
    {
        ConsoleProva c;
        QCOMPARE(Esegui({"elenca"}, c), 0);
        QCOMPARE(c.uscita, QStringList{"Città\tio\tp\\\\w\\t1\tuno\\r\\ndue"});
    }
    {
        ConsoleProva c;
        QCOMPARE(Esegui({"cerca", "url", "CITTÀ", "--csv"}, c), 0);
        QCOMPARE(c.uscita, QStringList{"URL,UserID,Password,Informazioni\r\n"
                                       "Città,io,p\\w\t1,\"uno\r\ndue\"\r\n"});
    }
    {
        ConsoleProva c;
        QCOMPARE(Esegui({"cerca", "URL", "Citt"}, c), 1);
        QCOMPARE(c.errori, QStringList{"Testo non trovato in URL"});
        QVERIFY(c.uscita.isEmpty());
    }
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
}

// The new record's password: asked twice of a person, required; nothing is written without it.
void TestArchivioCli::nuovaPassword_data() {
    QTest::addColumn<QStringList>("righe");
    QTest::addColumn<bool>("interattiva");
    QTest::addColumn<int>("uscita");
    QTest::addColumn<QString>("errore");
    QTest::newRow("confermata") << QStringList{"pw", "pw"} << true << 0 << QString();
    QTest::newRow("conferma diversa")
        << QStringList{"pw", "pW"} << true << 1 << "Le due password sono diverse!";
    QTest::newRow("vuota") << QStringList{""} << false << 1 << "Digitare la password.";
    QTest::newRow("nessuna riga") << QStringList{} << false << 1 << "Nessuna password letta.";
}

void TestArchivioCli::nuovaPassword() {
    QFETCH(QStringList, righe);
    QFETCH(bool, interattiva);
    QFETCH(int, uscita);
    QFETCH(QString, errore);
    prova::Ambiente amb;
    ConsoleProva c(righe, interattiva);
    QCOMPARE(Esegui({"aggiungi", "--url", "u"}, c), uscita);
    QCOMPARE(c.errori, errore.isEmpty() ? QStringList() : QStringList{errore});
    QCOMPARE(StatoArchivio(CartellaWindows), uscita == 0 ? StatoFile::Chiuso : StatoFile::Assente);
}

// With Systm2.dll the archive password comes first: three tries for a person, one for a
// script. A refusal leaves the archive file as it was.
void TestArchivioCli::passwordArchivio_data() {
    QTest::addColumn<QStringList>("righe");
    QTest::addColumn<bool>("interattiva");
    QTest::addColumn<int>("uscita");
    QTest::addColumn<int>("richieste");
    QTest::newRow("giusta") << QStringList{"Chiave"} << false << 0 << 1;
    QTest::newRow("maiuscole diverse, da script")
        << QStringList{"chiave", "Chiave"} << false << 1 << 1;
    QTest::newRow("terza volta giusta") << QStringList{"a", "b", "Chiave"} << true << 0 << 3;
    QTest::newRow("tre volte errata") << QStringList{"a", "b", "c", "Chiave"} << true << 1 << 3;
    QTest::newRow("nessuna riga") << QStringList{} << false << 1 << 1;
}

void TestArchivioCli::passwordArchivio() {
    QFETCH(QStringList, righe);
    QFETCH(bool, interattiva);
    QFETCH(int, uscita);
    QFETCH(int, richieste);
    prova::Ambiente amb;
    prova::CreaArchivio(Campione);
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("Chiave"));
    const QByteArray prima = prova::Leggi(FileArchivio(CartellaWindows));
    ConsoleProva c(righe, interattiva);
    QCOMPARE(Esegui({"elenca"}, c), uscita);
    QCOMPARE(c.richieste.size(), richieste);
    QCOMPARE(c.richieste.first(), "Password dell'archivio: ");
    QCOMPARE(c.uscita, uscita == 0 ? QStringList{"https://posta.esempio.it\tmario.rossi\tPw,1\"\t"
                                                 "casella\\r\\nprincipale\n"
                                                 "Banca Città\tMR\ttab\\tback\\\\slash\t\n"
                                                 "\t\tsolo password\t"}
                                   : QStringList());
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), prima);
}

// Exported to an owner-only UTF-8 CSV and imported into another archive: the same records in
// the same order.
void TestArchivioCli::esportaEImporta() {
    prova::Ambiente amb;
    prova::CreaArchivio(Campione);
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("uscita.csv"));
    {
        ConsoleProva c;
        QCOMPARE(Esegui({"esporta", csv}, c), 0);
        QCOMPARE(c.uscita,
                 QStringList{QStringLiteral("3 registrazioni esportate in %1.").arg(csv)});
    }
    QCOMPARE(prova::Leggi(csv), ScriviCsv(Campione));
    QCOMPARE(Permessi(csv), 0600);
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);

    prova::Ambiente altro;
    const Registrazione presente = {"già presente", "", "x", ""};
    prova::CreaArchivio({presente});
    ConsoleProva c;
    QCOMPARE(Esegui({"importa", csv}, c), 0);
    QCOMPARE(c.uscita, QStringList{"3 registrazioni importate: 4 nell'archivio."});
    QCOMPARE(prova::ContenutoArchivio(), QList<Registrazione>{presente} + Campione);
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
}

// One bad row (a quote never closed) refuses the whole file, named with its line; the archive is
// not even opened.
void TestArchivioCli::importazioneRifiutata() {
    prova::Ambiente amb;
    prova::CreaArchivio(Campione);
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("Chiave"));
    const QByteArray prima = prova::Leggi(FileArchivio(CartellaWindows));
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("dati.csv"));
    prova::Scrivi(csv, "url,username,password\r\na,b,c\r\nd,\"e\r\nf\",\"x\r\ng,h,i\r\n");
    ConsoleProva c({"Chiave"});
    QCOMPARE(Esegui({"importa", csv}, c), 1);
    QCOMPARE(c.errori, QStringList{"File CSV, riga 4: virgolette aperte e mai chiuse."});
    QVERIFY(c.richieste.isEmpty());
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), prima);
}

// An archive that Klavo holds open is refused with a clear message and not touched; one that
// it left in the open state when it ended abnormally is recovered: the command is done and the
// archive closed (scrambled) again.
void TestArchivioCli::archivioAperto_data() {
    QTest::addColumn<bool>("tenuto");
    QTest::addColumn<QString>("comando");
    for (const char* comando : {"elenca", "aggiungi", "importa"}) {
        QTest::addRow("finestra aperta, %s", comando) << true << comando;
        QTest::addRow("chiusura anomala, %s", comando) << false << comando;
    }
}

void TestArchivioCli::archivioAperto() {
    QFETCH(bool, tenuto);
    QFETCH(QString, comando);
    prova::Ambiente amb;
    prova::CreaArchivio(Campione);
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("dati.csv"));
    // Other user names: records already in the archive would be skipped.
    QList<Registrazione> altre = Campione;
    for (Registrazione& r : altre)
        r[CampoUserID] += QStringLiteral("-2");
    prova::Scrivi(csv, ScriviCsv(altre));
    std::optional<Archivio> finestra;
    if (tenuto) {
        finestra.emplace(CartellaWindows);
        finestra->Apri();
    } else {
        // Back in the open state, as a program killed with the archive open leaves it.
        RimescolaFileRado(FileArchivio(CartellaWindows), SemeDatabaseArchivio);
    }
    const QByteArray prima = prova::Leggi(FileArchivio(CartellaWindows));
    ConsoleProva c({"pw"});
    QStringList argomenti{comando};
    if (comando == QLatin1String("importa"))
        argomenti.append(csv);
    if (tenuto) {
        QCOMPARE(cli::EseguiArchivio(argomenti, c), 1);
        QCOMPARE(c.errori, QStringList{QStringLiteral("L'archivio è già aperto in Klavo (nella "
                                                      "finestra Archivio Password o da "
                                                      "klavo-cli).\nCodice errore: 3045")});
        QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), prima);
        return;
    }
    QCOMPARE(cli::EseguiArchivio(argomenti, c), 0);
    QCOMPARE(c.errori, QStringList());
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    const qsizetype attese = Campione.size() + (comando == QLatin1String("aggiungi")  ? 1
                                                : comando == QLatin1String("importa") ? 3
                                                                                      : 0);
    QCOMPARE(prova::ContenutoArchivio().size(), attese);
}

void TestArchivioCli::rigaErrata_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<QString>("errore");
    QTest::newRow("niente")
        << QStringList{}
        << "Indicare elenca, cerca, aggiungi, esporta, importa, cifra, decifra o "
           "controlla.";
    QTest::newRow("comando") << QStringList{"mostra"} << "Comando sconosciuto: mostra";
    QTest::newRow("campo") << QStringList{"cerca", "Sito", "x"}
                           << "Campo sconosciuto: Sito (URL, UserID, Password o Informazioni).";
    QTest::newRow("cerca senza testo")
        << QStringList{"cerca", "URL"} << "Indicare il campo e il testo da cercare.";
    QTest::newRow("opzione") << QStringList{"elenca", "--tutto"}
                             << "Opzione sconosciuta per elenca: --tutto";
    QTest::newRow("csv per aggiungi")
        << QStringList{"aggiungi", "--csv"} << "Opzione sconosciuta per aggiungi: --csv";
    QTest::newRow("valore mancante")
        << QStringList{"aggiungi", "--url"} << "Manca il testo dopo --url.";
    QTest::newRow("password come opzione") << QStringList{"aggiungi", "--password", "x"}
                                           << "Opzione sconosciuta per aggiungi: --password";
    QTest::newRow("file mancante") << QStringList{"importa"} << "Indicare un file CSV.";
    QTest::newRow("argomento in più") << QStringList{"elenca", "x"} << "Argomento non previsto: x";
}

// Refused before anything is read or asked.
void TestArchivioCli::rigaErrata() {
    QFETCH(QStringList, argomenti);
    QFETCH(QString, errore);
    prova::Ambiente amb;
    ConsoleProva c;
    QCOMPARE(cli::EseguiArchivio(argomenti, c), 2);
    QCOMPARE(c.errori, QStringList{errore + "\nPer l'aiuto: klavo-cli archivio --aiuto"});
    QVERIFY(c.richieste.isEmpty());
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Assente);
}

void TestArchivioCli::segnali_data() {
    QTest::addColumn<int>("segnale");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The real klavo-cli importing many rows gets the signal while the archive is in the open
// state: it ends as the signal asks, but only after the import and the closing, so the archive
// is closed and whole.
void TestArchivioCli::segnali() {
    QFETCH(int, segnale);
    QTemporaryDir casa;
    const QString dati = casa.filePath(QStringLiteral("dati"));
    const QString cartella = dati + QStringLiteral("/Klavo/Klavo");
    QVERIFY(QDir().mkpath(cartella));
    QList<Registrazione> molte;
    for (int i = 0; i < 60000; ++i)
        molte.append({QStringLiteral("https://sito%1.example.com/login").arg(i),
                      QStringLiteral("utente%1@example.com").arg(i),
                      QStringLiteral("Pw%1!xYz").arg(i), QStringLiteral("nota %1").arg(i)});
    const QString csv = casa.filePath(QStringLiteral("molte.csv"));
    prova::Scrivi(csv, ScriviCsv(molte));

    QProcess cli;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("HOME"), casa.path());
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), dati);
    cli.setProcessEnvironment(ambiente);
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"),
              {QStringLiteral("archivio"), QStringLiteral("importa"), csv});
    QVERIFY(cli.waitForStarted());
    QElapsedTimer tempo;
    tempo.start();
    bool inviato = false;
    while (!inviato && tempo.elapsed() < 60000 && cli.state() == QProcess::Running) {
        if (StatoArchivio(cartella) == StatoFile::Aperto)
            inviato = ::kill(static_cast<pid_t>(cli.processId()), segnale) == 0;
        else
            QTest::qSleep(1);
    }
    QVERIFY2(inviato, "klavo-cli non ha mai aperto l'archivio");
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    QCOMPARE(StatoArchivio(cartella), StatoFile::Chiuso);
    Archivio a(cartella);
    a.Apri();
    QCOMPARE(a.Dati().Conteggio(), molte.size());
}

// The real klavo-cli lists a value holding a NUL whole (escaped as \0 in the tab-separated
// listing, as it is in CSV) and every record after it; output that cannot be written is a
// failure, never a success.
void TestArchivioCli::elencoCompleto() {
    QTemporaryDir casa;
    const QString dati = casa.filePath(QStringLiteral("dati"));
    const QString cartella = dati + QStringLiteral("/Klavo/Klavo");
    QVERIFY(QDir().mkpath(cartella));
    {
        Archivio a(cartella);
        a.Apri();
        a.Dati().AggiungiTutte({{"uno", "a", "p1", ""},
                                {"due", "b", QStringLiteral("p") + QChar(0) + "2", ""},
                                {"tre", "c", "p3", ""}});
        a.Chiudi();
    }
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("HOME"), casa.path());
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), dati);
    const auto esegui = [&](const QStringList& argomenti, const QString& uscita = {}) {
        QProcess cli;
        cli.setProcessEnvironment(ambiente);
        if (!uscita.isEmpty())
            cli.setStandardOutputFile(uscita);
        cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"),
                  QStringList{QStringLiteral("archivio")} + argomenti);
        cli.waitForFinished(60000);
        return std::make_tuple(cli.exitCode(), cli.readAllStandardOutput(),
                               cli.readAllStandardError());
    };
    const auto [esito, elenco, errori] = esegui({QStringLiteral("elenca")});
    QCOMPARE(esito, 0);
    QCOMPARE(elenco, QByteArray("uno\ta\tp1\t\ndue\tb\tp\\02\t\ntre\tc\tp3\t\n"));
    const auto [esitoCsv, csv, erroriCsv] =
        esegui({QStringLiteral("elenca"), QStringLiteral("--csv")});
    QCOMPARE(esitoCsv, 0);
    QVERIFY(csv.contains(QByteArray("due,b,p\0"
                                    "2,\r\n",
                                    11)));
    QVERIFY(csv.endsWith("tre,c,p3,\r\n"));
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        const auto [pieno, niente, messaggio] =
            esegui({QStringLiteral("elenca")}, QStringLiteral("/dev/full"));
        QCOMPARE(pieno, 1);
        QVERIFY(messaggio.startsWith("Impossibile scrivere il risultato sull'uscita standard"));
    }
}

// SysDat.dll that is a pipe: every command refuses it at once, saying what it is and what to
// do, instead of waiting for a writer that never comes.
void TestArchivioCli::archivioNonNormale() {
    prova::Ambiente amb;
    const QString file = FileArchivio(CartellaWindows);
    QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    QTemporaryDir tmp;
    const QString csv = tmp.filePath(QStringLiteral("dati.csv"));
    for (const QStringList& argomenti : {QStringList{"elenca"}, QStringList{"esporta", csv},
                                         QStringList{"aggiungi", "--url", "x"}}) {
        ConsoleProva c({"pw"});
        QCOMPARE(cli::EseguiArchivio(argomenti, c), 1);
        QCOMPARE(c.errori,
                 QStringList{QStringLiteral("Il file \"%1\" non è un file normale (è una pipe, un "
                                            "socket o un dispositivo) e non può essere "
                                            "l'archivio: spostarlo o eliminarlo, quindi "
                                            "riprovare.\nCodice errore: 75")
                                 .arg(file)});
    }
    QVERIFY(QFileInfo(file).isFile() == false && QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(csv));
    // Every system failure has its cause in words.
    QCOMPARE(CausaErrore(ESPIPE),
             QStringLiteral("Non è un file normale ma una pipe, un socket o un dispositivo."));
    QVERIFY(
        CausaErrore(EPROTO).startsWith(QStringLiteral("Errore di sistema n. %1 (").arg(EPROTO)));
}

// A change makes a copy (none within five minutes after it); copie lists them with their
// records; ripristina brings one back and keeps the archive it replaces as a copy too; cifra
// replaces the plain copies, which would keep every record readable, by an encrypted one and
// says so.
void TestArchivioCli::copieERipristina() {
    prova::Ambiente amb;
    prova::CreaArchivio(Campione);
    {
        ConsoleProva c({"p1"});
        QCOMPARE(Esegui({"aggiungi", "--url", "uno"}, c), 0);
    }
    {
        ConsoleProva c({"p2"});
        QCOMPARE(Esegui({"aggiungi", "--url", "due"}, c), 0);
    }
    QCOMPARE(prova::ContenutoArchivio().size(), Campione.size() + 2);
    ConsoleProva elenco;
    QCOMPARE(Esegui({"copie"}, elenco), 0);
    QCOMPARE(elenco.uscita.size(), 1);
    const QStringList riga = elenco.uscita.first().split(QLatin1Char('\t'));
    QCOMPARE(riga.value(1), QStringLiteral("%1 registrazioni").arg(Campione.size() + 1));
    ConsoleProva c;
    QCOMPARE(Esegui({"ripristina", riga.first()}, c), 0);
    QCOMPARE(prova::ContenutoArchivio().size(), Campione.size() + 1);
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    ConsoleProva dopo;
    QCOMPARE(Esegui({"copie"}, dopo), 0);
    QCOMPARE(dopo.uscita.first().count(QLatin1Char('\n')), 1);
    ConsoleProva sconosciuta;
    QCOMPARE(Esegui({"ripristina", "2000-01-01_00-00-00"}, sconosciuta), 1);

    cifratura::ImpostaParametri({1, 8});
    const auto costo = qScopeGuard([] { cifratura::ImpostaParametri(cifratura::Predefiniti); });
    ConsoleProva cifra({"Sette cavalli blu nel 2025"});
    QCOMPARE(Esegui({"cifra"}, cifra), 0);
    QCOMPARE(cifra.errori.last(), QStringLiteral("Eliminate 2 copie non cifrate dell'archivio da "
                                                 "%1, sostituite da una copia cifrata.")
                                      .arg(CartellaCopie(CartellaWindows)));
    const QList<Copia> copie = ElencoCopie(CartellaWindows);
    QCOMPARE(copie.size(), 1);
    QVERIFY(copie.first().cifrata);
}

QTEST_GUILESS_MAIN(TestArchivioCli)
#include "test_archivio_cli.moc"
