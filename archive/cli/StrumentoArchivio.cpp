/*
 * Runs klavo-cli archivio. Analizza turns the arguments into a Richiesta. Servi first does the
 * checks that need no password (derivation cost, lost encryption, cifra or decifra with nothing to
 * do), then asks for passwords and derives new keys. Lavora opens the archive, does the one
 * command and closes it, with the stop signals held back by SegnaliInAttesa the whole time.
 * Listings and exports are written in blocks through Elenco and FileEsportazione. An Errore
 * reaching EseguiArchivio becomes a message and exit 1, and a bad command line gives
 * UscitaRigaErrata.
 */
#include "archive/cli/StrumentoArchivio.h"

#include "archive/cli/CopieArchivio.h"

#include "archive/Archivio.h"
#include "archive/ControlloPassword.h"
#include "archive/Copie.h"
#include "archive/Csv.h"
#include "archive/Esportazione.h"
#include "archive/Importazione.h"
#include "archive/PasswordArchivio.h"
#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/Segreto.h"
#include "common/Sicurezza.h"
#include "generator/cli/StrumentoPassword.h"

#include <QScopeGuard>

#include <algorithm>
#include <csignal>

#include <pthread.h>

namespace klavo::cli {

using namespace archivio;

namespace {

// A refusal, a failure, or a search that found nothing.
constexpr int UscitaNonRiuscita = 1;

// The number of tries AccessoConsentito gives a person at the terminal; a script reading standard
// input gets one.
constexpr int TentativiTerminale = 3;

// One value for each command name Analizza accepts. Copie and Ripristina never open the archive:
// Servi hands them to ServiCopie first.
enum class Comando {
    Elenca,
    Cerca,
    Aggiungi,
    Esporta,
    Importa,
    Cifra,
    Decifra,
    Controlla,
    Copie,
    Ripristina
};

// The parsed command line. Fields a command does not use keep these defaults.
struct Richiesta {
    Comando comando = Comando::Elenca;
    bool csv = false;
    // --costo-elevato: an archive asking more than four times the usual cost is checked anyway.
    bool costoElevato = false;
    // --accetta-non-cifrato: a plain archive where an encrypted one was is opened anyway.
    bool accettaNonCifrato = false;
    // Field ordinal for cerca, from OrdinaleCampo.
    int campo = CampoURL;
    QString testo;
    // The values aggiungi got from --url, --userid and --informazioni. The password field is
    // filled later, by PasswordNuova in Servi.
    Registrazione nuova;
    // The single positional argument of esporta, importa and ripristina; for ripristina it is the
    // copy's name.
    QString file;
    Tracciato tracciato = Tracciato::Klavo;
};

// Errore messages may hold CR LF, and the console gets LF alone. The parameter is taken by value
// so that replace can work on it directly.
QString Riga(QString testo) {
    return testo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The reason the command line is wrong, or nothing.
std::optional<QString> Analizza(const QStringList& argomenti, Richiesta& r) {
    // No arguments at all is a command line error, not a request for help.
    if (argomenti.isEmpty())
        return QStringLiteral("Indicare elenca, cerca, aggiungi, esporta, importa, cifra, "
                              "decifra o controlla.");
    const QString& nome = argomenti.first();
    // Exactly how many non-option arguments the command needs: 2 for cerca CAMPO TESTO, 1 for a
    // file or a copy, 0 otherwise.
    int posizionali = 0;
    if (nome == QLatin1String("elenca")) {
        r.comando = Comando::Elenca;
    } else if (nome == QLatin1String("cerca")) {
        r.comando = Comando::Cerca;
        posizionali = 2;
    } else if (nome == QLatin1String("aggiungi")) {
        r.comando = Comando::Aggiungi;
    } else if (nome == QLatin1String("esporta")) {
        r.comando = Comando::Esporta;
        posizionali = 1;
    } else if (nome == QLatin1String("importa")) {
        r.comando = Comando::Importa;
        posizionali = 1;
    } else if (nome == QLatin1String("cifra")) {
        r.comando = Comando::Cifra;
    } else if (nome == QLatin1String("decifra")) {
        r.comando = Comando::Decifra;
    } else if (nome == QLatin1String("controlla")) {
        r.comando = Comando::Controlla;
    } else if (nome == QLatin1String("copie")) {
        r.comando = Comando::Copie;
    } else if (nome == QLatin1String("ripristina")) {
        r.comando = Comando::Ripristina;
        posizionali = 1;
    } else {
        return QStringLiteral("Comando sconosciuto: %1").arg(nome);
    }

    QStringList valori;
    // After a lone -- every argument is positional, so that a text or file name starting with --
    // can still be given.
    bool opzioni = true;
    for (qsizetype i = 1; i < argomenti.size(); ++i) {
        const QString& a = argomenti[i];
        // Anything not starting with -- counts as positional, a lone - or -x included. The count
        // is only checked after the loop.
        if (!opzioni || !a.startsWith(QLatin1String("--"))) {
            valori.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            opzioni = false;
            continue;
        }
        // --csv is known only to elenca and cerca. Given to any other command, it falls through to
        // the unknown option error below.
        const bool elenco = r.comando == Comando::Elenca || r.comando == Comando::Cerca;
        if (elenco && a == QLatin1String("--csv")) {
            r.csv = true;
            continue;
        }
        if (a == QLatin1String("--costo-elevato")) {
            r.costoElevato = true;
            continue;
        }
        // The format name is the next argument, which the loop then skips. A trailing --formato
        // with nothing after it is an error.
        if (r.comando == Comando::Esporta && a == QLatin1String("--formato")) {
            if (++i >= argomenti.size())
                return QStringLiteral("Manca il formato dopo --formato.");
            const std::optional<Tracciato> t = TracciatoDaNome(argomenti[i]);
            if (!t)
                return QStringLiteral("Formato sconosciuto: %1 (klavo, firefox, chrome, "
                                      "bitwarden o keepassxc).")
                    .arg(argomenti[i]);
            r.tracciato = *t;
            continue;
        }
        if (a == QLatin1String("--accetta-non-cifrato")) {
            r.accettaNonCifrato = true;
            continue;
        }
        // What is left can only be a field of aggiungi. For any other command campo stays empty,
        // so the option is unknown. A repeated field keeps its last value.
        std::optional<int> campo;
        if (r.comando == Comando::Aggiungi) {
            if (a == QLatin1String("--url"))
                campo = CampoURL;
            else if (a == QLatin1String("--userid"))
                campo = CampoUserID;
            else if (a == QLatin1String("--informazioni"))
                campo = CampoInformazioni;
        }
        if (!campo)
            return QStringLiteral("Opzione sconosciuta per %1: %2").arg(nome, a);
        if (++i >= argomenti.size())
            return QStringLiteral("Manca il testo dopo %1.").arg(a);
        // For example, aggiungi --url a --url b stores b in the URL field.
        r.nuova[static_cast<std::size_t>(*campo)] = argomenti[i];
    }
    // Too few and too many give the same messages. For commands without positionals the first
    // extra one is named: elenca x gives Argomento non previsto: x.
    if (valori.size() != posizionali) {
        switch (r.comando) {
        case Comando::Cerca:
            return QStringLiteral("Indicare il campo e il testo da cercare.");
        case Comando::Esporta:
        case Comando::Importa:
            return QStringLiteral("Indicare un file CSV.");
        case Comando::Ripristina:
            return QStringLiteral("Indicare la copia (klavo-cli archivio copie le elenca).");
        default:
            return QStringLiteral("Argomento non previsto: %1").arg(valori.first());
        }
    }
    if (r.comando == Comando::Cerca) {
        // The field name must be one OrdinaleCampo knows, and the text is taken as it is.
        const std::optional<int> campo = OrdinaleCampo(valori[0]);
        if (!campo)
            return QStringLiteral("Campo sconosciuto: %1 (URL, UserID, Password o Informazioni).")
                .arg(valori[0]);
        r.campo = *campo;
        r.testo = valori[1];
    } else if (posizionali == 1) {
        r.file = valori[0];
    }
    return std::nullopt;
}

// The archive password, when there is one: three tries for a person, one for a script. What
// passed the check goes to the archive, which an encrypted one needs.
bool AccessoConsentito(Console& console, std::optional<Credenziali>& credenziali) {
    // Without password protection there is no prompt, and credenziali stays empty.
    if (!ArchivioProtetto(CartellaWindows))
        return true;
    // A script gets a single try, since a wrong line on standard input would also be wrong a
    // second time.
    const int tentativi = console.Interattiva() ? TentativiTerminale : 1;
    for (int i = 0; i < tentativi; ++i) {
        std::optional<QString> digitata =
            console.LeggiPassword(QStringLiteral("Password dell'archivio: "));
        // End of input stops at once, without using the remaining tries.
        if (!digitata) {
            console.Segnala(QStringLiteral("Nessuna password letta."));
            return false;
        }
        // Each try overwrites credenziali, so only a passing check leaves a value, which Servi
        // later moves into Lavora.
        credenziali = VerificaPasswordArchivio(CartellaWindows, *digitata);
        // The typed text is wiped right after the check, whether it passed or not.
        Cancella(*digitata);
        if (credenziali)
            return true;
        console.Segnala(QStringLiteral("Password non valida."));
    }
    return false;
}

// The password of the new record, required; confirmed when a person types it.
bool PasswordNuova(Console& console, Registrazione& nuova) {
    const std::optional<QString> password =
        console.LeggiPassword(QStringLiteral("Password da memorizzare: "));
    if (!password) {
        console.Segnala(QStringLiteral("Nessuna password letta."));
        return false;
    }
    // An empty password is refused. A script gives it in a single line, with no confirmation
    // asked.
    if (password->isEmpty()) {
        console.Segnala(QStringLiteral("Digitare la password."));
        return false;
    }
    if (console.Interattiva()) {
        const std::optional<QString> conferma =
            console.LeggiPassword(QStringLiteral("Conferma password: "));
        // End of input at the confirmation also counts as different, since an empty optional never
        // equals one holding the password.
        if (conferma != password) {
            console.Segnala(QStringLiteral("Le due password sono diverse!"));
            return false;
        }
    }
    nuova[CampoPassword] = *password;
    return true;
}

// The new password that encrypting asks for, typed twice by a person, one line for a script;
// never the one Systm2.dll holds (ControllaPasswordCifratura).
std::optional<QString> PasswordCifratura(Console& console, const Credenziali* attuali) {
    std::optional<QString> nuova =
        console.LeggiPassword(QStringLiteral("Nuova password dell'archivio: "));
    if (!nuova) {
        console.Segnala(QStringLiteral("Nessuna password letta."));
        return std::nullopt;
    }
    if (console.Interattiva()) {
        std::optional<QString> conferma =
            console.LeggiPassword(QStringLiteral("Conferma la nuova password: "));
        // Compared before the confirmation is wiped, and the comparison's result is kept so the
        // wipe cannot change it.
        const bool uguali = conferma == nuova;
        if (conferma)
            Cancella(*conferma);
        if (!uguali) {
            Cancella(*nuova);
            console.Segnala(QStringLiteral("Le due password sono diverse!"));
            return std::nullopt;
        }
    }
    try {
        // Passes the archive's current password only when AccessoConsentito verified one. A
        // refusal arrives as Errore, and its message is shown after the new password is wiped.
        ControllaPasswordCifratura(CartellaWindows, *nuova, attuali ? &attuali->password : nullptr);
    } catch (const Errore& e) {
        Cancella(*nuova);
        console.Segnala(Riga(e.messaggio()));
        return std::nullopt;
    }
    // No one to ask "Usare comunque questa password?" here: a warning instead.
    AvvisaSeDebole(*nuova, console);
    return nuova;
}

// The new password of cifra and its keys, derived before the archive is touched: a kill
// during the derivation leaves it as it was at rest.
struct NuovaCifratura {
    QString password;
    // Derived in Servi by ChiaviNuove from the password, then moved into the archive by
    // Archivio::Cifra.
    cifratura::Chiavi chiavi;
};

// While the archive is in the open state, the signals that ask the tool to stop wait: the
// archive is closed (scrambled) first, and they are served when the state is back, by the
// program's handlers and then as the signal asks. Nothing waits for a person meanwhile; a
// listing may wait for the pipe it writes to, and a reader that goes away (SIGPIPE, held too)
// makes the remaining writes fail at once, so the archive is closed soon after either way.
class SegnaliInAttesa {
public:
    // Blocks the five signals for this thread only and saves the mask that was in force before, so
    // signals already blocked stay blocked afterwards.
    SegnaliInAttesa() {
        sigset_t segnali;
        sigemptyset(&segnali);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            sigaddset(&segnali, s);
        pthread_sigmask(SIG_BLOCK, &segnali, &precedenti_);
    }
    // Putting back the earlier mask delivers whatever arrived in the meantime. Lavora declares
    // this object before the Archivio, so the archive is destroyed first and the signals come
    // last.
    ~SegnaliInAttesa() { pthread_sigmask(SIG_SETMASK, &precedenti_, nullptr); }
    SegnaliInAttesa(const SegnaliInAttesa&) = delete;
    SegnaliInAttesa& operator=(const SegnaliInAttesa&) = delete;

private:
    sigset_t precedenti_;
};

// A value on one line: backslash, tab, line breaks and NUL written as \\, \t, \r, \n, \0.
QString Tabulato(const QString& valore) {
    // The characters that would otherwise break the tab-separated, one-line-per-record layout of
    // elenca.
    const auto speciale = [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\n') || c.isNull();
    };
    // The common case needs no change, so the value is returned without building a new string.
    if (std::none_of(valore.begin(), valore.end(), speciale))
        return valore;
    QString riga;
    // At least one escape adds a character, so this reserve is a lower bound: "a\tb" becomes a,
    // backslash, t, b, four characters in place of three.
    riga.reserve(valore.size());
    for (const QChar c : valore) {
        switch (c.unicode()) {
        case u'\\':
            riga += QLatin1String("\\\\");
            break;
        case u'\t':
            riga += QLatin1String("\\t");
            break;
        case u'\r':
            riga += QLatin1String("\\r");
            break;
        case u'\n':
            riga += QLatin1String("\\n");
            break;
        // A NUL character becomes a backslash followed by 0.
        case u'\0':
            riga += QLatin1String("\\0");
            break;
        default:
            riga += c;
        }
    }
    return riga;
}

// Lines handed to the console as the records come, a few thousand at a time: one write each,
// and memory that does not grow with the archive.
class Elenco {
public:
    // With --csv the header goes into the buffer first, so Fine writes it even when no record
    // follows.
    Elenco(Console& console, bool csv) : console_(console), csv_(csv) {
        if (csv_)
            testo_ = QString::fromUtf8(IntestazioneCsv(Tracciato::Klavo));
    }
    Elenco(const Elenco&) = delete;
    Elenco& operator=(const Elenco&) = delete;
    ~Elenco() { Cancella(testo_); }

    void Aggiungi(const Registrazione& r) {
        ++righe_;
        if (csv_) {
            testo_ += QString::fromUtf8(RigaCsv(Tracciato::Klavo, r));
        } else {
            for (int i = 0; i < NumeroCampi; ++i) {
                if (i > 0)
                    testo_ += QLatin1Char('\t');
                // Each value goes through Tabulato, so the tabs and newlines added here are the
                // only separators left.
                testo_ += Tabulato(r[static_cast<std::size_t>(i)]);
            }
            testo_ += QLatin1Char('\n');
        }
        // Flushes at 65536 characters (Blocco), so memory stays near one block whatever the
        // archive's size.
        if (testo_.size() >= Blocco)
            Svuota();
    }
    // What is left; the console ends the last line itself.
    void Fine() {
        // Removes the newline that ends the last record still held in the buffer. CSV rows keep
        // their line end.
        if (!csv_)
            testo_.chop(1);
        if (!testo_.isEmpty())
            Svuota();
    }
    // Counts records added, not lines written. Servi relies on this count to tell whether cerca
    // found anything.
    qsizetype Righe() const { return righe_; }

private:
    static constexpr qsizetype Blocco = 1 << 16;
    // The text is wiped before clear, so the values written do not stay in the freed buffer.
    void Svuota() {
        console_.Scrivi(testo_);
        Cancella(testo_);
        testo_.clear();
    }
    Console& console_;
    bool csv_;
    QString testo_;
    qsizetype righe_ = 0;
};

// An export written as the records come: the file, owner-only, takes its name once whole.
class FileEsportazione {
public:
    // The file is created with mode 0600. A failed open throws before any record is read.
    FileEsportazione(const QString& file, Tracciato tracciato)
        : file_(file), tracciato_(tracciato), nuovo_(file, 0600) {
        if (!nuovo_.Apri())
            Fallisce();
        // The header of the chosen format comes first, so an archive without records still exports
        // a header.
        buffer_ = IntestazioneCsv(tracciato_);
    }
    void Aggiungi(const Registrazione& r) {
        ++righe_;
        buffer_ += RigaCsv(tracciato_, r);
        // Flushes once 65536 bytes have piled up.
        if (buffer_.size() >= (1 << 16))
            Svuota();
    }
    void Fine() {
        Svuota();
        // Only the Fatto outcome counts as a finished export. Any other outcome throws, so the
        // final message is never printed for it.
        if (nuovo_.Conferma(true, true) != FileNuovo::Esito::Fatto)
            Fallisce();
    }
    qsizetype Righe() const { return righe_; }
    // Wipes what is still buffered, including after a throw that left records unwritten.
    ~FileEsportazione() { Cancella(buffer_); }

private:
    void Svuota() {
        if (!nuovo_.Scrivi(buffer_))
            Fallisce();
        Cancella(buffer_);
        buffer_.clear();
    }
    // The message is built from the file's name and the reason FileNuovo gives.
    [[noreturn]] void Fallisce() { throw Errore(MessaggioScrittura(file_, nuovo_.Errore())); }
    QString file_;
    Tracciato tracciato_;
    FileNuovo nuovo_;
    QByteArray buffer_;
    qsizetype righe_ = 0;
};

// copie and ripristina (CopieArchivio.h).
int ServiCopie(const Richiesta& r, Console& console) {
    // r.file holds the copy's name for ripristina.
    return r.comando == Comando::Copie ? ElencaCopie(console) : RipristinaDaCopia(r.file, console);
}

// The work done while the archive is open. Listings go out while it is: the signals that ask
// the tool to stop wait meanwhile (a broken pipe among them), so the archive is closed first.
struct Risultato {
    // Records written for elenca, esporta and cerca; findings for controlla.
    qsizetype righe = 0;
    // Records in the archive after the command ran, read before closing.
    qsizetype conteggio = 0;
    EsitoImportazione importazione;
    // Encrypted when opened.
    bool cifrato = false;
    // cifra: what became of the plain copies.
    QString copie;
};

// Opens the archive with the credentials moved in, does the one command, makes a copy after a
// change and closes the archive. nuova is used only by cifra. daImportare was read from the file
// before any password was asked.
Risultato Lavora(const Richiesta& r, const QList<Registrazione>& daImportare,
                 std::optional<Credenziali> credenziali, NuovaCifratura* nuova, Console& console) {
    Risultato esito;
    // Declared before the archive, so the signals are held from before opening until after the
    // archive is destroyed.
    SegnaliInAttesa segnali;
    Archivio archivio(CartellaWindows, Archivio::Uso::RigaComando);
    if (credenziali)
        archivio.ImpostaCredenziali(std::move(*credenziali));
    if (r.accettaNonCifrato)
        archivio.AccettaNonCifrato();
    // Apri can throw ErroreArchivio with NonPiuCifrato, which Servi turns into its message.
    archivio.Apri();
    // Read just after opening, before Cifra or Decifra change it, so Servi can report a state that
    // changed since its own check.
    esito.cifrato = archivio.Cifrato();
    Registrazioni& dati = archivio.Dati();
    switch (r.comando) {
    case Comando::Elenca: {
        Elenco elenco(console, r.csv);
        dati.PerOgni([&elenco](const Registrazione& x) { elenco.Aggiungi(x); });
        // Checked before Fine, while Righe is still the number of records. With --csv the header
        // alone is the output, with no message.
        if (elenco.Righe() == 0 && !r.csv)
            console.Segnala(QStringLiteral("L'archivio è vuoto."));
        elenco.Fine();
        esito.righe = elenco.Righe();
        break;
    }
    case Comando::Esporta: {
        FileEsportazione file(r.file, r.tracciato);
        dati.PerOgni([&file](const Registrazione& x) { file.Aggiungi(x); });
        file.Fine();
        esito.righe = file.Righe();
        break;
    }
    case Comando::Cerca: {
        // Created on the first match only, so a search that finds nothing writes nothing, not even
        // the CSV header.
        std::optional<Elenco> elenco;
        for (bool trovata = dati.TrovaPrimo(r.campo, r.testo); trovata;
             trovata = dati.TrovaSuccessivo(r.campo, r.testo)) {
            if (!elenco)
                elenco.emplace(console, r.csv);
            // Valori gives the record found by the last TrovaPrimo or TrovaSuccessivo.
            elenco->Aggiungi(dati.Valori());
        }
        if (elenco) {
            elenco->Fine();
            esito.righe = elenco->Righe();
        }
        break;
    }
    case Comando::Aggiungi:
        dati.Aggiungi(r.nuova);
        break;
    case Comando::Importa:
        esito.importazione = Importa(dati, daImportare);
        break;
    case Comando::Cifra:
        // The keys were derived before opening, so only the rewrite happens while the archive is
        // open. The plain copies are replaced only after Cifra returned without throwing.
        if (nuova) {
            archivio.Cifra(nuova->password, std::move(nuova->chiavi));
            esito.copie = SostituisciCopie(archivio);
        }
        break;
    case Comando::Copie:
    case Comando::Ripristina:
        break; // served by ServiCopie
    case Comando::Decifra:
        archivio.Decifra();
        break;
    case Comando::Controlla: {
        // The findings name records and reasons only: nothing of a password goes out.
        const QList<Registrazione> tutte = dati.Tutte();
        const QList<Segnalazione> trovate = ControllaPassword(tutte);
        for (const Segnalazione& s : trovate)
            console.Scrivi(TestoSegnalazione(s, tutte[s.posizione]));
        esito.righe = trovate.size();
        break;
    }
    }
    // Read again here because aggiungi, importa, cifra and decifra change the count.
    esito.conteggio = archivio.Dati().Conteggio();
    const bool modifica = r.comando == Comando::Aggiungi || r.comando == Comando::Importa ||
                          r.comando == Comando::Cifra || r.comando == Comando::Decifra;
    // Only the four commands that change the archive make a copy, still before closing.
    // CopiaDovuta swallows its own failures.
    if (modifica)
        CopiaDovuta(archivio);
    // Closed before returning, so the stop signals held since the start are served only
    // afterwards.
    archivio.Chiudi();
    return esito;
}

// Order matters: the import file, the derivation cost and lost encryption are checked first, then
// passwords are asked and keys derived, and only then is the archive opened.
int Servi(const Richiesta& r, Console& console) {
    if (r.comando == Comando::Copie || r.comando == Comando::Ripristina)
        return ServiCopie(r, console);
    QList<Registrazione> daImportare;
    if (r.comando == Comando::Importa) {
        // The whole file is read and parsed before any password is asked. A file without records
        // is reported as a success, and the archive is never opened.
        daImportare = LeggiCsv(LeggiFile(r.file));
        if (daImportare.isEmpty()) {
            console.Segnala(QStringLiteral("Nessuna registrazione nel file %1.").arg(r.file));
            return UscitaRiuscita;
        }
    }
    // Before any password is asked, and so before any derivation runs.
    if (const std::optional<cifratura::Parametri> costo = CostoVerifica(CartellaWindows);
        costo && derivazione::CostoElevato(*costo)) {
        // Without the option the archive is refused. With it, ConsentiCostoElevato lets the
        // derivation run at that cost.
        if (!r.costoElevato) {
            console.Segnala(cifratura::MessaggioCostoElevato(*costo) +
                            QStringLiteral("\nSe il file è davvero il proprio archivio, per "
                                           "aprirlo comunque aggiungere --costo-elevato."));
            return UscitaNonRiuscita;
        }
        cifratura::ConsentiCostoElevato(true);
    }
    // Built once because it is used twice: for the check below and for NonPiuCifrato thrown while
    // opening.
    const QString nonPiuCifrato =
        MessaggioNonPiuCifrato(CartellaWindows) +
        QStringLiteral("\nSe si sa perché, per aprirlo comunque aggiungere --accetta-non-cifrato.");
    // The folder is marked as once encrypted but the archive now is not. Unless the option is
    // given, this is refused before any password is asked.
    if (!r.accettaNonCifrato && SegnoCifratura(CartellaWindows) &&
        !ArchivioCifrato(CartellaWindows)) {
        console.Segnala(nonPiuCifrato);
        return UscitaNonRiuscita;
    }
    const bool cifrato = ArchivioCifrato(CartellaWindows);
    // Nothing to do, so no password is asked and nothing is opened.
    if (r.comando == Comando::Cifra && cifrato) {
        console.Scrivi(QStringLiteral("L'archivio era già cifrato."));
        return UscitaRiuscita;
    }
    if (r.comando == Comando::Decifra) {
        if (!cifrato) {
            console.Scrivi(QStringLiteral("L'archivio non era cifrato."));
            return UscitaRiuscita;
        }
        // Before the password, so that a person can still stop here.
        console.Segnala(QStringLiteral(
            "Attenzione: l'archivio torna ai formati non cifrati. Le registrazioni saranno "
            "leggibili da chi ha accesso ai file dell'archivio, e la password dell'archivio sarà "
            "di nuovo memorizzata in forma recuperabile nel file Systm2.dll: chi legge quel "
            "file, o una sua copia, la scopre. Da allora non usarla per cifrare altro."));
    }
    std::optional<Credenziali> credenziali;
    if (!AccessoConsentito(console, credenziali))
        return UscitaNonRiuscita;
    // A copy, since r is const and PasswordNuova fills in the password field.
    Registrazione nuova = r.nuova;
    if (r.comando == Comando::Aggiungi && !PasswordNuova(console, nuova))
        return UscitaNonRiuscita;
    std::optional<NuovaCifratura> daCifrare;
    // Wipes the new password on every way out from here, exceptions included.
    const auto cancella = qScopeGuard([&daCifrare] {
        if (daCifrare)
            Cancella(daCifrare->password);
    });
    if (r.comando == Comando::Cifra) {
        std::optional<QString> password =
            PasswordCifratura(console, credenziali ? &*credenziali : nullptr);
        if (!password)
            return UscitaNonRiuscita;
        daCifrare = NuovaCifratura{std::move(*password), {}};
        // The derivation runs here, before Lavora opens the archive.
        daCifrare->chiavi = ChiaviNuove(Segreto::DaTesto(daCifrare->password));
    }

    Risultato esito;
    // These commands never change the archive.
    const bool soloLettura = r.comando == Comando::Elenca || r.comando == Comando::Cerca ||
                             r.comando == Comando::Esporta || r.comando == Comando::Controlla;
    // Reading an archive that does not exist yet does not create it.
    const bool aperto = !soloLettura || StatoArchivio(CartellaWindows) != StatoFile::Assente;
    if (aperto) {
        // The request is copied with the new record's password added, since r itself stays
        // unchanged.
        Richiesta completa = r;
        completa.nuova = nuova;
        try {
            esito = Lavora(completa, daImportare, std::move(credenziali),
                           daCifrare ? &*daCifrare : nullptr, console);
        } catch (const ErroreArchivio& e) {
            // Only lost encryption is turned into a message here; any other failure is rethrown to
            // the caller.
            if (e.codice() != CodiceArchivio::NonPiuCifrato)
                throw;
            console.Segnala(nonPiuCifrato);
            return UscitaNonRiuscita;
        }
    }

    switch (r.comando) {
    case Comando::Elenca:
        // With no archive, the output matches that of an empty one: the message, or with --csv the
        // header alone.
        if (!aperto && !r.csv)
            console.Segnala(QStringLiteral("L'archivio è vuoto."));
        else if (!aperto)
            console.Scrivi(QString::fromUtf8(IntestazioneCsv(Tracciato::Klavo)));
        return UscitaRiuscita;
    case Comando::Cerca:
        // A search that finds nothing exits with 1, so scripts can test for it.
        if (esito.righe == 0) {
            console.Segnala(QStringLiteral("Testo non trovato in ") + NomeCampo(r.campo));
            return UscitaNonRiuscita;
        }
        return UscitaRiuscita;
    case Comando::Controlla:
        if (esito.righe == 0)
            console.Segnala(QStringLiteral("Nessuna password debole, ripetuta, uguale allo User "
                                           "ID o con il nome del sito."));
        return UscitaRiuscita;
    case Comando::Esporta:
        // An export with no archive still creates the file, holding the header alone and written
        // with restricted access.
        if (!aperto)
            ScriviFile(r.file, IntestazioneCsv(r.tracciato), Accesso::Riservato);
        console.Scrivi(
            QStringLiteral("%1 registrazioni esportate in %2.").arg(esito.righe).arg(r.file));
        // Said after the export, since the file was written anyway.
        if (r.tracciato == Tracciato::Firefox)
            console.Segnala(QStringLiteral("Firefox non ha una colonna per le note: le "
                                           "Informazioni non sono nel file."));
        return UscitaRiuscita;
    case Comando::Aggiungi:
        console.Scrivi(
            QStringLiteral("Registrazione aggiunta: %1 nell'archivio.").arg(esito.conteggio));
        return UscitaRiuscita;
    case Comando::Importa:
        console.Scrivi(QStringLiteral("%1 registrazioni importate: %2 nell'archivio.")
                           .arg(esito.importazione.aggiunte)
                           .arg(esito.conteggio));
        // Records imported without a password are kept, and the person is told what a later change
        // in the window will ask.
        if (esito.importazione.senzaPassword > 0)
            console.Segnala(QStringLiteral("%1 senza password: nella finestra dell'archivio, "
                                           "per salvarle dopo una modifica bisognerà "
                                           "digitarla.")
                                .arg(esito.importazione.senzaPassword));
        // Duplicates are skipped and only counted.
        if (esito.importazione.doppie > 0)
            console.Segnala(QStringLiteral("%1 già presenti nell'archivio (stessi URL, UserID e "
                                           "Password), saltate.")
                                .arg(esito.importazione.doppie));
        return UscitaRiuscita;
    case Comando::Cifra:
        // Servi already stopped for an archive it found encrypted. esito.cifrato covers the
        // archive turning out encrypted when Lavora opened it.
        console.Scrivi(
            esito.cifrato
                ? QStringLiteral("L'archivio era già cifrato.")
                : QStringLiteral("Archivio cifrato: %1 registrazioni.").arg(esito.conteggio));
        if (!esito.copie.isEmpty())
            console.Segnala(esito.copie);
        return UscitaRiuscita;
    case Comando::Copie:
    case Comando::Ripristina:
        break; // served by ServiCopie
    case Comando::Decifra:
        console.Scrivi(
            !esito.cifrato
                ? QStringLiteral("L'archivio non era cifrato.")
                : QStringLiteral("Archivio decifrato: %1 registrazioni.").arg(esito.conteggio));
        return UscitaRiuscita;
    }
    return UscitaRiuscita;
}

} // namespace

// The help text, also returned for -h, --aiuto and --help.
QString UsoArchivio() {
    return QStringLiteral(
        "Uso: klavo-cli archivio elenca [--csv]\n"
        "     klavo-cli archivio cerca CAMPO TESTO [--csv]\n"
        "     klavo-cli archivio aggiungi [--url TESTO] [--userid TESTO] [--informazioni TESTO]\n"
        "     klavo-cli archivio esporta FILE.csv\n"
        "     klavo-cli archivio importa FILE.csv\n"
        "     klavo-cli archivio cifra | decifra\n"
        "     klavo-cli archivio copie | ripristina COPIA\n"
        "     klavo-cli archivio controlla\n"
        "Opzioni di ogni comando: [--costo-elevato] [--accetta-non-cifrato]\n"
        "\n"
        "L'archivio password di Klavo, lo stesso della finestra Archivio Password.\n"
        "\n"
        "  elenca    scrive ogni registrazione su una riga: URL, UserID, Password e\n"
        "            Informazioni separati da tabulazioni (\\t, \\r, \\n, \\0 e \\\\ dentro i\n"
        "            valori);\n"
        "            con --csv, in formato CSV con intestazione\n"
        "  cerca     le registrazioni il cui CAMPO (URL, UserID, Password o Informazioni) è\n"
        "            uguale al TESTO, senza distinguere maiuscole e minuscole, come Trova\n"
        "  aggiungi  una nuova registrazione; la password si digita al terminale, senza eco e\n"
        "            due volte, oppure si legge da una riga dell'ingresso standard\n"
        "  esporta   scrive ogni registrazione nel FILE CSV (UTF-8, leggibile solo dal\n"
        "            proprietario); con --formato firefox, chrome, bitwarden o keepassxc\n"
        "            nel tracciato che quel programma importa (Firefox non ha le note)\n"
        "  importa   aggiunge le registrazioni del FILE: CSV di Klavo, Firefox, Chrome, Edge,\n"
        "            Bitwarden, KeePassXC o con colonne dai nomi consueti (url, username,\n"
        "            password, notes...), oppure il JSON non cifrato di Bitwarden. Titolo,\n"
        "            cartella, TOTP e campi personalizzati vanno nelle Informazioni come\n"
        "            \"Nome: ...\", \"Cartella: ...\"; le righe senza password si importano;\n"
        "            quelle già presenti (stessi URL, UserID e Password) si saltano e si\n"
        "            contano; se una riga è errata non si aggiunge nulla\n"
        "  cifra     cifra l'archivio (Argon2id e XChaCha20-Poly1305) con una NUOVA password,\n"
        "            chiesta dopo quella attuale (due volte al terminale, una riga da script):\n"
        "            non può essere quella attuale, che il file Systm2.dll e ogni sua copia\n"
        "            contengono in forma recuperabile; serve anche se l'archivio non ne ha.\n"
        "            Da allora nessuna registrazione resta in chiaro sul disco, neppure\n"
        "            mentre è aperto, e la vecchia password non lo apre più\n"
        "  copie     elenca le copie automatiche dell'archivio (cartella copie dei dati,\n"
        "            fatte dopo ogni modifica, al più una ogni 5 minuti)\n"
        "  ripristina rimette la COPIA al posto dell'archivio, conservando quello attuale\n"
        "            come copia\n"
        "  decifra   riporta l'archivio ai formati non cifrati: le registrazioni tornano\n"
        "            leggibili da chi ha accesso ai file e la password torna in forma\n"
        "            recuperabile in Systm2.dll (un avviso sull'errore standard lo ricorda\n"
        "            prima di chiedere la password: per fermarsi, Ctrl+C)\n"
        "  controlla le registrazioni con una password debole, usata anche in altre\n"
        "            registrazioni, uguale allo UserID o che lo contiene, o che contiene il\n"
        "            nome del sito: una riga per registrazione e motivo, senza la password\n"
        "\n"
        "  --costo-elevato        apre comunque un archivio cifrato che chiede più di 4\n"
        "                         volte la memoria e il tempo consueti (potrebbe essere un\n"
        "                         file preparato per bloccare il computer); senza, è\n"
        "                         rifiutato prima di qualsiasi calcolo della chiave\n"
        "  --accetta-non-cifrato  apre comunque un archivio non cifrato (o mancante) là dove\n"
        "                         l'archivio di questo utente era cifrato; senza, è\n"
        "                         rifiutato: può essere stato sostituito\n"
        "\n"
        "Se l'archivio è protetto da password, la si digita per prima (tre tentativi al\n"
        "terminale) oppure la si legge dalla prima riga dell'ingresso standard. Un archivio\n"
        "aperto nella finestra Archivio Password non si tocca; uno lasciato aperto da un Klavo\n"
        "terminato in modo anomalo si recupera e si richiude.\n"
        "Stato di uscita: 0 riuscito; 1 rifiutato, non riuscito o testo non trovato; 2 riga di\n"
        "comando errata.\n");
}

// Help wins wherever it appears among the arguments, even after -- or in place of a value.
int EseguiArchivio(const QStringList& argomenti, Console& console) {
    if (argomenti.contains(QLatin1String("-h")) || argomenti.contains(QLatin1String("--aiuto")) ||
        argomenti.contains(QLatin1String("--help"))) {
        console.Scrivi(UsoArchivio());
        return UscitaRiuscita;
    }
    Richiesta richiesta;
    // Only the command line is checked here. Nothing is read from the archive before it is known
    // to be valid.
    if (const std::optional<QString> errore = Analizza(argomenti, richiesta)) {
        console.Segnala(*errore + QStringLiteral("\nPer l'aiuto: klavo-cli archivio --aiuto"));
        // A bad command line gives its own exit status, different from a failure.
        return UscitaRigaErrata;
    }
    try {
        // Any Errore thrown while serving the command, including one rethrown from Lavora, ends
        // here as a message and exit 1.
        return Servi(richiesta, console);
    } catch (const Errore& e) {
        console.Segnala(Riga(e.messaggio()));
        return UscitaNonRiuscita;
    }
}

} // namespace klavo::cli
