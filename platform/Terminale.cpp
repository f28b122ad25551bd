/*
 * Reads lines from standard input and redraws one status line on standard error. LeggiRiga saves
 * the terminal settings in statoOriginale before it turns the echo off. If SIGINT or SIGTERM
 * arrives while it is reading, the handler Interrotto restores those settings, and echoSpento
 * tells both of them whether there is anything to restore. RigaInPosto keeps in lunghezzaInPosto
 * how many characters it last drew, so that the next call can blank what a shorter line leaves
 * behind.
 */
#include "platform/Terminale.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace klavo::terminale {

namespace {

termios statoOriginale;
// Set only when tcsetattr succeeded. It is a sig_atomic_t so that the handler may read and clear
// it, which also makes a second restore do nothing.
volatile std::sig_atomic_t echoSpento = 0;

void Ripristina() {
    if (echoSpento) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &statoOriginale);
        echoSpento = 0;
    }
}

// After restoring, the default action is put back and the signal is raised again, so the process
// still ends as that signal would have ended it.
extern "C" void Interrotto(int segnale) {
    Ripristina();
    std::signal(segnale, SIG_DFL);
    std::raise(segnale);
}

// The characters of the line standing on standard error.
qsizetype lunghezzaInPosto = 0;

} // namespace

bool IngressoInterattivo() {
    return isatty(STDIN_FILENO) == 1;
}

std::optional<QString> LeggiRiga(const QString& prompt, bool nascosta) {
    const bool terminale = IngressoInterattivo();
    if (terminale) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    using Gestore = void (*)(int);
    Gestore vecchioInt = SIG_DFL, vecchioTerm = SIG_DFL;
    // The handlers go in before the echo goes off, so there is no moment when the echo is off and
    // no handler would restore it.
    if (terminale && nascosta && tcgetattr(STDIN_FILENO, &statoOriginale) == 0) {
        vecchioInt = std::signal(SIGINT, Interrotto);
        vecchioTerm = std::signal(SIGTERM, Interrotto);
        termios senzaEcho = statoOriginale;
        // Only ECHO is cleared. Canonical mode stays on, so the terminal still hands over whole
        // lines that the user has already edited.
        senzaEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        echoSpento = tcsetattr(STDIN_FILENO, TCSAFLUSH, &senzaEcho) == 0;
    }
    std::string riga;
    bool letta = false;
    // letta tells an empty line from the end of input: a lone newline gives an empty string, end
    // of input at once gives nothing, and a last line without a newline is still returned.
    for (int c; (c = std::getchar()) != EOF;) {
        letta = true;
        if (c == '\n')
            break;
        riga.push_back(static_cast<char>(c));
    }
    if (echoSpento) {
        Ripristina();
        std::signal(SIGINT, vecchioInt);
        std::signal(SIGTERM, vecchioTerm);
        // The Enter key was not echoed either, so this newline moves standard error past the
        // prompt.
        std::fputc('\n', stderr);
    }
    if (!letta)
        return std::nullopt;
    // Input with CRLF line ends, as in "abc\r\n", gives "abc".
    if (!riga.empty() && riga.back() == '\r')
        riga.pop_back();
    return QString::fromLocal8Bit(riga.data(), static_cast<qsizetype>(riga.size()));
}

void RigaInPosto(const QString& riga) {
    static const bool terminale = isatty(STDERR_FILENO) == 1;
    if (!terminale || (riga.isEmpty() && lunghezzaInPosto == 0))
        return;
    winsize dimensioni{};
    // A width of 0 or 1, which tells nothing useful, falls back to 80 columns.
    const qsizetype colonne =
        ioctl(STDERR_FILENO, TIOCGWINSZ, &dimensioni) == 0 && dimensioni.ws_col > 1
            ? dimensioni.ws_col
            : 80;
    // One column stays free: a character in the last one would wrap the line on some terminals,
    // and a carriage return would no longer reach its start.
    QString testo = riga;
    // With 80 columns, a 100-character text becomes "…" plus its last 78 characters, 79 in all.
    if (testo.size() > colonne - 1)
        testo = QStringLiteral("…") + testo.right(colonne - 2);
    // If the previous line had 50 characters and this one has 30, 20 spaces blank the rest.
    const qsizetype vuoto = std::max<qsizetype>(lunghezzaInPosto - testo.size(), 0);
    QString scritto = QLatin1Char('\r') + testo + QString(vuoto, QLatin1Char(' '));
    // When clearing, the cursor is left at the start of the line for whatever is written next.
    if (testo.isEmpty())
        scritto += QLatin1Char('\r');
    std::fputs(scritto.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    lunghezzaInPosto = testo.size();
}

} // namespace klavo::terminale
