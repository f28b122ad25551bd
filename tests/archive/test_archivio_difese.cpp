// The encrypted archive against a person who can write the user's files, and after a kill: a
// plain (or missing) archive in place of the encrypted one is never opened without the question,
// in the window or klavo-cli; a header or verifier asking a crafted cost is refused before any
// derivation runs; klavo-cli cifra derives its key before it touches the archive; klavo-cli
// finishes the recovery of an archive that a killed restore or cifra left open.

#include "archive/Archivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/Frm_Archivio.h"
#include "archive/Frm_PasswordArchivio.h"
#include "archive/PasswordArchivio.h"
#include "archive/cli/StrumentoArchivio.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>

#include <sys/stat.h>

using namespace klavo;
using namespace klavo::archivio;

class TestArchivioDifese : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { cifratura::ImpostaParametri({1, 8}); }
    void init() { cifratura::ConsentiCostoElevato(false); }
    void segno();
    void sostituito_data();
    void sostituito();
    void costoElevato_data();
    void costoElevato();
    void derivazionePrimaDelRestauro();
    void ripristinoUcciso();
    void cifraUccisa();
};

namespace {

const QString Password = QStringLiteral("Gatto viola 2026");
const QString Vecchia = QStringLiteral("Cane blu 2025");

const QList<Registrazione> Iniziali{
    {"https://banca.example.it", "mario.rossi", "Gatto-Viola-2026!", "conto"},
    {"posta", "mario", "segreto-1", ""},
};

class ConsoleProva : public cli::Console {
public:
    explicit ConsoleProva(QStringList righe) : righe_(std::move(righe)) {}
    bool Interattiva() const override { return false; }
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
};

void CreaChiaro(const QList<Registrazione>& registrazioni, const QString& cartella) {
    Archivio a(cartella);
    a.Apri();
    a.Dati().AggiungiTutte(registrazioni);
    a.Chiudi();
}

// The two records, encrypted under Password (the plain archive had Vecchia).
void CreaCifrato() {
    CreaChiaro(Iniziali, CartellaWindows);
    ScriviPasswordArchivio(CartellaWindows, Vecchia);
    Archivio a(CartellaWindows);
    a.ImpostaCredenziali(*VerificaPasswordArchivio(CartellaWindows, Vecchia));
    a.Apri();
    a.Cifra(Password);
    a.Chiudi();
}

QList<Registrazione> Contenuto(const QString& password) {
    Archivio a(CartellaWindows);
    if (std::optional<Credenziali> c = VerificaPasswordArchivio(CartellaWindows, password))
        a.ImpostaCredenziali(std::move(*c));
    a.Apri();
    return a.Dati().Tutte();
}

CodiceArchivio CodiceDi(const std::function<void()>& passo) {
    try {
        passo();
    } catch (const ErroreArchivio& e) {
        return e.codice();
    }
    return CodiceArchivio::ErroreDatabase;
}

int Permessi(const QString& percorso) {
    struct stat st {};
    return stat(QFile::encodeName(percorso).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Counts the derivations that run while it lives.
class Derivazioni {
public:
    Derivazioni() {
        cifratura::OsservaDerivazioni([this](cifratura::Parametri) { ++n; });
    }
    ~Derivazioni() { cifratura::OsservaDerivazioni({}); }
    Derivazioni(const Derivazioni&) = delete;
    Derivazioni& operator=(const Derivazioni&) = delete;
    int n = 0;
};

// A data folder of its own under a home of its own, for a real klavo-cli.
struct Casa {
    QTemporaryDir dir;
    QString cartella = dir.filePath(QStringLiteral("dati/Klavo/Klavo"));
    Casa() { QDir().mkpath(cartella); }
    // Runs klavo-cli archivio with the lines on its standard input: exit code and output.
    std::pair<int, QByteArray> Esegui(const QStringList& argomenti, const QString& ingresso) {
        QProcess cli;
        cli.setProcessEnvironment(Ambiente());
        cli.start(Programma(), QStringList{QStringLiteral("archivio")} + argomenti);
        cli.write(ingresso.toUtf8());
        cli.closeWriteChannel();
        cli.waitForFinished(120000);
        const QByteArray errori = cli.readAllStandardError();
        if (!errori.isEmpty())
            qInfo("klavo-cli: %s", errori.constData());
        return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
                cli.readAllStandardOutput()};
    }
    QProcessEnvironment Ambiente() const {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("HOME"), dir.path());
        ambiente.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("dati")));
        return ambiente;
    }
    static QString Programma() {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli");
    }
};

