/*
 * Runs the klavo-cli drive subcommand. EseguiDrive answers help requests, has Analizza turn the
 * arguments into a Richiesta, hands it to Crea, Apri or Chiudi and returns their exit status.
 * Passwords and PIMs come only from Console::LeggiPassword, never from the arguments. Each copy
 * read is passed to Cancella once used, through scope guards where early returns are possible. An
 * Errore thrown while creating, opening or closing is caught in EseguiDrive, shown as one message
 * and turned into status 1. A wrong password is caught inside Apri instead, so the user can try
 * again.
 */
#include "drives/cli/StrumentoDrive.h"

#include "common/Errore.h"
#include "common/RigaOpzioni.h"
#include "common/Segreto.h"
#include "drives/Apertura.h"
#include "drives/Creazione.h"
#include "drives/TrueCrypt.h"
#include "generator/cli/StrumentoPassword.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>

namespace klavo::cli {

namespace {

// Status for a refusal or a failure, a wrong password included, as the usage text tells.
constexpr int UscitaNonRiuscita = 1;
// Password attempts Apri allows when Interattiva reports a terminal; otherwise it allows only one.
constexpr int TentativiTerminale = 3;

enum class Comando { Crea, Apri, Chiudi };

// The parsed command line. The defaults here hold when an option is absent; dimensione stays empty
// until --dimensione is given, and Analizza requires it for crea.
struct Richiesta {
    Comando comando = Comando::Apri;
    QString file;
    QString dimensione;
    QString algoritmo = QStringLiteral("AES");
    QString formato = volume::NomeDi(volume::Formato::VeraCrypt);
    QString fileSystem = QStringLiteral("FAT");
    bool pim = false;
};

// Turns CRLF line ends into plain newlines, so an error text prints on the terminal without stray
// carriage returns.
QString Riga(QString testo) {
    return testo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The reason the command line is wrong, or nothing.
std::optional<QString> Analizza(const QStringList& argomenti, Richiesta& r) {
    // An empty list means not even the command word was given.
    if (argomenti.isEmpty())
        return QStringLiteral("Indicare crea, apri o chiudi.");
    const QString& nome = argomenti.first();
    if (nome == QLatin1String("crea"))
        r.comando = Comando::Crea;
    else if (nome == QLatin1String("apri"))
        r.comando = Comando::Apri;
    else if (nome == QLatin1String("chiudi"))
        r.comando = Comando::Chiudi;
    else
        return QStringLiteral("Comando sconosciuto: %1").arg(nome);
    // The options of each command, read by the GNU rules ("--fs=NTFS", "--" before a file
    // named like an option).
    QList<riga::Opzione> ammesse;
    // Only crea takes value options. For chiudi the list stays empty, so any option given there is
    // reported as unknown.
    if (r.comando == Comando::Crea)
        ammesse = {{QStringLiteral("dimensione"), QChar(), QStringLiteral("MB")},
                   {QStringLiteral("algoritmo"), QChar(), QStringLiteral("NOME")},
                   {QStringLiteral("formato"), QChar(), QStringLiteral("F")},
                   {QStringLiteral("fs"), QChar(), QStringLiteral("FS")}};
    if (r.comando != Comando::Chiudi)
        ammesse.append({QStringLiteral("pim")});
    // The command word itself is left out: only what follows it is checked against the allowed
    // options.
    const riga::Analisi analisi = riga::Analizza(argomenti.sliced(1), ammesse);
    // The parser's unknown-option message gains the command name. Its prefix is 21 characters
    // long, so for apri the text becomes "Opzione sconosciuta per apri: " followed by whatever
    // came after the prefix.
    if (analisi.errore)
        return analisi.errore->startsWith(QLatin1String("Opzione sconosciuta: "))
                   ? QStringLiteral("Opzione sconosciuta per %1: %2")
                         .arg(nome, analisi.errore->mid(21))
                   : *analisi.errore;
    // Found options are applied in order, so a repeated option keeps its last value.
    for (const riga::Trovata& t : analisi.opzioni) {
        if (t.nome == QLatin1String("pim"))
            r.pim = true;
        else if (t.nome == QLatin1String("dimensione"))
            r.dimensione = t.valore;
        else if (t.nome == QLatin1String("algoritmo"))
            r.algoritmo = t.valore;
        else if (t.nome == QLatin1String("formato"))
            r.formato = t.valore;
        else if (t.nome == QLatin1String("fs"))
            r.fileSystem = t.valore;
    }
    const QStringList& valori = analisi.argomenti;
    // Exactly one operand is allowed: the drive file, or for chiudi possibly a mount folder. With
    // two or more, the second is named as unexpected.
    if (valori.size() != 1)
        return valori.isEmpty() ? QStringLiteral("Indicare il file del drive.")
                                : QStringLiteral("Argomento non previsto: %1").arg(valori[1]);
    r.file = valori.first();
    // crea checks its values here, before any password is asked, so a bad line ends with status
    // UscitaRigaErrata without prompting.
    if (r.comando == Comando::Crea) {
        if (r.dimensione.isEmpty())
            return QStringLiteral("Indicare la dimensione in megabyte con --dimensione.");
        const auto formato = volume::FormatoDi(r.formato);
        if (!formato)
            return QStringLiteral("Formato sconosciuto: %1 (veracrypt o truecrypt).")
                .arg(r.formato);
        // Stores the canonical name of the parsed format, which Crea prints and hands to
        // creazione::LeggiRiga.
        r.formato = volume::NomeDi(*formato);
        static const QStringList sistemi = {QStringLiteral("FAT"), QStringLiteral("NTFS"),
                                            QStringLiteral("ext4"), QStringLiteral("nessuno")};
        // The match is case-sensitive: "ntfs" is refused while "NTFS" is accepted.
        const qsizetype s = sistemi.indexOf(r.fileSystem, 0);
        if (s < 0)
            return QStringLiteral("File system sconosciuto: %1 (FAT, NTFS, ext4 o nessuno).")
                .arg(r.fileSystem);
        // --pim is refused here for any format other than VeraCrypt.
        if (r.pim && *formato != volume::Formato::VeraCrypt)
            return volume::ProblemaPim(*formato, 1);
    }
    return std::nullopt;
}

// One secret line: the password, or the PIM. None after a message.
std::optional<QString> Leggi(Console& console, const QString& prompt) {
    // A missing line and an empty one are treated alike, since neither can serve as a password or
    // a PIM.
    std::optional<QString> letta = console.LeggiPassword(prompt);
    if (!letta || letta->isEmpty()) {
        // The prompt picks the wording: one starting with "PIM" names the PIM, and any other names
        // the password.
        console.Segnala(QStringLiteral("Nessun%1 letto.")
                            .arg(prompt.startsWith(QLatin1String("PIM"))
                                     ? QStringLiteral(" PIM")
                                     : QStringLiteral("a password")));
        return std::nullopt;
    }
    return letta;
}

int Crea(const Richiesta& r, Console& console) {
    // Made absolute, so the existence check, the creation and the final message all use the same
    // full path.
    const QString file = QFileInfo(r.file).absoluteFilePath();
    // An existing file is never overwritten: creation stops before any password is read.
    if (QFileInfo::exists(file)) {
        console.Segnala(QStringLiteral("Il file \"%1\" esiste già: nessun drive creato.")
                            .arg(QDir::toNativeSeparators(file)));
        return UscitaNonRiuscita;
    }
    std::optional<QString> password = Leggi(console, QStringLiteral("Password del drive: "));
    if (!password)
        return UscitaNonRiuscita;
    // From here on, every return path passes the password to Cancella.
    const auto cancella = qScopeGuard([&password] { Cancella(*password); });
    // The password is typed twice only at a terminal; from standard input the single line is taken
    // as it is.
    if (console.Interattiva()) {
        std::optional<QString> conferma = console.LeggiPassword(QStringLiteral("Conferma: "));
        // This compares the optionals, so a confirmation that could not be read differs from any
        // password and also leads to refusal.
        const bool uguali = conferma == password;
        if (conferma)
            Cancella(*conferma);
        if (!uguali) {
            console.Segnala(QStringLiteral("La password di conferma non corrisponde."));
            return UscitaNonRiuscita;
        }
    }
    // No one to ask whether a weak password will do: a warning instead.
    AvvisaSeDebole(*password, console);
    // The fields go in the order creazione::LeggiRiga reads them: file, algorithm, size in MB,
    // password, file system, format, then the optional PIM field. "nessuno" becomes
    // creazione::FormattaInSeguito.
    QStringList riga{file,
                     r.algoritmo,
                     r.dimensione,
                     *password,
                     r.fileSystem == QLatin1String("nessuno") ? creazione::FormattaInSeguito
                                                              : r.fileSystem,
                     r.formato};
    if (r.pim)
        riga.append(truecrypt::CampoPim);
    creazione::Richiesta richiesta = creazione::LeggiRiga(riga);
    // The list holds its own copy of the password, cleared as soon as the request is built; the
    // request's copy gets its own guard.
    Cancella(riga[3]);
    const auto cancellaRichiesta = qScopeGuard([&richiesta] { Cancella(richiesta.password); });
    // The PIM is read after the password and its confirmation, so on standard input it is the line
    // after the password.
    if (r.pim) {
        std::optional<QString> pim = Leggi(console, QStringLiteral("PIM: "));
        if (!pim)
            return UscitaNonRiuscita;
        // Parsed for the request's own format, which Analizza has already required to be VeraCrypt
        // when --pim is given.
        richiesta.pim = volume::LeggiPim(*pim, richiesta.formato);
        Cancella(*pim);
    }
    // Last progress text written, so the callback reports only a change.
    QString ultima;
    creazione::Crea(richiesta, [&](creazione::Stato::Fase fase, double parte) {
        const QString testo =
            QStringLiteral("%1 %2%").arg(creazione::TestoFase(fase)).arg(int(parte * 100));
        if (testo == ultima)
            return;
        ultima = testo;
        console.Avanzamento(testo);
    });
    // An empty text ends the progress line before the result is printed.
    console.Avanzamento(QString());
    console.Scrivi(QStringLiteral("Creato: %1 (%2, %3, %4 MB)")
                       .arg(QDir::toNativeSeparators(file), r.formato, r.algoritmo, r.dimensione));
    return UscitaRiuscita;
}

int Apri(const Richiesta& r, Console& console) {
    apertura::Apertura a(r.file);
    const QString nome = QFileInfo(r.file).fileName();
    // At a terminal up to three tries are allowed; from standard input, one.
    const int tentativi = console.Interattiva() ? TentativiTerminale : 1;
    // Each pass reads a password, and a PIM if --pim was given, then tries to unlock. After the
    // allowed failures (for example, the third wrong password at a terminal) i equals tentativi
    // and the command returns status 1.
    for (int i = 0; !a.Sbloccato(); ++i) {
        if (i == tentativi)
            return UscitaNonRiuscita;
        std::optional<QString> password = Leggi(console, QStringLiteral("Password del drive: "));
        if (!password)
            return UscitaNonRiuscita;
        const auto cancella = qScopeGuard([&password] { Cancella(*password); });
        // Zero when no PIM is asked for.
        quint32 pim = 0;
        if (r.pim) {
            std::optional<QString> letto = Leggi(console, QStringLiteral("PIM: "));
            if (!letto)
                return UscitaNonRiuscita;
            pim = volume::LeggiPim(*letto, volume::Formato::VeraCrypt);
            Cancella(*letto);
        }
        console.Avanzamento(QStringLiteral("Apertura di %1...").arg(nome));
        // Only PasswordErrata is caught here, leading to another try; any other exception leaves
        // Apri.
        try {
            a.Sblocca(*password, pim);
        } catch (const udisks::PasswordErrata&) {
            console.Avanzamento(QString());
            console.Segnala(
                QStringLiteral("Password o PIM errati, oppure \"%1\" non è un drive criptato.")
                    .arg(nome));
        }
    }
    console.Avanzamento(QStringLiteral("Montaggio di %1...").arg(nome));
    // Mounting happens only once the drive is unlocked. The folder Monta returns is the only line
    // Apri writes on success.
    const QString cartella = a.Monta();
    console.Avanzamento(QString());
    console.Scrivi(cartella);
    return UscitaRiuscita;
}

int Chiudi(const Richiesta& r, Console& console) {
    udisks::Udisks u;
    // Trova matches the given path among the drives udisks reports as open; per the usage text,
    // either the drive file or its mount folder is accepted.
    const auto c = apertura::Trova(u.Aperti(), r.file);
    if (!c) {
        console.Segnala(QStringLiteral("Nessun drive virtuale aperto in \"%1\".")
                            .arg(QDir::toNativeSeparators(r.file)));
        return UscitaNonRiuscita;
    }
    u.Chiudi(*c);
    // Prints the drive's file as Trova found it, not the path given, which may have been the
    // folder.
    console.Scrivi(QStringLiteral("Chiuso: %1").arg(QDir::toNativeSeparators(c->file)));
    return UscitaRiuscita;
}

} // namespace

QString UsoDrive() {
    return QStringLiteral(
        "Uso: klavo-cli drive crea FILE --dimensione MB [--algoritmo NOME]\n"
        "                          [--formato veracrypt|truecrypt] [--fs FAT|NTFS|ext4|nessuno]\n"
        "                          [--pim]\n"
        "     klavo-cli drive apri FILE [--pim]\n"
        "     klavo-cli drive chiudi FILE|CARTELLA\n"
        "\n"
        "Crea, apre (monta) e chiude i drive virtuali criptati di Klavo con udisks2, senza\n"
        "essere root. La password si digita al terminale, senza eco (due volte per crea),\n"
        "oppure si legge dalla prima riga dell'ingresso standard. Con --pim si legge anche\n"
        "il PIM di VeraCrypt (al terminale, oppure dalla riga seguente): né la password né\n"
        "il PIM stanno mai sulla riga di comando.\n"
        "\n"
        "crea:\n"
        "  --dimensione MB     megabyte del drive\n"
        "  --algoritmo NOME    AES (predefinito), Serpent, Twofish, AES-Twofish,\n"
        "                      AES-Twofish-Serpent, Serpent-AES, Serpent-Twofish-AES,\n"
        "                      Twofish-Serpent\n"
        "  --formato F         veracrypt (predefinito): si apre con VeraCrypt su Windows, macOS\n"
        "                      e Linux, e la chiave costa 500 volte di più da indovinare;\n"
        "                      truecrypt solo per programmi vecchi che non leggono VeraCrypt\n"
        "  --fs FS             FAT (predefinito), NTFS, ext4 oppure nessuno\n"
        "  --pim               un PIM di VeraCrypt (vuoto: le 500.000 iterazioni di VeraCrypt)\n"
        "apri stampa la cartella in cui il drive è montato; chiudi accetta il file del drive\n"
        "o la cartella in cui è montato.\n"
        "\n"
        "Stato di uscita: 0 riuscito; 1 rifiutato o non riuscito (password errata compresa);\n"
        "2 riga di comando errata.\n");
}

int EseguiDrive(const QStringList& argomenti, Console& console) {
    // Help is looked for only before "--", so a drive file named "--help" placed after it is not
    // taken as a request for help.
    const qsizetype fine = argomenti.indexOf(QLatin1String("--"));
    const QStringList opzioni = fine < 0 ? argomenti : argomenti.first(fine);
    // Checked before parsing, so help works even on an otherwise wrong line.
    if (opzioni.contains(QLatin1String("-h")) || opzioni.contains(QLatin1String("--aiuto")) ||
        opzioni.contains(QLatin1String("--help"))) {
        console.Scrivi(UsoDrive());
        return UscitaRiuscita;
    }
    Richiesta richiesta;
    // A parse error gives status UscitaRigaErrata, with a pointer to the help.
    if (const std::optional<QString> errore = Analizza(argomenti, richiesta)) {
        console.Segnala(*errore + QStringLiteral("\nPer l'aiuto: klavo-cli drive --aiuto"));
        return UscitaRigaErrata;
    }
    try {
        switch (richiesta.comando) {
        case Comando::Crea:
            return Crea(richiesta, console);
        case Comando::Apri:
            return Apri(richiesta, console);
        case Comando::Chiudi:
            return Chiudi(richiesta, console);
        }
    } catch (const Errore& e) {
        // Clears any progress line the failed step left open before writing the message.
        console.Avanzamento(QString());
        console.Segnala(Riga(e.messaggio()));
    }
    // Reached only after a caught Errore, since every case of the switch returns.
    return UscitaNonRiuscita;
}

} // namespace klavo::cli
