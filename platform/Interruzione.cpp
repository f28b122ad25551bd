#include "platform/Interruzione.h"

#include <QDir>
#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace klavo::interruzione {

namespace {

// Fixed storage, so that the handler reads it without allocating: a signal may arrive at any
// point, in the middle of a registration too.
struct Posto {
    // 0 free, 1 being filled, 2 holding a path to remove.
    std::atomic<int> stato{0};
    Turno turno = Turno::Primo;
    char percorso[PATH_MAX];
};

std::array<Posto, 64> posti;

std::atomic<bool> rinvio{false};
std::array<int, 2> condotto{-1, -1};

extern "C" void PuliziaInterruzione(int segnale) {
    for (const Turno turno : {Turno::Primo, Turno::Secondo}) {
        for (Posto& p : posti) {
            if (p.stato.load(std::memory_order_acquire) == 2 && p.turno == turno)
                unlink(p.percorso);
        }
    }
    if (rinvio.load(std::memory_order_acquire) && condotto[1] >= 0) {
        const auto numero = static_cast<char>(segnale);
        if (write(condotto[1], &numero, 1) == 1)
            return;
    }
    std::signal(segnale, SIG_DFL);
    std::raise(segnale);
}

} // namespace

void InstallaPulizia() {
    if (condotto[0] < 0 && pipe2(condotto.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        condotto = {-1, -1};
    for (const int segnale : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction azione {};
        azione.sa_handler = PuliziaInterruzione;
        sigemptyset(&azione.sa_mask);
        // The other two wait while one handler removes the files.
        sigaddset(&azione.sa_mask, SIGINT);
        sigaddset(&azione.sa_mask, SIGTERM);
        sigaddset(&azione.sa_mask, SIGHUP);
        sigaction(segnale, &azione, nullptr);
    }
}

void RinviaSegnali(bool rinviare) {
    rinvio.store(rinviare, std::memory_order_release);
}

int DescrittoreRinvio() {
    return condotto[0];
}

void TerminaPerSegnale(int segnale) {
    std::signal(segnale, SIG_DFL);
    sigset_t sbloccati;
    sigemptyset(&sbloccati);
    sigaddset(&sbloccati, segnale);
    pthread_sigmask(SIG_UNBLOCK, &sbloccati, nullptr);
    std::raise(segnale);
    std::_Exit(128 + segnale);
}

void DaRimuovere::Registra(const QString& percorso, Turno turno) {
    Rilascia();
    // Whole, as it is (no "..", which a link would make wrong, taken away): the handler must
    // find the file even if the working folder changes meanwhile.
    const QByteArray nome = QFile::encodeName(QDir::current().absoluteFilePath(percorso));
    if (nome.size() >= PATH_MAX)
        return;
    for (std::size_t i = 0; i < posti.size(); ++i) {
        int libero = 0;
        if (!posti[i].stato.compare_exchange_strong(libero, 1, std::memory_order_acquire))
            continue;
        std::memcpy(posti[i].percorso, nome.constData(), static_cast<std::size_t>(nome.size()) + 1);
        posti[i].turno = turno;
        posti[i].stato.store(2, std::memory_order_release);
        posto_ = static_cast<int>(i);
        return;
    }
}

void DaRimuovere::Rilascia() {
    if (posto_ < 0)
        return;
    posti[static_cast<std::size_t>(posto_)].stato.store(0, std::memory_order_release);
    posto_ = -1;
}

} // namespace klavo::interruzione
