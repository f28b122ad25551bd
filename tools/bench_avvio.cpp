// Times Klavo's start as a person sees it: from the launch of the program to its main window
// mapped on an X display, beside a minimal Qt Widgets window built the same way
// (finestra_minima), interleaved over a number of rounds (the first argument, 7 by default),
// each start with a fresh, empty home folder; then the resident memory (VmRSS) of each once its
// window has been up for a second. The display is a private Xvfb without a window manager: a
// window is "shown" when the server maps it, seen by this program as the display's own client
// (no option or variable of the program under test is involved).
//
//     bench_avvio [giri]

#include "tools/Misure.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using klavo::misure::Mediana;

namespace {

// The title of a window, from WM_NAME (Qt sets it with _NET_WM_NAME, both in UTF-8).
std::string Titolo(xcb_connection_t* c, xcb_window_t finestra) {
    const xcb_get_property_cookie_t richiesta =
        xcb_get_property(c, 0, finestra, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> risposta(
        xcb_get_property_reply(c, richiesta, nullptr), &std::free);
    if (!risposta)
        return {};
    const auto* testo = static_cast<const char*>(xcb_get_property_value(risposta.get()));
    return std::string(testo,
                       static_cast<std::size_t>(xcb_get_property_value_length(risposta.get())));
}

// The program's resident memory in KiB, from /proc.
long Residente(pid_t pid) {
    QFile stato(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stato.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& riga : stato.readAll().split('\n'))
        if (riga.startsWith("VmRSS:"))
            return riga.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Esito {
    double ms = -1;
    long kib = -1;
};

// Starts programma with casa as its home and waits for a top-level window titled titolo to be
// mapped; then, a second later, reads its memory and ends it.
Esito Avvia(xcb_connection_t* c, const QString& programma, const QString& titolo,
            const QString& display) {
    Esito esito;
    QTemporaryDir casa;
    if (!casa.isValid())
        return esito;
    std::vector<QByteArray> ambiente{
        "HOME=" + casa.path().toLocal8Bit(),
        "DISPLAY=" + display.toLocal8Bit(),
        "QT_QPA_PLATFORM=xcb",
        "PATH=" + qgetenv("PATH"),
        "LANG=" + qgetenv("LANG"),
        "XDG_RUNTIME_DIR=" + casa.path().toLocal8Bit(),
    };
    std::vector<QByteArray> parti{programma.toLocal8Bit()};
    std::vector<char*> env;
    for (QByteArray& a : ambiente)
        env.push_back(a.data());
    env.push_back(nullptr);

    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, parti[0].constData(), nullptr, nullptr, klavo::misure::Argv(parti).data(),
                    env.data()) != 0)
        return esito;
    const std::string atteso = titolo.toStdString();
    while (esito.ms < 0) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> evento(xcb_wait_for_event(c),
                                                                          &std::free);
        if (!evento)
            break;
        if ((evento->response_type & 0x7f) != XCB_MAP_NOTIFY)
            continue;
        const auto* mappa = reinterpret_cast<xcb_map_notify_event_t*>(evento.get());
        if (Titolo(c, mappa->window) == atteso)
            esito.ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    QThread::msleep(1000);
    esito.kib = Residente(pid);
    kill(pid, SIGTERM);
    int stato = 0;
    waitpid(pid, &stato, 0);
    return esito;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString cartella = QCoreApplication::applicationDirPath();

    // A display of its own, free among the first hundred above :90.
    int numero = 90;
    while (numero < 190 && QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(numero)))
        ++numero;
    const QString display = QStringLiteral(":%1").arg(numero);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {display, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    if (!xvfb.waitForStarted()) {
        std::fprintf(stderr, "Xvfb non avviato\n");
        return 1;
    }
    xcb_connection_t* c = nullptr;
    for (int i = 0; i < 100 && (!c || xcb_connection_has_error(c)); ++i) {
        if (c)
            xcb_disconnect(c);
        QThread::msleep(50);
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    }
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "display %s non raggiungibile\n", qPrintable(display));
        return 1;
    }
    // Every window mapped on the screen, reported as it is mapped.
    const xcb_screen_t* schermo = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t maschera = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, schermo->root, XCB_CW_EVENT_MASK, &maschera);
    xcb_flush(c);

    struct Programma {
        const char* nome;
        QString percorso;
        QString titolo;
        std::vector<double> ms;
        std::vector<double> kib;
    };
    Programma programmi[] = {
        {"klavo", cartella + QStringLiteral("/klavo"), QStringLiteral("Klavo"), {}, {}},
        {"finestra minima",
         cartella + QStringLiteral("/finestra_minima"),
         QStringLiteral("Finestra minima"),
         {},
         {}},
    };
    // A first start of each, not counted, brings the libraries into the page cache.
    for (Programma& p : programmi)
        Avvia(c, p.percorso, p.titolo, display);
    std::printf("Avvio fino alla finestra mostrata (Xvfb %s, nessun window manager, casa nuova "
                "a ogni avvio):\n",
                qPrintable(display));
    for (int g = 0; g < giri; ++g)
        for (Programma& p : programmi) {
            const Esito e = Avvia(c, p.percorso, p.titolo, display);
            if (e.ms < 0) {
                std::fprintf(stderr, "%s: finestra non vista\n", p.nome);
                return 1;
            }
            p.ms.push_back(e.ms);
            p.kib.push_back(static_cast<double>(e.kib));
            std::printf("  giro %d, %-16s %7.1f ms  %7ld KiB\n", g + 1, p.nome, e.ms, e.kib);
        }
    std::printf("\n%d giri, mediana (migliore):\n", giri);
    const Programma& k = programmi[0];
    const Programma& m = programmi[1];
    for (const Programma* p : {&k, &m})
        std::printf("  %-16s %7.1f ms (%.1f)  VmRSS %7.0f KiB\n", p->nome, Mediana(p->ms),
                    *std::min_element(p->ms.begin(), p->ms.end()), Mediana(p->kib));
    std::printf("  klavo / finestra minima: tempo %.2f volte, memoria %.2f volte\n",
                Mediana(k.ms) / Mediana(m.ms), Mediana(k.kib) / Mediana(m.kib));
    xcb_disconnect(c);
    xvfb.terminate();
    xvfb.waitForFinished();
    return 0;
}
