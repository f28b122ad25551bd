/*
 * Builds and reads VeraCrypt and TrueCrypt headers and writes whole volumes with libgcrypt.
 * CampiInChiaro lays out the plaintext fields with their CRCs. CifraIntestazione derives a PBKDF2
 * key from the password and salt and encrypts those fields with CifraturaXts as data unit 0.
 * DecifraIntestazione tries each format and each chain of the algorithm table until the magic and
 * both CRCs match. ScriviVolume fills the file with CTR-mode random bytes while two header
 * encryptions run on async threads, then writes both headers over their areas. Deriva,
 * ByteCasuali, the CifraturaXts constructor and ScriviVolume each call Inizializza before they use
 * libgcrypt.
 */
#include "drives/VolumeTc.h"

#include "common/Errore.h"
#include "common/File.h"

#include <gcrypt.h>

#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>
#include <future>
#include <unistd.h>

namespace klavo::volume {

namespace {

// One 256-bit key per cipher; XTS takes two of them, so each cipher's setkey gets 64 bytes.
constexpr int LunghezzaChiave = 32;
constexpr qint64 InizioCifrato = LunghezzaSale;
// The encrypted part runs from 64 to 512: 448 bytes.
constexpr qint64 LunghezzaCifrata = LunghezzaIntestazione - InizioCifrato;
// The largest key material a chain needs: three ciphers, a data key and a tweak key each.
constexpr int ChiaviMassime = 3 * 2 * LunghezzaChiave;

struct VoceAlgoritmo {
    const char* nome;
    Catena catena;
};

const std::vector<VoceAlgoritmo>& Algoritmi() {
    using enum Cifrario;
    // A name lists its ciphers in the reverse of the encryption order: "AES-Twofish" encrypts with
    // Twofish first, then AES.
    static const std::vector<VoceAlgoritmo> voci = {
        {"AES", {AES}},
        {"Serpent", {Serpent}},
        {"Twofish", {Twofish}},
        {"AES-Twofish", {Twofish, AES}},
        {"AES-Twofish-Serpent", {Serpent, Twofish, AES}},
        {"Serpent-AES", {AES, Serpent}},
        {"Serpent-Twofish-AES", {AES, Twofish, Serpent}},
        {"Twofish-Serpent", {Serpent, Twofish}},
    };
    return voci;
}

void Inizializza() {
    // A function-local static runs the libgcrypt setup once, even when several threads call this
    // at the same time.
    static const bool pronto = [] {
        gcry_check_version(GCRYPT_VERSION);
        // Keys live in ordinary memory, wiped after use: locked memory would need privileges.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    Q_UNUSED(pronto)
}

int AlgoritmoGcrypt(Cifrario c) {
    switch (c) {
    case Cifrario::AES:
        return GCRY_CIPHER_AES256;
    case Cifrario::Serpent:
        return GCRY_CIPHER_SERPENT256;
    case Cifrario::Twofish:
        return GCRY_CIPHER_TWOFISH;
    }
    // Reached only by a value outside the enum.
    return 0;
}

void Cancella(QByteArray& dati) {
    if (!dati.isEmpty())
        explicit_bzero(dati.data(), static_cast<size_t>(dati.size()));
    dati.clear();
}

// Key material wiped however the scope is left.
struct Segreto {
    // A reference, so the caller's array itself is wiped, on a normal exit and on a throw alike.
    QByteArray& b;
    ~Segreto() { Cancella(b); }
};

void Controlla(gcry_error_t e) {
    if (e != 0)
        throw Errore(QStringLiteral("Errore della libreria crittografica: %1.")
                         .arg(QString::fromUtf8(gcry_strerror(e))));
}

QByteArray Deriva(const QByteArray& password, const QByteArray& sale, quint32 iterazioni,
                  int lunghezza) {
    Inizializza();
    QByteArray chiave(lunghezza, '\0');
    // PBKDF2 with HMAC-SHA-512; the output is exactly lunghezza bytes.
    Controlla(gcry_kdf_derive(password.constData(), static_cast<size_t>(password.size()),
                              GCRY_KDF_PBKDF2, GCRY_MD_SHA512, sale.constData(),
                              static_cast<size_t>(sale.size()), iterazioni,
                              static_cast<size_t>(lunghezza), chiave.data()));
    return chiave;
}

const char* Magia(Formato formato) {
    return formato == Formato::VeraCrypt ? "VERA" : "TRUE";
}

template <class T> void Metti(QByteArray& b, qsizetype posizione, T valore) {
    qToBigEndian(valore, b.data() + posizione);
}

template <class T> T Prendi(const QByteArray& b, qsizetype posizione) {
    return qFromBigEndian<T>(b.constData() + posizione);
}

// The 448 bytes encrypted with the header key, laid as they are at offsets 64 to 511.
QByteArray CampiInChiaro(const Intestazione& i) {
    // Sized to the whole 512 bytes so that every offset below matches its position on disk; the
    // salt bytes stay zero and are cut off at the end.
    QByteArray b(LunghezzaIntestazione, '\0');
    std::memcpy(b.data() + 64, Magia(i.formato), 4);
    Metti<quint16>(b, 68, 5);
    // The first release of each program that reads this header: VeraCrypt 1.11, TrueCrypt 7.0.
    Metti<quint16>(b, 70, i.formato == Formato::VeraCrypt ? 0x010b : 0x0700);
    Metti<quint64>(b, 92, 0); // no hidden volume
    Metti<quint64>(b, 100, i.dimensioneVolume);
    Metti<quint64>(b, 108, i.inizioDati);
    Metti<quint64>(b, 116, i.lunghezzaDati);
    Metti<quint32>(b, 124, 0);
    Metti<quint32>(b, 128, i.settore);
    std::memcpy(b.data() + 256, i.chiavi.constData(), LunghezzaChiavi);
    // The key-area CRC at 72 must be stored before the CRC at 252, because that one covers bytes
    // 64 to 251, which include offset 72.
    Metti<quint32>(b, 72, Crc32(b.constData() + 256, LunghezzaChiavi));
    Metti<quint32>(b, 252, Crc32(b.constData() + 64, 188));
    return b.mid(InizioCifrato);
}

} // namespace

Catena CatenaDi(const QString& nome) {
    for (const auto& v : Algoritmi())
        if (nome == QLatin1String(v.nome))
            return v.catena;
    return {};
}

QString NomeDi(const Catena& catena) {
    QStringList nomi;
    // Walks the chain backwards: {Twofish, AES} gives "AES-Twofish".
    for (auto c = catena.rbegin(); c != catena.rend(); ++c)
        nomi.append(*c == Cifrario::AES       ? QStringLiteral("AES")
                    : *c == Cifrario::Serpent ? QStringLiteral("Serpent")
                                              : QStringLiteral("Twofish"));
    return nomi.join(QLatin1Char('-'));
}

const QStringList& NomiUsabili() {
    static const QStringList nomi = [] {
        QStringList n;
        for (const auto& v : Algoritmi())
            n.append(QLatin1String(v.nome));
        return n;
    }();
    return nomi;
}

quint32 Crc32(const char* dati, qint64 lunghezza) {
    // Reflected CRC-32 table, built on the first call; the register starts at all ones and is
    // inverted at the end.
    static const std::array<quint32, 256> tavola = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qint64 i = 0; i < lunghezza; ++i)
        crc = tavola[(crc ^ static_cast<quint8>(dati[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray ByteCasuali(int quanti) {
    Inizializza();
    QByteArray b(quanti, '\0');
    gcry_randomize(b.data(), static_cast<size_t>(quanti), GCRY_STRONG_RANDOM);
    return b;
}

QString ProblemaPassword(const QString& password) {
    if (password.isEmpty())
        return QStringLiteral("La password non può essere vuota.");
    // Counted in UTF-8 bytes, so "è" uses two of the 64.
    if (password.toUtf8().size() > LunghezzaMassimaPassword)
        return QStringLiteral("La password è troppo lunga: al massimo %1 caratteri (le lettere "
                              "accentate e i simboli non inglesi ne contano due o più).")
            .arg(LunghezzaMassimaPassword);
    return {};
}

CifraturaXts::CifraturaXts(const Catena& catena, const QByteArray& chiavi) {
    Inizializza();
    const qsizetype n = static_cast<qsizetype>(catena.size());
    for (qsizetype i = 0; i < n; ++i) {
        gcry_cipher_hd_t h = nullptr;
        Controlla(gcry_cipher_open(&h, AlgoritmoGcrypt(catena[static_cast<size_t>(i)]),
                                   GCRY_CIPHER_MODE_XTS, 0));
        maniglie_.push_back(h);
        // libgcrypt's XTS key is the data key followed by the tweak key.
        QByteArray chiave = chiavi.mid(i * LunghezzaChiave, LunghezzaChiave) +
                            chiavi.mid((n + i) * LunghezzaChiave, LunghezzaChiave);
        const gcry_error_t e = gcry_cipher_setkey(h, chiave.constData(), 2 * LunghezzaChiave);
        // Wiped before the error check, so the key is cleared even when setkey fails.
        Cancella(chiave);
        Controlla(e);
    }
}

CifraturaXts::~CifraturaXts() {
    for (void* h : maniglie_)
        gcry_cipher_close(static_cast<gcry_cipher_hd_t>(h));
}

void CifraturaXts::Cifra(char* dati, qint64 lunghezza, quint64 primaUnita) {
    Esegui(dati, lunghezza, primaUnita, true);
}

void CifraturaXts::Decifra(char* dati, qint64 lunghezza, quint64 primaUnita) {
    Esegui(dati, lunghezza, primaUnita, false);
}

void CifraturaXts::Esegui(char* dati, qint64 lunghezza, quint64 primaUnita, bool cifra) {
    const qsizetype n = static_cast<qsizetype>(maniglie_.size());
    // Each 512-byte step is one data unit; the last piece may be shorter, as with the header's 448
    // bytes.
    for (qint64 inizio = 0; inizio < lunghezza; inizio += Settore) {
        const size_t pezzo = static_cast<size_t>(std::min(Settore, lunghezza - inizio));
        std::array<unsigned char, 16> tweak{};
        // The unit number goes into a 16-byte little-endian tweak. For example, primaUnita 256
        // with inizio 1024 gives unit 258.
        qToLittleEndian<quint64>(primaUnita + static_cast<quint64>(inizio / Settore), tweak.data());
        for (qsizetype k = 0; k < n; ++k) {
            // Decryption undoes the chain from its last cipher.
            auto h = static_cast<gcry_cipher_hd_t>(
                maniglie_[static_cast<size_t>(cifra ? k : n - 1 - k)]);
            // The tweak is set again for each cipher, because every layer encrypts the same unit.
            Controlla(gcry_cipher_setiv(h, tweak.data(), tweak.size()));
            Controlla(cifra ? gcry_cipher_encrypt(h, dati + inizio, pezzo, nullptr, 0)
                            : gcry_cipher_decrypt(h, dati + inizio, pezzo, nullptr, 0));
        }
    }
}

QByteArray CifraIntestazione(const Intestazione& intestazione, const QByteArray& password,
                             const QByteArray& sale, quint32 pim) {
    if (const QString problema = ProblemaPim(intestazione.formato, pim); !problema.isEmpty())
        throw Errore(problema);
    // One data key and one tweak key per cipher: 64 bytes for each cipher in the chain.
    const int lunghezzaChiave = static_cast<int>(intestazione.catena.size()) * 2 * LunghezzaChiave;
    QByteArray chiave = Deriva(password, sale.left(LunghezzaSale),
                               Iterazioni(intestazione.formato, pim), lunghezzaChiave);
    QByteArray campi = CampiInChiaro(intestazione);
    CifraturaXts(intestazione.catena, chiave).Cifra(campi.data(), campi.size(), 0);
    Cancella(chiave);
    return sale.left(LunghezzaSale) + campi;
}

std::optional<Intestazione> DecifraIntestazione(const QByteArray& blocco,
                                                const QByteArray& password, quint32 pim) {
    // A short block or a PIM that is too large counts as a failed password rather than an error.
    if (blocco.size() < LunghezzaIntestazione || pim > PimMassimo)
        return std::nullopt;
    // TrueCrypt first: its 1,000 iterations cost nothing beside VeraCrypt's.
    std::vector<Formato> formati{Formato::TrueCrypt, Formato::VeraCrypt};
    if (pim != 0)
        formati = {Formato::VeraCrypt};
    for (const Formato formato : formati) {
        // One derivation serves every chain: a shorter key is the start of a longer one.
        QByteArray chiave =
            Deriva(password, blocco.left(LunghezzaSale), Iterazioni(formato, pim), ChiaviMassime);
        const Segreto cancellaChiave{chiave};
        for (const auto& v : Algoritmi()) {
            // 64 zero bytes stand in for the salt, so that the field offsets match those of
            // CampiInChiaro.
            QByteArray b(InizioCifrato, '\0');
            b += blocco.mid(InizioCifrato, LunghezzaCifrata);
            const Segreto cancella{b};
            CifraturaXts(v.catena, chiave.left(static_cast<qsizetype>(v.catena.size()) * 64))
                .Decifra(b.data() + InizioCifrato, LunghezzaCifrata, 0);
            // A wrong key gives bytes that almost never match the magic and both CRCs; any
            // mismatch moves on to the next chain.
            if (std::memcmp(b.constData() + 64, Magia(formato), 4) != 0 ||
                Prendi<quint32>(b, 252) != Crc32(b.constData() + 64, 188) ||
                Prendi<quint32>(b, 72) != Crc32(b.constData() + 256, LunghezzaChiavi))
                continue;
            Intestazione i;
            i.formato = formato;
            i.catena = v.catena;
            i.versione = Prendi<quint16>(b, 68);
            i.versioneMinima = Prendi<quint16>(b, 70);
            i.dimensioneVolume = Prendi<quint64>(b, 100);
            i.inizioDati = Prendi<quint64>(b, 108);
            i.lunghezzaDati = Prendi<quint64>(b, 116);
            i.settore = Prendi<quint32>(b, 128);
            // Copied out before the Segreto wipes b.
            i.chiavi = b.mid(256, LunghezzaChiavi);
            return i;
        }
    }
    return std::nullopt;
}

void ScriviVolume(int fd, const QString& percorso, qint64 dimensione, const Parametri& parametri,
                  const QString& password, const std::function<bool(double)>& avanzamento) {
    Inizializza();
    // The file must hold both header areas and at least one sector, in whole sectors; the smallest
    // size is 262144 + 512 = 262656 bytes.
    if (dimensione < SpazioIntestazioni + Settore || dimensione % Settore != 0)
        throw Errore(QStringLiteral("Dimensione del drive non valida."));
    if (const QString problema = ProblemaPim(parametri.formato, parametri.pim); !problema.isEmpty())
        throw Errore(problema);
    // Header positions are relative to this starting offset; pwrite later uses them as absolute
    // offsets.
    const off_t inizio = lseek(fd, 0, SEEK_CUR);
    if (inizio < 0)
        throw Errore(MessaggioScrittura(percorso, errno));
    Intestazione intestazione;
    intestazione.formato = parametri.formato;
    intestazione.catena = parametri.catena;
    intestazione.chiavi = QByteArray(LunghezzaChiavi, '\0');
    gcry_randomize(intestazione.chiavi.data(), LunghezzaChiavi, GCRY_VERY_STRONG_RANDOM);
    // The data area is what is left after both header areas. A 1 MiB file gives 1048576 − 262144 =
    // 786432 bytes, starting at the default inizioDati of 131072.
    intestazione.dimensioneVolume = static_cast<quint64>(dimensione - SpazioIntestazioni);
    intestazione.lunghezzaDati = intestazione.dimensioneVolume;
    QByteArray segreta = password.toUtf8();
    const Segreto cancellaPassword{segreta};
    const Segreto cancellaChiavi{intestazione.chiavi};

    // Each header under a salt of its own, its key derived while the data area is written: with
    // VeraCrypt's count the derivations take about as long as writing a gigabyte.
    const auto intestazioneCifrata = [&] {
        // Captures by reference. Each thread draws its own salt through ByteCasuali, so the two
        // headers differ.
        return std::async(std::launch::async, [&intestazione, &segreta, &parametri] {
            return CifraIntestazione(intestazione, segreta, ByteCasuali(LunghezzaSale),
                                     parametri.pim);
        });
    };
    // The futures are declared after the Segreto guards, so they are destroyed first. An async
    // future's destructor waits for its thread, so on any throw the threads finish before the
    // password and keys are wiped.
    std::future<QByteArray> principale = intestazioneCifrata();
    std::future<QByteArray> riserva = intestazioneCifrata();

    // The random bytes: AES-256 in counter mode under a key used once.
    gcry_cipher_hd_t casuale = nullptr;
    Controlla(gcry_cipher_open(&casuale, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CTR, 0));
    struct Chiudi {
        gcry_cipher_hd_t h;
        ~Chiudi() { gcry_cipher_close(h); }
    } chiudi{casuale};
    {
        // A 32-byte AES key, then the 16-byte starting counter.
        QByteArray chiave = ByteCasuali(32 + 16);
        Controlla(gcry_cipher_setkey(casuale, chiave.constData(), 32));
        Controlla(gcry_cipher_setctr(casuale, chiave.constData() + 32, 16));
        Cancella(chiave);
    }

    constexpr qint64 Blocco = 1 << 20;
    QByteArray buffer(Blocco, '\0');
    // Encrypts the buffer in place. The counter carries on across calls, so each chunk gets new
    // keystream even though the same buffer is reused.
    const auto riempi = [&](qint64 quanti) {
        Controlla(
            gcry_cipher_encrypt(casuale, buffer.data(), static_cast<size_t>(quanti), nullptr, 0));
    };
    const auto errore = [&](ssize_t n) {
        // A write that returns 0 is reported as a full disk.
        return Errore(MessaggioScrittura(percorso, n < 0 ? errno : ENOSPC));
    };
    const auto scrivi = [&](const char* dati, qint64 quanti) {
        // Loops over short writes and retries when a signal interrupts write.
        while (quanti > 0) {
            const ssize_t n = write(fd, dati, static_cast<size_t>(quanti));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw errore(n);
            dati += n;
            quanti -= n;
        }
    };
    // Both header areas are written as random bytes with the rest; the headers go in last.
    qint64 restanti = dimensione;
    while (restanti > 0) {
        const qint64 pezzo = std::min(Blocco, restanti);
        riempi(pezzo);
        scrivi(buffer.constData(), pezzo);
        restanti -= pezzo;
        // Progress is reported after each 1 MiB chunk. Returning false stops the work, and the
        // bytes already written stay in the file.
        if (avanzamento && !avanzamento(double(dimensione - restanti) / double(dimensione)))
            throw Errore(QStringLiteral("Creazione del drive annullata."));
    }
    const auto metti = [&](std::future<QByteArray>& h, off_t posizione) {
        // Waits for the derivation thread; an exception thrown there is rethrown here.
        const QByteArray blocco = h.get();
        for (;;) {
            const ssize_t n = pwrite(fd, blocco.constData(), LunghezzaIntestazione, posizione);
            if (n < 0 && errno == EINTR)
                continue;
            // A short pwrite also counts as a failure, reported as ENOSPC.
            if (n != LunghezzaIntestazione)
                throw errore(n);
            return;
        }
    };
    metti(principale, inizio);
    // The backup goes at the start of the last 128 KiB: inizio + 917504 for a 1 MiB volume.
    metti(riserva, inizio + off_t(dimensione - AreaIntestazione));
}

} // namespace klavo::volume
