#include "encryption/Codifica.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/TestoFile.h"
#include "encryption/BloccoControllo.h"
#include "encryption/Forte.h"
#include "platform/Descrittore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo {

namespace {

Messaggio Avviso(const QString& testo, Icona icona) {
    return {testo, TitoloProgramma, icona, Pulsanti::OK, {}};
}

QString NonModificato(const QString& file) {
    return QStringLiteral("\r\n\r\nIl file \"%1\" non è stato modificato.").arg(file);
}

QString TestoCostoElevato(const QString& file) {
    return QStringLiteral(
               "Il file \"%1\" chiede, per ricavare la chiave dalla Password, più di "
               "quattro volte la memoria e il tempo che usa Klavo: potrebbe essere stato "
               "costruito per bloccare il computer, e non è stato decriptato.")
        .arg(file);
}

// The system's words, then the file and what the user can do about it.
Messaggio AutorizzazioneNegata(const QString& file, bool cartella) {
    return Avviso(
        QStringLiteral("Autorizzazione negata.\r\n\r\n%1\r\n\r\n").arg(file) +
            (cartella ? QStringLiteral("La cartella del file è di sola lettura: spostare il file "
                                       "in una cartella in cui si può scrivere, ad esempio la "
                                       "cartella personale, e riprovare.")
                      : QStringLiteral("Non si ha il permesso di leggere il file: chiederlo al "
                                       "suo proprietario o all'amministratore del computer.")),
        Icona::Esclamazione);
}

Messaggio ErroreAccesso(const QString& file) {
    return Avviso(QStringLiteral("Errore di accesso al file ") + file + QLatin1Char('.'),
                  Icona::Esclamazione);
}

// The source could not be opened, or is not a regular file.
Messaggio ErroreApertura(const QString& file, int codice) {
    switch (codice) {
    case ENOENT:
        return Avviso(QStringLiteral("Impossibile trovare il file \"%1\".").arg(file),
                      Icona::Errore);
    case ELOOP:
        return RifiutoCollegamento(file);
    case EISDIR:
        return ErroreAccesso(file);
    case EACCES:
    case EPERM:
        return AutorizzazioneNegata(file, false);
    default:
        return Avviso(MessaggioLettura(file, codice) + NonModificato(file), Icona::Errore);
    }
}

Messaggio ErroreScrittura(const QString& file, const QString& nomeUscita, int codice) {
    return Avviso(MessaggioScrittura(nomeUscita, codice) + NonModificato(file), Icona::Errore);
}

// The output could not be created in its folder.
Messaggio ErroreCreazione(const QString& file, const QString& nomeUscita, int codice) {
    const QFileInfo cartella(QFileInfo(nomeUscita).absolutePath());
    if (!cartella.exists())
        return Avviso(
            QStringLiteral("Impossibile trovare la cartella \"%1\".").arg(cartella.filePath()),
            Icona::Errore);
    if (!cartella.isDir())
        return ErroreAccesso(file);
    if (codice == EACCES || codice == EPERM)
        return AutorizzazioneNegata(file, true);
    return ErroreScrittura(file, nomeUscita, codice);
}

Messaggio GiaEsistente(const QString& uscita) {
    return Avviso(QStringLiteral("Questo file è già esistente e verrà saltato:\r\n\r\n") + uscita,
                  Icona::Informazione);
}

// Anything by that name, a dangling link included: one lstat, as a run over many small files
// pays it for each.
bool Esiste(const QString& percorso) {
    struct stat st {};
    return lstat(QFile::encodeName(percorso).constData(), &st) == 0;
}

// The key stream repeats with a period of the key's length (twice that for the fast member), so
// whole periods of it, about 64 KiB, cover every chunk: byte r of a chunk meets byte r modulo
// their length. Small enough to stay in the processor's cache while the chunks stream past.
constexpr qsizetype FlussoUsuale = 65536;

// The key stream for chunks of at most the given length: the value each byte is XOR-ed with, 0
// for the bytes the fast member leaves alone. False when such a chunk reaches a key value of 256
// (a password character of code 255), which does not fit in a byte.
bool FlussoChiave(const QByteArray& chiave, Algoritmo algoritmo, qsizetype blocco,
                  QByteArray& flusso) {
    const qsizetype passo = algoritmo == Algoritmo::Veloce ? 2 : 1;
    const qsizetype raggiunti = std::min(chiave.size(), (blocco + passo - 1) / passo);
    if (chiave.first(raggiunti).contains('\xFF'))
        return false;
    const qsizetype periodo = chiave.size() * passo;
    const qsizetype lunghezza =
        std::min(blocco, std::max(periodo, FlussoUsuale / periodo * periodo));
    flusso = QByteArray(lunghezza, Qt::Uninitialized);
    char* valori = flusso.data();
    // One period, then copies of what is done, doubling each time.
    const qsizetype primo = std::min(periodo, lunghezza);
    for (qsizetype i = 0; i < primo; ++i)
        valori[i] = i % passo == 0 ? static_cast<char>(chiave[i / passo] + 1) : '\0';
    for (qsizetype fatti = primo; fatti < lunghezza;) {
        const qsizetype n = std::min(fatti, lunghezza - fatti);
        std::memcpy(valori + fatti, valori, static_cast<std::size_t>(n));
        fatti += n;
    }
    return true;
}

// XOR of whole 64-bit words, two at a time so that the compiler pairs them in one vector
// instruction.
void CombinaParole(char* dati, const char* flusso, qsizetype lunghezza) {
    qsizetype i = 0;
    for (; i + 16 <= lunghezza; i += 16) {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, dati + i, 8);
        std::memcpy(&a1, dati + i + 8, 8);
        std::memcpy(&b0, flusso + i, 8);
        std::memcpy(&b1, flusso + i + 8, 8);
        a0 ^= b0;
        a1 ^= b1;
        std::memcpy(dati + i, &a0, 8);
        std::memcpy(dati + i + 8, &a1, 8);
    }
    for (; i < lunghezza; ++i)
        dati[i] = static_cast<char>(dati[i] ^ flusso[i]);
}

