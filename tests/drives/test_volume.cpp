// VeraCrypt and TrueCrypt volumes: headers of every usable algorithm read back by Klavo's reader
// and, for TrueCrypt, by tcplay's (an independent implementation, through a loop device: root
// only), the VeraCrypt vectors of tests/vettori/veracrypt reproduced and read, the data area's
// cipher, whole volumes written to a file. cryptsetup reads them in the guest's test, where the
// kernel's crypto interface that it needs exists.

#include "common/Errore.h"
#include "drives/VolumeTc.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/types.h>
#include <tcplay_api.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::volume;

namespace {

// What tcplay reads in a volume file with the password: "<ciphers> <hash> <data bytes>", or
// empty text when it refuses. The file is attached read-only to a loop device for it.
QString InfoTcplay(const QString& file, const QByteArray& password) {
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"),
                  {QStringLiteral("-f"), QStringLiteral("--show"), QStringLiteral("-r"), file});
    losetup.waitForFinished();
    const QByteArray loop = losetup.readAllStandardOutput().trimmed();
    if (losetup.exitCode() != 0 || loop.isEmpty())
        return QStringLiteral("<nessun loop>");
    tc_api_opts opzioni{};
    opzioni.tc_device = loop.constData();
    opzioni.tc_passphrase = password.constData();
    opzioni.tc_password_retries = 1;
    tc_api_volinfo info{};
    const bool letto = tc_api_info_volume(&opzioni, &info) == TC_OK;
    QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), QString::fromUtf8(loop)});
    if (!letto)
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromUtf8(info.tc_cipher), QString::fromUtf8(info.tc_prf))
        .arg(qulonglong(info.tc_size));
}

// tcplay's names of the chain's ciphers, in the order applied.
QString CifrariTcplay(const Catena& catena) {
    QStringList nomi;
    for (Cifrario c : catena)
        nomi.append(NomeDi({c}).toUpper() + QStringLiteral("-256-XTS"));
    return nomi.join(QLatin1Char(','));
}

QString CreaFile(const QTemporaryDir& cartella, const QString& nome, qint64 dimensione,
                 const Parametri& parametri, const QString& password) {
    const QString percorso = cartella.filePath(nome);
    const int fd = open(QFile::encodeName(percorso).constData(), O_WRONLY | O_CREAT, 0600);
    ScriviVolume(fd, percorso, dimensione, parametri, password);
    close(fd);
    return percorso;
}

const QString Vettori = QStringLiteral(KLAVO_SORGENTI "/tests/vettori/veracrypt");

} // namespace

class TestVolume : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void nomi();
    void iterazioni();
    void intestazione_data();
    void intestazione();
    void passwordSbagliata();
    void vettori_data();
    void vettori();
    void problemiPassword();
    void crc();
    void xts();
    void volume_data();
    void volume();
    void discoPieno();
    void annullato();

private:
    bool conLoop_ = false;
};

void TestVolume::initTestCase() {
    tc_api_init(0);
    conLoop_ = geteuid() == 0 && QFile::exists(QStringLiteral("/dev/loop-control"));
}

void TestVolume::nomi() {
    QCOMPARE(NomiUsabili().size(), 8);
    for (const QString& nome : NomiUsabili()) {
        QVERIFY(!CatenaDi(nome).empty());
        QCOMPARE(NomeDi(CatenaDi(nome)), nome);
        QVERIFY(!NomeRifiutato(nome));
    }
    // Each block goes first through the last cipher named.
    QCOMPARE(CatenaDi(QStringLiteral("AES-Twofish-Serpent")),
             (Catena{Cifrario::Serpent, Cifrario::Twofish, Cifrario::AES}));
    for (const char* nome : {"Blowfish", "CAST5", "Triple DES"}) {
        QVERIFY(CatenaDi(QLatin1String(nome)).empty());
        QVERIFY(NomeRifiutato(QLatin1String(nome)));
    }
    QVERIFY(CatenaDi(QStringLiteral("aes")).empty());
    QVERIFY(!NomeRifiutato(QStringLiteral("aes")));
}

