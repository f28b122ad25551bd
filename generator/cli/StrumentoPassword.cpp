/*
 * Carries out "klavo-cli password" and warns about weak passwords read for other commands.
 * EseguiPassword accepts only the single argument "valuta" unless a help flag is present. It then
 * judges standard input line by line and wipes each line after judging it. Each output line holds
 * only the score, the bits and the reason.
 */
#include "generator/cli/StrumentoPassword.h"

#include "common/Robustezza.h"
#include "common/Segreto.h"

namespace klavo::cli {

QString UsoPassword() {
    return QStringLiteral(
        "Uso: klavo-cli password valuta\n"
        "\n"
        "Legge una password per riga dallo standard input e scrive per ognuna, nello\n"
        "stesso ordine, una riga con tre campi separati da un tabulatore:\n"
        "  il punteggio da 0 (molto debole) a 4 (ottima),\n"
        "  i bit dei tentativi stimati per indovinarla (log2),\n"
        "  il motivo della debolezza, oppure - se non ce n'è.\n"
        "La password non viene mai scritta. Stima: zxcvbn con parole italiane\n"
        "(parole comuni, squadre, città, nomi, il dizionario italiano).\n"
        "\n"
        "Esempio: klavo-cli password valuta < elenco.txt\n"
        "Stato di uscita: 0, oppure 2 per una riga di comando errata.\n");
}

int EseguiPassword(const QStringList& argomenti, Console& console) {
    // Help flags are looked for anywhere among the arguments first, so "valuta --help" prints the
    // usage and succeeds.
    if (argomenti.contains(QLatin1String("-h")) || argomenti.contains(QLatin1String("--aiuto")) ||
        argomenti.contains(QLatin1String("--help"))) {
        console.Scrivi(UsoPassword());
        return UscitaRiuscita;
    }
    // Only the exact one-element list passes: no arguments, or "valuta" followed by anything,
    // gives UscitaRigaErrata.
    if (argomenti != QStringList{QStringLiteral("valuta")}) {
        console.Segnala(
            QStringLiteral("Comando non valido.\nPer l'aiuto: klavo-cli password --aiuto"));
        return UscitaRigaErrata;
    }
    // With input from a pipe or file no prompt is shown, so the output holds only result lines.
    const QString prompt = console.Interattiva() ? QStringLiteral("Password: ") : QString();
    while (std::optional<QString> riga = console.LeggiPassword(prompt)) {
        // A line ended by CR LF (a file from another system) is judged without its CR.
        if (riga->endsWith(QLatin1Char('\r')))
            riga->chop(1);
        const robustezza::Valutazione v = robustezza::Valuta(*riga);
        // The line is wiped right after the estimate, before anything is written, so only the
        // numbers and the reason outlive it.
        Cancella(*riga);
        const QString ragione = v.Ragione();
        // Bits are printed with one decimal (23.46 gives "23.5"), and an empty reason becomes "-"
        // so every line keeps three fields.
        console.Scrivi(QStringLiteral("%1\t%2\t%3")
                           .arg(v.punteggio)
                           .arg(v.bit, 0, 'f', 1)
                           .arg(ragione.isEmpty() ? QStringLiteral("-") : ragione));
    }
    return UscitaRiuscita;
}

void AvvisaSeDebole(const QString& password, Console& console) {
    const robustezza::Valutazione v = robustezza::Valuta(password);
    // An empty one is refused by its command, with its own message.
    if (password.isEmpty() || v.punteggio >= 2)
        return;
    const QString ragione = v.Ragione();
    // The parenthesised reason is added only when there is one.
    console.Segnala(QStringLiteral("Attenzione: la password è %1%2 e si indovina in pochi "
                                   "tentativi.")
                        .arg(v.Giudizio().toLower(),
                             ragione.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(ragione)));
}

} // namespace klavo::cli