// A chunk XOR-ed with the key stream, one stream's length at a time.
void Combina(char* dati, qsizetype lunghezza, const QByteArray& flusso) {
    for (qsizetype inizio = 0; inizio < lunghezza; inizio += flusso.size())
        CombinaParole(dati + inizio, flusso.constData(),
                      std::min(flusso.size(), lunghezza - inizio));
}

Messaggio ErroreLettura(const QString& file, int codice) {
    const QString causa = codice < 0
                              ? QStringLiteral("Il file è stato accorciato durante l'operazione.")
                              : CausaErrore(codice);
    return Avviso(QStringLiteral("Impossibile leggere il file \"%1\".\r\n").arg(file) + causa +
                      NonModificato(file),
                  Icona::Errore);
}

// The source, open for the whole operation: what it was when opened tells, before it is deleted,
// whether it is still the file that was read, unchanged.
class Sorgente {
public:
    explicit Sorgente(const QString& file)
        : nome_(QFile::encodeName(file)),
          // Links are refused, not followed; a pipe never blocks the opening.
          fd_(open(nome_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
        errore_ = !fd_.Valido() ? errno : fstat(fd_.fd(), &prima_) != 0 ? errno : 0;
        if (errore_ == 0 && S_ISDIR(prima_.st_mode))
            errore_ = EISDIR;
        else if (errore_ == 0 && !S_ISREG(prima_.st_mode))
            errore_ = EINVAL;
    }
    Sorgente(const Sorgente&) = delete;
    Sorgente& operator=(const Sorgente&) = delete;

    // errno of the opening; EISDIR or EINVAL for a folder or another non-regular file.
    int Errore() const { return errore_; }
    int fd() const { return fd_.fd(); }
    qint64 Lunghezza() const { return prima_.st_size; }
    mode_t Permessi() const { return prima_.st_mode & 0777; }

    // The name still leads to the file that was opened, and it was not written since.
    bool Invariata() const {
        struct stat adesso {
        }, nome{};
        return fstat(fd_.fd(), &adesso) == 0 && lstat(nome_.constData(), &nome) == 0 &&
               nome.st_dev == prima_.st_dev && nome.st_ino == prima_.st_ino &&
               adesso.st_size == prima_.st_size && adesso.st_mtim.tv_sec == prima_.st_mtim.tv_sec &&
               adesso.st_mtim.tv_nsec == prima_.st_mtim.tv_nsec;
    }

private:
    QByteArray nome_;
    Descrittore fd_;
    struct stat prima_ {};
    int errore_ = 0;
};

struct Operazione {
    Algoritmo algoritmo;
    const QString& file;
    bool cripta;
    bool singolo;
    const QString& password;
    bool antiBruteForce;
    Interlocutore& io;
    forte::Corsa* corsa;
    bool elimina;
    bool durevole;
    // Decrypting Veloce or Sicuro: the data area's length.
    qint64 lunghezzaDati;
    // Encrypting with a check block: the run's block and digits; empty to read Tmp.dl_.
    const QByteArray& coda;
    // Set to the length taken as the data area once the checks before writing have passed.
    std::optional<qint64>* datiPresi = nullptr;
};

// The Forte file's data, through the same temporary as the other ciphers: the output is named
// by the caller only after the final chunk and the trailer were checked.
bool EseguiForte(const Operazione& op, const Sorgente& sorgente, FileNuovo& uscita,
                 const QString& nomeUscita, qint64 megabyte) {
    std::optional<forte::Corsa> propria;
    forte::Corsa& corsa = op.corsa ? *op.corsa : propria.emplace();
    qint64 ultimo = 0;
    const auto avanzamento = [&](qint64 fatti) {
        const qint64 blocco = fatti / DimensioneBlocco + 1;
        if (op.singolo && blocco != ultimo && fatti < sorgente.Lunghezza()) {
            op.io.Avanzamento(blocco, megabyte);
            ultimo = blocco;
        }
    };
    avanzamento(0);
    const forte::Esito e = op.cripta ? forte::Cripta(sorgente.fd(), sorgente.Lunghezza(), uscita,
                                                     op.password, corsa, avanzamento)
                                     : forte::Decripta(sorgente.fd(), sorgente.Lunghezza(), uscita,
                                                       op.password, corsa, avanzamento);
    if (e.risultato == forte::Risultato::Fatto)
        return true;
    op.io.Mostra(MessaggioForte(e, op.file, nomeUscita));
    return false;
}

// The block of Tmp.dl_ with its two digits; empty with a message when it is missing or is not
// the block of this password (a run of another password may have replaced it).
std::optional<QByteArray> CodaControllo(const Operazione& op) {
    QByteArray blocco;
    try {
        blocco = LeggiFile(FileWindows(NomeBloccoCorsa));
    } catch (const Errore& e) {
        op.io.Mostra(Avviso(e.messaggio() + NonModificato(op.file), Icona::Errore));
        return std::nullopt;
    }
    if (blocco != BloccoControllo(op.password)) {
        op.io.Mostra(Avviso(QStringLiteral("Il controllo della Password preparato per questa "
                                           "operazione (%1) non corrisponde alla Password.")
                                    .arg(NomeBloccoCorsa) +
                                NonModificato(op.file),
                            Icona::Errore));
        return std::nullopt;
    }
    return blocco + CifreLunghezza(blocco.size());
}

Esito Esegui(const Operazione& op) {
    const bool forte = op.algoritmo == Algoritmo::Forte;
    // Forte keeps no password block: no length limit of its own.
    if (const std::optional<Messaggio> rifiuto =
            RifiutoPassword(op.password, op.cripta, op.antiBruteForce || forte)) {
        op.io.Mostra(*rifiuto);
        return Esito::Rifiutato;
    }
    const QByteArray chiave = testo::ACp1252(op.password);

    const Sorgente sorgente(op.file);
    if (sorgente.Errore() != 0) {
        op.io.Mostra(sorgente.Errore() == EINVAL ? ErroreAccesso(op.file)
                                                 : ErroreApertura(op.file, sorgente.Errore()));
        return Esito::Fallito;
    }
    const qint64 lunghezza = sorgente.Lunghezza();
    if (op.cripta && !forte && lunghezza > LunghezzaMassimaCriptabile) {
        op.io.Mostra(Avviso(QStringLiteral("Dimensioni eccessive."), Icona::Esclamazione));
        return Esito::Rifiutato;
    }
    const qint64 megabyte = Megabyte(lunghezza);
    if (megabyte > MegabyteSenzaDomanda &&
        !op.io.ProseguiFileGrande({QStringLiteral("Il file ") + op.file +
                                       QStringLiteral(" è molto grande.\r\nPremere Si per "
                                                      "proseguire ugualmente, No per saltare "
                                                      "il file."),
                                   QStringLiteral("Codificare il file?"),
                                   Icona::Informazione,
                                   Pulsanti::SiNo,
                                   {}}))
        return Esito::Saltato;

    const QString nomeUscita =
        op.cripta ? NomeCriptato(op.file, op.algoritmo, op.antiBruteForce) : NomeOrigine(op.file);
    if (Esiste(nomeUscita)) {
        op.io.Mostra(GiaEsistente(nomeUscita));
        return Esito::Saltato;
    }
    const qint64 dati = op.cripta || forte ? lunghezza : op.lunghezzaDati;
    if (op.datiPresi)
        *op.datiPresi = dati;
    if (dati < 0 || dati > lunghezza) {
        op.io.Mostra(Avviso(
            QStringLiteral("La lunghezza dei dati del file \"%1\" non è valida.").arg(op.file) +
                NonModificato(op.file),
            Icona::Errore));
        return Esito::Rifiutato;
    }
    QByteArray coda = op.coda;
    if (op.cripta && !op.antiBruteForce && !forte && coda.isEmpty()) {
        const std::optional<QByteArray> controllo = CodaControllo(op);
        if (!controllo)
            return Esito::Fallito;
        coda = *controllo;
    }

    // The first chunk is the longest: the stream built for it serves every chunk.
    const qsizetype primo = static_cast<qsizetype>(std::min(dati, DimensioneBlocco));
    QByteArray flusso;
    if (!forte && !FlussoChiave(chiave, op.algoritmo, primo, flusso)) {
        op.io.Mostra(Avviso(QStringLiteral("Overflow: il carattere \"%1\" della Password non può "
                                           "essere usato come chiave.")
                                    .arg(QChar(0xFF)) +
                                NonModificato(op.file),
                            Icona::Errore));
        return Esito::Fallito;
    }

    if (SolaLettura(QFileInfo(nomeUscita).path())) {
        op.io.Mostra(AutorizzazioneNegata(op.file, true));
        return Esito::Fallito;
    }
    // Whoever may not read the source may not read its counterpart either.
    FileNuovo uscita(nomeUscita, sorgente.Permessi() | 0600);
    if (!uscita.Apri()) {
        op.io.Mostra(ErroreCreazione(op.file, nomeUscita, uscita.Errore()));
        return Esito::Fallito;
    }

    if (forte && !EseguiForte(op, sorgente, uscita, nomeUscita, megabyte))
        return Esito::Fallito;
    // Room for the check block after the last chunk: a small file is written in one call.
    QByteArray buffer(forte ? 0 : primo + coda.size(), Qt::Uninitialized);
    qint64 blocco = 1;
    for (qint64 posizione = 0; !forte && posizione < dati; ++blocco) {
        if (op.singolo)
            op.io.Avanzamento(blocco, megabyte);
        const qint64 n = std::min(dati - posizione, DimensioneBlocco);
        if (const int codice = LeggiEsatti(sorgente.fd(), buffer.data(), n)) {
            op.io.Mostra(ErroreLettura(op.file, codice));
            return Esito::Fallito;
        }
        Combina(buffer.data(), static_cast<qsizetype>(n), flusso);
        posizione += n;
        qint64 scrivere = n;
        if (posizione == dati && !coda.isEmpty()) {
            std::memcpy(buffer.data() + n, coda.constData(), static_cast<std::size_t>(coda.size()));
            scrivere += coda.size();
            coda.clear();
        }
        if (!uscita.Scrivi(buffer.constData(), scrivere)) {
            op.io.Mostra(ErroreScrittura(op.file, nomeUscita, uscita.Errore()));
            return Esito::Fallito;
        }
    }
    if (!coda.isEmpty() && !uscita.Scrivi(coda)) {
        op.io.Mostra(ErroreScrittura(op.file, nomeUscita, uscita.Errore()));
        return Esito::Fallito;
    }
    // When the source is to be deleted the output becomes the only copy: forced to disk first.
    // An Anti Brute-Force file decrypts with any password, wrong ones too, and nothing can tell:
    // it stays, as the only good copy its data may have.
    const bool elimina = op.elimina && (op.cripta || !op.antiBruteForce);
    switch (uscita.Conferma(false, elimina || op.durevole)) {
    case FileNuovo::Esito::Fatto:
        break;
    case FileNuovo::Esito::NomeOccupato: // taken meanwhile: never replace a file
        op.io.Mostra(GiaEsistente(nomeUscita));
        return Esito::Saltato;
    case FileNuovo::Esito::Fallito:
        op.io.Mostra(ErroreScrittura(op.file, nomeUscita, uscita.Errore()));
        return Esito::Fallito;
    }
    if (!elimina)
        return Esito::Fatto;
    // Bytes written to the source while it was read are in no output: such a source stays.
    if (!sorgente.Invariata()) {
        op.io.Mostra(Avviso(QStringLiteral("Il file \"%1\" è stato modificato durante "
                                           "l'operazione e non è stato eliminato.\r\n\r\n"
                                           "Il file \"%2\" contiene i dati com'erano prima "
                                           "della modifica.")
                                .arg(op.file, nomeUscita),
                            Icona::Esclamazione));
        return Esito::OrigineConservata;
    }
    if (!EliminaFile(op.file, true)) {
        op.io.Mostra(Avviso(QStringLiteral("Impossibile eliminare il file origine. Potrebbe "
                                           "essere in uso.\r\n\r\n") +
                                op.file,
                            Icona::Informazione));
        return Esito::OrigineConservata;
    }
    return Esito::Fatto;
}

} // namespace

