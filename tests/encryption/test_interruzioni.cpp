// klavo-cli interrupted in the middle of a run, on ext4 and on a FUSE mount: no password block,
// no temporary, no record of one and no partial output outlives it, the source stays whole; what
// a kill that cannot be caught leaves is removed by the next start, from another folder too when
// the run was given a path relative to its own.

#include "tests/supporto/Ambiente.h"
#include "tests/supporto/Montaggi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace klavo;

class TestInterruzioni : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void interrotto_data();
    void interrotto();
};

namespace {

constexpr qint64 Lunghezza = 256LL << 20;

QStringList Contenuto(const QString& cartella) {
    return QDir(cartella).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

mode_t Modo(const QString& file) {
    struct stat st {};
    stat(QFile::encodeName(file).constData(), &st);
    return st.st_mode & 07777;
}

// A large file, sparse but for a mark at each end, so that it is quick to make and to compare.
QByteArray Segno(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() != Lunghezza)
        return {};
    QByteArray s = f.read(16);
    f.seek(Lunghezza - 16);
    return s + f.read(16);
}

void CreaGrande(const QString& file) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("inizio del file.");
    QVERIFY(f.resize(Lunghezza));
    f.seek(Lunghezza - 16);
    f.write("fine del file...");
}

// klavo-cli with its data folder under casa, the password on its standard input.
class Cli {
public:
    explicit Cli(const QString& casa) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("HOME"), casa);
        ambiente.insert(QStringLiteral("XDG_DATA_HOME"), casa + QStringLiteral("/dati"));
        processo_.setProcessEnvironment(ambiente);
        dati_ = casa + QStringLiteral("/dati/Klavo/Klavo");
    }
    QString Dati(const QString& nome) const { return dati_ + QLatin1Char('/') + nome; }
    void Cartella(const QString& cartella) { processo_.setWorkingDirectory(cartella); }
    void Avvia(const QStringList& argomenti) {
        processo_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"),
                        argomenti);
        processo_.waitForStarted();
        processo_.write("segreta\n");
        processo_.closeWriteChannel();
    }
    QProcess& processo() { return processo_; }

private:
    QProcess processo_;
    QString dati_;
};

// Waits until pronto() holds, then stops the process there; false if it ended first.
bool FermaQuando(QProcess& p, const std::function<bool()>& pronto) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && p.state() == QProcess::Running) {
        if (pronto()) {
            kill(static_cast<pid_t>(p.processId()), SIGSTOP);
            return p.state() == QProcess::Running;
        }
        usleep(500);
        QCoreApplication::processEvents();
    }
    return false;
}

} // namespace

void TestInterruzioni::interrotto_data() {
    QTest::addColumn<bool>("fuse");
    QTest::addColumn<bool>("cripta");
    QTest::addColumn<int>("segnale");
    // The file named from its folder, where the run starts.
    QTest::addColumn<bool>("relativo");
    QTest::newRow("ext4, cripta, SIGTERM") << false << true << int(SIGTERM) << false;
    QTest::newRow("ext4, cripta, SIGKILL") << false << true << int(SIGKILL) << false;
    QTest::newRow("FUSE, cripta, SIGINT") << true << true << int(SIGINT) << false;
    QTest::newRow("FUSE, decripta, SIGHUP") << true << false << int(SIGHUP) << false;
    QTest::newRow("FUSE, decripta, SIGKILL") << true << false << int(SIGKILL) << false;
    QTest::newRow("FUSE, decripta relativo, SIGTERM") << true << false << int(SIGTERM) << true;
    QTest::newRow("FUSE, decripta relativo, SIGKILL") << true << false << int(SIGKILL) << true;
}

