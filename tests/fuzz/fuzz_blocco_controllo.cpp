// The end of an encrypted file: the data area, the scrambled password line, its length in two
// digits. The file is the only input: anything may lie there.

#include "common/Errore.h"
#include "common/Globali.h"
#include "common/TestoFile.h"
#include "encryption/BloccoControllo.h"
#include "encryption/NomiCriptati.h"
#include "tests/fuzz/supporto/Fuzz.h"

#include <QFile>

using namespace klavo;

namespace {

QByteArray Contenuto(const QString& percorso) {
    QFile file(percorso);
    KLAVO_VERIFICA(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

bool Cifra(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    const QByteArrayView byte = fuzz::Ingresso(dati, dimensione);
    const QString file = fuzz::Scrivi(QStringLiteral("file.txt.Sft.###"), byte);

    // Whatever the file holds: a password line of the recorded length, or a refusal that leaves
    // the file and the data length alone.
    constexpr qint64 Intatta = -7;
    LunghezzaDati = Intatta;
    try {
        const QString password = LeggiPasswordFile(file);
        KLAVO_VERIFICA(byte.size() >= 2 && Cifra(byte[byte.size() - 2]) &&
                       Cifra(byte[byte.size() - 1]));
        const qint64 blocco = (byte[byte.size() - 2] - '0') * 10 + (byte[byte.size() - 1] - '0');
        KLAVO_VERIFICA(LunghezzaDati == byte.size() - 2 - blocco);
        KLAVO_VERIFICA(password.size() <= blocco);
        KLAVO_VERIFICA(!password.contains(QLatin1Char('\r')) &&
                       !password.contains(QLatin1Char('\n')));
        KLAVO_VERIFICA(PasswordCorretta(file, password));
    } catch (const Errore&) {
        KLAVO_VERIFICA(LunghezzaDati == Intatta);
    }
    KLAVO_VERIFICA(Contenuto(file) == byte);

    // A trailer as encryption writes it, the password taken from the input's first line (at
    // most 97 characters) and the rest as the data area: read back exactly.
    const qsizetype fineRiga = std::min<qsizetype>(
        {byte.indexOf('\r') < 0 ? byte.size() : byte.indexOf('\r'),
         byte.indexOf('\n') < 0 ? byte.size() : byte.indexOf('\n'), BloccoControlloMassimo - 2});
    const QString password = testo::DaCp1252(byte.first(fineRiga));
    const QByteArray coda = BloccoControllo(password);
    KLAVO_VERIFICA(coda.size() <= BloccoControlloMassimo);
    const QByteArrayView area = byte.sliced(fineRiga);
    const QString criptato = fuzz::Scrivi(QStringLiteral("criptato.Vft.###"),
                                          area.toByteArray() + coda + CifreLunghezza(coda.size()));
    KLAVO_VERIFICA(LeggiPasswordFile(criptato) == password);
    KLAVO_VERIFICA(LunghezzaDati == area.size());
    return 0;
}
