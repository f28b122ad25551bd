// The two programs seen from a terminal: klavo's own switches answered without a window, and
// klavo-cli's progress line, drawn on a terminal only.

#include "platform/RigaComando.h"
#include "platform/Versione.h"
#include "tests/supporto/Ambiente.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace klavo;

namespace {

QString Programma(const QString& nome) {
    return QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/") + nome;
}

// A process environment of its own: a fresh home and no display, so a program that opened a
// window would fail instead of showing one.
QProcessEnvironment Ambiente(const QString& casa) {
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME"})
        ambiente.remove(QString::fromLatin1(nome));
    ambiente.insert(QStringLiteral("HOME"), casa);
    return ambiente;
}

struct Uscita {
    int codice = -1;
    QByteArray uscita, errori;
};

Uscita Klavo(const QStringList& argomenti, const QString& casa,
             const QString& programma = QStringLiteral("klavo")) {
    QProcess klavo;
    klavo.setProcessEnvironment(Ambiente(casa));
    klavo.start(Programma(programma), argomenti);
    if (!klavo.waitForFinished(30000) || klavo.exitStatus() != QProcess::NormalExit) {
        klavo.kill();
        klavo.waitForFinished();
        return {};
    }
    return {klavo.exitCode(), klavo.readAllStandardOutput(), klavo.readAllStandardError()};
}

// A pseudo-terminal: what a program writes on its slave side is read from the master.
class Pty {
public:
    explicit Pty(unsigned short colonne) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const winsize dimensioni{24, colonne, 0, 0};
        ioctl(slave_, TIOCSWINSZ, &dimensioni);
    }
    ~Pty() {
        ChiudiSlave();
        if (master_ >= 0)
            close(master_);
    }
    bool Aperta() const { return slave_ >= 0; }
    int slave() const { return slave_; }
    void ChiudiSlave() {
        if (slave_ >= 0)
            close(slave_);
        slave_ = -1;
    }
    // Reads what is there, waiting up to the time given for the first byte.
    void Leggi(int attesa) {
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, attesa) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            letto.append(buffer, n);
            attesa = 0;
        }
    }
    QByteArray letto;

private:
    int master_ = -1;
    int slave_ = -1;
};

// klavo-cli with its password on standard input; standard error on the terminal when one is
// given, else a pipe. What it wrote on standard error.
QByteArray Cli(const QStringList& argomenti, const QString& casa, Pty* pty, int* codice) {
    QProcess cli;
    cli.setProcessEnvironment(Ambiente(casa));
    if (pty) {
        const int slave = pty->slave();
        cli.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
    }
    cli.start(Programma(QStringLiteral("klavo-cli")), argomenti);
    cli.waitForStarted();
    cli.write("segreta\n");
    cli.closeWriteChannel();
    if (pty)
        pty->ChiudiSlave();
    // The terminal is read meanwhile: a full one would stop the writer.
    QElapsedTimer tempo;
    tempo.start();
    while (!cli.waitForFinished(50) && tempo.elapsed() < 120000) {
        if (pty)
            pty->Leggi(0);
    }
    if (cli.state() != QProcess::NotRunning) {
        cli.kill();
        cli.waitForFinished();
    }
    if (pty)
        pty->Leggi(100);
    *codice = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    return pty ? pty->letto : cli.readAllStandardError();
}

void CreaFile(const QString& percorso, qint64 lunghezza) {
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("inizio");
    QVERIFY(f.resize(lunghezza));
}

// The state letter of a process (field 3 of /proc/PID/stat), 0 once it is gone.
char StatoProcesso(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray riga = stat.readAll();
    const qsizetype chiusa = riga.lastIndexOf(')');
    return chiusa >= 0 && chiusa + 2 < riga.size() ? riga[chiusa + 2] : char(0);
}

// Waits until the process sleeps (in a read, in its event loop) and stays so for a moment.
bool Addormentato(QProcess& p) {
    QElapsedTimer t;
    t.start();
    int fila = 0;
    while (t.elapsed() < 20000 && p.state() == QProcess::Running) {
        fila = StatoProcesso(p.processId()) == 'S' ? fila + 1 : 0;
        if (fila >= 10)
            return true;
        QTest::qWait(30);
    }
    return false;
}