void TestInterruzioni::interrotto() {
    QFETCH(bool, fuse);
    QFETCH(bool, cripta);
    QFETCH(int, segnale);
    QFETCH(bool, relativo);
    QTemporaryDir casa, base, punto;
    std::optional<prova::CartellaFuse> montaggio;
    QString cartella = base.path();
    if (fuse) {
        montaggio.emplace(base.path(), punto.path());
        if (!montaggio->Montato())
            QSKIP("bindfs non disponibile o montaggio FUSE non consentito.");
        cartella = punto.path();
    }
    const QString origine =
        cartella + (cripta ? QStringLiteral("/dati.bin") : QStringLiteral("/dati.bin.Sff.###"));
    CreaGrande(origine);
    const QByteArray segno = Segno(origine);
    const QString uscita = cripta ? origine + QStringLiteral(".Sft.###") : cartella + "/dati.bin";

    Cli cli(casa.path());
    cli.Cartella(cartella);
    const QString dato = relativo ? QFileInfo(origine).fileName() : origine;
    cli.Avvia(cripta ? QStringList{QStringLiteral("cripta"), QStringLiteral("-s"),
                                   QStringLiteral("-e"), dato}
                     : QStringList{QStringLiteral("decripta"), QStringLiteral("-e"), dato});
    // Stopped once it writes: its password block exists (when encrypting) and, on FUSE, its
    // named temporary.
    const auto provvisori = [&] {
        return QDir(cartella).entryList({QStringLiteral(".klavo-*")}, QDir::Files | QDir::Hidden);
    };
    // On FUSE, also its record: nothing is written into the temporary before it.
    QVERIFY(FermaQuando(cli.processo(), [&] {
        return (!cripta || QFileInfo::exists(cli.Dati("Tmp.dl_"))) &&
               (!fuse ||
                (!provvisori().isEmpty() && !QDir(cli.Dati(".klavo-provvisori")).isEmpty()));
    }));
    if (cripta)
        QCOMPARE(Modo(cli.Dati("Tmp.dl_")), mode_t(0600));
    if (fuse) {
        QCOMPARE(provvisori().size(), 1);
        QCOMPARE(Modo(cartella + QLatin1Char('/') + provvisori().first()), mode_t(0600));
        // Another start while this run is at work leaves its temporary alone.
        Cli altro(casa.path());
        altro.Avvia({QStringLiteral("--aiuto")});
        QVERIFY(altro.processo().waitForFinished(20000));
        QCOMPARE(provvisori().size(), 1);
    }
    const auto pid = static_cast<pid_t>(cli.processo().processId());
    kill(pid, segnale);
    kill(pid, SIGCONT);
    QVERIFY(cli.processo().waitForFinished(20000));
    QCOMPARE(cli.processo().exitStatus(), QProcess::CrashExit);

    QCOMPARE(Segno(origine), segno);
    QVERIFY(!QFileInfo::exists(uscita));
    if (segnale != SIGKILL) {
        QVERIFY(!QFileInfo::exists(cli.Dati("Tmp.dl_")));
        QCOMPARE(Contenuto(cartella), QStringList{QFileInfo(origine).fileName()});
        // The temporary's record went with it.
        QVERIFY(QDir(cli.Dati(".klavo-provvisori")).isEmpty());
        return;
    }
    // What the kill left goes with the next start, which writes nowhere near it: Tmp.dl_, and
    // the temporary, half the plaintext of a decryption, through its record.
    QTemporaryDir altrove;
    const QString lontano = altrove.filePath(QStringLiteral("lontano.txt"));
    prova::Scrivi(lontano, "altro");
    Cli prossimo(casa.path());
    prossimo.Cartella(altrove.path());
    prossimo.Avvia({QStringLiteral("cripta"), QStringLiteral("-s"), QStringLiteral("-a"), lontano});
    QVERIFY(prossimo.processo().waitForFinished(20000));
    QCOMPARE(prossimo.processo().exitCode(), 0);
    QVERIFY(!QFileInfo::exists(cli.Dati("Tmp.dl_")));
    // FUSE may show a removed file as .fuse_hidden… until the killed process's release of it
    // reaches the daemon: that goes by itself.
    QTRY_VERIFY2_WITH_TIMEOUT(Contenuto(cartella) == QStringList{QFileInfo(origine).fileName()},
                              qPrintable(Contenuto(cartella).join(QLatin1Char(' '))), 10000);
    QVERIFY(QDir(cli.Dati(".klavo-provvisori")).isEmpty());
    // And a run in that folder finds nothing to remove.
    const QString piccolo = cartella + QStringLiteral("/piccolo.txt");
    prova::Scrivi(piccolo, "poche parole");
    Cli dopo(casa.path());
    dopo.Avvia({QStringLiteral("cripta"), QStringLiteral("-s"), QStringLiteral("-a"), piccolo});
    QVERIFY(dopo.processo().waitForFinished(20000));
    QCOMPARE(dopo.processo().exitCode(), 0);
    QVERIFY(!QFileInfo::exists(cli.Dati("Tmp.dl_")));
    QCOMPARE(Contenuto(cartella),
             QStringList({QFileInfo(origine).fileName(), "piccolo.txt", "piccolo.txt.Sff.###"}));
}

QTEST_MAIN(TestInterruzioni)
#include "test_interruzioni.moc"
