#pragma once

// What the benchmarks share: the median of rounds, a timed step, and a program run to its end.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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

} // namespace klavo::misure
