#pragma once

// VeraCrypt and TrueCrypt volumes in the layout that VeraCrypt, cryptsetup and udisks2 open
// (header version 5, XTS, PBKDF2 with HMAC-SHA-512): the header written and read back, the data
// area's cipher, and the creation of a whole volume. Ciphers and key derivation are libgcrypt's.
// The two formats differ only in the header's magic, its minimum program version and the
// iteration count of the header key (docs/formato-drive.md).
//
// Layout of a volume of n bytes: the header in the first 512 bytes (64 bytes of salt, then 448
// bytes encrypted with the key derived from the password and the salt), random bytes up to
// 128 KiB (the room of a hidden volume's header, unused); the data area; the backup header,
// the same fields under a salt of its own, at n - 128 KiB, and random bytes to the end.

#include "drives/Formati.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace klavo::volume {

enum class Cifrario { AES, Serpent, Twofish };

// The ciphers of an algorithm, in the order each block goes through them when encrypted.
using Catena = std::vector<Cifrario>;

// The chain of an algorithm name of the new-drive window ("AES-Twofish": Twofish, then AES);
// empty for a name that no Linux tool opens or that is unknown.
Catena CatenaDi(const QString& nome);
// The algorithm's name of a chain: its ciphers from the last applied to the first.
QString NomeDi(const Catena& catena);
// The names whose volumes can be created and opened on Linux.
const QStringList& NomiUsabili();

inline constexpr qint64 Settore = 512;
// The header area at each end of the volume.
inline constexpr qint64 AreaIntestazione = 131072;
inline constexpr qint64 SpazioIntestazioni = 2 * AreaIntestazione;
inline constexpr qint64 LunghezzaIntestazione = 512;
inline constexpr int LunghezzaSale = 64;
inline constexpr int LunghezzaChiavi = 256;
// Longer passwords are cut by the tools that open the volume, so they are refused here.
inline constexpr int LunghezzaMassimaPassword = 64;

struct Intestazione {
    Formato formato = Formato::VeraCrypt;
    Catena catena;
    // The master key area: the data keys of the chain's ciphers, in chain order, then their
    // tweak keys; random bytes after them.
    QByteArray chiavi;
    quint64 dimensioneVolume = 0;
    quint64 inizioDati = AreaIntestazione;
    quint64 lunghezzaDati = 0;
    // As read back; the writer writes each format's own (5, and 0x010b or 0x0700).
    quint16 versione = 5;
    quint16 versioneMinima = 0;
    quint32 settore = Settore;
};

// The 512 bytes of a header: the salt, then the fields encrypted with the password's key. A PIM
// other than 0 only with VeraCrypt (Errore otherwise).
QByteArray CifraIntestazione(const Intestazione& intestazione, const QByteArray& password,
                             const QByteArray& sale, quint32 pim = 0);
// The header that the password opens, trying both formats (only VeraCrypt with a PIM) and every
// usable chain; none for a wrong password or a block that is no header.
std::optional<Intestazione> DecifraIntestazione(const QByteArray& blocco,
                                                const QByteArray& password, quint32 pim = 0);

// The cipher of the data area: each 512-byte sector is one XTS data unit, numbered from the
// start of the volume, encrypted by each cipher of the chain in turn.
class CifraturaXts {
public:
    CifraturaXts(const Catena& catena, const QByteArray& chiavi);
    ~CifraturaXts();
    CifraturaXts(const CifraturaXts&) = delete;
    CifraturaXts& operator=(const CifraturaXts&) = delete;

    // lunghezza: a multiple of 16; a whole number of sectors except for the header's 448 bytes.
    void Cifra(char* dati, qint64 lunghezza, quint64 primaUnita);
    void Decifra(char* dati, qint64 lunghezza, quint64 primaUnita);

private:
    void Esegui(char* dati, qint64 lunghezza, quint64 primaUnita, bool cifra);
    std::vector<void*> maniglie_;
};

// CRC-32 (the zlib polynomial), as the header's checksums use.
quint32 Crc32(const char* dati, qint64 lunghezza);

// Random bytes for keys and salt.
QByteArray ByteCasuali(int quanti);

// Why a password cannot protect a volume, in Italian; empty when it can.
QString ProblemaPassword(const QString& password);

// What a new volume is made of.
struct Parametri {
    Formato formato = Formato::VeraCrypt;
    Catena catena;
    quint32 pim = 0;
};

// Writes a whole new volume of `dimensione` bytes to the open file descriptor (from its current
// offset; it must be a file): headers and a data area of random bytes. The two header keys are
// derived on threads of their own while the data area is written. avanzamento gets the share
// done (0 to 1) and stops the work by returning false. Throws Errore, with the path named, on a
// write failure or when stopped.
void ScriviVolume(int fd, const QString& percorso, qint64 dimensione, const Parametri& parametri,
                  const QString& password, const std::function<bool(double)>& avanzamento = {});

} // namespace klavo::volume