Messaggio RifiutoCollegamento(const QString& file) {
    return {QStringLiteral("Il file \"%1\" è un collegamento simbolico: Klavo non cripta e non "
                           "decripta i collegamenti.\r\nIndicare il file a cui rimanda.")
                .arg(file),
            TitoloProgramma,
            Icona::Esclamazione,
            Pulsanti::OK,
            {}};
}

qint64 Megabyte(qint64 lunghezza) {
    const qint64 interi = lunghezza / DimensioneBlocco;
    const qint64 resto = lunghezza % DimensioneBlocco;
    if (2 * resto > DimensioneBlocco || (2 * resto == DimensioneBlocco && interi % 2 == 1))
        return interi + 1;
    return interi;
}

std::optional<Messaggio> RifiutoPassword(const QString& password, bool cripta,
                                         bool antiBruteForce) {
    if (password.isEmpty())
        return Avviso(QStringLiteral("Digitare la Password"), Icona::Esclamazione);
    if (password.size() > LunghezzaMassimaPassword)
        return Avviso(QStringLiteral("La Password non può essere lunga più di 99 caratteri."),
                      Icona::Informazione);
    if (const std::optional<QChar> c = testo::CarattereNonAmmesso(password))
        return Avviso(testo::MessaggioCarattereNonAmmesso(*c), Icona::Esclamazione);
    if (cripta && !antiBruteForce && password.size() + 2 > BloccoControlloMassimo)
        return Avviso(QStringLiteral("Senza Anti Brute-Force la Password non può essere lunga più "
                                     "di 97 caratteri.\r\nAccorciare la Password oppure "
                                     "selezionare Anti Brute-Force."),
                      Icona::Esclamazione);
    return std::nullopt;
}