// VeraCrypt's counts for a volume that is no system partition, and the PIM's bounds.
void TestVolume::iterazioni() {
    QCOMPARE(Iterazioni(Formato::TrueCrypt), 1000u);
    QCOMPARE(Iterazioni(Formato::VeraCrypt), 500000u);
    QCOMPARE(Iterazioni(Formato::VeraCrypt, 1), 16000u);
    QCOMPARE(Iterazioni(Formato::VeraCrypt, 485), 500000u);
    QCOMPARE(Iterazioni(Formato::VeraCrypt, PimMassimo), 2147483000u);
    QVERIFY(ProblemaPim(Formato::VeraCrypt, PimMassimo).isEmpty());
    QVERIFY(!ProblemaPim(Formato::VeraCrypt, PimMassimo + 1).isEmpty());
    QVERIFY(!ProblemaPim(Formato::TrueCrypt, 5).isEmpty());
    QVERIFY(ProblemaPim(Formato::TrueCrypt, 0).isEmpty());
    QCOMPARE(FormatoDi(QStringLiteral("veracrypt")), Formato::VeraCrypt);
    QCOMPARE(FormatoDi(QStringLiteral("TrueCrypt")), Formato::TrueCrypt);
    QVERIFY(!FormatoDi(QStringLiteral("LUKS")));
    Intestazione i;
    i.formato = Formato::TrueCrypt;
    i.catena = CatenaDi(QStringLiteral("AES"));
    i.chiavi = ByteCasuali(LunghezzaChiavi);
    QVERIFY_THROWS_EXCEPTION(Errore, CifraIntestazione(i, "p", ByteCasuali(LunghezzaSale), 5));
}

void TestVolume::intestazione_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<Formato>("formato");
    for (const QString& nome : NomiUsabili())
        QTest::newRow(qPrintable(nome)) << nome << Formato::TrueCrypt;
    // VeraCrypt's derivation costs a second: one cipher and one cascade.
    for (const char* nome : {"AES", "Serpent-Twofish-AES"})
        QTest::newRow(qPrintable(QStringLiteral("VeraCrypt ") + QLatin1String(nome)))
            << QString::fromLatin1(nome) << Formato::VeraCrypt;
}

