/*
 * Generates the random passwords of both length modes and checks a request before it runs.
 * ParteQuote puts exactly quote[c] characters of each class c in random order. PasswordAlmeno pads
 * that result with filler classes up to the maximum, and GeneraEsatte and GeneraAlmeno repeat one
 * of them numero times from the same source. ControllaEsatta and ControllaAlmeno turn the counts
 * into an Esito, and RigheLista lays out the saved file.
 */
#include "generator/Generatore.h"

#include "common/Globali.h"

#include <numeric>

namespace klavo::generatore {

int Somma(const Quote& quote) {
    return std::accumulate(quote.begin(), quote.end(), 0);
}

QChar Carattere(FonteCasuale& fonte, quint32 classe) {
    const Classe& c = Classi[classe];
    // The character is the class's first code plus fonte.Estrai(c.dimensione), so each class is
    // one run of code points starting at primo.
    return QChar(static_cast<char16_t>(static_cast<quint32>(c.primo) + fonte.Estrai(c.dimensione)));
}

QString ParteQuote(FonteCasuale& fonte, const Quote& quote) {
    const int totale = Somma(quote);
    QString password;
    password.reserve(totale);
    Quote contatori{};
    while (password.size() < totale) {
        const quint32 c = fonte.Estrai(Classi.size());
        // Redrawing a class that has reached its quota keeps the counts exact while their order
        // stays random. With quotas 2 and 1 in classes 0 and 1 and 0 elsewhere, the result is two
        // class-0 characters and one class-1 character in any order.
        if (contatori[c] >= quote[c])
            continue; // the class is full: the position is tried again
        password.append(Carattere(fonte, c));
        ++contatori[c];
    }
    return password;
}

QString PasswordAlmeno(FonteCasuale& fonte, const Quote& quote, int massimo) {
    QString password = ParteQuote(fonte, quote);
    // The quota characters come first and only the tail is filler. Quotas summing to 4 with
    // massimo 10 give 4 quota characters, then 6 filler. A maximum below the sum adds nothing.
    while (password.size() < massimo)
        password.append(Carattere(fonte, fonte.Estrai(ClassiRiempimento)));
    return password;
}

QStringList GeneraEsatte(FonteCasuale& fonte, const Quote& quote, int numero) {
    QStringList lista;
    for (int i = 0; i < numero; ++i)
        lista.append(ParteQuote(fonte, quote));
    return lista;
}

QStringList GeneraAlmeno(FonteCasuale& fonte, const Quote& quote, int massimo, int numero) {
    QStringList lista;
    for (int i = 0; i < numero; ++i)
        lista.append(PasswordAlmeno(fonte, quote, massimo));
    return lista;
}

Esito ControllaEsatta(const Quote& quote) {
    const int totale = Somma(quote);
    if (totale <= 0)
        return Esito::Nulla;
    return Lunga(totale) ? Esito::Conferma : Esito::Genera;
}

Esito ControllaAlmeno(const Quote& quote, std::optional<int> massimo) {
    const int minimo = Somma(quote);
    // The maximum is checked before anything else, so a missing maximum gives MassimoMinore even
    // when every count is 0. Quotas summing to 8 with maximum 5 also give MassimoMinore.
    if (!massimo || *massimo < minimo)
        return Esito::MassimoMinore;
    if (minimo <= 0)
        return Esito::Nulla;
    if (*massimo > LunghezzaMassima)
        return Esito::OltreLimite;
    return Lunga(minimo) ? Esito::Conferma : Esito::Genera;
}

std::optional<int> Numero(const QString& testo) {
    bool ok = false;
    // Surrounding spaces are dropped and anything that is not a whole number gives no value: "  12
    // " gives 12, "" and "12a" give nullopt.
    const int n = testo.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QStringList RigheLista(const QStringList& password, const QString& data, const QString& ora) {
    QStringList righe{QStringLiteral("      ") + TitoloProgramma.toUpper() +
                          QStringLiteral(" - ORVANE"),
                      IndirizzoSitoWeb,
                      QString(),
                      QStringLiteral("     Generatore random     "),
                      QString(),
                      QStringLiteral("File creato il: ") + data + QStringLiteral(" alle ") + ora,
                      QString(),
                      QString()};
    // Eight header lines come first, then the passwords numbered from 1, as "1  -  abc".
    for (qsizetype i = 0; i < password.size(); ++i)
        righe.append(QString::number(i + 1) + QStringLiteral("  -  ") + password[i]);
    return righe;
}

} // namespace klavo::generatore