// The soft limit on core files, from /proc/PID/limits.
QByteArray LimiteCore(qint64 pid) {
    QFile limiti(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limiti.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& riga : limiti.readAll().split('\n'))
        if (riga.startsWith("Max core file size"))
            return riga.mid(26).simplified().split(' ').value(0);
    return {};
}

} // namespace

class TestTerminale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opzioni_data();
    void opzioni();
    void richieste();
    void apri_data();
    void apri();
    void altriProgrammi_data();
    void altriProgrammi();
    void avanzamento_data();
    void avanzamento();
    void protetti_data();
    void protetti();
};

void TestTerminale::opzioni_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<int>("codice");
    QTest::addColumn<QByteArray>("uscita");
    QTest::addColumn<QByteArray>("errori");
    const QByteArray uso = "Uso: klavo [/c FILE | /d FILE | /o FILE]\n";
    const QByteArray versione = QByteArray("Klavo ") + VersioneKlavo + "\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << uso << QByteArray();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << uso << QByteArray();
    QTest::newRow("--help e altro") << QStringList{"--help", "/c", "x"} << 0 << uso << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << versione << QByteArray();
    QTest::newRow("sconosciuta") << QStringList{"--versione"} << 2 << QByteArray()
                                 << QByteArray("klavo: opzione sconosciuta: --versione\n\n") + uso;
    QTest::newRow("trattino e file") << QStringList{"-c", "/tmp/x"} << 2 << QByteArray()
                                     << QByteArray("klavo: opzione sconosciuta: -c\n\n") + uso;
}

