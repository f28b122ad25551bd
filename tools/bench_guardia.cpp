// The protection service klavo-guardia under one user's loops on its socket (as root, which the
// service needs; the loops run as the user nobody): for 10 s each, the processor time the
// service spends, and meanwhile how long another user's "stato" waits.
//   bench_guardia [SECONDS]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The loops run as this user and group, and main hands it the second data folder; if that chown
// fails, the user is taken to be missing here.
constexpr uid_t Nobody = 65534;

// sun_path keeps its terminator from the zeroed indirizzo only while the path is shorter than the
// field; a failed socket() returns its own -1.
int Connetti(const QByteArray& presa) {
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    std::memcpy(indirizzo.sun_path, presa.constData(), std::size_t(presa.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed connect closes the socket here, so callers only ever hold a connected descriptor or
    // -1.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A request and its whole answer; false when the service did not answer.
bool Chiedi(const QByteArray& presa, const QByteArray& richiesta) {
    const int fd = Connetti(presa);
    if (fd < 0)
        return false;
    // A short or failed write skips reading; otherwise the answer is read until the service closes
    // the connection.
    bool risposta =
        write(fd, richiesta.constData(), std::size_t(richiesta.size())) == richiesta.size();
    char dati[4096];
    ssize_t n = 0;
    std::size_t letti = 0;
    while (risposta && (n = read(fd, dati, sizeof dati)) > 0)
        letti += std::size_t(n);
    close(fd);
    // One byte of answer is enough to count as answered; its content is not checked.
    return risposta && letti > 0;
}

// The processor time of a process so far, in seconds.
double Cpu(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray riga = stat.readAll();
    // After the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> campi = riga.mid(riga.lastIndexOf(')') + 2).split(' ');
    // Ticks become seconds: 250 ticks at 100 ticks per second give 2.5 s.
    return double(campi.value(11).toLongLong() + campi.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// Runs the loop as nobody in a child until killed; the child's process number.
pid_t Ciclo(const std::function<void()>& passo) {
    const pid_t figlio = fork();
    if (figlio == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The group goes first: once the user is nobody, changing the group would no longer be
        // allowed.
        if (setresgid(Nobody, Nobody, Nobody) != 0 || setresuid(Nobody, Nobody, Nobody) != 0)
            _exit(1);
        // The child never leaves this loop; main ends it with SIGKILL.
        for (;;)
            passo();
    }
    return figlio;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for a non-numeric argument, which max raises to 1 s.
    const int secondi = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    if (geteuid() != 0) {
        std::puts("bench_guardia: il servizio di protezione richiede l'amministratore (root).");
        return 1;
    }
    QTemporaryDir cartella;
    // Other users get read and search on the folder, so the nobody loops can reach the socket
    // inside it.
    QFile::setPermissions(cartella.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther);
    const QString dati = cartella.filePath(QStringLiteral("dati"));
    const QString datiNobody = cartella.filePath(QStringLiteral("dati-nobody"));
    QDir().mkpath(dati);
    QDir().mkpath(datiNobody);
    if (chown(QFile::encodeName(datiNobody).constData(), Nobody, Nobody) != 0) {
        std::puts("bench_guardia: l'utente nobody (65534) non è disponibile qui.");
        return 1;
    }
    const QByteArray presa = QFile::encodeName(cartella.filePath(QStringLiteral("presa")));
    QProcess guardia;
    // As with the loops, the service is killed if the bench dies first.
    guardia.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    guardia.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-guardia"),
                  {QStringLiteral("--cartella"), dati, QStringLiteral("--cartella"), datiNobody,
                   QStringLiteral("--presa"), QString::fromLocal8Bit(presa),
                   QStringLiteral("--stato"), cartella.filePath(QStringLiteral("stato"))});
    QByteArray registro;
    // The wait ends on the start message or on an early exit, up to 10 s; the state check then
    // tells the two apart.
    if (!QTest::qWaitFor(
            [&] {
                registro += guardia.readAllStandardError();
                return registro.contains("in funzione") || guardia.state() == QProcess::NotRunning;
            },
            10000) ||
        guardia.state() != QProcess::Running) {
        std::printf("bench_guardia: il servizio non è partito:\n%s\n", registro.constData());
        return 1;
    }
    guardia.setStandardErrorFile(QProcess::nullDevice());

    // The reload request names the folder nobody owns, tab-separated and ended by a newline.
    const QByteArray ricarica = "ricarica\t" + QFile::encodeName(datiNobody) + "\n";
    struct Prova {
        const char* nome;
        std::function<void()> passo;
    };
    const std::vector<Prova> prove = {
        {"nessuna richiesta", [] { pause(); }},
        {"connessione e chiusura", [&presa] { close(Connetti(presa)); }},
        {"connessione senza chiusura (fino ai descrittori dell'utente)",
         [&presa] {
             // Once the user's descriptors run out, Connetti returns -1; the 1 ms pause keeps the
             // loop from spinning.
             if (Connetti(presa) < 0)
                 usleep(1000);
         }},
        {"stato", [&presa] { Chiedi(presa, "stato\n"); }},
        {"ricarica", [&presa, &ricarica] { Chiedi(presa, ricarica); }},
    };
    std::printf("klavo-guardia, %d s per prova, cicli dell'utente nobody:\n", secondi);
    for (const Prova& prova : prove) {
        // The service's CPU is read before the loop starts, so the difference covers only this
        // test.
        const double prima = Cpu(guardia.processId());
        const pid_t figlio = Ciclo(prova.passo);
        // Meanwhile root asks for its state now and then: the slowest answer.
        QElapsedTimer tempo;
        tempo.start();
        qint64 peggiore = 0;
        int risposte = 0, richieste = 0;
        // One request about every 200 ms plus its own time: roughly 50 in 10 s.
        while (tempo.elapsed() < qint64(secondi) * 1000) {
            QElapsedTimer una;
            una.start();
            ++richieste;
            // The bool counts as 0 or 1.
            risposte += Chiedi(presa, "stato\n");
            peggiore = std::max(peggiore, una.elapsed());
            usleep(200000);
        }
        const double dopo = Cpu(guardia.processId());
        // Reaping after the kill leaves no zombie, and the connections the child held close with
        // it.
        kill(figlio, SIGKILL);
        waitpid(figlio, nullptr, 0);
        std::printf("  %-62s CPU del servizio %5.2f s; \"stato\" di un altro utente: %d/%d "
                    "risposte, la più lenta %lld ms\n",
                    prova.nome, dopo - prima, risposte, richieste,
                    static_cast<long long>(peggiore));
        std::fflush(stdout);
        // The connections left open end with their process; the service notices them.
        QTest::qWait(300);
    }
    // The service gets SIGTERM and up to 5 s to exit.
    guardia.terminate();
    guardia.waitForFinished(5000);
    return 0;
}
