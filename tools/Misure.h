#pragma once

// What the benchmarks share: the median of rounds, a timed step, a program run to its end, and
// age -p driven through a pseudo-terminal (it reads a passphrase from a terminal only).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klavo::misure {

inline double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of each round of the step, after the preparation (not timed) of each round.
inline double Misura(int giri, const std::function<void()>& passo,
                     const std::function<void()>& prepara = {}) {
    std::vector<double> tempi;
    for (int i = 0; i < giri; ++i) {
        if (prepara)
            prepara();
        QElapsedTimer t;
        t.start();
        passo();
        tempi.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return Mediana(tempi);
}

// A program run to its end with the bytes given on its standard input, its output thrown away;
// false when it failed.
inline bool Esegui(const QString& programma, const QStringList& argomenti,
                   const QByteArray& ingresso = {},
                   const QProcessEnvironment& ambiente = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(ambiente);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(programma, argomenti);
    p.write(ingresso);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s non riuscito: %s\n", qPrintable(programma),
                     p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The argument vector of a program and its arguments, for exec; the bytes live in parti.
inline std::vector<char*> Argv(std::vector<QByteArray>& parti) {
    std::vector<char*> argv;
    for (QByteArray& p : parti)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs age on a pseudo-terminal, answering its passphrase prompts (richieste of them) with the
// password; with durevole its output ("-o") is then forced to disk as dd's conv=fsync does.
inline bool Age(const QStringList& argomenti, const QString& password, int richieste,
                bool durevole) {
    int terminale = -1;
    const pid_t figlio = forkpty(&terminale, nullptr, nullptr, nullptr);
    if (figlio < 0)
        return false;
    if (figlio == 0) {
        std::vector<QByteArray> parti{QByteArrayLiteral("age")};
        for (const QString& a : argomenti)
            parti.push_back(a.toLocal8Bit());
        execvp("age", Argv(parti).data());
        _exit(127);
    }
    QByteArray letto;
    char blocco[512];
    for (int date = 0; date < richieste;) {
        const ssize_t n = read(terminale, blocco, sizeof blocco);
        if (n <= 0)
            break;
        letto.append(blocco, n);
        if (letto.count(':') > date) {
            const QByteArray riga = password.toUtf8() + '\n';
            if (write(terminale, riga.constData(), static_cast<size_t>(riga.size())) < 0)
                break;
            ++date;
        }
    }
    while (read(terminale, blocco, sizeof blocco) > 0) {
    }
    close(terminale);
    int stato = 0;
    if (waitpid(figlio, &stato, 0) != figlio || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0)
        return false;
    if (!durevole)
        return true;
    const int uscita =
        open(QFile::encodeName(argomenti[argomenti.indexOf(QStringLiteral("-o")) + 1]).constData(),
             O_RDONLY | O_CLOEXEC);
    const bool fatto = uscita >= 0 && fsync(uscita) == 0;
    if (uscita >= 0)
        close(uscita);
    return fatto;
}

} // namespace klavo::misure
