/*
 * Derives keys from the archive password, seals and opens whole database images, and writes and
 * reads the password verifier line. Deriva runs one Argon2id derivation and splits it into two
 * subkeys. Sigilla writes the header and uses it as associated data, while Apri and ApriInPosto
 * read it back through LeggiTestata before decrypting. The current cost, the high-cost consent and
 * the test observer are process-wide state shared by all callers, with the observer behind a
 * mutex.
 */
#include "archive/CifraturaArchivio.h"

#include <QStringList>
#include <QtEndian>

#include "common/Errore.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <sodium.h>
#include <sqlite3.h>

namespace klavo::archivio::cifratura {

namespace {

static_assert(LunghezzaNonce == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(LunghezzaEtichetta == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(LunghezzaChiave == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

// Both subkeys use this context with different ids, so key and verifier differ though they come
// from one master key.
constexpr char Contesto[crypto_kdf_CONTEXTBYTES + 1] = "KlvArchv";
constexpr quint64 SottochiaveArchivio = 1;
constexpr quint64 SottochiaveVerificatore = 2;

const QString InizioRiga = QStringLiteral("\u0001KLVARCHV");

// Passes go in the high 32 bits and memory in KiB in the low 32, in one atomic, so a reader never
// gets the passes of one setting with the memory of another: 3 passes on 65536 KiB is (3 << 32) |
// 65536.
std::atomic<quint64> parametriAttuali{(quint64(Predefiniti.passaggi) << 32) |
                                      Predefiniti.memoriaKiB};

std::atomic<bool> costoElevatoConsentito{false};

std::mutex osservatoreMutex;
std::function<void(Parametri)> osservatore;

const unsigned char* Byte(QByteArrayView v) {
    return reinterpret_cast<const unsigned char*>(v.data());
}

} // namespace

void ImpostaParametri(Parametri p) {
    parametriAttuali = (quint64(p.passaggi) << 32) | p.memoriaKiB;
}

Parametri ParametriAttuali() {
    const quint64 v = parametriAttuali;
    return {quint32(v >> 32), quint32(v)};
}

void ConsentiCostoElevato(bool consentito) {
    costoElevatoConsentito = consentito;
}

bool CostoElevatoConsentito() {
    return costoElevatoConsentito;
}

QString MessaggioCostoElevato(Parametri p) {
    // Memory is shown in MiB with one decimal only when it is not whole: 1536 KiB reads 1.5, 2048
    // KiB reads 2. The usual cost uses integer division.
    return QStringLiteral("L'archivio cifrato chiede, per verificare la password, %1 passaggi su "
                          "%2 MiB di memoria: più di %3 volte la memoria e il tempo che Klavo usa "
                          "(%4 passaggi su %5 MiB). Un file così può essere stato preparato "
                          "apposta per bloccare il computer.")
        .arg(p.passaggi)
        .arg(p.memoriaKiB / 1024.0, 0, 'f', p.memoriaKiB % 1024 ? 1 : 0)
        .arg(derivazione::MultiploCostoElevato)
        .arg(Predefiniti.passaggi)
        .arg(Predefiniti.memoriaKiB / 1024);
}

void OsservaDerivazioni(std::function<void(Parametri)> nuovo) {
    const std::lock_guard blocco(osservatoreMutex);
    osservatore = std::move(nuovo);
}

Chiavi Deriva(const Segreto& password, const QByteArray& sale, Parametri parametri) {
    // Salt and cost are filled in first, so even the empty keys of a failed derivation carry the
    // salt and cost they were asked for.
    Chiavi c{sale, parametri, {}, {}};
    // The callers ask the person first; this is the last word, whatever path led here.
    if (derivazione::CostoElevato(parametri) && !costoElevatoConsentito)
        throw Errore(MessaggioCostoElevato(parametri));
    {
        // The observer runs after the cost check, so tests see only derivations that really start.
        // It runs under the mutex, so it cannot be swapped during the call.
        const std::lock_guard blocco(osservatoreMutex);
        if (osservatore)
            osservatore(parametri);
    }
    const Segreto principale = derivazione::Argon2id(password, sale, parametri, LunghezzaChiave);
    // Argon2id gave nothing, which Deriva reports as empty keys rather than an error; Apri,
    // ApriInPosto and Corrisponde all refuse empty keys.
    if (principale.Vuoto())
        return c;
    c.chiave = Segreto::Spazio(LunghezzaChiave);
    c.verificatore = Segreto::Spazio(LunghezzaChiave);
    crypto_kdf_derive_from_key(c.chiave.Byte(), LunghezzaChiave, SottochiaveArchivio, Contesto,
                               principale.Byte());
    crypto_kdf_derive_from_key(c.verificatore.Byte(), LunghezzaChiave, SottochiaveVerificatore,
                               Contesto, principale.Byte());
    return c;
}

bool Cifrato(QByteArrayView inizio) {
    return inizio.size() >= 8 && std::memcmp(inizio.data(), Magia, 8) == 0;
}

Difetto LeggiTestata(QByteArrayView file, Testata& t) {
    if (!Cifrato(file))
        return Difetto::NonCifrato;
    // A file with the magic but only 8 or 9 bytes is Troncato; with 10 or more, a different
    // version or derivation byte is Versione.
    if (file.size() < 10 || quint8(file[8]) != VersioneFormato ||
        quint8(file[9]) != DerivazioneArgon2id)
        return file.size() < 10 ? Difetto::Troncato : Difetto::Versione;
    // The header and the tag must both be there, so even an empty image needs LunghezzaTestata +
    // 16 bytes.
    if (file.size() < LunghezzaTestata + LunghezzaEtichetta)
        return Difetto::Troncato;
    t.parametri = {qFromLittleEndian<quint32>(file.data() + 10),
                   qFromLittleEndian<quint32>(file.data() + 14)};
    // The cost is judged before salt and nonce are read, so a file asking too much stops here with
    // only t.parametri set.
    if (!derivazione::Ammessi(t.parametri))
        return Difetto::Costo;
    t.sale = file.sliced(18, LunghezzaSale).toByteArray();
    t.nonce = file.sliced(18 + LunghezzaSale, LunghezzaNonce).toByteArray();
    return Difetto::Nessuno;
}

QByteArray Sigilla(const Chiavi& chiavi, QByteArrayView immagine, const QByteArray& nonce) {
    // Exact size: for a 4096-byte image, LunghezzaTestata + 4096 + 16 bytes. The ciphertext
    // follows the header and the tag follows the ciphertext.
    QByteArray file(LunghezzaTestata + immagine.size() + LunghezzaEtichetta, Qt::Uninitialized);
    char* d = file.data();
    std::memcpy(d, Magia, 8);
    d[8] = static_cast<char>(VersioneFormato);
    d[9] = static_cast<char>(DerivazioneArgon2id);
    qToLittleEndian<quint32>(chiavi.parametri.passaggi, d + 10);
    qToLittleEndian<quint32>(chiavi.parametri.memoriaKiB, d + 14);
    // chiavi.sale must hold at least LunghezzaSale bytes, and a given nonce at least
    // LunghezzaNonce bytes: exactly that many are copied.
    std::memcpy(d + 18, chiavi.sale.constData(), LunghezzaSale);
    // An empty nonce draws a fresh random one for each seal.
    const QByteArray n = nonce.isEmpty() ? derivazione::Casuali(LunghezzaNonce) : nonce;
    std::memcpy(d + 18 + LunghezzaSale, n.constData(), LunghezzaNonce);
    // The header is the associated data: a changed cost, salt or version fails as damage.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(d + LunghezzaTestata), nullptr, Byte(immagine),
        static_cast<unsigned long long>(immagine.size()), reinterpret_cast<unsigned char*>(d),
        LunghezzaTestata, nullptr, reinterpret_cast<const unsigned char*>(n.constData()),
        chiavi.chiave.Byte());
    return file;
}

bool Apri(const Chiavi& chiavi, QByteArrayView file, unsigned char** immagine, qint64* lunghezza) {
    Testata t;
    if (chiavi.chiave.Vuoto() || LeggiTestata(file, t) != Difetto::Nessuno)
        return false;
    const qint64 n = file.size() - LunghezzaTestata - LunghezzaEtichetta;
    // The engine wants room for at least one byte.
    auto* chiaro = static_cast<unsigned char*>(sqlite3_malloc64(quint64(std::max<qint64>(n, 1))));
    if (!chiaro)
        throw std::bad_alloc();
    // On success the caller owns chiaro and must hand it to the engine or to sqlite3_free. On a
    // wrong key or a changed byte it is freed here and false is returned.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            chiaro, nullptr, nullptr, Byte(file.sliced(LunghezzaTestata)),
            static_cast<unsigned long long>(n + LunghezzaEtichetta), Byte(file), LunghezzaTestata,
            Byte(t.nonce), chiavi.chiave.Byte()) != 0) {
        sqlite3_free(chiaro);
        return false;
    }
    *immagine = chiaro;
    *lunghezza = n;
    return true;
}

bool ApriInPosto(const Chiavi& chiavi, unsigned char* file, qint64 dimensione, qint64* lunghezza) {
    Testata t;
    const QByteArrayView vista(reinterpret_cast<const char*>(file), dimensione);
    if (chiavi.chiave.Vuoto() || LeggiTestata(vista, t) != Difetto::Nessuno)
        return false;
    const qint64 n = dimensione - LunghezzaTestata - LunghezzaEtichetta;
    // In place where the sealed bytes are (libsodium allows it), then moved to the front.
    unsigned char* sigillato = file + LunghezzaTestata;
    // Input and output are the same bytes; on success the plaintext sits at offset
    // LunghezzaTestata, n bytes long.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            sigillato, nullptr, nullptr, sigillato,
            static_cast<unsigned long long>(n + LunghezzaEtichetta), file, LunghezzaTestata,
            Byte(t.nonce), chiavi.chiave.Byte()) != 0)
        return false;
    // memmove, not memcpy: source and destination overlap whenever n exceeds LunghezzaTestata.
    std::memmove(file, sigillato, static_cast<std::size_t>(n));
    *lunghezza = n;
    return true;
}

