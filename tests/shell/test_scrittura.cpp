// Writing Klavo's files: on a real full disk every writer leaves its file complete or untouched
// and says why in Italian; temporaries are private, and those of interrupted runs are removed;
// registered files go when the process is interrupted.

#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/Provvisori.h"
#include "common/TestoFile.h"
#include "encryption/BloccoControllo.h"
#include "platform/Interruzione.h"
#include "shell/Impostazioni.h"
#include "shell/OpzioniChiusura.h"
#include "shell/PasswordAvvio.h"
#include "shell/RegistroAccessi.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/Montaggi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace klavo;

class TestScrittura : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void discoPieno();
    void causeInItaliano_data();
    void causeInItaliano();
    void permessi();
    void provvisoriAbbandonati();
    void provvisoriRegistrati();
    void interruzione_data();
    void interruzione();
};

namespace {

QStringList Contenuto(const QString& cartella) {
    return QDir(cartella).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct Scrittore {
    const char* nome;
    // The file, once the environment is up.
    std::function<QString(prova::Ambiente&)> file;
    std::function<void()> prima;
    std::function<void()> dopo;
    // Tmp.dl_ is made anew for each run (a block left over is deleted first): a failure leaves
    // none.
    bool restaVecchio = true;
};

} // namespace

// Each writer, its file written once, then again on a disk with no byte left: the old bytes
// stay, no temporary is left, the message names the file and the cause. With room again the
// same call succeeds.
void TestScrittura::discoPieno() {
    const QString lista = QStringLiteral("PassList.txt");
    const QList<Scrittore> scrittori = {
        {"Setting.dat", [](prova::Ambiente&) { return FileUtente(QStringLiteral("Setting.dat")); },
         [] { CreaImpostazioniPredefinite(); },
         [] {
             AlgoritmoCodifica = QStringLiteral("Sicuro");
             ScriviImpostazioni();
         }},
        {"Win.i_o", [](prova::Ambiente& a) { return a.windows("Win.i_o"); },
         [] { ScriviPasswordAvvio(QStringLiteral("vecchia")); },
         [] { ScriviPasswordAvvio(QStringLiteral("nuova")); }},
        {"drv.dll", [](prova::Ambiente&) { return FileUtente(QStringLiteral("drv.dll")); },
         [] { ScriviOpzioneChiusura(OpzioneTraybar); },
         [] { ScriviOpzioneChiusura(OpzioneNessunaGestione); }},
        {"Tmp.dl_", [](prova::Ambiente& a) { return a.windows(NomeBloccoCorsa); }, [] {},
         [] { PreparaBloccoControllo(QStringLiteral("nuova")); }, false},
        {"lista salvata", [lista](prova::Ambiente& a) { return a.windows(lista); },
         [lista] { testo::ScriviRighe(FileWindows(lista), {QStringLiteral("Xy7#")}); },
         [lista] { testo::ScriviRighe(FileWindows(lista), {QStringLiteral("Qw9!")}); }},
        // A log whose last page is full: the new line needs another one.
        {"alarm.jpg", [](prova::Ambiente&) { return FileUtente(QStringLiteral("alarm.jpg")); },
         [] {
             prova::Scrivi(FileRegistroAccessi(),
                           QByteArray("01/01/2026 10:00:00\r\n").repeated(195));
         },
         [] { RegistraAccessoNegato(); }},
    };
    for (const Scrittore& s : scrittori) {
        // Both folders full: the per-user files are wherever FileUtente puts them.
        prova::Ambiente amb;
        prova::DiscoPieno programma(amb.programma({})), windows(amb.windows({}));
        if (!programma.Montato() || !windows.Montato())
            QSKIP("Montare un tmpfs richiede i privilegi di root.");
        const QString file = s.file(amb);
        s.prima();
        const QByteArray vecchio = prova::Leggi(file);
        QVERIFY2(!vecchio.isEmpty() || !s.restaVecchio, s.nome);
        const QStringList presenti = Contenuto(QFileInfo(file).path());
        programma.Riempi();
        windows.Riempi();
        try {
            s.dopo();
            QFAIL(s.nome);
        } catch (const Errore& e) {
            QCOMPARE(e.messaggio(),
                     QStringLiteral("Impossibile scrivere il file \"%1\".\r\nSpazio su disco "
                                    "esaurito.")
                         .arg(file));
        }
        if (s.restaVecchio) {
            QVERIFY2(prova::Leggi(file) == vecchio, s.nome);
            QCOMPARE(Contenuto(QFileInfo(file).path()), presenti + QStringList{"riempitivo"});
        } else {
            QVERIFY2(!QFileInfo::exists(file), s.nome);
        }
        programma.Libera();
        windows.Libera();
        s.dopo();
        QVERIFY2(prova::Leggi(file) != vecchio, s.nome);
    }
}

void TestScrittura::causeInItaliano_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("causa");
    QTest::newRow("cartella mancante") << "manca/x.txt"
                                       << "File o cartella inesistente.";
    QTest::newRow("nome troppo lungo") << QString(252, QLatin1Char('n')) + ".txt"
                                       << "Nome di file troppo lungo.";
    QTest::newRow("percorso attraverso un file") << "file/x.txt"
                                                 << "Una parte del percorso non è una cartella.";
}

