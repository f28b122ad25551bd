/*
 * Turns a program's command line into what Klavo should do. DividiRigaComando splits one
 * Windows-style line into arguments, while Argomenti takes them from argv. OpzioneProgramma
 * examines the first argument for a switch and hands help and version to AiutoVersione; Rispondi
 * prints any answer and returns its exit status. When no answer comes, RichiestaDaArgomenti builds
 * the request text. The help text and the unknown-switch error share the same usage text, Uso.
 */
#include "platform/RigaComando.h"

#include "platform/Versione.h"

#include <cstdio>

namespace klavo {

namespace {

bool Spazio(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

const QString Uso = QStringLiteral(
    "Uso: klavo [/c FILE | /d FILE | /o FILE]\n"
    "\n"
    "Senza argomenti Klavo apre la finestra principale. Con una richiesta esegue l'operazione\n"
    "sul file indicato:\n"
    "  /c FILE      cripta il file\n"
    "  /d FILE      decripta il file criptato (.###)\n"
    "  /o FILE      apre con TrueCrypt il drive virtuale criptato (.kevd)\n"
    "La richiesta si scrive in minuscolo, seguita da uno spazio e dal percorso completo del\n"
    "file. Se la password di avvio è attiva, Klavo la chiede prima di eseguire la richiesta.\n"
    "\n"
    "  --apri FILE  la richiesta adatta al file: /d per un file criptato (.###), /o per un\n"
    "               drive virtuale (.kevd), /c per ogni altro file (così lo apre il desktop)\n"
    "  -h, --help   mostra questo aiuto\n"
    "  --version    mostra la versione di Klavo\n"
    "\n"
    "Per criptare e decriptare file da uno script o senza desktop: klavo-cli --aiuto\n");

const QString OpzioneApri = QStringLiteral("--apri");

} // namespace

// Example: for x a\\"b c" the name is x; the two backslashes before the quote give one backslash,
// the quote opens a quoted part, and the argument is a\b c.
QStringList DividiRigaComando(const QString& riga) {
    QStringList parti;
    qsizetype i = 0;
    const qsizetype n = riga.size();
    // An empty or all-blank line gives an empty list, with no program name.
    while (i < n && Spazio(riga[i]))
        ++i;
    if (i >= n)
        return parti;

    // The program name: no escapes, quotes only delimit.
    QString programma;
    bool traVirgolette = false;
    // Quotes here only toggle and are dropped. Backslashes are plain characters, so "C:\dir\" ends
    // at its second quote.
    for (; i < n; ++i) {
        const QChar c = riga[i];
        if (c == QLatin1Char('"'))
            traVirgolette = !traVirgolette;
        else if (Spazio(c) && !traVirgolette)
            break;
        else
            programma += c;
    }
    parti.append(programma);

    // Each pass skips blanks and reads one argument. A lone "" still appends an empty argument.
    while (true) {
        while (i < n && Spazio(riga[i]))
            ++i;
        if (i >= n)
            break;
        QString parte;
        traVirgolette = false;
        while (i < n && (traVirgolette || !Spazio(riga[i]))) {
            if (riga[i] == QLatin1Char('\\')) {
                qsizetype barre = 0;
                while (i < n && riga[i] == QLatin1Char('\\')) {
                    ++barre;
                    ++i;
                }
                // With an even count the quote is left unread, so the next pass toggles quoting
                // with it.
                if (i < n && riga[i] == QLatin1Char('"')) {
                    parte += QString(barre / 2, QLatin1Char('\\'));
                    if (barre % 2 == 1) {
                        parte += QLatin1Char('"');
                        ++i;
                    }
                } else {
                    parte += QString(barre, QLatin1Char('\\'));
                }
                continue;
            }
            if (riga[i] == QLatin1Char('"')) {
                // Inside quotes, a doubled quote gives one literal quote and quoting stays open.
                if (traVirgolette && i + 1 < n && riga[i + 1] == QLatin1Char('"')) {
                    parte += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                traVirgolette = !traVirgolette;
                ++i;
                continue;
            }
            parte += riga[i];
            ++i;
        }
        parti.append(parte);
    }
    return parti;
}

std::optional<RispostaOpzione> OpzioneProgramma(const QStringList& argomenti) {
    if (argomenti.isEmpty() || !argomenti.front().startsWith(QLatin1Char('-')))
        return std::nullopt;
    const QString& opzione = argomenti.front();
    // Only the first argument is passed, so "--help extra" still prints the help.
    if (auto risposta = AiutoVersione(QStringLiteral("Klavo"), Uso, {opzione}))
        return risposta;
    // "--apri" is not an error; it is left to RichiestaDaArgomenti.
    if (opzione == OpzioneApri)
        return std::nullopt;
    return RispostaOpzione{
        2, QStringLiteral("klavo: opzione sconosciuta: %1\n\n").arg(opzione) + Uso, true};
}

QString RichiestaDaArgomenti(const QStringList& argomenti) {
    if (argomenti.isEmpty() || argomenti.front() != OpzioneApri)
        return argomenti.join(QLatin1Char(' '));
    if (argomenti.size() < 2 || argomenti[1].isEmpty())
        return {};
    const QString& file = argomenti[1];
    QString richiesta = QStringLiteral("/c ");
    // ".###" must match case exactly, but ".kevd" need not, so "x.KEVD" gives "/o x.KEVD".
    if (file.endsWith(QLatin1String(".###")))
        richiesta = QStringLiteral("/d ");
    else if (file.endsWith(QLatin1String(".kevd"), Qt::CaseInsensitive))
        richiesta = QStringLiteral("/o ");
    return richiesta + file;
}

std::optional<RispostaOpzione> AiutoVersione(const QString& programma, const QString& uso,
                                             const QStringList& argomenti) {
    // Any count other than one argument gives nothing.
    if (argomenti.size() != 1)
        return std::nullopt;
    if (argomenti.front() == QLatin1String("--help") || argomenti.front() == QLatin1String("-h"))
        return RispostaOpzione{0, uso, false};
    if (argomenti.front() == QLatin1String("--version"))
        return RispostaOpzione{
            0, programma + QLatin1Char(' ') + QLatin1String(VersioneKlavo) + QLatin1Char('\n'),
            false};
    return std::nullopt;
}

QStringList Argomenti(int argc, char* argv[]) {
    QStringList argomenti;
    // Index 0, the program's path, is skipped, and each argument is decoded from the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        argomenti.append(QString::fromLocal8Bit(argv[i]));
    return argomenti;
}

int Rispondi(const RispostaOpzione& risposta) {
    std::FILE* flusso = risposta.suErrori ? stderr : stdout;
    std::fputs(risposta.testo.toLocal8Bit().constData(), flusso);
    // The flush puts the text out before the caller exits with the returned status.
    std::fflush(flusso);
    return risposta.uscita;
}

} // namespace klavo