QString RigaVerificatore(const Chiavi& c) {
    // Seven space-separated fields: prefix, version, argon2id, passes, memory in KiB, salt in hex
    // and verifier in hex. LeggiVerificatore splits on the same spaces.
    return InizioRiga + QStringLiteral(" %1 argon2id %2 %3 %4 %5")
                            .arg(VersioneFormato)
                            .arg(c.parametri.passaggi)
                            .arg(c.parametri.memoriaKiB)
                            .arg(QString::fromLatin1(c.sale.toHex()),
                                 QString::fromLatin1(c.verificatore.Vista().toByteArray().toHex()));
}

bool RigaVerificatore(const QString& riga) {
    return riga.startsWith(InizioRiga);
}

std::optional<Verificatore> LeggiVerificatore(const QString& riga) {
    const QStringList campi = riga.split(QLatin1Char(' '));
    if (campi.size() != 7 || campi[0] != InizioRiga || campi[1] != QLatin1String("1") ||
        campi[2] != QLatin1String("argon2id"))
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    Verificatore v;
    v.parametri = {campi[3].toUInt(&ok1), campi[4].toUInt(&ok2)};
    v.sale = QByteArray::fromHex(campi[5].toLatin1());
    v.valore = QByteArray::fromHex(campi[6].toLatin1());
    // Sizes are checked both as text and decoded, so each hex field must be exactly two characters
    // per byte of salt or key.
    if (!ok1 || !ok2 || !derivazione::Ammessi(v.parametri) || v.sale.size() != LunghezzaSale ||
        v.valore.size() != LunghezzaChiave || campi[5].size() != 2 * LunghezzaSale ||
        campi[6].size() != 2 * LunghezzaChiave)
        return std::nullopt;
    return v;
}

bool Corrisponde(const Chiavi& c, const Verificatore& v) {
    // An empty verifier, from a failed derivation, never matches. Salt and cost, which the line
    // shows openly, are compared first, then the verifier bytes with sodium_memcmp.
    return !c.verificatore.Vuoto() && c.sale == v.sale && c.parametri == v.parametri &&
           sodium_memcmp(c.verificatore.Dati(), v.valore.constData(), LunghezzaChiave) == 0;
}

} // namespace klavo::archivio::cifratura