Esito CodificaFile(const LavoroFile& r, const QString& password, Interlocutore& interlocutore,
                   forte::Corsa* corsa) {
    return Esegui({r.algoritmo, r.file, r.cripta, r.singolo, password, r.antiBruteForce,
                   interlocutore, corsa, r.eliminaOrigine, r.durevole, r.lunghezzaDati, r.coda});
}

Esito Codifica(Algoritmo algoritmo, const QString& file, bool cripta, bool singolo,
               const QString& password, bool antiBruteForce, Interlocutore& interlocutore,
               forte::Corsa* corsa) {
    // In a single-file encryption the run is this call: its Tmp.dl_ goes with it.
    struct Pulizia {
        bool attiva;
        ~Pulizia() {
            if (attiva)
                EliminaBloccoControllo();
        }
    } pulizia{cripta && singolo};
    // The options' mirror: the source deleted as EliminaFileOrigine says, the data length read
    // from LunghezzaDati and, once taken, left there.
    std::optional<qint64> dati;
    const QByteArray nessunaCoda;
    const Esito esito =
        Esegui({algoritmo, file, cripta, singolo, password, antiBruteForce, interlocutore, corsa,
                EliminaFileOrigine, false, LunghezzaDati, nessunaCoda, &dati});
    if (dati && (cripta || algoritmo == Algoritmo::Forte))
        LunghezzaDati = *dati;
    return esito;
}

