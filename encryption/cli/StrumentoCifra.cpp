#include "encryption/cli/StrumentoCifra.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/RigaOpzioni.h"
#include "encryption/Codifica.h"
#include "encryption/NomiCriptati.h"
#include "encryption/Operazioni.h"
#include "generator/cli/StrumentoPassword.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace klavo::cli {

namespace {

struct Richiesta {
    bool cripta = true;
    // The safe path unless the person asks for one of the old algorithms.
    Algoritmo algoritmo = Algoritmo::Forte;
    bool antiBruteForce = false;
    bool elimina = false;
    // Forte files whose header asks a high cost are derived all the same.
    bool costoElevato = false;
    QStringList file;
};

QString Riga(QString testo) {
    return testo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

const QString NomeNonRiconosciuto =
    QStringLiteral("Nome di file criptato non riconosciuto: il suffisso deve essere .Vft.###, "
                   ".Vff.###, .Sft.###, .Sff.### o .Fft.###.");

// Files of this many megabytes or fewer are done before a progress line could be read.
constexpr qint64 MegabyteSenzaAvanzamento = 8;

// The routine's messages, each after the name of its file; no large-file question here. A large
// file's progress is a line of its own, cleared when the file is done.
class Risposte : public operazioni::Interlocutore {
public:
    Risposte(Console& console, const QString& file) : console_(console), file_(file) {}
    void Inizio(qsizetype, bool) override {}
    void Fine(qsizetype, const operazioni::Risultato& risultato) override {
        risultato_ = risultato;
        using S = operazioni::Stato;
        switch (risultato.stato) {
        case S::PasswordNonValida:
            // A Forte file cannot tell a wrong password from a changed file.
            Segnala(LetteraAlgoritmo(file_) == QLatin1Char('F')
                        ? MessaggioForte({forte::Risultato::PasswordODanni}, file_).testo
                        : QStringLiteral("Password non valida per ") + file_);
            break;
        case S::NomeNonRiconosciuto:
            Segnala(NomeNonRiconosciuto);
            break;
        case S::CostoRifiutato:
            Segnala(MessaggioForte({forte::Risultato::CostoElevato}, file_).testo);
            break;
        case S::ControlloNonRiuscito: // told by the run
        case S::Criptato:
        case S::Decriptato:
            break;
        }
    }
    // What the file's run came to.
    Esito EsitoFile() const {
        return risultato_.stato == operazioni::Stato::Criptato ||
                       risultato_.stato == operazioni::Stato::Decriptato
                   ? risultato_.esito
                   : Esito::Rifiutato;
    }
    bool ProseguiFileGrande(const Messaggio&) override { return true; }
    void Mostra(const Messaggio& messaggio) override { Segnala(messaggio.testo); }
    void Avanzamento(qint64 blocco, qint64 megabyte) override {
        if (megabyte <= MegabyteSenzaAvanzamento)
            return;
        const qint64 fatti = std::min(blocco - 1, megabyte);
        const int percentuale = static_cast<int>(fatti * 100 / megabyte);
        if (percentuale == percentuale_)
            return;
        percentuale_ = percentuale;
        console_.Avanzamento(QStringLiteral("%1: %2% (%3 di %4 MB)")
                                 .arg(QFileInfo(file_).fileName())
                                 .arg(percentuale)
                                 .arg(fatti)
                                 .arg(megabyte));
    }
    void Segnala(const QString& testo) {
        console_.Segnala(file_ + QStringLiteral(": ") + Riga(testo));
    }
    void ChiudiAvanzamento() {
        if (percentuale_ >= 0)
            console_.Avanzamento(QString());
        percentuale_ = -1;
    }

private:
    Console& console_;
    const QString& file_;
    int percentuale_ = -1;
    operazioni::Risultato risultato_{operazioni::Stato::ControlloNonRiuscito};
};

// The reason the command line is wrong, or nothing.
// The options of cripta and decripta; those that choose the algorithm or Anti Brute-Force are
// refused by decripta, which reads both from each name.
const QList<riga::Opzione> OpzioniCifra{
    {QStringLiteral("sicuro"), QLatin1Char('s')},
    {QStringLiteral("veloce"), QLatin1Char('v')},
    {QStringLiteral("forte"), QLatin1Char('f')},
    {QStringLiteral("anti-brute-force"), QLatin1Char('a')},
    {QStringLiteral("elimina"), QLatin1Char('e')},
    {QStringLiteral("costo-elevato")},
    {QStringLiteral("aiuto"), QLatin1Char('h')},
    {QStringLiteral("help")},
};

bool Aiuto(const riga::Analisi& analisi) {
    return analisi.Presente(QStringLiteral("aiuto")) || analisi.Presente(QStringLiteral("help"));
}

// The reason the command line is wrong, or nothing.
std::optional<QString> Analizza(const QStringList& argomenti, Richiesta& richiesta) {
    if (argomenti.isEmpty())
        return QStringLiteral("Indicare cripta o decripta.");
    const QString& comando = argomenti.first();
    if (comando == QLatin1String("decripta"))
        richiesta.cripta = false;
    else if (comando != QLatin1String("cripta"))
        return QStringLiteral("Comando sconosciuto: %1").arg(comando);
    const riga::Analisi analisi = riga::Analizza(argomenti.sliced(1), OpzioniCifra);
    if (analisi.errore)
        return analisi.errore;
    for (const riga::Trovata& t : analisi.opzioni) {
        if (t.nome == QLatin1String("elimina")) {
            richiesta.elimina = true;
        } else if (t.nome == QLatin1String("costo-elevato")) {
            if (richiesta.cripta)
                return QStringLiteral("Opzione valida solo per decripta: %1").arg(t.scritta);
            richiesta.costoElevato = true;
        } else if (!richiesta.cripta) {
            return QStringLiteral("Opzione non valida per decripta: %1 (algoritmo e Anti "
                                  "Brute-Force si leggono dal nome del file).")
                .arg(t.scritta);
        } else if (t.nome == QLatin1String("veloce")) {
            richiesta.algoritmo = Algoritmo::Veloce;
        } else if (t.nome == QLatin1String("sicuro")) {
            richiesta.algoritmo = Algoritmo::Sicuro;
        } else if (t.nome == QLatin1String("forte")) {
            richiesta.algoritmo = Algoritmo::Forte;
        } else if (t.nome == QLatin1String("anti-brute-force")) {
            richiesta.antiBruteForce = true;
        }
    }
    richiesta.file = analisi.argomenti;
    if (richiesta.file.isEmpty())
        return QStringLiteral("Nessun file indicato.");
    if (richiesta.algoritmo == Algoritmo::Forte && richiesta.antiBruteForce)
        return QStringLiteral("Con l'algoritmo Forte (predefinito) l'opzione Anti Brute-Force non "
                              "si usa: il file verifica sempre la Password. Per usarla indicare "
                              "-s o -v.");
    return std::nullopt;
}

// The password as the dialog validates it: asked twice when a person encrypts.
std::optional<QString> Password(const Richiesta& richiesta, Console& console) {
    const std::optional<QString> password = console.LeggiPassword(QStringLiteral("Password: "));
    if (!password) {
        console.Segnala(QStringLiteral("Nessuna Password letta."));
        return std::nullopt;
    }
    if (const std::optional<Messaggio> rifiuto =
            RifiutoPassword(*password, richiesta.cripta,
                            richiesta.antiBruteForce || richiesta.algoritmo == Algoritmo::Forte)) {
        console.Segnala(Riga(rifiuto->testo));
        return std::nullopt;
    }
    if (richiesta.cripta && console.Interattiva()) {
        const std::optional<QString> conferma =
            console.LeggiPassword(QStringLiteral("Conferma Password: "));
        if (!conferma || conferma->isEmpty()) {
            console.Segnala(
                QStringLiteral("Per continuare occorre digitare nuovamente la password."));
            return std::nullopt;
        }
        if (*conferma != *password) {
            console.Segnala(QStringLiteral("Sono state inserite due Password diverse.\nDigitare "
                                           "nuovamente la Password, quindi confermarla."));
            return std::nullopt;
        }
    }
    // Forte protects for real; no one to ask here whether a weak password will do.
    if (richiesta.cripta && richiesta.algoritmo == Algoritmo::Forte)
        AvvisaSeDebole(*password, console);
    return password;
}

// The checks the program makes when a file is chosen; the reason for refusing it, or nothing.
std::optional<QString> Scelta(const QString& file, bool cripta, qint64& lunghezza) {
    if (cripta && FileCriptato(file))
        return QStringLiteral("Il file specificato è già criptato");
    // One lstat for every check: a run of thousands of small files pays it for each.
    struct stat st {};
    const bool trovato = lstat(QFile::encodeName(file).constData(), &st) == 0;
    if (trovato && S_ISLNK(st.st_mode))
        return Riga(RifiutoCollegamento(file).testo);
    if (!trovato || !S_ISREG(st.st_mode))
        return QStringLiteral("Nome di file non valido");
    lunghezza = st.st_size;
    if (st.st_size <= 1)
        return cripta ? QStringLiteral("File a lunghezza zero.")
                      : QStringLiteral("Il file criptato è vuoto!");
    if (!cripta && !FileCriptato(file))
        return QStringLiteral("Il file specificato non è un file criptato (.###).");
    if (!cripta && !NomeRiconosciuto(file))
        return NomeNonRiconosciuto;
    return std::nullopt;
}

// What the files of a run said, kept to be written out in the files' order.
class ConsoleRegistrata : public Console {
public:
    bool Interattiva() const override { return false; }
    std::optional<QString> LeggiPassword(const QString&) override { return std::nullopt; }
    void Scrivi(const QString& riga) override { righe_.push_back({false, riga}); }
    void Segnala(const QString& riga) override { righe_.push_back({true, riga}); }
    void Riversa(Console& console) {
        for (const auto& [errore, riga] : righe_)
            errore ? console.Segnala(riga) : console.Scrivi(riga);
        righe_.clear();
    }

private:
    std::vector<std::pair<bool, QString>> righe_;
};

// One file of the run, its lines to console; false when it was not done as asked (a source that
// was to be deleted and stays included).
bool UnFile(const QString& file, const Richiesta& richiesta, const QString& password,
            const operazioni::Opzioni& opzioni, operazioni::Cifratura* cifratura,
            forte::Corsa& corsa, Console& console) {
    Risposte risposte(console, file);
    if (richiesta.cripta)
        cifratura->Esegui({file}, risposte, corsa);
    else
        operazioni::Decripta({file}, password, opzioni, risposte, corsa);
    risposte.ChiudiAvanzamento();
    const Esito esito = risposte.EsitoFile();
    if (esito == Esito::Fatto || esito == Esito::OrigineConservata)
        console.Scrivi(file + (richiesta.cripta ? QStringLiteral("   (Criptato)")
                                                : QStringLiteral("   (Decriptato)")));
    return esito == Esito::Fatto;
}

// Encrypting many small files, most of the time goes to the system creating each output: two
// threads share the files beside the first, which made the run's keys ready (Forte's key, the
// check block), each with its own copy of them. They take the files in batches, and whichever
// finishes a batch writes the lines of every batch done in the files' order, as one thread
// writes them; neither waits for the other. False when a file was not done as asked.
bool CriptaAffiancati(const QStringList& file, qsizetype primo, const Richiesta& richiesta,
                      const operazioni::Opzioni& opzioni, operazioni::Cifratura& cifratura,
                      const forte::Corsa& corsa, Console& console) {
    constexpr qsizetype Lotto = 32;
    const qsizetype lotti = (file.size() - primo + Lotto - 1) / Lotto;
    const auto inizio = [&](qsizetype lotto) { return primo + lotto * Lotto; };
    const auto fine = [&](qsizetype lotto) { return std::min(file.size(), inizio(lotto + 1)); };
    std::vector<ConsoleRegistrata> righe(static_cast<std::size_t>(file.size()));
    std::vector<char> riusciti(static_cast<std::size_t>(file.size()), 0);
    std::vector<char> pronti(static_cast<std::size_t>(lotti), 0);
    std::atomic<qsizetype> prossimo{0};
    std::mutex mutex;
    qsizetype scritti = 0;
    bool tutti = true;
    const auto lavora = [&] {
        forte::Corsa propria;
        propria.Affianca(corsa);
        for (qsizetype l; (l = prossimo.fetch_add(1)) < lotti;) {
            for (qsizetype i = inizio(l); i < fine(l); ++i)
                riusciti[static_cast<std::size_t>(i)] =
                    UnFile(file[i], richiesta, {}, opzioni, &cifratura, propria,
                           righe[static_cast<std::size_t>(i)]);
            const std::lock_guard<std::mutex> blocco(mutex);
            pronti[static_cast<std::size_t>(l)] = 1;
            for (; scritti < lotti && pronti[static_cast<std::size_t>(scritti)]; ++scritti)
                for (qsizetype i = inizio(scritti); i < fine(scritti); ++i) {
                    righe[static_cast<std::size_t>(i)].Riversa(console);
                    tutti = tutti && riusciti[static_cast<std::size_t>(i)] != 0;
                }
        }
    };
    std::thread altro(lavora);
    lavora();
    altro.join();
    return tutti;
}

// Workers pay off from this many files, each small enough to show no progress line; one file
// named twice goes through one worker, as it always did.
constexpr qsizetype FileAffiancati = 64;

bool Affiancabili(const QStringList& file, const std::vector<qint64>& lunghezze) {
    if (file.size() < FileAffiancati || std::thread::hardware_concurrency() < 2)
        return false;
    if (std::any_of(lunghezze.begin(), lunghezze.end(),
                    [](qint64 l) { return l > MegabyteSenzaAvanzamento * 1024 * 1024; }))
        return false;
    const QDir qui = QDir::current();
    QSet<QString> nomi;
    for (const QString& f : file)
        nomi.insert(QDir::cleanPath(qui.absoluteFilePath(f)));
    return nomi.size() == file.size();
}

} // namespace

QString Uso() {
    return QStringLiteral(
        "Uso: klavo-cli cripta [opzioni] FILE...\n"
        "     klavo-cli decripta [-e] [--costo-elevato] FILE...\n"
        "     klavo-cli archivio ...   (l'archivio password: klavo-cli archivio --aiuto)\n"
        "     klavo-cli drive ...      (i drive virtuali: klavo-cli drive --aiuto)\n"
        "     klavo-cli password valuta   (la robustezza delle password lette, una per riga)\n"
        "\n"
        "Cripta o decripta i file indicati come Klavo. La Password si digita al terminale, senza\n"
        "eco (due volte per criptare), oppure si legge dalla prima riga dell'ingresso standard.\n"
        "\n"
        "Opzioni:\n"
        "  -f, --forte             algoritmo Forte (predefinito): cifratura autenticata\n"
        "                          (XChaCha20-Poly1305, chiave dalla Password con Argon2id); un\n"
        "                          file modificato o una Password errata vengono rifiutati senza\n"
        "                          scrivere nulla\n"
        "  -s, --sicuro            algoritmo Sicuro: solo contro uno sguardo casuale (vedi sotto)\n"
        "  -v, --veloce            algoritmo Veloce: cambia un byte su due, come Sicuro solo\n"
        "                          contro uno sguardo casuale\n"
        "  -a, --anti-brute-force  solo con -s o -v: nessun controllo della Password nel file\n"
        "                          criptato; con una Password errata il file verrà decriptato in\n"
        "                          modo non corretto\n"
        "  -e, --elimina           elimina il file origine dopo un'operazione completa\n"
        "  --costo-elevato         solo per decripta: accetta un file Forte che chiede più di 4\n"
        "                          volte il costo predefinito (passaggi x memoria, 4 x 256 MiB);\n"
        "                          senza, il file è rifiutato prima di ricavarne la chiave\n"
        "  -h, --aiuto             mostra questo aiuto\n"
        "  --version               mostra la versione di Klavo\n"
        "\n"
        "Veloce e Sicuro tengono lontano solo uno sguardo casuale: chi ha il file criptato ne\n"
        "rilegge la Password (dagli ultimi byte del file o, con -a, da una qualunque parte nota\n"
        "del contenuto). Non usare mai una loro Password per Forte o per l'archivio.\n"
        "\n"
        "Per decriptare, algoritmo e Anti Brute-Force si leggono dal nome del file.\n"
        "Stato di uscita: 0 tutti i file elaborati; 1 qualche file saltato, rifiutato o non\n"
        "riuscito; 2 riga di comando errata.\n");
}

QString Sinossi() {
    const QString uso = Uso();
    return uso.left(uso.indexOf(QLatin1String("\n\n")) + 1);
}

int Esegui(const QStringList& argomenti, Console& console) {
    // The help, alone or after a command, whatever else the line holds.
    const bool conComando = !argomenti.isEmpty() && !argomenti.first().startsWith(QLatin1Char('-'));
    if (Aiuto(riga::Analizza(conComando ? argomenti.sliced(1) : argomenti, OpzioniCifra))) {
        console.Scrivi(Uso());
        return UscitaRiuscita;
    }
    Richiesta richiesta;
    if (const std::optional<QString> errore = Analizza(argomenti, richiesta)) {
        console.Segnala(*errore + QLatin1Char('\n') + Sinossi() +
                        QStringLiteral("Per l'aiuto: klavo-cli --aiuto"));
        return UscitaRigaErrata;
    }
    int uscita = UscitaRiuscita;
    // The files are checked before the password is asked: a line of wrong names asks nothing.
    QStringList accettati;
    std::vector<qint64> lunghezze;
    for (const QString& file : std::as_const(richiesta.file)) {
        qint64 lunghezza = 0;
        if (const std::optional<QString> rifiuto = Scelta(file, richiesta.cripta, lunghezza)) {
            console.Segnala(file + QStringLiteral(": ") + *rifiuto);
            uscita = UscitaFileNonElaborati;
        } else {
            accettati.append(file);
            lunghezze.push_back(lunghezza);
        }
    }
    if (accettati.isEmpty())
        return uscita;
    const std::optional<QString> password = Password(richiesta, console);
    if (!password)
        return UscitaFileNonElaborati;
    operazioni::Opzioni opzioni;
    opzioni.algoritmo = richiesta.algoritmo;
    opzioni.antiBruteForce = richiesta.antiBruteForce;
    opzioni.eliminaOrigine = richiesta.elimina;
    opzioni.avanzamentoPezzi = true;

    // One run for every file: Forte derives its keys once, the check block is prepared once.
    forte::Corsa corsa;
    if (richiesta.costoElevato)
        corsa.ImpostaConfermaCosto([](forte::Parametri) { return true; });
    std::optional<operazioni::Cifratura> cifratura;
    if (richiesta.cripta) {
        try {
            cifratura.emplace(*password, opzioni);
        } catch (const Errore& e) {
            console.Segnala(Riga(e.messaggio()));
            return UscitaFileNonElaborati;
        }
    }
    const bool affiancati = richiesta.cripta && Affiancabili(accettati, lunghezze);
    for (qsizetype i = 0; i < accettati.size(); ++i) {
        if (affiancati && i == 1) {
            if (!CriptaAffiancati(accettati, 1, richiesta, opzioni, *cifratura, corsa, console))
                uscita = UscitaFileNonElaborati;
            break;
        }
        if (!UnFile(accettati[i], richiesta, *password, opzioni, cifratura ? &*cifratura : nullptr,
                    corsa, console))
            uscita = UscitaFileNonElaborati;
    }
    if (corsa.CostoRifiutato())
        console.Segnala(QStringLiteral("Per decriptare comunque i file che chiedono un costo "
                                       "elevato: klavo-cli decripta --costo-elevato FILE..."));
    return uscita;
}

} // namespace klavo::cli