QList<Registrazione> Serie(int n) {
    QList<Registrazione> r;
    for (int i = 0; i < n; ++i)
        r.append({QStringLiteral("https://sito%1.example.com").arg(i), QStringLiteral("u%1").arg(i),
                  QStringLiteral("Pw%1!").arg(i), QString()});
    return r;
}

} // namespace

// The mark of an encrypted archive: written when it is made and again by an opening that finds
// it gone, owner-only, outside Setting.dat; removed by decifra, the person's own choice, after
// which the plain archive opens without a question.
void TestArchivioDifese::segno() {
    prova::Ambiente amb;
    CreaChiaro(Iniziali, CartellaWindows);
    QVERIFY(!SegnoCifratura(CartellaWindows));
    QFile::remove(FileArchivio(CartellaWindows));
    CreaCifrato();
    QVERIFY(SegnoCifratura(CartellaWindows));
    QCOMPARE(QFileInfo(FileSegnoCifratura(CartellaWindows)).fileName(),
             QStringLiteral("ArchivioCifrato.dat"));
    QCOMPARE(Permessi(FileSegnoCifratura(CartellaWindows)), 0600);
    QFile::remove(FileSegnoCifratura(CartellaWindows));
    QCOMPARE(Contenuto(Password), Iniziali);
    QVERIFY(SegnoCifratura(CartellaWindows));
    {
        Archivio a(CartellaWindows);
        a.ImpostaCredenziali(*VerificaPasswordArchivio(CartellaWindows, Password));
        a.Apri();
        a.Decifra();
        a.Chiudi();
    }
    QVERIFY(!SegnoCifratura(CartellaWindows));
    QCOMPARE(Contenuto(Password), Iniziali);
}

void TestArchivioDifese::sostituito_data() {
    QTest::addColumn<bool>("assente");
    QTest::addColumn<QString>("via");
    for (const bool assente : {false, true})
        for (const char* via :
             {"finestra, No", "finestra, Sì", "klavo-cli", "klavo-cli --accetta-non-cifrato"})
            QTest::addRow("%s, %s", assente ? "archivio assente" : "archivio in chiaro", via)
                << assente << QString::fromUtf8(via);
}