Esito CodificaVeloce(const QString& file, bool cripta, bool singolo, const QString& password,
                     bool antiBruteForce, Interlocutore& interlocutore) {
    return Codifica(Algoritmo::Veloce, file, cripta, singolo, password, antiBruteForce,
                    interlocutore);
}

Esito CodificaSicuro(const QString& file, bool cripta, bool singolo, const QString& password,
                     bool antiBruteForce, Interlocutore& interlocutore) {
    return Codifica(Algoritmo::Sicuro, file, cripta, singolo, password, antiBruteForce,
                    interlocutore);
}

Messaggio DomandaCostoElevato(forte::Parametri parametri) {
    return {QStringLiteral("Un file da decriptare chiede, per ricavare la chiave dalla Password, "
                           "%1 passaggi su %2 MiB di memoria: più di quattro volte quanto usa "
                           "Klavo. Potrebbe essere un file costruito per bloccare il computer per "
                           "molto tempo.\r\n\r\nProcedere comunque? La risposta vale per tutta "
                           "questa operazione.")
                .arg(parametri.passaggi)
                .arg(parametri.memoriaKiB / 1024),
            TitoloProgramma, Icona::Esclamazione, Pulsanti::SiNo, Risposta::No};
}

Messaggio MessaggioForte(const forte::Esito& esito, const QString& file,
                         const QString& nomeUscita) {
    switch (esito.risultato) {
    case forte::Risultato::Fatto:
        break;
    case forte::Risultato::PasswordODanni:
        return Avviso(QStringLiteral("La password è errata oppure il file è stato modificato o "
                                     "danneggiato.") +
                          NonModificato(file),
                      Icona::Errore);
    case forte::Risultato::NonSupportato:
        return Avviso(QStringLiteral("Il file \"%1\" è stato criptato con una versione o con "
                                     "parametri dell'algoritmo Forte che questa versione di Klavo "
                                     "non accetta.")
                              .arg(file) +
                          NonModificato(file),
                      Icona::Errore);
    case forte::Risultato::NonForte:
        return Avviso(QStringLiteral("Il file \"%1\" non è un file criptato con l'algoritmo "
                                     "Forte.")
                              .arg(file) +
                          NonModificato(file),
                      Icona::Errore);
    case forte::Risultato::ErroreLettura:
        return ErroreLettura(file, esito.codice);
    case forte::Risultato::ErroreScrittura:
        return ErroreScrittura(file, nomeUscita, esito.codice);
    case forte::Risultato::CostoElevato:
        return Avviso(TestoCostoElevato(file) + NonModificato(file), Icona::Errore);
    case forte::Risultato::Memoria:
        return Avviso(QStringLiteral("Memoria insufficiente per derivare la chiave dalla "
                                     "Password.") +
                          NonModificato(file),
                      Icona::Errore);
    }
    return Avviso({}, Icona::Errore);
}

} // namespace klavo
