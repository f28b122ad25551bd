/*
 * Talks to the protection service over a local Unix stream socket, with one connection for each
 * request. Collega connects. Chiedi sends one request and reads until the service closes the
 * connection, which is how the end of an answer is known. Stato and Ricarica build the "stato" and
 * "ricarica" requests on top of Chiedi and parse the answers; LeggiStato can also be used on its
 * own.
 */
#include "protection/ClienteGuardia.h"

#include "protection/Protocollo.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace klavo::guardia {

QString PresaServizio() {
    return QString::fromLatin1(PresaPredefinita);
}

Descrittore Collega(const QString& presa, bool nonBloccante) {
    const QByteArray nome = QFile::encodeName(presa);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero that the zeroed struct provides. A name that is
    // too long gives an invalid descriptor rather than being cut.
    if (nome.size() >= static_cast<qsizetype>(sizeof indirizzo.sun_path))
        return {};
    std::memcpy(indirizzo.sun_path, nome.constData(), static_cast<std::size_t>(nome.size()));
    Descrittore fd(
        socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBloccante ? SOCK_NONBLOCK : 0), 0));
    // A local socket connects, or refuses, at once.
    if (fd.Valido() &&
        ::connect(fd.fd(), reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) != 0)
        return {};
    // This is also returned when socket() failed, so callers test Valido().
    return fd;
}

bool InAscolto(const QString& presa) {
    return Collega(presa).Valido();
}

std::optional<QByteArray> Chiedi(const QString& presa, const QByteArray& richiesta, int secondi) {
    const Descrittore collegato = Collega(presa);
    if (!collegato.Valido())
        return std::nullopt;
    const int fd = collegato.fd();
    // A service that reads a list may take a while; one that hangs is given up.
    timeval attesa{secondi, 0};
    // Both timeouts apply to each send or recv call, not to the whole exchange.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &attesa, sizeof attesa);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &attesa, sizeof attesa);
    std::optional<QByteArray> risposta;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A partial send counts as a failure
    // and gives nothing.
    if (send(fd, richiesta.constData(), static_cast<std::size_t>(richiesta.size()), MSG_NOSIGNAL) ==
        richiesta.size()) {
        QByteArray letto;
        for (;;) {
            char blocco[4096];
            const ssize_t n = recv(fd, blocco, sizeof blocco, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Any other error, a timeout included, throws away what was read and gives nothing.
            if (n < 0)
                break;
            // Only an orderly close by the service yields an answer, which may be empty.
            if (n == 0) {
                risposta = letto;
                break;
            }
            letto.append(blocco, n);
        }
    }
    return risposta;
}

std::optional<QList<StatoFile>> Stato(const QString& presa, int secondi) {
    const std::optional<QByteArray> risposta = Chiedi(presa, "stato\n", secondi);
    if (!risposta)
        return std::nullopt;
    return LeggiStato(*risposta);
}

std::optional<QList<StatoFile>> LeggiStato(const QByteArray& risposta) {
    // Without its last line the answer was cut short (the list changed while it was sent).
    if (!risposta.endsWith("\nfine\n") && risposta != "fine\n")
        return std::nullopt;
    QList<StatoFile> stato;
    for (const QByteArray& riga : risposta.split('\n')) {
        const qsizetype tab = riga.indexOf('\t');
        // Each line is state, tab, path: "protetto\t/home/a.txt" gives percorso "/home/a.txt" and
        // stato "protetto". Lines with no tab, or that start with one, are skipped; this covers
        // "fine" and the empty piece after the last newline.
        if (tab > 0)
            stato.append({QString::fromUtf8(riga.mid(tab + 1)), QString::fromUtf8(riga.left(tab))});
    }
    return stato;
}

std::optional<QString> Ricarica(const QString& presa, const QString& cartellaDati) {
    const std::optional<QByteArray> risposta =
        Chiedi(presa, "ricarica\t" + QFile::encodeName(cartellaDati) + '\n');
    if (!risposta)
        return std::nullopt;
    if (risposta->startsWith("ok\n"))
        return QString();
    // With no tab, indexOf gives -1 and mid(0) keeps the whole answer. "errore\tCartella
    // assente\n" gives "Cartella assente".
    const qsizetype tab = risposta->indexOf('\t');
    const QString testo = QString::fromUtf8(risposta->mid(tab + 1)).trimmed();
    return testo.isEmpty() ? QStringLiteral("Il servizio di protezione non ha risposto.") : testo;
}

} // namespace klavo::guardia