// The encrypted archive replaced by a plain one without a password (or removed): the store
// refuses it untouched; the window says why and opens it only on Sì, klavo-cli only with
// --accetta-non-cifrato. Once accepted the mark goes and the next opening asks nothing.
void TestArchivioDifese::sostituito() {
    QFETCH(bool, assente);
    QFETCH(QString, via);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    CreaCifrato();
    QFile::remove(FileArchivio(CartellaWindows));
    QFile::remove(FilePassword(CartellaWindows));
    const Registrazione finta{"https://banca.example.it", "mario.rossi", "finta", ""};
    if (!assente) {
        // Made elsewhere, as the person who swaps it does.
        QTemporaryDir altrove;
        CreaChiaro({finta}, altrove.path());
        prova::Scrivi(FileArchivio(CartellaWindows), prova::Leggi(FileArchivio(altrove.path())));
    }
    const QByteArray prima = assente ? QByteArray() : prova::Leggi(FileArchivio(CartellaWindows));
    const auto intatto = [&] {
        return QFileInfo::exists(FileArchivio(CartellaWindows)) != assente &&
               (assente || prova::Leggi(FileArchivio(CartellaWindows)) == prima) &&
               SegnoCifratura(CartellaWindows);
    };
    QCOMPARE(CodiceDi([] {
                 Archivio a(CartellaWindows, Archivio::Uso::RigaComando);
                 a.Apri();
             }),
             CodiceArchivio::NonPiuCifrato);
    QVERIFY(intatto());

    const bool accetta =
        via.endsWith(QStringLiteral("Sì")) || via.endsWith(QStringLiteral("-cifrato"));
    if (via.startsWith(QStringLiteral("finestra"))) {
        p.Rispondi(accetta ? Risposta::Si : Risposta::No);
        Frm_Archivio::Apri();
        QCOMPARE(p.messaggi.size() >= 1, true);
        const Messaggio& domanda = p.messaggi.first();
        QVERIFY(
            domanda.testo.startsWith(QStringLiteral("L'archivio di questo utente era cifrato")));
        QVERIFY(domanda.testo.endsWith(QStringLiteral("Aprirlo comunque? Se non si sa perché non è "
                                                      "più cifrato, rispondere No.")));
        QCOMPARE(domanda.icona, Icona::Esclamazione);
        QCOMPARE(domanda.pulsanti, Pulsanti::SiNo);
        QCOMPARE(domanda.predefinito, std::optional(Risposta::No));
        auto* f = finestre::SeCaricata<Frm_Archivio>();
        QCOMPARE(f != nullptr, accetta);
        if (f)
            f->close();
    } else {
        ConsoleProva c({QStringLiteral("segreto-nuovo")});
        QStringList argomenti{"aggiungi", "--url", "nuova"};
        if (accetta)
            argomenti.append(QStringLiteral("--accetta-non-cifrato"));
        QCOMPARE(cli::EseguiArchivio(argomenti, c), accetta ? 0 : 1);
        if (!accetta) {
            QVERIFY(c.richieste.isEmpty());
            QCOMPARE(c.errori.size(), 1);
            QVERIFY(c.errori.first().startsWith(
                QStringLiteral("L'archivio di questo utente era cifrato")));
            QVERIFY(c.errori.first().endsWith(QStringLiteral("--accetta-non-cifrato.")));
        }
    }
    if (!accetta) {
        QVERIFY(intatto());
        return;
    }
    QVERIFY(!SegnoCifratura(CartellaWindows));
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    p.messaggi.clear();
    Frm_Archivio::Apri();
    auto* f = finestre::SeCaricata<Frm_Archivio>();
    QVERIFY(f);
    for (const Messaggio& m : std::as_const(p.messaggi))
        QVERIFY(!m.testo.contains(QStringLiteral("era cifrato")));
    f->close();
}

void TestArchivioDifese::costoElevato_data() {
    QTest::addColumn<bool>("testata");
    QTest::addColumn<QString>("via");
    for (const bool testata : {true, false})
        for (const char* via : {"finestra, No", "finestra, Sì", "klavo-cli", "verifica"})
            QTest::addRow("%s, %s", testata ? "testata" : "verificatore", via)
                << testata << QString::fromUtf8(via);
}