// What the system says, in Italian, naming the file asked for.
void TestScrittura::causeInItaliano() {
    QFETCH(QString, nome);
    QFETCH(QString, causa);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    prova::Scrivi(cartella.filePath(QStringLiteral("file")), "x");
    const QString percorso = cartella.filePath(nome);
    try {
        testo::ScriviRighe(percorso, {QStringLiteral("riga")});
        QFAIL("scritto");
    } catch (const Errore& e) {
        QCOMPARE(e.messaggio(),
                 QStringLiteral("Impossibile scrivere il file \"%1\".\r\n%2").arg(percorso, causa));
    }
    QCOMPARE(Contenuto(cartella.path()), QStringList{"file"});
}

// Password files are readable by their owner only, also when they replace a file that others
// could read; other files keep the permissions they had.
void TestScrittura::permessi() {
    prova::Ambiente amb;
    const auto modo = [](const QString& f) {
        struct stat st {};
        stat(QFile::encodeName(f).constData(), &st);
        return st.st_mode & 07777;
    };
    prova::Scrivi(amb.windows("Win.i_o"), "vecchio");
    QVERIFY(chmod(QFile::encodeName(amb.windows("Win.i_o")).constData(), 0644) == 0);
    ScriviPasswordAvvio(QStringLiteral("segreta"));
    QCOMPARE(modo(amb.windows("Win.i_o")), mode_t(0600));
    PreparaBloccoControllo(QStringLiteral("abc"));
    QCOMPARE(modo(amb.windows(NomeBloccoCorsa)), mode_t(0600));

    const QString lista = amb.windows("lista.txt");
    prova::Scrivi(lista, "vecchia");
    QVERIFY(chmod(QFile::encodeName(lista).constData(), 0640) == 0);
    testo::ScriviRighe(lista, {QStringLiteral("nuova")});
    QCOMPARE(modo(lista), mode_t(0640));
    QCOMPARE(prova::Leggi(lista), QByteArray("nuova\r\n"));
}

// A named temporary (the kind used where a file system has no unnamed files) left by a killed
// run is removed by the next run in its folder; one that a live run holds stays, and so do files
// of other names.
void TestScrittura::provvisoriAbbandonati() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const auto crea = [&](const char* nome) {
        const QString p = cartella.filePath(QString::fromLatin1(nome));
        prova::Scrivi(p, "in chiaro");
        return p;
    };
    const QString abbandonato = crea(".klavo-0a1b2c3d4e.tmp");
    const QString vivo = crea(".klavo-zzzzzzzzzz.tmp");
    crea(".klavo-corto.tmp");
    crea("klavo-0a1b2c3d4e.tmp");
    crea(".klavo-0a1b2c3d4e.tmp.bak");
    const int fd = open(QFile::encodeName(vivo).constData(), O_RDWR);
    struct flock blocco {};
    blocco.l_type = F_WRLCK;
    QCOMPARE(fcntl(fd, F_OFD_SETLK, &blocco), 0);

    RimuoviProvvisoriAbbandonati(cartella.path());
    close(fd);
    QCOMPARE(Contenuto(cartella.path()),
             QStringList({".klavo-0a1b2c3d4e.tmp.bak", ".klavo-corto.tmp", ".klavo-zzzzzzzzzz.tmp",
                          "klavo-0a1b2c3d4e.tmp"}));
    QVERIFY(!QFileInfo::exists(abbandonato));
}

