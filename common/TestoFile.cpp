/*
 * Converts between QString and code page 1252 one character per byte, and splits or joins lines on
 * top of that. Reading never fails, because every byte has a character. Writing encodes the whole
 * text before anything is handed to ScriviFile or AggiungiAFile, so a refused character throws
 * Errore and leaves the file as it was.
 */
#include "common/TestoFile.h"

#include "common/Errore.h"
#include "common/File.h"

#include <array>

namespace klavo::testo {

namespace {

// Bytes 0x80 to 0x9F; the five bytes that code page 1252 leaves unassigned map to the control
// characters of the same value, as Windows decodes them, so that every byte survives a round trip.
constexpr std::array<char16_t, 32> Alti = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A code below 0x80, or from 0xA0 to 0xFF, is its own byte: 'A' gives 0x41 and 0xE9 gives 0xE9.
// Any other code is looked up in Alti by a linear search, and its index plus 0x80 is the byte. A
// code found nowhere gets no byte.
std::optional<char> Byte(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (std::size_t i = 0; i < Alti.size(); ++i) {
        if (Alti[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

QString DaCp1252(QByteArrayView byte) {
    // Exactly one QChar per byte, because every byte maps to a single UTF-16 unit, so the string
    // is sized once and filled in place.
    QString testo(byte.size(), Qt::Uninitialized);
    QChar* out = testo.data();
    for (const char b : byte) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u < 0xA0 ? Alti[u - 0x80] : char16_t{u});
    }
    return testo;
}

std::optional<QChar> CarattereNonAmmesso(QStringView testo) {
    for (const QChar c : testo) {
        if (!Byte(c))
            return c;
    }
    return std::nullopt;
}

QString MessaggioCarattereNonAmmesso(QChar carattere) {
    return QStringLiteral("Il testo contiene il carattere \"%1\", che non può essere salvato.\r\n"
                          "Usare solo lettere, cifre e simboli dell'alfabeto latino.")
        .arg(carattere);
}

QByteArray ACp1252(QStringView testo) {
    QByteArray byte;
    byte.reserve(testo.size());
    for (const QChar c : testo) {
        const std::optional<char> b = Byte(c);
        if (!b)
            throw Errore(MessaggioCarattereNonAmmesso(c));
        byte.append(*b);
    }
    return byte;
}

// An end is CR, LF or CR LF, and only a CR directly followed by LF counts as one end. "a\r\n\r\nb"
// gives "a", "", "b", and "a\n\rb" gives the same three. A final end adds no empty line: "a\r\n"
// gives only "a", and empty input gives an empty list.
QStringList DividiRighe(QByteArrayView byte) {
    QStringList righe;
    qsizetype inizio = 0;
    for (qsizetype i = 0; i < byte.size(); ++i) {
        if (byte[i] != '\r' && byte[i] != '\n')
            continue;
        righe.append(DaCp1252(byte.sliced(inizio, i - inizio)));
        if (byte[i] == '\r' && i + 1 < byte.size() && byte[i + 1] == '\n')
            ++i;
        inizio = i + 1;
    }
    if (inizio < byte.size())
        righe.append(DaCp1252(byte.sliced(inizio)));
    return righe;
}

// An empty list gives no bytes. The first line that cannot be encoded throws, and nothing is
// returned.
QByteArray UnisciRighe(const QStringList& righe) {
    QByteArray byte;
    for (const QString& riga : righe)
        byte += ACp1252(riga) + "\r\n";
    return byte;
}

QStringList LeggiRighe(const QString& percorso) {
    return DividiRighe(LeggiFile(percorso));
}

void ScriviRighe(const QString& percorso, const QStringList& righe, Accesso accesso) {
    ScriviFile(percorso, UnisciRighe(righe), accesso);
}

// The line is encoded before the append, so refused text adds nothing to the file.
void AggiungiRiga(const QString& percorso, const QString& riga) {
    AggiungiAFile(percorso, ACp1252(riga) + "\r\n");
}

} // namespace klavo::testo
