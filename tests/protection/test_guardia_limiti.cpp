// klavo-guardia for real, as root, at its limits: descriptors running out, one user's
// connections and long answers, a list reading that hangs (see ProvaGuardia.h).

#include "common/TestoFile.h"
#include "protection/ClienteGuardia.h"
#include "tests/protection/ProvaGuardia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::provaguardia;

class TestGuardiaLimiti : public ProvaGuardia {
    Q_OBJECT
private Q_SLOTS:
    void descrittoriEsauriti();
    void descrittoriFraUtenti();
    void connessioniDiUnUtente();
    void statoAPezzi();
    void letturaBloccata();
};

namespace {

// What the service keeps of its descriptors for its own work, beside the guarded files.
constexpr int RiservaProva = 512;

long RssKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& riga : status.readAll().split('\n')) {
        if (riga.startsWith("VmRSS:"))
            return riga.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

QByteArray LeggiTutto(int fd) {
    QByteArray dati;
    char blocco[65536];
    ssize_t n;
    while ((n = read(fd, blocco, sizeof blocco)) > 0)
        dati.append(blocco, n);
    return dati;
}

} // namespace

// One list naming more files than the service has descriptors for: the files beyond its share
// are refused with the reason, and another list read afterwards still keeps its file guarded
// (descriptors running out used to make that list read as absent, freeing every file of it).
void TestGuardiaLimiti::descrittoriEsauriti() {
    const QString vittima = File(QStringLiteral("doc/vittima"));
    Crea(vittima);
    ScriviLista(Dati(), {vittima});
    const QString altra = File(QStringLiteral("altra"));
    QVERIFY(QDir().mkdir(altra));
    QVERIFY(QDir().mkdir(File(QStringLiteral("molti"))));
    QStringList molti;
    for (int i = 0; i < 300; ++i) {
        molti.append(File(QStringLiteral("molti/%1").arg(i)));
        Crea(molti.last());
    }
    // The victim's file guarded first (lists are read side by side, in no set order); then the
    // long list comes.
    QVERIFY2(Avvia({Dati(), altra}, 128), registro_.constData());
    QCOMPARE(StatoDi(vittima), Protetto);
    ScriviLista(altra, molti);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto stati = guardia::Stato(Presa());
            return stati && stati->size() == 301;
        }(),
        10000);
    QCOMPARE(StatoDi(vittima), Protetto);
    // The victim's list read again, twice: its file stays guarded.
    for (int volta = 0; volta < 2; ++volta) {
        ScriviLista(Dati(), {vittima});
        QTest::qWait(300);
        QCOMPARE(StatoDi(vittima), Protetto);
        QVERIFY(Leggi(vittima) != 0);
    }
    int protetti = 0, oltre = 0;
    const auto stati = guardia::Stato(Presa());
    QVERIFY(stati);
    for (const guardia::StatoFile& s : *stati) {
        protetti += s.stato == Protetto;
        oltre += s.stato == QLatin1String("limite dei file protetti dal servizio raggiunto");
    }
    QVERIFY2(
        protetti > 1 && protetti < 128 && protetti + oltre == 301,
        qPrintable(QStringLiteral("%1 protetti, %2 oltre il limite").arg(protetti).arg(oltre)));
    // And the service still answers: its socket did not run out with it.
    QVERIFY(guardia::Stato(Presa()).has_value());
}

// Under the limit of a unit without LimitNOFILE (1,024 descriptors), one user (nobody) lists
// 1,200 files: that user gets a share, at most half of what the service can hold, and another
// user's file listed afterwards is guarded within 5 s.
void TestGuardiaLimiti::descrittoriFraUtenti() {
    const QString datiNobody = File(QStringLiteral("dati-nobody"));
    QVERIFY(QDir().mkdir(datiNobody) && QDir().mkdir(File(QStringLiteral("molti"))));
    if (!DaiANobody(datiNobody))
        QSKIP("Files cannot be given to the user nobody (65534) here.");
    QStringList molti;
    for (int i = 0; i < 1200; ++i) {
        molti.append(File(QStringLiteral("molti/%1").arg(i)));
        Crea(molti.last());
        QVERIFY(DaiANobody(molti.last()));
    }
    const QString vittima = File(QStringLiteral("doc/vittima"));
    Crea(vittima);
    QVERIFY2(Avvia({Dati(), datiNobody}, 1024), registro_.constData());
    // The long list, put in place whole and already the user's.
    const QString provvisoria = datiNobody + QStringLiteral("/lista");
    testo::ScriviRighe(provvisoria, molti);
    QVERIFY(DaiANobody(provvisoria) &&
            QFile::rename(provvisoria, datiNobody + QStringLiteral("/mpvl.dll")));
    const QByteArray letta = "voci rifiutate nella lista di " + QFile::encodeName(datiNobody);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     registro_ += guardia_->readAllStandardError();
                     return registro_.contains(letta);
                 },
                 10000),
             registro_.right(2000).constData());
    ScriviLista(Dati(), {vittima});
    QVERIFY(AttendiStato(vittima, Protetto));
    QVERIFY(Leggi(vittima) != 0);
    int protetti = 0;
    // What nobody got: files the test (root) cannot open are guarded.
    for (const QString& f : std::as_const(molti)) {
        const int fd = open(QFile::encodeName(f).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        protetti += fd < 0;
        if (fd >= 0)
            close(fd);
    }
    qInfo("1.200 file di un utente, 1.024 descrittori: %d protetti", protetti);
    QVERIFY2(protetti > 0 && protetti <= (1024 - RiservaProva) / 2,
             qPrintable(QString::number(protetti)));
    QVERIFY(registro_.contains("limite dei file protetti dal servizio raggiunto"));
}

