/*
 * Seals and opens whole files with libsodium's XChaCha20-Poly1305 secret stream. A file is a
 * fixed-size header (parameters, run salt, nonce, stream header), the sealed chunks, and a
 * constant trailer (Coda). Corsa derives the Argon2id master key once per password, salt and
 * parameters, and ChiaveFile derives each file's key from it and the file's nonce. Small files go
 * through one Buffer. Larger ones go through Condotta: a reader thread, the calling thread doing
 * the cipher, and a writer thread, handing three batch slots round in order. Verifica checks a
 * password against the header and the first chunk only.
 */
#include "encryption/Forte.h"

#include "common/File.h"
#include "encryption/BloccoControllo.h"
#include "encryption/NomiCriptati.h"
#include "platform/Descrittore.h"

#include <QFile>
#include <QStringEncoder>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo::forte {

namespace {

// These asserts tie the layout constants in Forte.h to libsodium's sizes, so a header of any other
// length fails to compile.
static_assert(LunghezzaTestataFlusso == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(AggiuntaPezzo == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(LunghezzaTestata == 92);

constexpr qsizetype LunghezzaChiave = crypto_secretstream_xchacha20poly1305_KEYBYTES;
// Told apart from any other use of a master key.
constexpr char ContestoFile[] = "klavo-forte-v1 chiave del file";

// Both parameters are packed into one atomic word, passes in the high 32 bits and memory in KiB in
// the low 32, so a reader never sees one value from an old setting and one from a new one.
std::atomic<quint64> parametriAttuali{(quint64(Predefiniti.passaggi) << 32) |
                                      Predefiniti.memoriaKiB};

// Little-endian: 0x01020304 is stored as the bytes 04 03 02 01, so the header reads the same on
// any host.
void ScriviU32(char* dove, quint32 valore) {
    for (int i = 0; i < 4; ++i)
        dove[i] = static_cast<char>((valore >> (8 * i)) & 0xFF);
}

// The inverse of ScriviU32. Each byte goes through unsigned char first, so a byte of 0x80 or more
// is not sign-extended into the higher bits.
quint32 LeggiU32(const char* da) {
    quint32 valore = 0;
    for (int i = 0; i < 4; ++i)
        valore |= quint32(static_cast<unsigned char>(da[i])) << (8 * i);
    return valore;
}

// The key of one file: BLAKE2b keyed with the master key, over the context and the file's nonce.
// The room is the run's, made once: guarded memory costs a dozen system calls to make.
bool ChiaveFile(const Segreto& principale, const QByteArray& nonce, Segreto& chiave) {
    // The key room is reallocated only when it has no key's size yet, so every file of a run after
    // the first reuses the same guarded memory.
    if (chiave.Dimensione() != LunghezzaChiave)
        chiave = Segreto::Spazio(LunghezzaChiave);
    crypto_generichash_state stato;
    // The context is hashed without its terminating NUL (sizeof - 1). Because the nonce is fresh
    // for each file, files sharing the run's master key still get different keys.
    return crypto_generichash_init(&stato, principale.Byte(), principale.Dimensione(),
                                   LunghezzaChiave) == 0 &&
           crypto_generichash_update(&stato, reinterpret_cast<const unsigned char*>(ContestoFile),
                                     sizeof ContestoFile - 1) == 0 &&
           crypto_generichash_update(&stato,
                                     reinterpret_cast<const unsigned char*>(nonce.constData()),
                                     static_cast<unsigned long long>(nonce.size())) == 0 &&
           crypto_generichash_final(&stato, chiave.Byte(), LunghezzaChiave) == 0;
}

// The chunk layout of a sealed body of that length: how many full chunks precede the final one
// and how long the final one's plaintext is; false when no layout gives that length.
bool Pezzi(qint64 corpo, qint64& pieni, qint64& ultimo) {
    // Each full sealed chunk is DimensionePezzo plaintext plus AggiuntaPezzo tag bytes, and the
    // final chunk always exists, down to a tag alone. With D = DimensionePezzo and A =
    // AggiuntaPezzo, a body of 2(D+A)+A+5 gives pieni 2 and ultimo 5.
    const qint64 pieno = DimensionePezzo + AggiuntaPezzo;
    if (corpo < AggiuntaPezzo)
        return false;
    pieni = corpo / pieno;
    ultimo = corpo - pieni * pieno - AggiuntaPezzo;
    // A body of exactly k(D+A) gives ultimo -A and is refused, because Cripta never seals a full
    // final chunk: a plaintext of k*D bytes gets k full chunks plus an empty final one.
    return ultimo >= 0 && ultimo < DimensionePezzo;
}

Esito Errore(Risultato r, int codice = 0) {
    return {r, codice};
}

// Only NonForte keeps its own result. A version or cost that is not accepted becomes
// NonSupportato.
Esito DaDifetto(Difetto d) {
    return Errore(d == Difetto::NonForte ? Risultato::NonForte : Risultato::NonSupportato);
}

// Starts writing the output to disk every few megabytes while the cipher goes on, so that the
// final flush of a file that is to replace its source finds little left to do.
class Scrittura {
public:
    explicit Scrittura(FileNuovo& uscita) : uscita_(uscita) {}
    bool Scrivi(const char* dati, qint64 n) {
        if (!uscita_.Scrivi(dati, n))
            return false;
        scritti_ += n;
        // Every 8 MiB written, writeback of the new range is started without waiting for it, and
        // avviati_ moves to the end. A file without a descriptor is only written.
        if (scritti_ - avviati_ >= Passo && uscita_.Descrittore() >= 0) {
            sync_file_range(uscita_.Descrittore(), avviati_, scritti_ - avviati_,
                            SYNC_FILE_RANGE_WRITE);
            avviati_ = scritti_;
        }
        return true;
    }

private:
    static constexpr qint64 Passo = 8 * 1048576;
    FileNuovo& uscita_;
    qint64 scritti_ = 0;
    qint64 avviati_ = 0;
};

// The stream state holds key material, so it is wiped on every exit path, error returns included.
struct Flusso {
    crypto_secretstream_xchacha20poly1305_state stato;
    ~Flusso() { sodium_memzero(&stato, sizeof stato); }
};

// Derives the file's key and opens the stream to read it.
Esito PreparaLettura(const Testata& t, const QString& password, Corsa& corsa, Flusso& flusso) {
    // A high-cost header is refused with CostoElevato unless the run allows it, before any
    // derivation is spent.
    if (derivazione::CostoElevato(t.parametri) && !corsa.ConsentiCosto(t.parametri))
        return Errore(Risultato::CostoElevato);
    const Segreto& principale = corsa.Principale(password, t.sale, t.parametri);
    if (principale.Vuoto())
        return Errore(Risultato::Memoria);
    Segreto& chiave = corsa.ChiaveFile();
    // A failure here is reported as PasswordODanni, like a chunk that fails to open, not as a
    // memory failure.
    if (!ChiaveFile(principale, t.nonce, chiave) ||
        crypto_secretstream_xchacha20poly1305_init_pull(
            &flusso.stato, reinterpret_cast<const unsigned char*>(t.flusso.constData()),
            chiave.Byte()) != 0)
        return Errore(Risultato::PasswordODanni);
    return Errore(Risultato::Fatto);
}

// Opens one sealed chunk of that length into chiaro; the first is bound to the header.
bool Apri(Flusso& flusso, const char* sigillato, qint64 lunghezza, char* chiaro,
          const QByteArray& testata, bool primo, bool finale) {
    // The header is passed as additional data only to the first chunk, so a changed header makes
    // chunk 0 fail.
    unsigned long long n = 0;
    unsigned char etichetta = 0;
    const int esito = crypto_secretstream_xchacha20poly1305_pull(
        &flusso.stato, reinterpret_cast<unsigned char*>(chiaro), &n, &etichetta,
        reinterpret_cast<const unsigned char*>(sigillato),
        static_cast<unsigned long long>(lunghezza),
        primo ? reinterpret_cast<const unsigned char*>(testata.constData()) : nullptr,
        primo ? static_cast<unsigned long long>(testata.size()) : 0);
    // The tag must match the chunk's place: FINAL for the last chunk and MESSAGE for all others,
    // so a stream cut short or run past its end does not open.
    const unsigned char attesa = finale ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                        : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    return esito == 0 && etichetta == attesa;
}

// Plaintext and sealed chunks in separate buffers (libsodium seals and opens out of place),
// the plaintext wiped when done.
// The sealed side has room for the header before the first chunk and the trailer after the
// last, so that a small file is written in one call. Only the plaintext bytes used are wiped.
struct Buffer {
    // The sealed room fits header, one full sealed chunk and trailer, which covers the first, a
    // middle and the final write of the small-file path.
    QByteArray chiaro{DimensionePezzo, Qt::Uninitialized};
    QByteArray sigillato{LunghezzaTestata + DimensionePezzo + AggiuntaPezzo + Coda().size(),
                         Qt::Uninitialized};
    // The largest plaintext length used so far. The destructor wipes only these bytes of chiaro,
    // since the rest was never written.
    qint64 usati = 0;
    ~Buffer() { sodium_memzero(chiaro.data(), static_cast<std::size_t>(usati)); }
};

// A file of more than one batch of chunks is read, sealed (or opened) and written side by side:
// a reader thread fills batches ahead of the cipher and a writer thread empties them behind it,
// a few batches in flight, so that the system calls run on the other core. Each batch has its
// input and output room; the plaintext side is wiped when the run ends.
constexpr qint64 PezziLotto = 16;
// Batch i always uses slot i % 3, so at most three batches are in flight: one being read, one
// being ciphered, one being written.
constexpr qint64 Posti = 3;

struct Lotto {
    QByteArray ingresso, uscita;
    qint64 nIngresso = 0, nUscita = 0;
};

// The chunks of batch lotto, the final chunk (number pieni) included: [primo, fine).
struct Intervallo {
    qint64 primo, fine;
};
// For pieni 40 and batch 2: primo 32, fine min(41, 48) = 41, so the last batch carries chunks 32
// to 40, the final one included.
Intervallo PezziDi(qint64 lotto, qint64 pieni) {
    return {lotto * PezziLotto, std::min(pieni + 1, (lotto + 1) * PezziLotto)};
}

// Reads a batch's input: the chunks' lengths, as lunghezza gives them, one after another.
int LeggiLotto(int origine, Lotto& l, Intervallo pezzi,
               const std::function<qint64(qint64)>& lunghezza) {
    // The input is the sum of the batch's chunk lengths, read in one call. Its result is
    // LeggiEsatti's code, 0 on success.
    l.nIngresso = 0;
    for (qint64 j = pezzi.primo; j < pezzi.fine; ++j)
        l.nIngresso += lunghezza(j);
    return LeggiEsatti(origine, l.ingresso.data(), l.nIngresso);
}

// Each slot moves Libero → Letto → Elaborato → Libero under one mutex. The reader, the cipher on
// the calling thread and the writer each handle batches in order, which the stream state needs,
// since chunks must be sealed and opened in sequence.
class Condotta {
public:
    // leggi fills a batch's input (0 or errno), elabora turns it into output (false stops the
    // run), scrivi writes the output (false stops it); each is called in batch order.
    using Leggi = std::function<int(Lotto&, qint64)>;
    using Elabora = std::function<bool(Lotto&, qint64)>;
    using Scrivi = std::function<bool(const Lotto&)>;

    Condotta(qint64 capIngresso, qint64 capUscita, bool chiaroInIngresso)
        : chiaroInIngresso_(chiaroInIngresso) {
        // The slot buffers are allocated once for the whole run and reused by every batch.
        for (Lotto& l : posti_) {
            l.ingresso = QByteArray(capIngresso, Qt::Uninitialized);
            l.uscita = QByteArray(capUscita, Qt::Uninitialized);
        }
    }
    // Only the plaintext side of each slot is wiped: the input when encrypting, the output when
    // decrypting.
    ~Condotta() {
        for (Lotto& l : posti_) {
            QByteArray& chiaro = chiaroInIngresso_ ? l.ingresso : l.uscita;
            sodium_memzero(chiaro.data(), static_cast<std::size_t>(chiaro.size()));
        }
    }
    Condotta(const Condotta&) = delete;
    Condotta& operator=(const Condotta&) = delete;

    enum class Fermo { No, Lettura, Elaborazione, Scrittura };
    // Runs the batches; which stage stopped it, with the reader's errno.
    Fermo Esegui(qint64 lotti, const Leggi& leggi, const Elabora& elabora, const Scrivi& scrivi) {
        // The reader refills a slot only after the writer has freed it, so a batch still being
        // written is never overwritten.
        std::thread lettore([&] {
            for (qint64 i = 0; i < lotti; ++i) {
                if (!Attendi(i % Posti, Stato::Libero))
                    return;
                // A read error records its code and stops every stage. The other threads leave
                // their waits through Ferma's notify.
                if (const int codice = leggi(posti_[i % Posti], i)) {
                    Ferma(Fermo::Lettura, codice);
                    return;
                }
                Passa(i % Posti, Stato::Letto);
            }
        });
        std::thread scrittore([&] {
            for (qint64 i = 0; i < lotti; ++i) {
                if (!Attendi(i % Posti, Stato::Elaborato))
                    return;
                if (!scrivi(posti_[i % Posti])) {
                    Ferma(Fermo::Scrittura, 0);
                    return;
                }
                Passa(i % Posti, Stato::Libero);
            }
        });
        // The cipher runs on the calling thread. On any stop it breaks out, so both joins below
        // return once the other threads see fermo_ set.
        for (qint64 i = 0; i < lotti; ++i) {
            if (!Attendi(i % Posti, Stato::Letto))
                break;
            if (!elabora(posti_[i % Posti], i)) {
                Ferma(Fermo::Elaborazione, 0);
                break;
            }
            Passa(i % Posti, Stato::Elaborato);
        }
        lettore.join();
        scrittore.join();
        return fermo_;
    }
    int Codice() const { return codice_; }

private:
    // The zero-initialised stati_ start at Libero, the first enumerator, so the reader can fill
    // every slot at once.
    enum class Stato { Libero, Letto, Elaborato };
    bool Attendi(qint64 posto, Stato stato) {
        std::unique_lock<std::mutex> blocco(mutex_);
        // The wait ends either on the expected state or on any stop. A false return tells the
        // caller to give up the batch.
        cambiato_.wait(blocco, [&] { return fermo_ != Fermo::No || stati_[posto] == stato; });
        return fermo_ == Fermo::No;
    }
    void Passa(qint64 posto, Stato stato) {
        {
            const std::lock_guard<std::mutex> blocco(mutex_);
            stati_[posto] = stato;
        }
        cambiato_.notify_all();
    }
    // Only the first stop is kept, with its code. A later one from another stage, caused by the
    // first, does not overwrite it.
    void Ferma(Fermo perche, int codice) {
        {
            const std::lock_guard<std::mutex> blocco(mutex_);
            if (fermo_ == Fermo::No) {
                fermo_ = perche;
                codice_ = codice;
            }
        }
        cambiato_.notify_all();
    }

    bool chiaroInIngresso_;
    std::array<Lotto, Posti> posti_;
    std::array<Stato, Posti> stati_{};
    std::mutex mutex_;
    std::condition_variable cambiato_;
    Fermo fermo_ = Fermo::No;
    int codice_ = 0;
};

} // namespace

void ImpostaParametri(Parametri parametri) {
    parametriAttuali = (quint64(parametri.passaggi) << 32) | parametri.memoriaKiB;
}

// Unpacks the word written by ImpostaParametri: high 32 bits are passes, low 32 bits memory in
// KiB.
Parametri ParametriAttuali() {
    const quint64 p = parametriAttuali;
    return {static_cast<quint32>(p >> 32), static_cast<quint32>(p & 0xFFFFFFFFu)};
}

Difetto LeggiTestata(QByteArrayView byte, Testata& testata) {
    // The length is checked before any byte is read, so a short view is never read past its end.
    if (byte.size() < LunghezzaTestata || std::memcmp(byte.data(), Magia, 8) != 0)
        return Difetto::NonForte;
    const char* d = byte.data();
    // Byte 8 is the format version, 9 the derivation, 18 must be 1, and 19 the chunk exponent. Any
    // mismatch is Versione, not NonForte.
    if (quint8(d[8]) != VersioneFormato || quint8(d[9]) != DerivazioneArgon2id ||
        quint8(d[18]) != 1 || quint8(d[19]) != EsponentePezzo)
        return Difetto::Versione;
    testata.parametri = {LeggiU32(d + 10), LeggiU32(d + 14)};
    // The parameters are checked against derivazione::Ammessi before the caller derives anything
    // with them, so an out-of-range cost becomes Difetto::Costo.
    if (!derivazione::Ammessi(testata.parametri))
        return Difetto::Costo;
    // Salt, nonce and stream header follow in that order from byte 20, the same offsets
    // ScriviTestata uses.
    qsizetype at = 20;
    testata.sale = QByteArray(d + at, LunghezzaSale);
    at += LunghezzaSale;
    testata.nonce = QByteArray(d + at, LunghezzaNonce);
    at += LunghezzaNonce;
    testata.flusso = QByteArray(d + at, LunghezzaTestataFlusso);
    return Difetto::Nessuno;
}

QByteArray ScriviTestata(const Testata& testata) {
    // Same layout as LeggiTestata: magic, version, derivation, passes and memory little-endian at
    // 10 and 14, the fixed 1 at 18, exponent at 19, then salt, nonce and stream header.
    QByteArray byte(LunghezzaTestata, '\0');
    char* d = byte.data();
    std::memcpy(d, Magia, 8);
    d[8] = static_cast<char>(VersioneFormato);
    d[9] = static_cast<char>(DerivazioneArgon2id);
    ScriviU32(d + 10, testata.parametri.passaggi);
    ScriviU32(d + 14, testata.parametri.memoriaKiB);
    d[18] = 1;
    d[19] = static_cast<char>(EsponentePezzo);
    std::memcpy(d + 20, testata.sale.constData(), LunghezzaSale);
    std::memcpy(d + 20 + LunghezzaSale, testata.nonce.constData(), LunghezzaNonce);
    std::memcpy(d + 20 + LunghezzaSale + LunghezzaNonce, testata.flusso.constData(),
                LunghezzaTestataFlusso);
    return byte;
}

// The trailer is built once, on first call, and the same bytes are appended by Cripta and compared
// by Decripta.
QByteArray Coda() {
    // A check block whose password is held between two NUL characters, which no password box
    // gives: an older reader of check blocks finds that no typed password equals it, says the
    // password is wrong and writes nothing.
    static const QByteArray coda = [] {
        const QByteArray blocco =
            BloccoControllo(QChar(0) + QStringLiteral("Klavo Forte") + QChar(0));
        // The check block is followed by its own length's digits, the same layout the other
        // algorithms append.
        return blocco + CifreLunghezza(blocco.size());
    }();
    return coda;
}

// One tag per chunk, including the final one, which may be empty. A plaintext of 0 bytes takes
// header + AggiuntaPezzo + trailer; one of 2*DimensionePezzo takes three tags.
qint64 LunghezzaCifrata(qint64 chiaro) {
    const qint64 pieni = chiaro / DimensionePezzo;
    return LunghezzaTestata + (pieni + 1) * AggiuntaPezzo + chiaro + Coda().size();
}

const Segreto& Corsa::Principale(const QString& password, const QByteArray& sale,
                                 Parametri parametri) {
    // Keys of another password are of no use to this one. The password of every file of a run
    // is compared in a wiped buffer of the stack, not in guarded memory made for each file.
    std::array<char, 512> utf8;
    // UTF-8 needs at most 3 bytes per UTF-16 unit, so a password of up to 170 units always fits
    // the stack buffer. A longer one is never found equal, and the cache is rebuilt.
    const bool breve = password.size() * 3 <= qsizetype(utf8.size());
    qsizetype n = 0;
    if (breve) {
        QStringEncoder codifica(QStringEncoder::Utf8);
        n = codifica.appendToBuffer(utf8.data(), password) - utf8.data();
    }
    // The comparison uses sodium_memcmp over the whole length. Two empty passwords compare equal
    // without reading either buffer.
    const bool uguale =
        breve && password_.Dimensione() == n &&
        (n == 0 || sodium_memcmp(password_.Dati(), utf8.data(), static_cast<std::size_t>(n)) == 0);
    // The stack copy is wiped whether or not it matched.
    sodium_memzero(utf8.data(), utf8.size());
    // A new password drops every cached master key before it is stored.
    if (!uguale) {
        chiavi_.clear();
        password_ = Segreto::DaTesto(password);
    }
    // The cache key is the salt followed by the raw bytes of the Parametri struct, so the same
    // salt with other parameters derives anew.
    QByteArray indice = sale;
    indice.append(reinterpret_cast<const char*>(&parametri), sizeof parametri);
    auto it = chiavi_.find(indice);
    if (it != chiavi_.end())
        return it->second;
    ++derivazioni_;
    Segreto chiave = derivazione::Argon2id(password_, sale, parametri, LunghezzaChiave);
    // A failed derivation returns a shared empty Segreto and caches nothing, so the next file
    // tries again. Callers test Vuoto and report Memoria.
    if (chiave.Vuoto()) {
        static const Segreto nessuna;
        return nessuna;
    }
    return chiavi_.emplace(indice, std::move(chiave)).first->second;
}

// Copies password, derived keys, salt, cost question and its answer into fresh Segreto objects, so
// this run reuses the other's derivations without sharing its memory.
void Corsa::Affianca(const Corsa& altra) {
    password_ = Segreto(altra.password_.Vista());
    chiavi_.clear();
    for (const auto& [indice, chiave] : altra.chiavi_)
        chiavi_.emplace(indice, Segreto(chiave.Vista()));
    sale_ = altra.sale_;
    conferma_ = altra.conferma_;
    costoConsentito_ = altra.costoConsentito_;
}

// The question is asked at most once per run, and the answer is kept for every later file. Without
// a confirm callback the answer is no, and that is kept too.
bool Corsa::ConsentiCosto(Parametri parametri) {
    if (!costoConsentito_)
        costoConsentito_ = conferma_ && conferma_(parametri);
    return *costoConsentito_;
}

// A random salt is made on first use and kept, so every file of a run shares it and one Argon2id
// derivation serves them all.
const QByteArray& Corsa::SaleCorsa() {
    if (sale_.isEmpty())
        sale_ = derivazione::Casuali(LunghezzaSale);
    return sale_;
}

Esito Cripta(int origine, qint64 lunghezza, FileNuovo& uscita, const QString& password,
             Corsa& corsa, const Avanzamento& avanzamento) {
    // The stream header starts zeroed and is filled by init_push below before ScriviTestata copies
    // it out.
    Testata t{ParametriAttuali(), corsa.SaleCorsa(), derivazione::Casuali(LunghezzaNonce),
              QByteArray(LunghezzaTestataFlusso, '\0')};
    const Segreto& principale = corsa.Principale(password, t.sale, t.parametri);
    if (principale.Vuoto())
        return Errore(Risultato::Memoria);
    Segreto& chiave = corsa.ChiaveFile();
    Flusso flusso;
    // Here any key or stream setup failure counts as Memoria: no password is being checked.
    if (!ChiaveFile(principale, t.nonce, chiave) ||
        crypto_secretstream_xchacha20poly1305_init_push(
            &flusso.stato, reinterpret_cast<unsigned char*>(t.flusso.data()), chiave.Byte()) != 0)
        return Errore(Risultato::Memoria);
    const QByteArray testata = ScriviTestata(t);
    Scrittura scrittura(uscita);
    // The final chunk is the remainder, shorter than a full chunk and possibly empty. A plaintext
    // of 3*DimensionePezzo + 10 gives pieni 3 and a final chunk of 10.
    const qint64 pieni = lunghezza / DimensionePezzo;
    const auto chiaroPezzo = [&](qint64 j) {
        return j == pieni ? lunghezza - pieni * DimensionePezzo : DimensionePezzo;
    };
    // Seals chunk j at a, after the header for the first; the length written.
    const auto sigilla = [&](qint64 j, const char* chiaro, char* a) {
        unsigned long long sigillato = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &flusso.stato, reinterpret_cast<unsigned char*>(a), &sigillato,
            reinterpret_cast<const unsigned char*>(chiaro),
            static_cast<unsigned long long>(chiaroPezzo(j)),
            j == 0 ? reinterpret_cast<const unsigned char*>(testata.constData()) : nullptr,
            j == 0 ? static_cast<unsigned long long>(testata.size()) : 0,
            j == pieni ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                       : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        return static_cast<qint64>(sigillato);
    };
    // Up to 16 chunks, the final one included, go through the single buffer. From 17 on, the
    // threaded path is used.
    if (pieni + 1 > PezziLotto) {
        // (pieni + 16) / 16 is ceil((pieni + 1) / 16). For pieni 16, the 17 chunks take two
        // batches.
        const qint64 lotti = (pieni + PezziLotto) / PezziLotto;
        // Output room per batch: a full batch of sealed chunks plus the header (only batch 0
        // writes it) and the trailer (only the last batch writes it).
        Condotta condotta(PezziLotto * DimensionePezzo,
                          LunghezzaTestata + PezziLotto * (DimensionePezzo + AggiuntaPezzo) +
                              Coda().size(),
                          true);
        const auto leggi = [&](Lotto& l, qint64 lotto) {
            return LeggiLotto(origine, l, PezziDi(lotto, pieni), chiaroPezzo);
        };
        const auto elabora = [&](Lotto& l, qint64 lotto) {
            qint64 da = 0, a = 0;
            // Batch 0 starts its output with the header, so the header and the first chunks go out
            // in one write.
            if (lotto == 0) {
                std::memcpy(l.uscita.data(), testata.constData(), LunghezzaTestata);
                a = LunghezzaTestata;
            }
            for (qint64 j = PezziDi(lotto, pieni).primo; j < PezziDi(lotto, pieni).fine; ++j) {
                a += sigilla(j, l.ingresso.constData() + da, l.uscita.data() + a);
                da += chiaroPezzo(j);
                if (avanzamento)
                    avanzamento(j * DimensionePezzo + chiaroPezzo(j));
            }
            // The trailer goes into the last batch's output, after the final chunk.
            if (lotto == lotti - 1) {
                std::memcpy(l.uscita.data() + a, Coda().constData(),
                            static_cast<std::size_t>(Coda().size()));
                a += Coda().size();
            }
            l.nUscita = a;
            return true;
        };
        const auto scrivi = [&](const Lotto& l) {
            return scrittura.Scrivi(l.uscita.constData(), l.nUscita);
        };
        // elabora never stops the run here, so any stop other than a read error is reported as a
        // write failure with the output's error.
        switch (condotta.Esegui(lotti, leggi, elabora, scrivi)) {
        case Condotta::Fermo::No:
            return Errore(Risultato::Fatto);
        case Condotta::Fermo::Lettura:
            return Errore(Risultato::ErroreLettura, condotta.Codice());
        case Condotta::Fermo::Elaborazione:
        case Condotta::Fermo::Scrittura:
            break;
        }
        return Errore(Risultato::ErroreScrittura, uscita.Errore());
    }

    // Only files of at most 16 chunks come here.
    Buffer b;
    // The header goes out with the first chunk.
    std::memcpy(b.sigillato.data(), testata.constData(), LunghezzaTestata);
    qint64 davanti = LunghezzaTestata;
    for (qint64 i = 0; i <= pieni; ++i) {
        const bool finale = i == pieni;
        const qint64 n = chiaroPezzo(i);
        // usati grows to the largest chunk read, so the wipe covers every plaintext byte the
        // buffer held.
        b.usati = std::max(b.usati, n);
        if (const int codice = LeggiEsatti(origine, b.chiaro.data(), n))
            return Errore(Risultato::ErroreLettura, codice);
        // The first write carries the header ahead of chunk 0, and the final one also carries the
        // trailer, so a file of one chunk is written in a single call.
        qint64 scrivere = davanti + sigilla(i, b.chiaro.constData(), b.sigillato.data() + davanti);
        if (finale) {
            std::memcpy(b.sigillato.data() + scrivere, Coda().constData(),
                        static_cast<std::size_t>(Coda().size()));
            scrivere += Coda().size();
        }
        if (!scrittura.Scrivi(b.sigillato.constData(), scrivere))
            return Errore(Risultato::ErroreScrittura, uscita.Errore());
        // After the first write nothing more goes in front of a chunk.
        davanti = 0;
        if (avanzamento)
            avanzamento(i * DimensionePezzo + n);
    }
    return Errore(Risultato::Fatto);
}

Esito Decripta(int origine, qint64 lunghezza, FileNuovo& uscita, const QString& password,
               Corsa& corsa, const Avanzamento& avanzamento) {
    QByteArray testata(LunghezzaTestata, Qt::Uninitialized);
    // The length is checked before reading, so a file shorter than a header is NonForte without a
    // read error.
    if (lunghezza < LunghezzaTestata)
        return Errore(Risultato::NonForte);
    if (const int codice = LeggiEsatti(origine, testata.data(), LunghezzaTestata))
        return Errore(Risultato::ErroreLettura, codice);
    Testata t;
    if (const Difetto d = LeggiTestata(testata, t); d != Difetto::Nessuno)
        return DaDifetto(d);
    qint64 pieni = 0, ultimo = 0;
    // The layout is checked before the key is derived, so a file of impossible length costs no
    // Argon2id run.
    if (!Pezzi(lunghezza - LunghezzaTestata - Coda().size(), pieni, ultimo))
        return Errore(Risultato::PasswordODanni);
    Flusso flusso;
    // Any result other than Fatto (declined cost, memory, key setup) is returned as is.
    if (const Esito e = PreparaLettura(t, password, corsa, flusso); e.risultato != Risultato::Fatto)
        return e;

    Scrittura scrittura(uscita);
    const auto sigillatoPezzo = [&](qint64 j) {
        return (j == pieni ? ultimo : DimensionePezzo) + AggiuntaPezzo;
    };
    // As in Cripta, the threaded path starts at 17 chunks. A batch here holds sealed input and
    // plaintext output.
    if (pieni + 1 > PezziLotto) {
        const qint64 lotti = (pieni + PezziLotto) / PezziLotto;
        // false: the plaintext is in the output buffers, and those are what the destructor wipes.
        Condotta condotta(PezziLotto * (DimensionePezzo + AggiuntaPezzo),
                          PezziLotto * DimensionePezzo, false);
        const auto leggi = [&](Lotto& l, qint64 lotto) {
            return LeggiLotto(origine, l, PezziDi(lotto, pieni), sigillatoPezzo);
        };
        const auto elabora = [&](Lotto& l, qint64 lotto) {
            qint64 da = 0, a = 0;
            for (qint64 j = PezziDi(lotto, pieni).primo; j < PezziDi(lotto, pieni).fine; ++j) {
                const qint64 n = sigillatoPezzo(j);
                if (!Apri(flusso, l.ingresso.constData() + da, n, l.uscita.data() + a, testata,
                          j == 0, j == pieni))
                    return false;
                da += n;
                a += n - AggiuntaPezzo;
                if (avanzamento)
                    avanzamento(j * DimensionePezzo + n - AggiuntaPezzo);
            }
            l.nUscita = a;
            return true;
        };
        const auto scrivi = [&](const Lotto& l) {
            return scrittura.Scrivi(l.uscita.constData(), l.nUscita);
        };
        switch (condotta.Esegui(lotti, leggi, elabora, scrivi)) {
        case Condotta::Fermo::No:
            break;
        case Condotta::Fermo::Lettura:
            return Errore(Risultato::ErroreLettura, condotta.Codice());
        case Condotta::Fermo::Elaborazione:
            return Errore(Risultato::PasswordODanni);
        case Condotta::Fermo::Scrittura:
            return Errore(Risultato::ErroreScrittura, uscita.Errore());
        }
    } else {
        Buffer b;
        for (qint64 i = 0; i <= pieni; ++i) {
            const bool finale = i == pieni;
            const qint64 n = sigillatoPezzo(i);
            if (const int codice = LeggiEsatti(origine, b.sigillato.data(), n))
                return Errore(Risultato::ErroreLettura, codice);
            // Plaintext used is the sealed length minus the tag, the bytes the destructor must
            // wipe.
            b.usati = std::max(b.usati, n - AggiuntaPezzo);
            if (!Apri(flusso, b.sigillato.constData(), n, b.chiaro.data(), testata, i == 0, finale))
                return Errore(Risultato::PasswordODanni);
            if (!scrittura.Scrivi(b.chiaro.constData(), n - AggiuntaPezzo))
                return Errore(Risultato::ErroreScrittura, uscita.Errore());
            if (avanzamento)
                avanzamento(i * DimensionePezzo + n - AggiuntaPezzo);
        }
    }
    // The trailer is read after all chunks and must equal Coda() byte for byte. Otherwise the
    // result is PasswordODanni, though every chunk was written.
    QByteArray coda(Coda().size(), Qt::Uninitialized);
    if (const int codice = LeggiEsatti(origine, coda.data(), coda.size()))
        return Errore(Risultato::ErroreLettura, codice);
    if (coda != Coda())
        return Errore(Risultato::PasswordODanni);
    return Errore(Risultato::Fatto);
}

// Checks a password without writing anything: header, layout, key, and only the first sealed chunk
// are examined, so the cost does not grow with the file.
Esito Verifica(const QString& file, const QString& password, Corsa& corsa) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO,
    // which the regular-file test below then rejects with EINVAL.
    const Descrittore sorgente(
        open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!sorgente.Valido())
        return Errore(Risultato::ErroreLettura, errno);
    const int fd = sorgente.fd();
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return Errore(Risultato::ErroreLettura, errno);
    if (!S_ISREG(st.st_mode))
        return Errore(Risultato::ErroreLettura, EINVAL);
    QByteArray testata(LunghezzaTestata, Qt::Uninitialized);
    if (st.st_size < LunghezzaTestata)
        return Errore(Risultato::NonForte);
    if (const int codice = LeggiEsatti(fd, testata.data(), LunghezzaTestata))
        return Errore(Risultato::ErroreLettura, codice);
    Testata t;
    if (const Difetto d = LeggiTestata(testata, t); d != Difetto::Nessuno)
        return DaDifetto(d);
    qint64 pieni = 0, ultimo = 0;
    if (!Pezzi(st.st_size - LunghezzaTestata - Coda().size(), pieni, ultimo))
        return Errore(Risultato::PasswordODanni);
    Flusso flusso;
    if (const Esito e = PreparaLettura(t, password, corsa, flusso); e.risultato != Risultato::Fatto)
        return e;
    // The first chunk is full when others follow it, otherwise it is the final one of ultimo
    // bytes. Its tag must then be FINAL.
    const qint64 n = (pieni > 0 ? DimensionePezzo : ultimo) + AggiuntaPezzo;
    Buffer b;
    if (const int codice = LeggiEsatti(fd, b.sigillato.data(), n))
        return Errore(Risultato::ErroreLettura, codice);
    b.usati = n - AggiuntaPezzo;
    // Opening chunk 0 checks the password and the header together, since the header is bound to
    // that chunk as additional data.
    const bool aperto =
        Apri(flusso, b.sigillato.constData(), n, b.chiaro.data(), testata, true, pieni == 0);
    return Errore(aperto ? Risultato::Fatto : Risultato::PasswordODanni);
}

} // namespace klavo::forte