// A header (or a verifier beside a plain archive) asking 16 passes over 1 GiB, sixteen times
// the usual cost: nothing is derived until the person agrees. The window asks once a run, Sì/No
// with No the default, before the password dialog; klavo-cli refuses it without --costo-elevato
// and with it goes on to the password; the derivation itself refuses it unasked.
void TestArchivioDifese::costoElevato() {
    QFETCH(bool, testata);
    QFETCH(QString, via);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    const cifratura::Parametri costo{16, 1048576};
    QVERIFY(derivazione::CostoElevato(costo));
    if (testata) {
        CreaCifrato();
        QByteArray byte = prova::Leggi(FileArchivio(CartellaWindows));
        qToLittleEndian<quint32>(costo.passaggi, byte.data() + 10);
        qToLittleEndian<quint32>(costo.memoriaKiB, byte.data() + 14);
        prova::Scrivi(FileArchivio(CartellaWindows), byte);
    } else {
        CreaChiaro(Iniziali, CartellaWindows);
        const QByteArray trentadue(cifratura::LunghezzaChiave, '\x5a');
        const cifratura::Chiavi finte{QByteArray(cifratura::LunghezzaSale, '\x01'), costo,
                                      Segreto(trentadue), Segreto(trentadue)};
        ScriviVerificatore(CartellaWindows, finte);
    }
    QCOMPARE(CostoVerifica(CartellaWindows), std::optional(costo));
    Derivazioni derivazioni;

    if (via.startsWith(QStringLiteral("finestra"))) {
        const bool si = via.endsWith(QStringLiteral("Sì"));
        for (int volta = 0; volta < 2; ++volta) {
            if (volta == 0)
                p.Rispondi(si ? Risposta::Si : Risposta::No);
            // The password dialog closed without a password: nothing to derive.
            if (si)
                p.QuandoModale([](QDialog& d) { d.close(); });
            Frm_Archivio::Apri();
            QVERIFY(!finestre::SeCaricata<Frm_Archivio>());
        }
        // No (the default, unscripted the second time): asked again at the next opening, the
        // dialog never shown. Sì: once a run, the dialog shown both times.
        QCOMPARE(p.messaggi.size(), si ? 1 : 2);
        QCOMPARE(p.modaliMostrati.size(), si ? 2 : 0);
        const Messaggio& domanda = p.messaggi.first();
        QVERIFY(domanda.testo.contains(QStringLiteral("16 passaggi su 1024 MiB")));
        QVERIFY(domanda.testo.contains(QStringLiteral("preparato apposta")));
        QVERIFY(domanda.testo.endsWith(QStringLiteral("Verificare comunque la password? Rispondere "
                                                      "Sì solo se il file è davvero il proprio "
                                                      "archivio.")));
        QCOMPARE(domanda.pulsanti, Pulsanti::SiNo);
        QCOMPARE(domanda.predefinito, std::optional(Risposta::No));
    } else if (via == QLatin1String("klavo-cli")) {
        ConsoleProva c({Password});
        QCOMPARE(cli::EseguiArchivio({"elenca"}, c), 1);
        QVERIFY(c.richieste.isEmpty());
        QVERIFY(c.errori.first().contains(QStringLiteral("16 passaggi su 1024 MiB")));
        QVERIFY(c.errori.first().endsWith(QStringLiteral("aggiungere --costo-elevato.")));
        // With the option it goes on to the password (here none comes).
        ConsoleProva conOpzione({});
        QCOMPARE(cli::EseguiArchivio({"elenca", "--costo-elevato"}, conOpzione), 1);
        QCOMPARE(conOpzione.richieste, QStringList{"Password dell'archivio: "});
    } else {
        QVERIFY_THROWS_EXCEPTION(Errore, VerificaPasswordArchivio(CartellaWindows, Password));
    }
    QCOMPARE(derivazioni.n, 0);
}

// klavo-cli cifra derives the new key while the archive is still closed: a kill during the
// derivation, the long step, leaves nothing readable.
void TestArchivioDifese::derivazionePrimaDelRestauro() {
    prova::Ambiente amb;
    CreaChiaro(Iniziali, CartellaWindows);
    ScriviPasswordArchivio(CartellaWindows, Vecchia);
    QList<StatoFile> stati;
    cifratura::OsservaDerivazioni(
        [&stati](cifratura::Parametri) { stati.append(StatoArchivio(CartellaWindows)); });
    const auto fine = qScopeGuard([] { cifratura::OsservaDerivazioni({}); });
    ConsoleProva c({Vecchia, Password});
    QCOMPARE(cli::EseguiArchivio({"cifra"}, c), 0);
    QCOMPARE(stati, QList<StatoFile>{StatoFile::Chiuso});
    QVERIFY(ArchivioCifrato(CartellaWindows));
}