// Fifty idle connections of one user (nobody) leave room for another's request.
void TestGuardiaLimiti::connessioniDiUnUtente() {
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    int pronto[2];
    QCOMPARE(pipe(pronto), 0);
    const QByteArray presa = QFile::encodeName(Presa());
    const pid_t figlio = fork();
    if (figlio == 0) {
        close(pronto[0]);
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(1);
        sockaddr_un indirizzo{};
        indirizzo.sun_family = AF_UNIX;
        std::memcpy(indirizzo.sun_path, presa.constData(), std::size_t(presa.size()));
        for (int i = 0; i < 50; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo);
        }
        [[maybe_unused]] const ssize_t n = write(pronto[1], "x", 1);
        pause();
        _exit(0);
    }
    close(pronto[1]);
    char c = 0;
    const bool pronti = read(pronto[0], &c, 1) == 1;
    close(pronto[0]);
    const auto termina = qScopeGuard([figlio] {
        kill(figlio, SIGKILL);
        waitpid(figlio, nullptr, 0);
    });
    if (!pronti)
        QSKIP("The user nobody (65534) cannot be taken here.");
    QElapsedTimer tempo;
    tempo.start();
    QVERIFY(guardia::Stato(Presa()).has_value());
    QVERIFY(tempo.elapsed() < 2000);
}

// A long answer to "stato" is sent a piece at a time: clients that do not read cost the service
// little, a whole answer ends with "fine", and one that the list's change cut short does not.
void TestGuardiaLimiti::statoAPezzi() {
    QStringList lunghi;
    const QString ramo = QStringLiteral("/") + QString(200, QLatin1Char('r'));
    for (int i = 0; i < 2000; ++i)
        lunghi.append(File(QStringLiteral("non-ci-sono")) + ramo.repeated(9) +
                      QStringLiteral("/%1").arg(i));
    ScriviLista(Dati(), lunghi);
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    const auto intero = guardia::Stato(Presa());
    QVERIFY(intero && intero->size() == 2000);
    QCOMPARE(intero->last().percorso, lunghi.last());

    // Four clients ask for 3.7 MB each and read nothing.
    const long prima = RssKiB(guardia_->processId());
    int fermi[4];
    for (int& fd : fermi) {
        fd = ConnettiA(Presa());
        QVERIFY(fd >= 0 && write(fd, "stato\n", 6) == 6);
    }
    const auto chiudi = qScopeGuard([&fermi] {
        for (int fd : fermi)
            close(fd);
    });
    QTest::qWait(500);
    const long dopo = RssKiB(guardia_->processId());
    // Whole answers took 15 MB more; pieces take a few, sanitizers' allocator included.
    QVERIFY2(dopo - prima < 10240, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(prima).arg(dopo)));
    // Meanwhile the list changes: their answers stop short of "fine".
    ScriviLista(Dati(), lunghi.mid(0, 10));
    QVERIFY(QTest::qWaitFor(
        [&] { return guardia::Stato(Presa()).value_or(QList<guardia::StatoFile>()).size() == 10; },
        5000));
    for (int fd : fermi) {
        const QByteArray resto = LeggiTutto(fd);
        QVERIFY(resto.size() > 0);
        QVERIFY(!guardia::LeggiStato(resto).has_value());
    }
}

// A list that names a file on a FUSE mount whose daemon never answers: the child reading it
// hangs, and meanwhile the service guards, answers and reads other lists as before.
void TestGuardiaLimiti::letturaBloccata() {
    const QString punto = File(QStringLiteral("fuse-muto"));
    QVERIFY(QDir().mkdir(punto));
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    const QByteArray opzioni =
        "fd=" + QByteArray::number(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (fuse < 0 || mount("klavo-muto", QFile::encodeName(punto).constData(), "fuse", 0,
                          opzioni.constData()) != 0) {
        if (fuse >= 0)
            close(fuse);
        QSKIP("No FUSE mount can be made here (root and /dev/fuse are needed).");
    }
    // Closing the daemon's end ends every wait on the mount.
    const auto smonta = qScopeGuard([&] {
        close(fuse);
        umount2(QFile::encodeName(punto).constData(), MNT_DETACH);
    });
    const QString f = File(QStringLiteral("doc/guardato"));
    Crea(f);
    ScriviLista(Dati(), {f});
    const QString altra = File(QStringLiteral("altra"));
    QVERIFY(QDir().mkdir(altra));
    QVERIFY2(Avvia({Dati(), altra}), registro_.constData());
    QVERIFY(AttendiStato(f, Protetto));

    ScriviLista(altra, {punto + QStringLiteral("/file")});
    QTest::qWait(300);
    QElapsedTimer tempo;
    tempo.start();
    QVERIFY(Leggi(f) != 0);
    const qint64 apertura = tempo.restart();
    const auto stato = guardia::Stato(Presa(), 2);
    const qint64 risposta = tempo.restart();
    const QString g = File(QStringLiteral("doc/nuovo"));
    Crea(g);
    ScriviLista(Dati(), {f, g});
    QVERIFY(QTest::qWaitFor([&] { return Leggi(g) != 0; }, 3000));
    const qint64 rilettura = tempo.elapsed();
    qInfo("lettura bloccata: apertura rifiutata in %lld ms, stato in %lld ms, altra lista "
          "applicata in %lld ms",
          apertura, risposta, rilettura);
    QVERIFY(apertura < 1000);
    QVERIFY(stato.has_value());
    QCOMPARE(StatoDi(g), Protetto);
    // The hung reading is still under way: its entry is not known yet.
    QCOMPARE(StatoDi(punto + QStringLiteral("/file")), QString());
}

QTEST_GUILESS_MAIN(TestGuardiaLimiti)
#include "test_guardia_limiti.moc"
