#include "common/RigaOpzioni.h"

namespace klavo::riga {

bool Analisi::Presente(const QString& nome) const {
    for (const Trovata& t : opzioni)
        if (t.nome == nome)
            return true;
    return false;
}

QString Analisi::Valore(const QString& nome) const {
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
        for (const Opzione& o : ammesse)
            if (!o.corta.isNull() && o.corta == c)
                return &o;
        return nullptr;
    };
    for (qsizetype i = 0; i < argomenti.size(); ++i) {
        const QString& parola = argomenti[i];
        if (parola == QLatin1String("--")) {
            a.argomenti += argomenti.sliced(i + 1);
            return a;
        }
        if (parola.startsWith(QLatin1String("--"))) {
            const qsizetype uguale = parola.indexOf(QLatin1Char('='));
            const QStringView nome = QStringView(parola).mid(2, uguale < 0 ? -1 : uguale - 2);
            const QString scritta = QStringLiteral("--") + nome.toString();
            const Opzione* o = lunga(nome);
            if (!o) {
                a.errore = QStringLiteral("Opzione sconosciuta: %1").arg(scritta);
                return a;
            }
            if (o->valore.isEmpty()) {
                if (uguale >= 0) {
                    a.errore = QStringLiteral("L'opzione %1 non prende un valore.").arg(scritta);
                    return a;
                }
                a.opzioni.append({o->lunga, scritta, {}});
            } else if (uguale >= 0) {
                a.opzioni.append({o->lunga, scritta, parola.mid(uguale + 1)});
            } else if (i + 1 < argomenti.size()) {
                a.opzioni.append({o->lunga, scritta, argomenti[++i]});
            } else {
                a.errore =
                    QStringLiteral("Manca il valore dell'opzione %1 (%2).").arg(scritta, o->valore);
                return a;
            }
            continue;
        }
        if (parola.size() < 2 || !parola.startsWith(QLatin1Char('-'))) {
            a.argomenti.append(parola);
            continue;
        }
        // A word of short options, each a switch but the last, which may take a value.
        for (qsizetype j = 1; j < parola.size(); ++j) {
            const QString scritta = QStringLiteral("-") + parola[j];
            const Opzione* o = corta(parola[j]);
            if (!o) {
                a.errore = QStringLiteral("Opzione sconosciuta: %1").arg(scritta);
                return a;
            }
            if (o->valore.isEmpty()) {
                a.opzioni.append({o->lunga, scritta, {}});
                continue;
            }
            if (j + 1 < parola.size()) {
                a.opzioni.append({o->lunga, scritta, parola.mid(j + 1)});
            } else if (i + 1 < argomenti.size()) {
                a.opzioni.append({o->lunga, scritta, argomenti[++i]});
            } else {
                a.errore =
                    QStringLiteral("Manca il valore dell'opzione %1 (%2).").arg(scritta, o->valore);
                return a;
            }
            break;
        }
    }
    return a;
}

} // namespace klavo::riga
