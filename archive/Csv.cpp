/*
 * Turns the bytes of a CSV file into text, reads that text as a header and rows, and writes values
 * back as quoted fields. TestoCsv hands the bytes to Decodifica, which chooses the encoding from a
 * byte-order mark, valid UTF-8 or code page 1252. LeggiTabellaCsv builds a Lettore over the text,
 * calls ScegliSeparatore before the first Record, then checks each record for NULs and for the
 * header's field count. Every refusal throws Errore naming a line. Lettore keeps only a reference
 * to the text, so the text must outlive it.
 */
#include "archive/Csv.h"

#include "common/Errore.h"
#include "common/TestoFile.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

namespace klavo::archivio {

QString CampoCsv(const QString& valore) {
    // Quotes are needed for the comma, a quote, CR or LF, or a space at either end that a reader
    // could trim; the semicolon is not checked because RigaCsv always joins with commas.
    const bool virgolette =
        valore.contains(QLatin1Char(',')) || valore.contains(QLatin1Char('"')) ||
        valore.contains(QLatin1Char('\r')) || valore.contains(QLatin1Char('\n')) ||
        (!valore.isEmpty() && (valore.front().isSpace() || valore.back().isSpace()));
    if (!virgolette)
        return valore;
    // Each quote is doubled inside the quotes: a"b becomes "a""b".
    return QLatin1Char('"') + QString(valore).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

namespace {

QString Decodifica(QByteArrayView byte) {
    // A byte-order mark names its encoding (spreadsheets save "Unicode text" as UTF-16).
    if (const std::optional<QStringConverter::Encoding> codifica =
            QStringConverter::encodingForData(byte);
        codifica && *codifica != QStringConverter::Utf8) {
        QStringDecoder decodifica(*codifica, QStringDecoder::Flag::Stateless);
        QString testo = decodifica.decode(byte);
        if (decodifica.hasError())
            throw Errore(
                QStringLiteral("Il file CSV non è un testo valido nella codifica che "
                               "dichiara (%1).")
                    .arg(QString::fromLatin1(QStringConverter::nameForEncoding(*codifica))));
        // A U+FEFF still at the start is dropped so it cannot become part of the first column's
        // name.
        if (testo.startsWith(QChar(0xFEFF)))
            testo.remove(0, 1);
        return testo;
    }
    // UTF-16 without a mark: every other byte of the header's letters is zero.
    if (byte.size() >= 4 && (byte[0] == '\0') != (byte[1] == '\0') &&
        (byte[2] == '\0') != (byte[3] == '\0'))
        throw Errore(QStringLiteral("Il file CSV sembra in UTF-16 senza il segno d'ordine dei "
                                    "byte: salvarlo in UTF-8, oppure in UTF-16 con il segno."));
    // A UTF-8 mark also reaches this point, because the branch above only takes other encodings.
    if (byte.startsWith("\xEF\xBB\xBF"))
        byte = byte.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString testo = utf8.decode(byte);
    if (!utf8.hasError())
        return testo;
    // When the bytes are not valid UTF-8, the partly decoded text is discarded and the whole file
    // is read again as code page 1252.
    return testo::DaCp1252(byte);
}

// Never returns; every parse error goes through here so that its message carries the line number.
[[noreturn]] void Rifiuta(int riga, const QString& motivo) {
    throw Errore(QStringLiteral("File CSV, riga %1: %2").arg(riga).arg(motivo));
}

// Records one at a time, with the number of the line each begins on.
class Lettore {
public:
    explicit Lettore(const QString& testo) : testo_(testo) {}

    // The separator: a semicolon when the first line holds one and no comma outside quotes.
    void ScegliSeparatore() {
        // A quote toggles the quoted state, and the scan stops at the first line end outside
        // quotes. For example, URL;UserID;Password has 0 commas and 2 semicolons, so the separator
        // is ';', while a;b,c keeps ','.
        bool virgolette = false;
        int virgole = 0, puntiEVirgola = 0;
        for (const QChar c : testo_) {
            if (c == QLatin1Char('"'))
                virgolette = !virgolette;
            else if (!virgolette && (c == QLatin1Char('\r') || c == QLatin1Char('\n')))
                break;
            else if (!virgolette && c == QLatin1Char(','))
                ++virgole;
            else if (!virgolette && c == QLatin1Char(';'))
                ++puntiEVirgola;
        }
        separatore_ = virgole == 0 && puntiEVirgola > 0 ? QLatin1Char(';') : QLatin1Char(',');
    }

    // The next record that is not a blank line; false at the end of the text.
    bool Record(QStringList& campi, int& riga) {
        // A record of a single empty unquoted field is a blank line and is skipped. riga is set to
        // the line where the record that is returned begins.
        do {
            if (pos_ >= testo_.size())
                return false;
            riga = riga_;
            campi.clear();
            LeggiRecord(campi);
        } while (campi.size() == 1 && campi.first().isEmpty() && !virgolette_);
        return true;
    }

private:
    bool Fine() const { return pos_ >= testo_.size(); }
    QChar Attuale() const { return testo_[pos_]; }
    bool FineRiga(QChar c) const { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

    // A line end: CR LF, LF or a lone CR.
    void SaltaFineRiga() {
        // CR LF is consumed as one line end, so riga_ goes up once.
        if (Attuale() == QLatin1Char('\r') && pos_ + 1 < testo_.size() &&
            testo_[pos_ + 1] == QLatin1Char('\n'))
            ++pos_;
        ++pos_;
        ++riga_;
    }

    void LeggiRecord(QStringList& campi) {
        virgolette_ = false;
        for (;;) {
            // A field that begins with a quote is read as quoted. At the end of the text an empty
            // field is added, so a,b, at the end gives three fields.
            campi.append(Fine() || Attuale() != QLatin1Char('"') ? SenzaVirgolette()
                                                                 : TraVirgolette());
            if (Fine())
                return;
            if (Attuale() == separatore_) {
                ++pos_;
                continue;
            }
            SaltaFineRiga();
            return;
        }
    }

    QString SenzaVirgolette() {
        const qsizetype inizio = pos_;
        while (!Fine() && Attuale() != separatore_ && !FineRiga(Attuale()))
            ++pos_;
        return testo_.mid(inizio, pos_ - inizio);
    }

    // rigaInizio lets an unclosed quote be reported on the line where the field began, not the
    // last line of the file.
    QString TraVirgolette() {
        virgolette_ = true;
        const int rigaInizio = riga_;
        ++pos_;
        QString valore;
        for (;;) {
            if (Fine())
                Rifiuta(rigaInizio, QStringLiteral("virgolette aperte e mai chiuse."));
            const QChar c = Attuale();
            if (c == QLatin1Char('"')) {
                if (pos_ + 1 < testo_.size() && testo_[pos_ + 1] == QLatin1Char('"')) {
                    valore += c;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            // Line breaks inside quotes belong to the value, as they are.
            if (c == QLatin1Char('\n') ||
                (c == QLatin1Char('\r') &&
                 (pos_ + 1 >= testo_.size() || testo_[pos_ + 1] != QLatin1Char('\n'))))
                ++riga_;
            valore += c;
            ++pos_;
        }
        // After the closing quote only a separator, a line end or the end of the text may follow:
        // "ab"c is refused.
        if (!Fine() && Attuale() != separatore_ && !FineRiga(Attuale()))
            Rifiuta(riga_, QStringLiteral("testo dopo le virgolette che chiudono un campo."));
        return valore;
    }

    const QString& testo_;
    qsizetype pos_ = 0;
    // Lines are counted from 1, as an editor numbers them.
    int riga_ = 1;
    QChar separatore_ = QLatin1Char(',');
    // The record just read had a quoted field: a lone "" is a value, not a blank line.
    bool virgolette_ = false;
};

} // namespace

QByteArray RigaCsv(const QStringList& campi) {
    QString riga;
    for (qsizetype i = 0; i < campi.size(); ++i) {
        if (i > 0)
            riga += QLatin1Char(',');
        riga += CampoCsv(campi[i]);
    }
    riga += QLatin1String("\r\n");
    return riga.toUtf8();
}

QString TestoCsv(QByteArrayView byte) {
    return Decodifica(byte);
}

TabellaCsv LeggiTabellaCsv(const QString& testo) {
    Lettore lettore(testo);
    lettore.ScegliSeparatore();
    TabellaCsv tabella;
    QStringList campi;
    int riga = 0;
    if (!lettore.Record(campi, riga))
        throw Errore(QStringLiteral("Il file CSV è vuoto: manca la riga di intestazione."));
    // Nothing after a NUL would be shown or printed: not in a value, nor in a column's name,
    // which an unknown column carries into Informazioni.
    const auto senzaNul = [&] {
        // Checks whichever record campi holds at that moment, since the lambda captures it by
        // reference.
        for (const QString& campo : std::as_const(campi)) {
            if (campo.contains(QChar(0)))
                Rifiuta(riga, QStringLiteral("un campo contiene il carattere nullo (NUL)."));
        }
    };
    senzaNul();
    tabella.intestazione = campi;
    tabella.rigaIntestazione = riga;
    while (lettore.Record(campi, riga)) {
        senzaNul();
        // For example, a header of 4 columns and a row of 3 fields gives "3 invece di 4".
        if (campi.size() != tabella.intestazione.size())
            Rifiuta(riga,
                    QStringLiteral("numero di campi diverso dall'intestazione (%1 invece di %2).")
                        .arg(campi.size())
                        .arg(tabella.intestazione.size()));
        tabella.righe.append(campi);
        // numeri runs parallel to righe: the same index gives a row and the line it begins on.
        tabella.numeri.append(riga);
    }
    return tabella;
}

} // namespace klavo::archivio