// Written, read back by Klavo and by tcplay, which names the same chain and the same keys.
void TestVolume::intestazione() {
    QFETCH(QString, nome);
    QFETCH(Formato, formato);
    Intestazione i;
    i.formato = formato;
    i.catena = CatenaDi(nome);
    i.chiavi = ByteCasuali(LunghezzaChiavi);
    i.dimensioneVolume = 1 << 20;
    i.lunghezzaDati = 1 << 20;
    const QByteArray password = "pàssword di prova";
    const QByteArray blocco = CifraIntestazione(i, password, ByteCasuali(LunghezzaSale));
    QCOMPARE(blocco.size(), 512);

    const auto letta = DecifraIntestazione(blocco, password);
    QVERIFY(letta);
    QCOMPARE(letta->formato, formato);
    QCOMPARE(letta->versioneMinima, formato == Formato::VeraCrypt ? 0x010b : 0x0700);
    QVERIFY(letta->catena == i.catena);
    QCOMPARE(letta->chiavi, i.chiavi);
    QCOMPARE(letta->dimensioneVolume, quint64(1 << 20));
    QCOMPARE(letta->inizioDati, quint64(131072));
    QCOMPARE(letta->lunghezzaDati, quint64(1 << 20));
    QCOMPARE(letta->versione, quint16(5));
    QCOMPARE(letta->settore, quint32(512));

    // A volume file of the smallest size with this header at both ends.
    QTemporaryDir cartella;
    QByteArray file(1024 * 1024 + SpazioIntestazioni, '\0');
    file.replace(0, 512, blocco);
    file.replace(file.size() - AreaIntestazione, 512, blocco);
    QFile f(cartella.filePath(QStringLiteral("v.kevd")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    if (formato == Formato::VeraCrypt)
        return;
    if (!conLoop_)
        QSKIP("tcplay legge i volumi solo da un dispositivo loop: serve root");
    QCOMPARE(InfoTcplay(f.fileName(), password),
             CifrariTcplay(i.catena) + QStringLiteral(" SHA512 1048576"));
}

void TestVolume::passwordSbagliata() {
    Intestazione i;
    i.formato = Formato::TrueCrypt;
    i.catena = CatenaDi(QStringLiteral("Serpent-AES"));
    i.chiavi = ByteCasuali(LunghezzaChiavi);
    const QByteArray blocco = CifraIntestazione(i, "Segreto", ByteCasuali(LunghezzaSale));
    QVERIFY(DecifraIntestazione(blocco, "Segreto"));
    QVERIFY(!DecifraIntestazione(blocco, "segreto"));
    QVERIFY(!DecifraIntestazione(blocco, "Segreto "));
    QVERIFY(!DecifraIntestazione(blocco.left(511), "Segreto"));
    QVERIFY(!DecifraIntestazione(QByteArray(512, '\0'), "Segreto"));
}

void TestVolume::vettori_data() {
    QTest::addColumn<QString>("file");
    for (const char* file : {"aes.kevd", "serpent-twofish-aes-pim.kevd"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

// The vectors: Klavo's writer gives their headers byte for byte from their salts and keys, its
// reader opens them with their password and PIM only, and their data area reads as its plain
// text under the master keys.
void TestVolume::vettori() {
    QFETCH(QString, file);
    QSettings v(Vettori + QStringLiteral("/vettori.txt"), QSettings::IniFormat);
    v.beginGroup(file);
    QCOMPARE(v.value(QStringLiteral("formato")).toString(), QStringLiteral("VeraCrypt"));
    const QByteArray password = v.value(QStringLiteral("password")).toString().toUtf8();
    const quint32 pim = v.value(QStringLiteral("pim")).toUInt();
    QCOMPARE(v.value(QStringLiteral("iterazioni")).toUInt(), Iterazioni(Formato::VeraCrypt, pim));
    const auto esadecimale = [&](const char* chiave) {
        return QByteArray::fromHex(v.value(QLatin1String(chiave)).toByteArray());
    };
    const QByteArray volume = [&] {
        QFile f(Vettori + QLatin1Char('/') + file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QFile chiaro(Vettori + QLatin1Char('/') +
                 QString(file).replace(QLatin1String(".kevd"), QLatin1String(".dati")));
    QVERIFY(chiaro.open(QIODevice::ReadOnly));
    const QByteArray dati = chiaro.readAll();
    QCOMPARE(volume.size(), SpazioIntestazioni + dati.size());
    const QByteArray riserva = volume.mid(volume.size() - AreaIntestazione, 512);

    Intestazione i;
    i.formato = Formato::VeraCrypt;
    i.catena = CatenaDi(v.value(QStringLiteral("algoritmo")).toString());
    i.chiavi = esadecimale("chiavi");
    i.dimensioneVolume = quint64(dati.size());
    i.lunghezzaDati = quint64(dati.size());
    QCOMPARE(CifraIntestazione(i, password, esadecimale("sale"), pim), volume.left(512));
    QCOMPARE(CifraIntestazione(i, password, esadecimale("sale_riserva"), pim), riserva);

    const auto letta = DecifraIntestazione(volume.left(512), password, pim);
    QVERIFY(letta);
    QCOMPARE(letta->formato, Formato::VeraCrypt);
    QVERIFY(letta->catena == i.catena);
    QCOMPARE(letta->chiavi, i.chiavi);
    QCOMPARE(letta->inizioDati, quint64(AreaIntestazione));
    QByteArray area = volume.mid(AreaIntestazione, dati.size());
    CifraturaXts(letta->catena, letta->chiavi)
        .Decifra(area.data(), area.size(), AreaIntestazione / Settore);
    QCOMPARE(area, dati);
    QVERIFY(DecifraIntestazione(riserva, password, pim));
    // The PIM is part of the key: without it, or with another, the header stays closed.
    if (pim != 0) {
        QVERIFY(!DecifraIntestazione(volume.left(512), password, pim + 1));
        QVERIFY(!DecifraIntestazione(volume.left(512), password));
    }
}

void TestVolume::problemiPassword() {
    QVERIFY(ProblemaPassword(QString(64, QLatin1Char('a'))).isEmpty());
    QVERIFY(!ProblemaPassword(QString(65, QLatin1Char('a'))).isEmpty());
    // 64 characters, but 65 bytes on the volume.
    QVERIFY(!ProblemaPassword(QString(63, QLatin1Char('a')) + QStringLiteral("è")).isEmpty());
    QVERIFY(!ProblemaPassword(QString()).isEmpty());
}

void TestVolume::crc() {
    QCOMPARE(Crc32("123456789", 9), 0xCBF43926u);
    QCOMPARE(Crc32("", 0), 0u);
}

// Sector by sector, cipher after cipher: encrypting sectors one at a time or together gives the
// same bytes, the unit number changes them, and decryption gives the plain text back.
void TestVolume::xts() {
    const QByteArray chiavi = ByteCasuali(LunghezzaChiavi);
    CifraturaXts x(CatenaDi(QStringLiteral("Serpent-Twofish-AES")), chiavi);
    QByteArray chiaro(2048, '\0');
    for (int k = 0; k < chiaro.size(); ++k)
        chiaro[k] = char(k * 7);
    QByteArray insieme = chiaro;
    x.Cifra(insieme.data(), insieme.size(), 256);
    QVERIFY(insieme != chiaro);
    QByteArray secondo = chiaro.mid(512, 512);
    x.Cifra(secondo.data(), 512, 257);
    QCOMPARE(secondo, insieme.mid(512, 512));
    QByteArray altraUnita = chiaro.left(512);
    x.Cifra(altraUnita.data(), 512, 257);
    QVERIFY(altraUnita != insieme.left(512));
    x.Decifra(insieme.data(), insieme.size(), 256);
    QCOMPARE(insieme, chiaro);
}

void TestVolume::volume_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<Formato>("formato");
    QTest::newRow("AES") << "AES" << Formato::TrueCrypt;
    QTest::newRow("cascata") << "AES-Twofish-Serpent" << Formato::TrueCrypt;
    QTest::newRow("VeraCrypt") << "Twofish-Serpent" << Formato::VeraCrypt;
}

// A whole volume: both headers open with the password and describe its data area, which holds
// random bytes; cryptsetup opens it too.
void TestVolume::volume() {
    QFETCH(QString, nome);
    QFETCH(Formato, formato);
    QTemporaryDir cartella;
    const qint64 dimensione = 2 * 1024 * 1024;
    const QString file = CreaFile(cartella, QStringLiteral("v.kevd"), dimensione,
                                  {formato, CatenaDi(nome)}, QStringLiteral("Una password"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray tutto = f.readAll();
    QCOMPARE(tutto.size(), dimensione);
    const auto principale = DecifraIntestazione(tutto.left(512), "Una password");
    const auto riserva =
        DecifraIntestazione(tutto.mid(dimensione - AreaIntestazione, 512), "Una password");
    QVERIFY(principale);
    QVERIFY(riserva);
    QVERIFY(principale->catena == CatenaDi(nome));
    QCOMPARE(principale->formato, formato);
    QCOMPARE(principale->chiavi, riserva->chiavi);
    QCOMPARE(principale->lunghezzaDati, quint64(dimensione - SpazioIntestazioni));
    QCOMPARE(principale->dimensioneVolume, quint64(dimensione - SpazioIntestazioni));
    // Each header has a salt of its own.
    QVERIFY(tutto.left(64) != tutto.mid(dimensione - AreaIntestazione, 64));
    // No run of zeros: every byte but the headers' is random.
    QVERIFY(!tutto.contains(QByteArray(64, '\0')));
    if (formato == Formato::VeraCrypt)
        return;
    if (!conLoop_)
        QSKIP("tcplay legge i volumi solo da un dispositivo loop: serve root");
    QCOMPARE(InfoTcplay(file, "Una password"),
             CifrariTcplay(CatenaDi(nome)) + QStringLiteral(" SHA512 ") +
                 QString::number(dimensione - SpazioIntestazioni));
    QCOMPARE(InfoTcplay(file, "Un'altra"), QString());
}

// A disk that fills up: an Italian message naming the file.
void TestVolume::discoPieno() {
    const int fd = open("/dev/full", O_WRONLY);
    QVERIFY(fd >= 0);
    try {
        ScriviVolume(fd, QStringLiteral("/media/pieno/v.kevd"), 1024 * 1024,
                     {Formato::TrueCrypt, CatenaDi(QStringLiteral("AES"))}, QStringLiteral("x"));
        QFAIL("nessun errore");
    } catch (const Errore& e) {
        QVERIFY(e.messaggio().contains(QStringLiteral("/media/pieno/v.kevd")));
        QVERIFY(e.messaggio().contains(QStringLiteral("Spazio su disco esaurito")));
    }
    close(fd);
}

void TestVolume::annullato() {
    QTemporaryDir cartella;
    const QString percorso = cartella.filePath(QStringLiteral("v"));
    const int fd = open(QFile::encodeName(percorso).constData(), O_WRONLY | O_CREAT, 0600);
    int chiamate = 0;
    QVERIFY_THROWS_EXCEPTION(Errore,
                             ScriviVolume(fd, percorso, 4 * 1024 * 1024,
                                          {Formato::TrueCrypt, CatenaDi(QStringLiteral("AES"))},
                                          QStringLiteral("x"), [&](double parte) {
                                              ++chiamate;
                                              return parte < 0.5;
                                          }));
    close(fd);
    QCOMPARE(chiamate, 2);
}

QTEST_GUILESS_MAIN(TestVolume)
#include "test_volume.moc"
