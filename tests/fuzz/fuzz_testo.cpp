// Klavo's text files: code page 1252 decoded and encoded, lines split at CR LF, lone CR or LF.

#include "common/Errore.h"
#include "common/TestoFile.h"
#include "tests/fuzz/supporto/Fuzz.h"

#include <cstring>

using namespace klavo;

namespace {

// Every line end written as a lone LF.
QByteArray SoloLf(QByteArrayView byte) {
    QByteArray lf = byte.toByteArray();
    lf.replace("\r\n", "\n");
    lf.replace('\r', '\n');
    return lf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
    const QByteArrayView byte = fuzz::Ingresso(dati, dimensione);

    // Every byte decodes to one character that encodes back to that byte.
    const QString testo = testo::DaCp1252(byte);
    KLAVO_VERIFICA(testo.size() == byte.size());
    KLAVO_VERIFICA(!testo::CarattereNonAmmesso(testo));
    KLAVO_VERIFICA(testo::ACp1252(testo) == byte);

    // Lines hold no line end, keep every other byte in order, and do not depend on the style of
    // the line ends; written back they read the same.
    const QStringList righe = testo::DividiRighe(byte);
    QString unite;
    for (const QString& riga : righe) {
        KLAVO_VERIFICA(!riga.contains(QLatin1Char('\r')) && !riga.contains(QLatin1Char('\n')));
        unite += riga;
    }
    QString senzaFine = testo;
    senzaFine.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    KLAVO_VERIFICA(unite == senzaFine);
    KLAVO_VERIFICA(testo::DividiRighe(SoloLf(byte)) == righe);
    KLAVO_VERIFICA(testo::DividiRighe(testo::UnisciRighe(righe)) == righe);
    KLAVO_VERIFICA(testo::LeggiRighe(fuzz::Scrivi(QStringLiteral("testo.txt"), byte)) == righe);

    // The same bytes as UTF-16 text: refused exactly when a character lies outside the code
    // page, otherwise encoded one byte a character and decoded back unchanged.
    QString utf16(byte.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), byte.data(), static_cast<std::size_t>(utf16.size()) * 2);
    const std::optional<QChar> escluso = testo::CarattereNonAmmesso(utf16);
    try {
        const QByteArray cp1252 = testo::ACp1252(utf16);
        KLAVO_VERIFICA(!escluso);
        KLAVO_VERIFICA(cp1252.size() == utf16.size());
        KLAVO_VERIFICA(testo::DaCp1252(cp1252) == utf16);
    } catch (const Errore&) {
        KLAVO_VERIFICA(escluso.has_value());
    }
    return 0;
}