// A restore killed before its first block, and one killed after it (the archive left in the
// open state): the real klavo-cli archivio elenca finishes the recovery, lists every record and
// leaves the archive scrambled as at rest, with no journal beside it.
void TestArchivioDifese::ripristinoUcciso() {
    prova::Ambiente amb;
    Casa casa;
    const QList<Registrazione> registrazioni = Serie(300);
    CreaChiaro(registrazioni, casa.cartella);
    ScriviPasswordArchivio(casa.cartella, Vecchia);
    const QString file = FileArchivio(casa.cartella);
    const QString giornale = casa.cartella + QStringLiteral("/.SysDat.dll.rimescola");
    const QByteArray chiuso = prova::Leggi(file);
    QByteArray aperto = chiuso;
    RimescolaDatiRado(aperto, SemeDatabaseArchivio);
    for (const bool ripristinato : {false, true}) {
        if (ripristinato)
            prova::Scrivi(file, aperto);
        else
            prova::Scrivi(giornale, prova::GiornaleRimescolamento(SemeDatabaseArchivio, 100,
                                                                  chiuso.size(), chiuso));
        const auto [esito, elenco] = casa.Esegui({QStringLiteral("elenca")}, Vecchia + "\n");
        QCOMPARE(esito, 0);
        QCOMPARE(elenco.count('\n'), registrazioni.size());
        QVERIFY(elenco.contains("Pw299!"));
        QCOMPARE(StatoArchivio(casa.cartella), StatoFile::Chiuso);
        QVERIFY(prova::Leggi(file) == chiuso);
        QVERIFY(!QFileInfo::exists(giornale));
    }
}

// The real klavo-cli archivio cifra, at the full cost, killed at random moments of the second
// half of its run: whether it was deriving, restoring or sealing, klavo-cli archivio elenca then
// lists every record with the password that now opens the archive, and leaves it closed (scrambled
// or encrypted).
void TestArchivioDifese::cifraUccisa() {
    prova::Ambiente amb;
    Casa casa;
    const QList<Registrazione> registrazioni = Serie(50);
    CreaChiaro(registrazioni, casa.cartella);
    ScriviPasswordArchivio(casa.cartella, Vecchia);
    const QByteArray archivio = prova::Leggi(FileArchivio(casa.cartella));
    const QByteArray password = prova::Leggi(FilePassword(casa.cartella));
    int cifrati = 0;
    int aperti = 0;
    // The first run is not killed: how long a whole one takes here sets the moments of the kills.
    qint64 durata = 0;
    for (int giro = 0; giro < 7; ++giro) {
        prova::Scrivi(FileArchivio(casa.cartella), archivio);
        prova::Scrivi(FilePassword(casa.cartella), password);
        QFile::remove(FileSegnoCifratura(casa.cartella));
        QProcess cli;
        cli.setProcessEnvironment(casa.Ambiente());
        QElapsedTimer tempo;
        tempo.start();
        cli.start(Casa::Programma(), {QStringLiteral("archivio"), QStringLiteral("cifra")});
        QVERIFY(cli.waitForStarted());
        cli.write((Vecchia + QStringLiteral("\n") + Password + QStringLiteral("\n")).toUtf8());
        // Handed over now: the sleep below runs no event loop that would do it.
        QVERIFY(cli.waitForBytesWritten(10000));
        cli.closeWriteChannel();
        if (giro == 0) {
            QVERIFY(cli.waitForFinished(60000));
            QCOMPARE(cli.exitCode(), 0);
            durata = tempo.elapsed();
        } else {
            QTest::qSleep(static_cast<int>(
                QRandomGenerator::global()->bounded(durata / 2, durata * 5 / 4 + 1)));
            ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
            QVERIFY(cli.waitForFinished(60000));
        }
        const bool cifrato = ArchivioCifrato(casa.cartella);
        cifrati += cifrato;
        aperti += StatoArchivio(casa.cartella) == StatoFile::Aperto;
        const auto [esito, elenco] =
            casa.Esegui({QStringLiteral("elenca")}, (cifrato ? Password : Vecchia) + "\n");
        QCOMPARE(esito, 0);
        QCOMPARE(elenco.count('\n'), registrazioni.size());
        QCOMPARE(StatoArchivio(casa.cartella), StatoFile::Chiuso);
    }
    qInfo("cifra intera in %lld ms; dopo 6 uccisioni, %d volte cifrato, %d lasciato aperto", durata,
          cifrati - 1, aperti);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestArchivioDifese prova;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prova, argc, argv);
}
#include "test_archivio_difese.moc"
