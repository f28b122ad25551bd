// The Forte reader: any bytes given as a Forte file are refused, or, only when they are a file
// sealed with the harness's password, read whole. A header is read or refused as it is written,
// and no cost outside the accepted range ever reaches the key derivation.

#include "common/File.h"
#include "encryption/Forte.h"
#include "tests/fuzz/supporto/Fuzz.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

using namespace klavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    const QByteArrayView byte = fuzz::Ingresso(dati, dimensione);
    forte::Testata t;
    const forte::Difetto difetto = forte::LeggiTestata(byte, t);
    if (difetto != forte::Difetto::Nessuno)
        return 0;
    KLAVO_VERIFICA(forte::ScriviTestata(t) == byte.first(forte::LunghezzaTestata));
    KLAVO_VERIFICA(t.parametri.passaggi >= 1 &&
                   t.parametri.passaggi <= derivazione::PassaggiMassimi);
    KLAVO_VERIFICA(t.parametri.memoriaKiB <= derivazione::MemoriaMassimaKiB);
    // Within the range but dear: the harness spares itself the derivation.
    if (t.parametri.memoriaKiB > 64 || t.parametri.passaggi > 2)
        return 0;
    const QString file = fuzz::Scrivi(QStringLiteral("forte"), byte);
    const int fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    KLAVO_VERIFICA(fd >= 0);
    forte::Corsa corsa;
    FileNuovo uscita(fuzz::Cartella() + QStringLiteral("/chiaro"), 0600);
    KLAVO_VERIFICA(uscita.Apri());
    const forte::Esito e = forte::Decripta(fd, static_cast<qint64>(dimensione), uscita,
                                           QStringLiteral("Gatto viola 2026"), corsa, {});
    close(fd);
    KLAVO_VERIFICA(e.risultato == forte::Risultato::Fatto ||
                   e.risultato == forte::Risultato::PasswordODanni ||
                   e.risultato == forte::Risultato::NonForte);
    return 0;
}
