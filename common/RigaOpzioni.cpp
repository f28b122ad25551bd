/*
 * Splits command-line words into known options and plain arguments in one pass, against a list of
 * allowed options. It stops at the first error and leaves that error in errore, with whatever was
 * read before it. Long and short names are looked up by two lambdas. prendi records an option with
 * its value, taken either from text joined to it or from the next word, and advances the shared
 * index i. Presente and Valore then search the found options by long name.
 */
#include "common/RigaOpzioni.h"

namespace klavo::riga {

bool Analisi::Presente(const QString& nome) const {
    for (const Trovata& t : opzioni)
        if (t.nome == nome)
            return true;
    return false;
}

QString Analisi::Valore(const QString& nome) const {
    // Searches backward, so a repeated option yields its last value: "-d 5 -d 10" gives "10".
    for (auto it = opzioni.crbegin(); it != opzioni.crend(); ++it)
        if (it->nome == nome)
            return it->valore;
    return {};
}

Analisi Analizza(const QStringList& argomenti, const QList<Opzione>& ammesse) {
    Analisi a;
    const auto lunga = [&](QStringView nome) -> const Opzione* {
        for (const Opzione& o : ammesse)
            if (o.lunga == nome)
                return &o;
        return nullptr;
    };
    const auto corta = [&](QChar c) -> const Opzione* {
        // The null check keeps options with no short name from matching a NUL character.
        for (const Opzione& o : ammesse)
            if (!o.corta.isNull() && o.corta == c)
                return &o;
        return nullptr;
    };
    // The option found as written, with its value joined to it (unito) or in the next word;
    // false, with the error, when the value is missing or not wanted.
    qsizetype i = 0;
    const auto prendi = [&](const Opzione& o, const QString& scritta,
                            const std::optional<QString>& unito) {
        if (o.valore.isEmpty()) {
            if (unito) {
                a.errore = QStringLiteral("L'opzione %1 non prende un valore.").arg(scritta);
                return false;
            }
            a.opzioni.append({o.lunga, scritta, {}});
        } else if (unito) {
            a.opzioni.append({o.lunga, scritta, *unito});
        } else if (i + 1 < argomenti.size()) {
            // Increments i to consume the next word, so the main loop skips it: "--dim 10" takes
            // "10" as the value.
            a.opzioni.append({o.lunga, scritta, argomenti[++i]});
        } else {
            a.errore =
                QStringLiteral("Manca il valore dell'opzione %1 (%2).").arg(scritta, o.valore);
            return false;
        }
        return true;
    };
    for (; i < argomenti.size(); ++i) {
        const QString& parola = argomenti[i];
        // Every word after "--" is an argument, even one that starts with "-".
        if (parola == QLatin1String("--")) {
            a.argomenti += argomenti.sliced(i + 1);
            return a;
        }
        if (parola.startsWith(QLatin1String("--"))) {
            const qsizetype uguale = parola.indexOf(QLatin1Char('='));
            // For "--dim=10", uguale is 5, so the name is mid(2, 3), "dim", and the value is "10";
            // without "=" the length -1 takes the rest of the word.
            const QStringView nome = QStringView(parola).mid(2, uguale < 0 ? -1 : uguale - 2);
            const QString scritta = QStringLiteral("--") + nome.toString();
            const Opzione* o = lunga(nome);
            if (!o) {
                a.errore = QStringLiteral("Opzione sconosciuta: %1").arg(scritta);
                return a;
            }
            if (!prendi(*o, scritta,
                        uguale < 0 ? std::nullopt : std::optional(parola.mid(uguale + 1))))
                return a;
            continue;
        }
        // An empty word, "-" alone, or a word not starting with "-" is an argument.
        if (parola.size() < 2 || !parola.startsWith(QLatin1Char('-'))) {
            a.argomenti.append(parola);
            continue;
        }
        // A word of short options, each a switch but the last, which may take the rest of the
        // word or the next word as its value.
        for (qsizetype j = 1; j < parola.size(); ++j) {
            const QString scritta = QStringLiteral("-") + parola[j];
            const Opzione* o = corta(parola[j]);
            if (!o) {
                a.errore = QStringLiteral("Opzione sconosciuta: %1").arg(scritta);
                return a;
            }
            if (o->valore.isEmpty()) {
                // A switch in a group goes on to the next letter: "-fe" records -f, then -e.
                a.opzioni.append({o->lunga, scritta, {}});
                continue;
            }
            if (!prendi(*o, scritta,
                        j + 1 < parola.size() ? std::optional(parola.mid(j + 1)) : std::nullopt))
                return a;
            // An option that takes a value has used either the rest of the word or the next word,
            // so the scan of the word stops: "-d10" gives "10".
            break;
        }
    }
    return a;
}

} // namespace klavo::riga
