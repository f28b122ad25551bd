// Times the strength estimator as the meter calls it at every key: passwords of 8, 16, 32 and 64
// characters (random, Italian words, a passphrase), the median of many rounds each. The goal is
// under 5 ms for 64 characters. Also prints each sample's score, bits and reason.
//   bench_robustezza [rounds]

#include "common/Robustezza.h"
#include "tools/Misure.h"

#include <QCoreApplication>

#include <cstdio>

using namespace klavo;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const QString campioni[] = {
        QStringLiteral("Xk9#vP2q"),
        QStringLiteral("forzanapoli1926!"),
        QStringLiteral("gatto viola mare sole lupo 2026"),
        QStringLiteral("Xk9#vP2q!Lm7aZ3$wR8tYu1@oP5sD6&fG4hJ0kL2zX9cV7bN3mQ1wE5rT8yU2iO4"),
        QStringLiteral("amoretesorociaojuventusnapoliromamilanointerlaziofirenzebolognaa"),
        QStringLiteral("qwertyuiopasdfghjklzxcvbnm1234567890qwertyuiopasdfghjklzxcvbnm12"),
    };
    // The first call builds the lookup tables once: not what a key press costs.
    robustezza::Valuta(QStringLiteral("preparazione"));
    std::printf("%-66s %6s %4s %8s  %s\n", "password", "ms", "pt", "bit", "motivo");
    for (const QString& p : campioni) {
        robustezza::Valutazione v;
        const double ms = misure::Misura(giri, [&] { v = robustezza::Valuta(p); });
        std::printf("%-66s %6.3f %4d %8.1f  %s\n", qPrintable(p), ms, v.punteggio, v.bit,
                    qPrintable(v.Ragione()));
    }
    return 0;
}