void TestScrittura::interruzione_data() {
    QTest::addColumn<int>("segnale");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// A process interrupted while files are registered removes them and still ends by the signal;
// a released file stays.
void TestScrittura::interruzione() {
    QFETCH(int, segnale);
    QTemporaryDir cartella;
    const QString registrato = cartella.filePath(QStringLiteral("Tmp.dl_"));
    const QString rilasciato = cartella.filePath(QStringLiteral("tenuto"));
    prova::Scrivi(registrato, "blocco");
    prova::Scrivi(rilasciato, "dati");
    const pid_t figlio = fork();
    if (figlio == 0) {
        interruzione::InstallaPulizia();
        interruzione::DaRimuovere tenuto(rilasciato);
        tenuto.Rilascia();
        interruzione::DaRimuovere blocco(registrato);
        raise(segnale);
        _exit(0);
    }
    int stato = 0;
    QCOMPARE(waitpid(figlio, &stato, 0), figlio);
    QVERIFY(WIFSIGNALED(stato));
    QCOMPARE(WTERMSIG(stato), segnale);
    QCOMPARE(Contenuto(cartella.path()), QStringList{"tenuto"});
}

// The records of temporaries: a live writer's are kept; of a writer that is gone, the temporary
// goes when it is still the same file (also through a record it wrote but had not yet renamed), a
// replaced file stays, a cut record names nothing, and a record of a disk that is not there now
// waits for a later start.
void TestScrittura::provvisoriRegistrati() {
    prova::Ambiente amb;
    QTemporaryDir disco;
    const auto temporaneo = [&](const QString& nome) {
        const QString percorso = disco.filePath(nome);
        prova::Scrivi(percorso, "mezzo testo in chiaro");
        const int fd = open(QFile::encodeName(percorso).constData(), O_RDONLY | O_CLOEXEC);
        const QByteArray scheda = provvisori::Registra(fd, QFile::encodeName(percorso));
        close(fd);
        return scheda;
    };
    // Records of this process (alive), then renamed to look like a dead writer's.
    const QByteArray vivo = temporaneo(QStringLiteral(".klavo-vivo000000.tmp"));
    const QByteArray morto = temporaneo(QStringLiteral(".klavo-morto00000.tmp"));
    const QByteArray sostituito = temporaneo(QStringLiteral(".klavo-sostituit.tmp"));
    const QByteArray nonRinominato = temporaneo(QStringLiteral(".klavo-nonrinomi.tmp"));
    const QByteArray tagliato = temporaneo(QStringLiteral(".klavo-tagliato0.tmp"));
    QVERIFY(!vivo.isEmpty() && !morto.isEmpty() && !sostituito.isEmpty() &&
            !nonRinominato.isEmpty() && !tagliato.isEmpty());
    const auto daMorto = [](const QByteArray& scheda, const QByteArray& prima = {}) {
        const QByteArray nuovo = scheda.left(scheda.lastIndexOf('/') + 1) + prima + "999999999-1-" +
                                 scheda.mid(scheda.lastIndexOf('-') + 1);
        rename(scheda.constData(), nuovo.constData());
        return nuovo;
    };
    daMorto(morto);
    daMorto(sostituito);
    daMorto(nonRinominato, ".");
    // Its writer killed in the middle of its line: the newline is missing.
    const qint64 lunga = QFileInfo(QFile::decodeName(tagliato)).size();
    QVERIFY(QFile::resize(QFile::decodeName(daMorto(tagliato, ".")), lunga - 1));
    // Made while the old one still exists, so it cannot take its inode.
    prova::Scrivi(disco.filePath(QStringLiteral("altro")), "altro file");
    QVERIFY(rename(QFile::encodeName(disco.filePath(QStringLiteral("altro"))).constData(),
                   QFile::encodeName(disco.filePath(QStringLiteral(".klavo-sostituit.tmp")))
                       .constData()) == 0);
    // A disk not mounted now: its folder is missing.
    const QByteArray assente =
        QFile::encodeName(CartellaWindows) + "/.klavo-provvisori/999999999-1-z";
    prova::Scrivi(QFile::decodeName(assente), "1 2 /media/chiavetta/.klavo-assente000.tmp\n");

    provvisori::RimuoviOrfani();
    QCOMPARE(Contenuto(disco.path()), QStringList({".klavo-sostituit.tmp", ".klavo-tagliato0.tmp",
                                                   ".klavo-vivo000000.tmp"}));
    QStringList attese{QFile::decodeName(assente.mid(assente.lastIndexOf('/') + 1)),
                       QFile::decodeName(vivo.mid(vivo.lastIndexOf('/') + 1))};
    attese.sort();
    QCOMPARE(QDir(CartellaWindows + QStringLiteral("/.klavo-provvisori"))
                 .entryList(QDir::Files | QDir::Hidden, QDir::Name),
             attese);
    provvisori::Cancella(vivo);
}

QTEST_MAIN(TestScrittura)
#include "test_scrittura.moc"
