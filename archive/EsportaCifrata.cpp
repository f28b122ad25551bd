#include "archive/EsportaCifrata.h"

#include "common/Errore.h"
#include "common/File.h"
#include "encryption/Codifica.h"
#include "encryption/Forte.h"
#include "encryption/NomiCriptati.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace klavo::archivio {

QString NomeEsportazioneCifrata(const QString& file) {
    return NomeCriptato(file, Algoritmo::Forte, false);
}

void ScriviCifrato(const QString& file, const QByteArray& chiaro, const QString& password) {
    // A socket rather than a pipe: a cipher that stops early makes the feeder's send fail
    // (MSG_NOSIGNAL) instead of raising SIGPIPE in the whole program.
    int coppia[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, coppia) != 0)
        throw Errore(MessaggioScrittura(file, errno));
    std::thread fornitore([fd = coppia[1], &chiaro] {
        qint64 inviati = 0;
        while (inviati < chiaro.size()) {
            const ssize_t n = send(fd, chiaro.constData() + inviati,
                                   static_cast<std::size_t>(chiaro.size() - inviati), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            inviati += n;
        }
        close(fd);
    });
    FileNuovo uscita(file, 0600);
    forte::Esito esito{forte::Risultato::ErroreScrittura, 0};
    if (uscita.Apri()) {
        forte::Corsa corsa;
        esito = forte::Cripta(coppia[0], chiaro.size(), uscita, password, corsa, {});
    } else {
        esito.codice = uscita.Errore();
    }
    // The feeder, blocked on a full socket, is released by the closing.
    shutdown(coppia[0], SHUT_RDWR);
    close(coppia[0]);
    fornitore.join();
    if (esito.risultato == forte::Risultato::Fatto &&
        uscita.Conferma(true, true) != FileNuovo::Esito::Fatto)
        esito = {forte::Risultato::ErroreScrittura, uscita.Errore()};
    if (esito.risultato != forte::Risultato::Fatto)
        throw Errore(MessaggioForte(esito, file).testo);
}

} // namespace klavo::archivio