// Answered at once, without a display, a window or the start-up password, and nothing written in
// the user's folders.
void TestTerminale::opzioni() {
    QFETCH(QStringList, argomenti);
    QFETCH(int, codice);
    QFETCH(QByteArray, uscita);
    QFETCH(QByteArray, errori);
    QTemporaryDir casa;
    const Uscita u = Klavo(argomenti, casa.path());
    QCOMPARE(u.codice, codice);
    QVERIFY2(u.uscita.startsWith(uscita), u.uscita.constData());
    QVERIFY2(u.errori.startsWith(errori), u.errori.constData());
    QCOMPARE(u.uscita.isEmpty(), uscita.isEmpty());
    QCOMPARE(u.errori.isEmpty(), errori.isEmpty());
    QCOMPARE(QDir(casa.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    if (uscita.startsWith("Uso") || errori.contains("Uso")) {
        const QByteArray testo = u.uscita + u.errori;
        for (const char* richiesta : {"/c FILE", "/d FILE", "/o FILE", "--version"})
            QVERIFY2(testo.contains(richiesta), richiesta);
    }
}

// The requests of the shell and a start without arguments are left to the main window.
void TestTerminale::richieste() {
    for (const QStringList& argomenti :
         {QStringList(), QStringList{"/c", "/tmp/x"}, QStringList{"/d", "-x"},
          QStringList{"/o", "/tmp/x"}, QStringList{"/C", "/tmp/x"}, QStringList{""}})
        QVERIFY2(!OpzioneProgramma(argomenti), qPrintable(argomenti.join(QLatin1Char(' '))));
}

void TestTerminale::apri_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<QString>("richiesta");
    QTest::newRow("file criptato")
        << QStringList{"--apri", "/a b/R.doc.Vft.###"} << "/d /a b/R.doc.Vft.###";
    QTest::newRow("drive") << QStringList{"--apri", "/x/D.KEVD"} << "/o /x/D.KEVD";
    QTest::newRow("altro file") << QStringList{"--apri", "/x/R.doc"} << "/c /x/R.doc";
    QTest::newRow("nessun file") << QStringList{"--apri"} << "";
    QTest::newRow("richiesta della shell") << QStringList{"/d", "/x/R.###"} << "/d /x/R.###";
    QTest::newRow("nessun argomento") << QStringList() << "";
}

// The launcher's start with the file a file manager gives becomes the request of its kind.
void TestTerminale::apri() {
    QFETCH(QStringList, argomenti);
    QFETCH(QString, richiesta);
    QCOMPARE(RichiestaDaArgomenti(argomenti), richiesta);
    QVERIFY(!OpzioneProgramma(argomenti));
}

void TestTerminale::altriProgrammi_data() {
    QTest::addColumn<QString>("programma");
    QTest::addColumn<QString>("nome");
    QTest::newRow("klavo-cli") << "klavo-cli"
                               << "klavo-cli";
    QTest::newRow("klavo-registro") << "klavo-registro"
                                    << "klavo-registro";
    QTest::newRow("klavo-guardia") << "klavo-guardia"
                                   << "klavo-guardia";
    QTest::newRow("SysScan.exe") << "Library.dll"
                                 << "SysScan.exe";
    QTest::newRow("Systemscan.exe") << "Scan.exe"
                                    << "Systemscan.exe";
    QTest::newRow("KlavoFormat.exe") << "tc/KlavoFormat.exe"
                                     << "KlavoFormat.exe";
    QTest::newRow("TrueCrypt Format.exe") << "tc/TrueCrypt Format.exe"
                                          << "TrueCrypt Format.exe";
    QTest::newRow("TrueCrypt.exe") << "tc/TrueCrypt.exe"
                                   << "TrueCrypt.exe";
}

// Every program answers --help and --version on standard output, without a display, a window or
// a file written.
void TestTerminale::altriProgrammi() {
    QFETCH(QString, programma);
    QFETCH(QString, nome);
    QTemporaryDir casa;
    for (const char* opzione : {"--help", "-h"}) {
        const Uscita u = Klavo({QString::fromLatin1(opzione)}, casa.path(), programma);
        QCOMPARE(u.codice, 0);
        QVERIFY2(u.uscita.startsWith("Uso: "), u.uscita.constData());
        QVERIFY2(u.uscita.contains("--version"), u.uscita.constData());
        QCOMPARE(u.errori, QByteArray());
    }
    const Uscita u = Klavo({QStringLiteral("--version")}, casa.path(), programma);
    QCOMPARE(u.codice, 0);
    QCOMPARE(u.uscita, nome.toUtf8() + ' ' + VersioneKlavo + '\n');
    QCOMPARE(QDir(casa.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestTerminale::avanzamento_data() {
    QTest::addColumn<bool>("terminale");
    QTest::addColumn<int>("colonne");
    QTest::addColumn<qint64>("lunghezza");
    QTest::addColumn<bool>("mostrato");
    QTest::newRow("terminale, 12 MB") << true << 80 << (12LL << 20) << true;
    QTest::newRow("terminale stretto, 12 MB") << true << 20 << (12LL << 20) << true;
    QTest::newRow("terminale, 8 MB") << true << 80 << (8LL << 20) << false;
    QTest::newRow("pipe, 12 MB") << false << 80 << (12LL << 20) << false;
}

// On a terminal a large file's progress is one line redrawn in place, in order up to the end,
// then cleared; encrypting and decrypting alike; cut at its start to the terminal's width.
// Elsewhere nothing of it is written.
void TestTerminale::avanzamento() {
    QFETCH(bool, terminale);
    QFETCH(int, colonne);
    QFETCH(qint64, lunghezza);
    QFETCH(bool, mostrato);
    QTemporaryDir casa, cartella;
    const QString file = cartella.filePath(QStringLiteral("dati.bin"));
    CreaFile(file, lunghezza);
    for (const QStringList& argomenti : {QStringList{"cripta", "-v", "-e", file},
                                         QStringList{"decripta", "-e", file + ".Vft.###"}}) {
        Pty pty(static_cast<unsigned short>(colonne));
        QVERIFY(pty.Aperta());
        int codice = -1;
        const QByteArray errori = Cli(argomenti, casa.path(), terminale ? &pty : nullptr, &codice);
        QCOMPARE(codice, 0);
        if (!mostrato) {
            QVERIFY2(errori.isEmpty(), errori.constData());
            continue;
        }
        // Nothing but the line: no line end, each drawing from the line's start.
        QVERIFY2(!errori.contains('\n'), errori.constData());
        QVERIFY(errori.startsWith('\r'));
        const QList<QByteArray> disegni = errori.mid(1).split('\r');
        int prima = -1;
        for (const QByteArray& d : disegni.mid(0, disegni.size() - 2)) {
            const QByteArray testo = d.trimmed();
            QVERIFY2(testo.startsWith(colonne < 30 ? "…" : "dati.bin") &&
                         testo.endsWith(" di 12 MB)") && QString::fromUtf8(d).size() < colonne,
                     d.constData());
            const int percentuale = QRegularExpression(QStringLiteral("(\\d+)%"))
                                        .match(QString::fromUtf8(testo))
                                        .captured(1)
                                        .toInt();
            QVERIFY2(percentuale > prima, d.constData());
            prima = percentuale;
        }
        QCOMPARE(prima, 91);
        // Cleared: blanks over the last drawing, and back to the line's start.
        QCOMPARE(disegni.last(), QByteArray());
        QCOMPARE(disegni[disegni.size() - 2],
                 QByteArray(QString::fromUtf8(disegni[disegni.size() - 3]).size(), ' '));
    }
    QCOMPARE(prova::Leggi(file).left(6), QByteArray("inizio"));
}

void TestTerminale::protetti_data() {
    QTest::addColumn<QString>("programma");
    QTest::addColumn<QStringList>("argomenti");
    // What it is waiting for on its standard input, and the exit code once given; -1: a window.
    QTest::addColumn<QByteArray>("ingresso");
    QTest::addColumn<int>("codice");
    QTest::newRow("klavo") << "klavo" << QStringList() << QByteArray() << -1;
    QTest::newRow("klavo-cli, password")
        << "klavo-cli" << QStringList{"cripta", "-v", "CASA/dati"} << QByteArray("segreta\n") << 0;
    QTest::newRow("KlavoFormat.exe, password")
        << "tc/KlavoFormat.exe" << QStringList{"CASA/nuovo.kevd", "AES", "1", "", "FAT"}
        << QByteArray() << 1;
    QTest::newRow("TrueCrypt.exe") << "tc/TrueCrypt.exe" << QStringList() << QByteArray() << -1;
    QTest::newRow("TrueCrypt Format.exe")
        << "tc/TrueCrypt Format.exe" << QStringList() << QByteArray() << -1;
}

// Every program that may hold a password or records is, while it waits for one, out of reach
// of the user's other processes (not dumpable: its /proc entries belong to root, so no debugger
// or reader of its memory and environment of the same user gets in) and makes no core file.
// Run by root, the program runs as nobody, for whom that ownership tells.
void TestTerminale::protetti() {
    QFETCH(QString, programma);
    QFETCH(QStringList, argomenti);
    QFETCH(QByteArray, ingresso);
    QFETCH(int, codice);
    QTemporaryDir casa;
    const bool amministratore = geteuid() == 0;
    constexpr uid_t Nessuno = 65534;
    if (amministratore)
        QCOMPARE(chown(QFile::encodeName(casa.path()).constData(), Nessuno, Nessuno), 0);
    for (QString& a : argomenti)
        a.replace(QStringLiteral("CASA"), casa.path());
    prova::Scrivi(casa.filePath(QStringLiteral("dati")), "da cifrare");
    if (amministratore)
        QCOMPARE(chown(QFile::encodeName(casa.filePath(QStringLiteral("dati"))).constData(),
                       Nessuno, Nessuno),
                 0);

    QProcess p;
    QProcessEnvironment ambiente = Ambiente(casa.path());
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(ambiente);
    if (amministratore)
        p.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(Nessuno) != 0 || setuid(Nessuno) != 0)
                _exit(127);
        });
    p.start(Programma(programma), argomenti);
    QVERIFY(p.waitForStarted());
    QVERIFY2(Addormentato(p), p.readAllStandardError().constData());

    struct stat st {};
    QCOMPARE(
        stat(QFile::encodeName(QStringLiteral("/proc/%1/environ").arg(p.processId())).constData(),
             &st),
        0);
    QCOMPARE(st.st_uid, uid_t(0));
    QCOMPARE(LimiteCore(p.processId()), QByteArray("0"));
    QVERIFY(
        amministratore ||
        QFile(QStringLiteral("/proc/%1/environ").arg(p.processId())).open(QIODevice::ReadOnly) ==
            false);

    if (codice < 0) {
        p.kill();
        p.waitForFinished();
        return;
    }
    // It was waiting for its password indeed: given one, or none, it goes on.
    p.write(ingresso);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == codice, p.readAllStandardError().constData());
}

QTEST_MAIN(TestTerminale)
#include "test_terminale.moc"
