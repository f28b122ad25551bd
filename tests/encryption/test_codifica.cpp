// The file cipher routine: the closed form of both members on exact bytes, chunk boundaries,
// round trips, the large-file question, skips, refusals and failures that leave no output and
// the source in place.

#include "common/Globali.h"
#include "encryption/BloccoControllo.h"
#include "encryption/Codifica.h"
#include "encryption/Selezione.h"
#include "tests/encryption/RegistroCodifica.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/Montaggi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace klavo;

class TestCodifica : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formaChiusa();
    void blocchi_data();
    void blocchi();
    void andataERitorno_data();
    void andataERitorno();
    void fileVuoto();
    void megabyte_data();
    void megabyte();
    void sogliaFileGrande();
    void uscitaEsistente();
    void nomeOccupatoNelFrattempo_data();
    void nomeOccupatoNelFrattempo();
    void eliminaOrigine();
    void passwordRifiutata_data();
    void passwordRifiutata();
    void overflow_data();
    void overflow();
    void bloccoDellaCorsa();
    void sorgenteIllegibile();
    void cartellaSolaLettura();
    void guastoAMetaFile_data();
    void guastoAMetaFile();
    void origineCambiata_data();
    void origineCambiata();
    void collegamentoRifiutato();
    void nomeTroppoLungo();
    void discoPieno();
    void criptareOltreDueGiB();
    void decriptareOltreDueGiB();
};

namespace {

// Chunk size in bytes (1 MiB). The reference below restarts its key index at each multiple of it,
// and the tests pick lengths just above or below multiples of it.
constexpr qint64 Blocco = 1048576;

// (chunk, megabytes) of each progress report.
using Passi = QList<std::pair<qint64, qint64>>;

// The routine's closed form, byte by byte: the key index restarts at every chunk.
QByteArray FormaChiusa(QByteArray dati, const QByteArray& chiave, bool veloce) {
    // Each output byte depends only on its offset and the key. For "abc" in the secure form,
    // offset 1 gives r = 1 and j = 1, so 0x01 ^ ('b' + 1 = 0x63) = 0x62. In the fast form, offset
    // 1 is odd and stays 0x01, and offset 2 gives j = 2 / 2 = 1, so 0x02 ^ 0x63 = 0x61. Both match
    // the bytes expected in formaChiusa.
    for (qsizetype o = 0; o < dati.size(); ++o) {
        const qsizetype r = o % Blocco;
        if (veloce && r % 2 == 1)
            continue;
        // The fast form walks the key at half speed over the even offsets only. The secure form
        // walks it over every offset.
        const qsizetype j = (veloce ? r / 2 : r) % chiave.size();
        // The key byte is read as unsigned before adding 1, so a key character of code 0xff yields
        // the int 256 here; the overflow rows rely on that case.
        dati[o] = static_cast<char>(dati[o] ^ (static_cast<unsigned char>(chiave[j]) + 1));
    }
    return dati;
}

// Deterministic bytes: with the default seed, two calls with the same length return identical
// data. The "sostituito" row of origineCambiata depends on this.
QByteArray Casuali(qsizetype n, quint32 seme = 42) {
    QByteArray dati(n, Qt::Uninitialized);
    QRandomGenerator g(seme);
    for (char& b : dati)
        b = static_cast<char>(g.bounded(256));
    return dati;
}

QStringList Contenuto(const QString& cartella) {
    // Only files, hidden ones included, sorted by name. Subfolders and the "." and ".." entries
    // are left out, so a created folder never shows in these listings.
    return QDir(cartella).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The file is only extended, never written, so it reads back as zeros. This is how the GiB-sized
// sources are made without writing gigabytes of data.
void Sparso(const QString& percorso, qint64 lunghezza) {
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A failed QVERIFY here returns from this helper only; the calling test still records the
    // failure.
    QVERIFY(f.resize(lunghezza));
}

// Lets data-driven tests run the same scenario through either member. Both members take identical
// arguments.
Esito Membro(bool veloce, const QString& file, bool cripta, bool singolo, const QString& password,
             bool antiBruteForce, Interlocutore& io) {
    return veloce ? CodificaVeloce(file, cripta, singolo, password, antiBruteForce, io)
                  : CodificaSicuro(file, cripta, singolo, password, antiBruteForce, io);
}

} // namespace

// A three-character password (codes 0x61, 0x62, 0x63): the secure member XORs 62 63 64 62 ...,
// the fast one bytes 1, 3, 5, ... only; the file ends with the block and "05".
void TestCodifica::formaChiusa() {
    // The outputs are built in a list run (the third argument is false) without Anti Brute-Force.
    // Such a run needs Tmp.dl_ prepared beforehand, and it writes the "t" variant of the name.
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("abc.bin"));
    const QByteArray dati = QByteArray::fromHex("000102030405060708090a0b");
    // The same five block bytes followed by the text "05" are appended to both outputs. In
    // fileVuoto they appear in hex as 9acc2d9121 3035.
    const QByteArray coda = QByteArray::fromHex("9acc2d9121") + "05";
    prova::Scrivi(origine, dati);
    PreparaBloccoControllo(QStringLiteral("abc"));
    prova::RegistroCodifica r;
    QCOMPARE(CodificaSicuro(origine, true, false, QStringLiteral("abc"), false, r), Esito::Fatto);
    QCOMPARE(prova::Leggi(origine + QStringLiteral(".Sft.###")).toHex(),
             (QByteArray::fromHex("62626661676164646c6b696f") + coda).toHex());
    // No second PreparaBloccoControllo is needed, because the list run above left Tmp.dl_ in
    // place.
    QCOMPARE(CodificaVeloce(origine, true, false, QStringLiteral("abc"), false, r), Esito::Fatto);
    QCOMPARE(prova::Leggi(origine + QStringLiteral(".Vft.###")).toHex(),
             (QByteArray::fromHex("62016103600564076b096e0b") + coda).toHex());
    // The recorded data length is 12, the source size, and not 19, the output size including block
    // and digits.
    QCOMPARE(LunghezzaDati, dati.size());
    QVERIFY(r.messaggi.isEmpty());
    QVERIFY(r.domande.isEmpty());
    // A list run: progress belongs to the run, and its Tmp.dl_ stays for the next file.
    QVERIFY(r.avanzamento.isEmpty());
    QVERIFY(QFileInfo::exists(amb.windows(NomeBloccoCorsa)));
}

void TestCodifica::blocchi_data() {
    QTest::addColumn<qint64>("lunghezza");
    QTest::addColumn<bool>("veloce");
    QTest::addColumn<Passi>("avanzamento");
    // 1048577 bytes make two chunks but still round to 1 MB. 3000000 bytes make ceil(3000000 /
    // 1048576) = 3 chunks and round from about 2.86 MB to 3.
    const Passi uno{{1, 1}}, due{{1, 1}, {2, 1}}, tre{{1, 3}, {2, 3}, {3, 3}};
    for (const bool veloce : {false, true}) {
        const char* m = veloce ? "veloce" : "sicuro";
        QTest::addRow("1048576 %s", m) << qint64(1048576) << veloce << uno;
        QTest::addRow("1048577 %s", m) << qint64(1048577) << veloce << due;
        QTest::addRow("3000000 %s", m) << qint64(3000000) << veloce << tre;
    }
}

// Chunks of 1,048,576 bytes, the key index restarting in each: a 7-character key does not
// divide the chunk, so a key stream running on across chunks would show. A single-file run
// reports each chunk with the size in megabytes.
void TestCodifica::blocchi() {
    QFETCH(qint64, lunghezza);
    QFETCH(bool, veloce);
    QFETCH(Passi, avanzamento);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("dati"));
    const QString password = QStringLiteral("Ch1ave!");
    const QByteArray dati = Casuali(lunghezza);
    prova::Scrivi(origine, dati);
    prova::RegistroCodifica r;
    // A single-file run with Anti Brute-Force needs no Tmp.dl_, and the output gets the "ff" name.
    QCOMPARE(Membro(veloce, origine, true, true, password, true, r), Esito::Fatto);
    const QString criptato =
        origine + (veloce ? QStringLiteral(".Vff.###") : QStringLiteral(".Sff.###"));
    const QByteArray cifrati = prova::Leggi(criptato);
    // An Anti Brute-Force output carries no check block, so it is exactly as long as the source.
    QCOMPARE(cifrati.size(), dati.size());
    QVERIFY(cifrati == FormaChiusa(dati, password.toLatin1(), veloce));
    // The single byte of a second chunk meets key byte 0 + 1.
    if (lunghezza == 1048577)
        QCOMPARE(static_cast<char>(cifrati.back() ^ dati.back()), static_cast<char>('C' + 1));
    // The whole list of (chunk, megabytes) pairs is compared, so a missing, extra or misnumbered
    // report fails.
    QCOMPARE(r.avanzamento, avanzamento);
    QVERIFY(r.messaggi.isEmpty());
}

void TestCodifica::andataERitorno_data() {
    QTest::addColumn<bool>("veloce");
    QTest::addColumn<bool>("antiBruteForce");
    QTest::newRow("veloce") << true << false;
    QTest::newRow("sicuro") << false << false;
    QTest::newRow("veloce anti brute-force") << true << true;
    QTest::newRow("sicuro anti brute-force") << false << true;
}

// Encrypted and decrypted with one member: the same bytes and permissions; decrypted with the
// other member: other bytes.
void TestCodifica::andataERitorno() {
    QFETCH(bool, veloce);
    QFETCH(bool, antiBruteForce);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("Relazione.doc"));
    // The character à lies outside ASCII but inside the accepted range, so the key is built from a
    // non-ASCII byte.
    const QString password = QStringLiteral("pàssword");
    // Three chunks, the last one partial, so the round trip crosses two chunk boundaries.
    const QByteArray dati = Casuali(2 * Blocco + 12345);
    prova::Scrivi(origine, dati);
    // The narrow owner-only mode makes a copied permission set distinguishable from a default one.
    QFile::setPermissions(origine, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileDevice::Permissions permessi = QFile::permissions(origine);
    prova::RegistroCodifica r;
    PreparaBloccoControllo(password);
    QCOMPARE(Membro(veloce, origine, true, false, password, antiBruteForce, r), Esito::Fatto);
    const QString criptato =
        NomeCriptato(origine, veloce ? Algoritmo::Veloce : Algoritmo::Sicuro, antiBruteForce);
    QCOMPARE(QFile::permissions(criptato), permessi);
    // The source is removed so that decryption can write under its name instead of skipping the
    // file as already existing.
    QVERIFY(QFile::remove(origine));

    // The other member runs first, so its wrong output can be removed before the matching member
    // decrypts.
    for (const bool stesso : {false, true}) {
        // Without a check block, the test supplies the data length by hand as the whole file size.
        // Otherwise PasswordCorretta reads the block and leaves LunghezzaDati at the data length,
        // which the next check confirms.
        if (antiBruteForce)
            LunghezzaDati = QFileInfo(criptato).size();
        else
            QVERIFY(PasswordCorretta(criptato, password));
        QCOMPARE(LunghezzaDati, dati.size());
        QCOMPARE(
            Membro(stesso ? veloce : !veloce, criptato, false, true, password, antiBruteForce, r),
            Esito::Fatto);
        const QByteArray decifrati = prova::Leggi(origine);
        QCOMPARE(decifrati.size(), dati.size());
        QCOMPARE(decifrati == dati, stesso);
        if (stesso)
            QCOMPARE(QFile::permissions(origine), permessi);
        else
            QVERIFY(QFile::remove(origine));
    }
    QVERIFY(r.messaggi.isEmpty());
    // After the two decryptions, only the restored source and the encrypted file remain; no
    // temporary or extra output is left.
    QCOMPARE(Contenuto(cartella.path()),
             QStringList({QStringLiteral("Relazione.doc"), QFileInfo(criptato).fileName()}));
}

// No data chunk: the output holds the block and its digits only, or nothing.
void TestCodifica::fileVuoto() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("vuoto"));
    prova::Scrivi(origine, {});
    PreparaBloccoControllo(QStringLiteral("abc"));
    prova::RegistroCodifica r;
    QCOMPARE(CodificaSicuro(origine, true, false, QStringLiteral("abc"), false, r), Esito::Fatto);
    // With no data, the output consists only of the five block bytes and the two text digits.
    QCOMPARE(prova::Leggi(origine + QStringLiteral(".Sft.###")).toHex(),
             QByteArray("9acc2d91213035"));
    // The Anti Brute-Force variant has no block either, so its output is an empty file under the
    // "ff" name.
    QCOMPARE(CodificaSicuro(origine, true, false, QStringLiteral("abc"), true, r), Esito::Fatto);
    QVERIFY(QFileInfo::exists(origine + QStringLiteral(".Sff.###")));
    QCOMPARE(QFileInfo(origine + QStringLiteral(".Sff.###")).size(), 0);
    // Neither call reports progress: both are list runs, and there is no chunk to report.
    QVERIFY(r.avanzamento.isEmpty());
}

void TestCodifica::megabyte_data() {
    QTest::addColumn<qint64>("lunghezza");
    QTest::addColumn<qint64>("megabyte");
    // Sizes are divided by 1048576 and rounded: 524288 is exactly 0.5 and goes to the even 0,
    // while 524289 goes to 1.
    QTest::newRow("0") << qint64(0) << qint64(0);
    QTest::newRow("mezzo") << qint64(524288) << qint64(0);
    QTest::newRow("oltre mezzo") << qint64(524289) << qint64(1);
    // 1572864 is 1.5 and rounds up to the even 2; 2621440 is 2.5 and rounds down to the even 2.
    QTest::newRow("1,5") << qint64(1572864) << qint64(2);
    QTest::newRow("2,5") << qint64(2621440) << qint64(2);
    // 31981568 is 30.5 and rounds to the even 30; one more byte rounds to 31, the megabyte count
    // at which sogliaFileGrande expects the question.
    QTest::newRow("30,5") << qint64(31981568) << qint64(30);
    QTest::newRow("oltre 30,5") << qint64(31981569) << qint64(31);
    QTest::newRow("4 GiB") << qint64(4LL << 30) << qint64(4096);
}

// Rounded to the nearest, halves to even.
void TestCodifica::megabyte() {
    QFETCH(qint64, lunghezza);
    QFETCH(qint64, megabyte);
    prova::Ambiente amb;
    QCOMPARE(Megabyte(lunghezza), megabyte);
}

// The question from 31 megabytes, decrypting too. Each file's output name exists, so that the
// routine stops right after the question; declining skips the file with nothing shown.
void TestCodifica::sogliaFileGrande() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString sotto = cartella.filePath(QStringLiteral("sotto"));
    const QString sopra = cartella.filePath(QStringLiteral("sopra"));
    // Sparse sources placed either side of the threshold: "sotto" rounds to 30 MB and "sopra" to
    // 31.
    Sparso(sotto, 31981568);
    Sparso(sopra, 31981569);
    // Each existing output name makes the routine skip the file, so no data is processed after the
    // question.
    prova::Scrivi(sotto + QStringLiteral(".Sff.###"), "esiste");
    const QString criptato = sopra + QStringLiteral(".Sff.###");
    Sparso(criptato, 31981569);

    prova::RegistroCodifica r;
    // Below the threshold no question is asked, and only the skip message is shown.
    QCOMPARE(CodificaSicuro(sotto, true, true, QStringLiteral("abc"), true, r), Esito::Saltato);
    QVERIFY(r.domande.isEmpty());
    QCOMPARE(r.messaggi.size(), 1);

    r.messaggi.clear();
    // The recorder's default answer lets the routine go on past the question to the skip message.
    QCOMPARE(CodificaSicuro(sopra, true, true, QStringLiteral("abc"), true, r), Esito::Saltato);
    QCOMPARE(r.domande.size(), 1);
    const Messaggio& d = r.domande.first();
    QCOMPARE(d.testo, QStringLiteral("Il file ") + sopra +
                          QStringLiteral(" è molto grande.\r\nPremere Si per proseguire "
                                         "ugualmente, No per saltare il file."));
    QCOMPARE(d.titolo, QStringLiteral("Codificare il file?"));
    QCOMPARE(d.icona, Icona::Informazione);
    QCOMPARE(d.pulsanti, Pulsanti::SiNo);
    QCOMPARE(r.Testi(), QStringList{QStringLiteral("Questo file è già esistente e verrà "
                                                   "saltato:\r\n\r\n") +
                                    sopra + QStringLiteral(".Sff.###")});

    // The recorder is reset and set to decline, so the decryption's question is answered No.
    r = {};
    r.prosegui = false;
    // The encrypted file has no check block, so the data length is supplied as the whole file
    // size, which is above the threshold.
    LunghezzaDati = 31981569;
    QCOMPARE(CodificaSicuro(criptato, false, true, QStringLiteral("abc"), true, r), Esito::Saltato);
    QCOMPARE(r.domande.size(), 1);
    QVERIFY(r.messaggi.isEmpty());
    QVERIFY(r.avanzamento.isEmpty());
    // Declining touches neither file; both keep their sparse sizes.
    QCOMPARE(QFileInfo(criptato).size(), 31981569);
    QCOMPARE(QFileInfo(sopra).size(), 31981569);
    QCOMPARE(Contenuto(cartella.path()),
             QStringList({"sopra", "sopra.Sff.###", "sotto", "sotto.Sff.###"}));
}

// A file of the output name makes the file be skipped; nothing changes on disk.
void TestCodifica::uscitaEsistente() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString chiaro = cartella.filePath(QStringLiteral("x.txt"));
    const QString criptato = chiaro + QStringLiteral(".Sft.###");
    prova::Scrivi(chiaro, "già qui");
    PreparaBloccoControllo(QStringLiteral("abc"));
    // The encrypted file decrypts to the name x.txt, which already exists.
    prova::Scrivi(criptato, "criptato");
    // The source is due for deletion, yet neither file may be removed when a skip happens.
    EliminaFileOrigine = true;
    prova::RegistroCodifica r;
    // Supplying a data length by hand stands in for the PasswordCorretta call that would normally
    // precede decryption.
    LunghezzaDati = 3;
    QCOMPARE(CodificaSicuro(criptato, false, true, QStringLiteral("abc"), false, r),
             Esito::Saltato);
    QCOMPARE(r.messaggi.size(), 1);
    QCOMPARE(r.messaggi[0].testo,
             QStringLiteral("Questo file è già esistente e verrà saltato:\r\n\r\n") + chiaro);
    QCOMPARE(r.messaggi[0].icona, Icona::Informazione);
    QCOMPARE(r.messaggi[0].titolo, TitoloProgramma);
    // The encryption of x.txt is skipped the same way.
    QCOMPARE(CodificaSicuro(chiaro, true, true, QStringLiteral("abc"), false, r), Esito::Saltato);
    QCOMPARE(prova::Leggi(chiaro), QByteArray("già qui"));
    QCOMPARE(prova::Leggi(criptato), QByteArray("criptato"));
    QCOMPARE(Contenuto(cartella.path()), QStringList({"x.txt", "x.txt.Sft.###"}));
    // A single-file run takes its Tmp.dl_ with it whatever happened.
    QVERIFY(!QFileInfo::exists(amb.windows(NomeBloccoCorsa)));
}

void TestCodifica::nomeOccupatoNelFrattempo_data() {
    QTest::addColumn<bool>("elimina");
    QTest::newRow("origine conservata") << false;
    QTest::newRow("origine da eliminare") << true;
}

// A file of the output name that appears while the routine works is never replaced.
void TestCodifica::nomeOccupatoNelFrattempo() {
    QFETCH(bool, elimina);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("f.bin"));
    const QString criptato = origine + QStringLiteral(".Sff.###");
    // Two chunks, so the second progress report comes after all data has been processed but before
    // the output takes its name.
    const QByteArray dati = Casuali(Blocco + 10);
    prova::Scrivi(origine, dati);
    EliminaFileOrigine = elimina;
    // A recorder that drops a foreign file under the output name while the routine is still
    // working.
    class Intruso : public prova::RegistroCodifica {
    public:
        explicit Intruso(QString nome) : nome_(std::move(nome)) {}
        // The base recording runs first, so the report still appears in the avanzamento list.
        void Avanzamento(qint64 blocco, qint64 megabyte) override {
            RegistroCodifica::Avanzamento(blocco, megabyte);
            if (blocco == 2)
                prova::Scrivi(nome_, "altro");
        }

    private:
        QString nome_;
    } r(criptato);
    QCOMPARE(CodificaSicuro(origine, true, true, QStringLiteral("abc"), true, r), Esito::Saltato);
    QCOMPARE(r.Testi(),
             QStringList{QStringLiteral("Questo file è già esistente e verrà saltato:\r\n\r\n") +
                         criptato});
    // The intruder's content survives, and the routine's own output is discarded.
    QCOMPARE(prova::Leggi(criptato), QByteArray("altro"));
    // The source is intact in both rows, including the one where it was due for deletion.
    QCOMPARE(prova::Leggi(origine), dati);
    QCOMPARE(Contenuto(cartella.path()), QStringList({"f.bin", "f.bin.Sff.###"}));
}

// With the setting on, the source goes (read-only too) once the output is complete, except an
// Anti Brute-Force file being decrypted; with it off, it always stays.
void TestCodifica::eliminaOrigine() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("protetto.txt"));
    const QByteArray dati = Casuali(5000);
    prova::Scrivi(origine, dati);
    // Owner-read only: deleting a file depends on the folder's permissions, not the file's, so the
    // source can still go.
    QFile::setPermissions(origine, QFileDevice::ReadOwner);
    prova::RegistroCodifica r;
    // The setting is off, so the source stays after a successful run.
    QCOMPARE(CodificaVeloce(origine, true, true, QStringLiteral("k"), true, r), Esito::Fatto);
    QVERIFY(QFileInfo::exists(origine));

    // The first output is removed so that the second run is not skipped.
    QVERIFY(QFile::remove(origine + QStringLiteral(".Vff.###")));
    EliminaFileOrigine = true;
    QCOMPARE(CodificaVeloce(origine, true, true, QStringLiteral("k"), true, r), Esito::Fatto);
    QVERIFY(!QFileInfo::exists(origine));
    // An Anti Brute-Force file is decrypted beside itself, with a wrong password too: it stays.
    const QString criptato = origine + QStringLiteral(".Vff.###");
    const QByteArray cifrati = prova::Leggi(criptato);
    // There is no check block, so the whole file is the data length.
    LunghezzaDati = cifrati.size();
    // A wrong password still counts as Fatto: Anti Brute-Force has no way to tell a wrong key, so
    // the output is garbage and the encrypted file is kept.
    QCOMPARE(CodificaVeloce(criptato, false, true, QStringLiteral("x"), true, r), Esito::Fatto);
    QVERIFY(prova::Leggi(origine) != dati);
    QCOMPARE(prova::Leggi(criptato), cifrati);
    // The garbage plaintext is removed so that decrypting with "k" is not skipped.
    QVERIFY(QFile::remove(origine));
    QCOMPARE(CodificaVeloce(criptato, false, true, QStringLiteral("k"), true, r), Esito::Fatto);
    QCOMPARE(prova::Leggi(origine), dati);
    QCOMPARE(Contenuto(cartella.path()), QStringList({"protetto.txt", "protetto.txt.Vff.###"}));
    // With a check block the password was checked: that source goes.
    QVERIFY(QFile::remove(criptato));
    PreparaBloccoControllo(QStringLiteral("k"));
    // A list run with a check block. With the setting on, protetto.txt is deleted once the
    // ".Vft.###" output is complete.
    QCOMPARE(CodificaVeloce(origine, true, false, QStringLiteral("k"), false, r), Esito::Fatto);
    // This also sets LunghezzaDati to the data length that the following decryption reads.
    QVERIFY(PasswordCorretta(origine + QStringLiteral(".Vft.###"), QStringLiteral("k")));
    QCOMPARE(CodificaVeloce(origine + QStringLiteral(".Vft.###"), false, true, QStringLiteral("k"),
                            false, r),
             Esito::Fatto);
    // The decryption recreated protetto.txt and deleted the checked ".Vft.###" file, so only the
    // plaintext is left.
    QCOMPARE(Contenuto(cartella.path()), QStringList{"protetto.txt"});
    QVERIFY(r.messaggi.isEmpty());
}

void TestCodifica::passwordRifiutata_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("antiBruteForce");
    QTest::addColumn<QString>("messaggio");
    const QString troppoLunga =
        QStringLiteral("Senza Anti Brute-Force la Password non può essere lunga più di 97 "
                       "caratteri.\r\nAccorciare la Password oppure selezionare Anti Brute-Force.");
    // Without Anti Brute-Force the limit is 97 characters, so both 98 and 99 are refused with the
    // same text.
    QTest::newRow("98") << QString(98, QLatin1Char('p')) << false << troppoLunga;
    QTest::newRow("99") << QString(99, QLatin1Char('p')) << false << troppoLunga;
    QTest::newRow("100") << QString(100, QLatin1Char('p')) << true
                         << "La Password non può essere lunga più di 99 caratteri.";
    // An empty password is refused even with Anti Brute-Force.
    QTest::newRow("vuota") << QString() << true << "Digitare la Password";
    // The code point U+0100 is outside cp1252, so its character is named in the message.
    QTest::newRow("fuori cp1252")
        << QStringLiteral("ab\u0100") << true
        << "Il testo contiene il carattere \"\u0100\", che non può essere salvato.\r\nUsare solo "
           "lettere, cifre e simboli dell'alfabeto latino.";
}

// Refused before anything is written; with Anti Brute-Force, 99 characters are fine.
void TestCodifica::passwordRifiutata() {
    QFETCH(QString, password);
    QFETCH(bool, antiBruteForce);
    QFETCH(QString, messaggio);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("f.txt"));
    prova::Scrivi(origine, "contenuto");
    EliminaFileOrigine = true;
    prova::RegistroCodifica r;
    // The refusal comes before any output is written and before the source is deleted, even with
    // the setting on.
    QCOMPARE(CodificaSicuro(origine, true, true, password, antiBruteForce, r), Esito::Rifiutato);
    QCOMPARE(r.Testi(), QStringList{messaggio});
    QCOMPARE(Contenuto(cartella.path()), QStringList{"f.txt"});
    // The routine's message is the same one RifiutoPassword returns for encrypting with the same
    // Anti Brute-Force choice.
    QCOMPARE(RifiutoPassword(password, true, antiBruteForce)->testo, messaggio);

    // Only the 99-character row goes on, since 99 is the largest length accepted with Anti
    // Brute-Force.
    if (password.size() == 99) {
        r = {};
        QCOMPARE(CodificaSicuro(origine, true, true, password, true, r), Esito::Fatto);
        QVERIFY(r.messaggi.isEmpty());
        // Decrypting never meets the 97-character limit.
        QVERIFY(!RifiutoPassword(password, false, false));
    }
}

void TestCodifica::overflow_data() {
    QTest::addColumn<bool>("veloce");
    QTest::addColumn<int>("lunghezza");
    QTest::addColumn<bool>("riesce");
    // Key byte 1 is the character of code 255: a key value of 256 once the chunk reaches it.
    QTest::newRow("sicuro, non raggiunto") << false << 1 << true;
    // In the secure form, offset 1 uses key index 1, so two bytes reach the 0xff character.
    QTest::newRow("sicuro, raggiunto") << false << 2 << false;
    QTest::newRow("veloce, non raggiunto") << true << 2 << true;
    // In the fast form, offset 1 is skipped and offset 2 uses index 2 / 2 = 1, so three bytes are
    // needed to reach it.
    QTest::newRow("veloce, raggiunto") << true << 3 << false;
}

void TestCodifica::overflow() {
    QFETCH(bool, veloce);
    QFETCH(int, lunghezza);
    QFETCH(bool, riesce);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("f.bin"));
    const QString password = QStringLiteral("a\u00ffb");
    const QByteArray dati = Casuali(lunghezza);
    prova::Scrivi(origine, dati);
    EliminaFileOrigine = true;
    prova::RegistroCodifica r;
    QCOMPARE(Membro(veloce, origine, true, true, password, true, r),
             riesce ? Esito::Fatto : Esito::Fallito);
    if (riesce) {
        QVERIFY(r.messaggi.isEmpty());
        return;
    }
    QCOMPARE(r.messaggi.size(), 1);
    QCOMPARE(r.messaggi[0].icona, Icona::Errore);
    QVERIFY(r.messaggi[0].testo.startsWith(QStringLiteral("Overflow")));
    // On failure the source keeps its bytes and is not deleted, although the setting was on.
    QCOMPARE(prova::Leggi(origine), dati);
    QCOMPARE(Contenuto(cartella.path()), QStringList{"f.bin"});
}

// Tmp.dl_ must hold this password's block: another run's block is never appended. A single-file
// run deletes it whatever happened, Anti Brute-Force too; a list run leaves it for the next file.
void TestCodifica::bloccoDellaCorsa() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("f.txt"));
    prova::Scrivi(origine, "contenuto");
    const QString tmp = amb.windows(NomeBloccoCorsa);
    prova::RegistroCodifica r;

    // Tmp.dl_ is prepared for "altra" while the run uses "abc".
    PreparaBloccoControllo(QStringLiteral("altra"));
    QCOMPARE(CodificaSicuro(origine, true, false, QStringLiteral("abc"), false, r), Esito::Fallito);
    QVERIFY(r.messaggi[0].testo.startsWith(
        QStringLiteral("Il controllo della Password preparato per questa operazione (Tmp.dl_) "
                       "non corrisponde alla Password.")));
    QVERIFY(QFileInfo::exists(tmp));
    // The same mismatch in a single-file run also fails, but removes Tmp.dl_ afterwards.
    QCOMPARE(CodificaSicuro(origine, true, true, QStringLiteral("abc"), false, r), Esito::Fallito);
    QVERIFY(!QFileInfo::exists(tmp));
    // Missing altogether.
    QCOMPARE(CodificaSicuro(origine, true, false, QStringLiteral("abc"), false, r), Esito::Fallito);
    QCOMPARE(Contenuto(cartella.path()), QStringList{"f.txt"});
    QCOMPARE(r.messaggi.size(), 3);

    PreparaBloccoControllo(QStringLiteral("abc"));
    // Anti Brute-Force does not use the block, but a single-file run still removes it.
    QCOMPARE(CodificaSicuro(origine, true, true, QStringLiteral("abc"), true, r), Esito::Fatto);
    QVERIFY(!QFileInfo::exists(tmp));
    PreparaBloccoControllo(QStringLiteral("abc"));
    // After a successful single-file run with a check block, Tmp.dl_ is gone as well.
    QCOMPARE(CodificaSicuro(origine, true, true, QStringLiteral("abc"), false, r), Esito::Fatto);
    QVERIFY(!QFileInfo::exists(tmp));
    // Decrypting leaves an encryption's block alone.
    PreparaBloccoControllo(QStringLiteral("abc"));
    // The plaintext is removed so that decryption can write f.txt again.
    QVERIFY(QFile::remove(origine));
    // This sets LunghezzaDati for the decryption below.
    QVERIFY(PasswordCorretta(origine + QStringLiteral(".Sft.###"), QStringLiteral("abc")));
    QCOMPARE(CodificaSicuro(origine + QStringLiteral(".Sft.###"), false, true,
                            QStringLiteral("abc"), false, r),
             Esito::Fatto);
    QCOMPARE(prova::Leggi(origine), QByteArray("contenuto"));
    // The block prepared just before survives a single-file decryption.
    QVERIFY(QFileInfo::exists(tmp));
}

void TestCodifica::sorgenteIllegibile() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    prova::RegistroCodifica r;
    const QString mancante = cartella.filePath(QStringLiteral("mancante"));
    // A missing source fails with an error icon.
    QCOMPARE(CodificaSicuro(mancante, true, true, QStringLiteral("abc"), true, r), Esito::Fallito);
    const QString sottocartella = cartella.filePath(QStringLiteral("cartella"));
    QVERIFY(QDir().mkdir(sottocartella));
    // A folder passed as the source fails with an access message and an exclamation icon.
    QCOMPARE(CodificaSicuro(sottocartella, true, true, QStringLiteral("abc"), true, r),
             Esito::Fallito);
    QCOMPARE(r.Testi(),
             QStringList({QStringLiteral("Impossibile trovare il file \"%1\".").arg(mancante),
                          QStringLiteral("Errore di accesso al file %1.").arg(sottocartella)}));
    QCOMPARE(r.messaggi[0].icona, Icona::Errore);
    QCOMPARE(r.messaggi[1].icona, Icona::Esclamazione);
    // The listing ignores the subfolder and shows that no file was created.
    QCOMPARE(Contenuto(cartella.path()), QStringList());
}

// A folder its owner may not write to: refused before anything is written.
void TestCodifica::cartellaSolaLettura() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString dentro = cartella.filePath(QStringLiteral("protetta"));
    QVERIFY(QDir().mkdir(dentro));
    const QString origine = dentro + QStringLiteral("/f.txt");
    prova::Scrivi(origine, "contenuto");
    // Read and traverse only: the source stays readable, but nothing can be created or removed in
    // the folder.
    QFile::setPermissions(dentro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EliminaFileOrigine = true;
    prova::RegistroCodifica r;
    const Esito esito = CodificaSicuro(origine, true, true, QStringLiteral("abc"), true, r);
    // The listing is taken while the folder is still read-only, and permissions are restored
    // before any QCOMPARE. A failing check returns at once, and an unwritable folder would leave
    // QTemporaryDir unable to clean up.
    const QStringList contenuto = Contenuto(dentro);
    QFile::setPermissions(dentro,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(esito, Esito::Fallito);
    QCOMPARE(r.Testi(),
             QStringList{"Autorizzazione negata.\r\n\r\n" + origine +
                         "\r\n\r\nLa cartella del file è di sola lettura: spostare il file in "
                         "una cartella in cui si può scrivere, ad esempio la cartella personale, "
                         "e riprovare."});
    QCOMPARE(r.messaggi[0].icona, Icona::Esclamazione);
    // The listing shows neither an output nor a temporary, and the source was not deleted despite
    // the setting.
    QCOMPARE(contenuto, QStringList{"f.txt"});
}

// The disk refuses the third megabyte: no output at all, no temporary left, the source in place
// (also when it was to be deleted).
void TestCodifica::guastoAMetaFile_data() {
    QTest::addColumn<bool>("elimina");
    QTest::newRow("origine conservata") << false;
    QTest::newRow("origine da eliminare") << true;
}

void TestCodifica::guastoAMetaFile() {
    QFETCH(bool, elimina);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("grande.bin"));
    const QByteArray dati = Casuali(3000000);
    prova::Scrivi(origine, dati);
    PreparaBloccoControllo(QStringLiteral("abc"));
    EliminaFileOrigine = elimina;
    prova::RegistroCodifica r;

    rlimit prima{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &prima), 0);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the test
    // process.
    const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = prima;
    // 2 MiB plus 1000 bytes: two chunks fit, and the third write fails partway.
    limite.rlim_cur = 2 * Blocco + 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limite), 0);
    // A list run (Tmp.dl_ prepared above) of the fast member writes a ".Vft.###" output.
    const Esito esito = CodificaVeloce(origine, true, false, QStringLiteral("abc"), false, r);
    // The limit and the signal disposition are restored before any check, so a failing check
    // cannot leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &prima);
    std::signal(SIGXFSZ, segnale);

    QCOMPARE(esito, Esito::Fallito);
    QCOMPARE(r.messaggi.size(), 1);
    QCOMPARE(r.messaggi[0].icona, Icona::Errore);
    QVERIFY2(r.messaggi[0].testo.startsWith(
                 QStringLiteral("Impossibile scrivere il file \"%1.Vft.###\".").arg(origine)),
             qPrintable(r.messaggi[0].testo));
    QVERIFY(r.messaggi[0].testo.endsWith(
        QStringLiteral("Il file \"%1\" non è stato modificato.").arg(origine)));
    // Neither output nor temporary remains in the folder.
    QCOMPARE(Contenuto(cartella.path()), QStringList{"grande.bin"});
    QCOMPARE(prova::Leggi(origine), dati);
}

void TestCodifica::origineCambiata_data() {
    QTest::addColumn<QString>("cambio");
    QTest::newRow("riga aggiunta") << "aggiunta";
    QTest::newRow("riscritto sul posto") << "riscritto";
    QTest::newRow("sostituito da un altro file") << "sostituito";
}

// A source written to while it is read (a line appended, bytes rewritten, another file renamed
// onto its name) is kept when it was to be deleted: the output holds what was read, the changed
// file holds the rest.
void TestCodifica::origineCambiata() {
    QFETCH(QString, cambio);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("registro.log"));
    const QByteArray dati = Casuali(3000000);
    prova::Scrivi(origine, dati);
    // An hour old, so that a write in the same clock tick still shows.
    const timespec ora[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    // Sets both access and modification time to one hour ago, so any later write moves the
    // modification time visibly.
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(origine).constData(), ora, 0), 0);
    EliminaFileOrigine = true;
    prova::RegistroCodifica r;
    // The recorder calls this hook with the chunk number while reading. It acts only at chunk 2 of
    // 3, after part of the source has been read.
    r.durante = [&](qint64 blocco) {
        if (blocco != 2)
            return;
        if (cambio == QLatin1String("aggiunta")) {
            QFile f(origine);
            QVERIFY(f.open(QIODevice::Append));
            f.write("riga nuova\n");
        } else if (cambio == QLatin1String("riscritto")) {
            QFile f(origine);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Opened without truncation, so only the first three bytes are overwritten and the
            // size stays the same.
            f.write("XYZ");
        } else {
            // The replacement holds the same bytes as the source, because Casuali with the same
            // seed and length repeats them. Only the file itself changes, not its content.
            prova::Scrivi(origine + QStringLiteral(".nuovo"), dati);
            // rename puts the new file onto the source name in one step.
            QVERIFY(std::rename(qPrintable(origine + QStringLiteral(".nuovo")),
                                qPrintable(origine)) == 0);
        }
    };
    const QString criptato = origine + QStringLiteral(".Vff.###");
    QCOMPARE(CodificaVeloce(origine, true, true, QStringLiteral("abc"), true, r),
             Esito::OrigineConservata);
    QCOMPARE(r.Testi(),
             QStringList{QStringLiteral("Il file \"%1\" è stato modificato durante l'operazione "
                                        "e non è stato eliminato.\r\n\r\nIl file \"%2\" contiene "
                                        "i dati com'erano prima della modifica.")
                             .arg(origine, criptato)});
    QCOMPARE(r.messaggi[0].icona, Icona::Esclamazione);
    QCOMPARE(Contenuto(cartella.path()), QStringList({"registro.log", "registro.log.Vff.###"}));
    // The output has the full original length, as read before the change showed.
    QCOMPARE(prova::Leggi(criptato).size(), dati.size());
    // A replaced source may hold the same bytes, so equality is allowed in that row only.
    QVERIFY(prova::Leggi(origine) != dati || cambio == QLatin1String("sostituito"));
}

// A symbolic link is neither encrypted nor decrypted: the routine refuses it without following
// it, and so do the file checks of the window; link and target stay as they were.
void TestCodifica::collegamentoRifiutato() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString vero = cartella.filePath(QStringLiteral("vero.txt"));
    prova::Scrivi(vero, "in chiaro");
    prova::Scrivi(vero + QStringLiteral(".Sft.###"), "criptato");
    EliminaFileOrigine = true;
    // One link points to the plaintext and one to the encrypted file; the name decides whether the
    // run encrypts or decrypts.
    for (const QString& nome : {QStringLiteral("link.txt"), QStringLiteral("link.txt.Sft.###")}) {
        const QString link = cartella.filePath(nome);
        QVERIFY(QFile::link(
            nome.startsWith(QLatin1String("link.txt.")) ? vero + QStringLiteral(".Sft.###") : vero,
            link));
        const bool cripta = !nome.endsWith(QLatin1String(".###"));
        prova::RegistroCodifica r;
        // A data length is supplied as for a decryption, so the refusal cannot come from a missing
        // length.
        LunghezzaDati = 3;
        QCOMPARE(CodificaSicuro(link, cripta, true, QStringLiteral("abc"), true, r),
                 Esito::Fallito);
        QCOMPARE(r.Testi(), QStringList{RifiutoCollegamento(link).testo});
        QCOMPARE(RifiutoCollegamento(link).testo,
                 QStringLiteral("Il file \"%1\" è un collegamento simbolico: Klavo non cripta e "
                                "non decripta i collegamenti.\r\nIndicare il file a cui rimanda.")
                     .arg(link));
        // The window's checks return the same text and ask for the file to be entered again.
        const auto rifiuto = cripta ? RifiutoDaCriptare(link) : RifiutoDaDecriptare(link);
        QVERIFY(rifiuto);
        QCOMPARE(rifiuto->messaggio.testo, RifiutoCollegamento(link).testo);
        QVERIFY(rifiuto->ripeti);
    }
    // No output was written through either link, and the links are still present.
    QCOMPARE(Contenuto(cartella.path()),
             QStringList({"link.txt", "link.txt.Sft.###", "vero.txt", "vero.txt.Sft.###"}));
    QCOMPARE(prova::Leggi(vero), QByteArray("in chiaro"));
}

// A name the file system cannot hold is told as such, before anything is written.
void TestCodifica::nomeTroppoLungo() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    // 250 characters plus the 8 of ".Sff.###" exceed the usual 255-byte limit on file names, while
    // the source name itself fits.
    const QString origine = cartella.filePath(QString(250, QLatin1Char('n')));
    prova::Scrivi(origine, "contenuto");
    prova::RegistroCodifica r;
    QCOMPARE(CodificaSicuro(origine, true, true, QStringLiteral("abc"), true, r), Esito::Fallito);
    QCOMPARE(r.Testi(),
             QStringList{QStringLiteral("Impossibile scrivere il file \"%1.Sff.###\".\r\nNome di "
                                        "file troppo lungo.\r\n\r\nIl file \"%1\" non è stato "
                                        "modificato.")
                             .arg(origine)});
    QCOMPARE(Contenuto(cartella.path()), QStringList{QString(250, QLatin1Char('n'))});
}

// A disk that fills up during the run: the cause is told, nothing of the output is left, the
// source stays although it was to be deleted.
void TestCodifica::discoPieno() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    // On success this mounts a small file system over the folder; without the privilege, the test
    // is skipped.
    prova::DiscoPieno disco(cartella.path());
    if (!disco.Montato())
        QSKIP("Montare un tmpfs richiede i privilegi di root.");
    const QString origine = cartella.filePath(QStringLiteral("big.bin"));
    const QByteArray dati = Casuali(100000);
    prova::Scrivi(origine, dati);
    // Of the 256 KiB, less than the output's 100 KB stay free.
    prova::Scrivi(cartella.filePath(QStringLiteral("riempitivo")), Casuali(100000));
    EliminaFileOrigine = true;
    prova::RegistroCodifica r;
    PreparaBloccoControllo(QStringLiteral("abc"));
    QCOMPARE(CodificaSicuro(origine, true, false, QStringLiteral("abc"), false, r), Esito::Fallito);
    QCOMPARE(r.Testi(),
             QStringList{QStringLiteral("Impossibile scrivere il file \"%1.Sft.###\".\r\nSpazio "
                                        "su disco esaurito.\r\n\r\nIl file \"%1\" non è stato "
                                        "modificato.")
                             .arg(origine)});
    QCOMPARE(Contenuto(cartella.path()), QStringList({"big.bin", "riempitivo"}));
    QCOMPARE(prova::Leggi(origine), dati);
}

// Encryption keeps refusing sources of 2 GiB or more, before anything is written.
void TestCodifica::criptareOltreDueGiB() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("enorme"));
    // Exactly 2^31 bytes, the smallest refused size; the file is sparse, so no disk space is used.
    Sparso(origine, 2147483648LL);
    prova::RegistroCodifica r;
    QCOMPARE(CodificaSicuro(origine, true, true, QStringLiteral("abc"), true, r), Esito::Rifiutato);
    QCOMPARE(r.Testi(), QStringList{"Dimensioni eccessive."});
    QCOMPARE(r.messaggi[0].icona, Icona::Esclamazione);
    // The refusal comes before the large-file question.
    QVERIFY(r.domande.isEmpty());
    QCOMPARE(Contenuto(cartella.path()), QStringList{"enorme"});
}

// A data area past 2 GiB is decrypted whole, the key index restarting in the last chunks too.
void TestCodifica::decriptareOltreDueGiB() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString criptato = cartella.filePath(QStringLiteral("enorme.Vff.###"));
    // 2048 full chunks plus 1001 bytes in a 2049th chunk.
    const qint64 lunghezza = (2LL << 30) + 1001;
    Sparso(criptato, lunghezza);
    LunghezzaDati = lunghezza;
    prova::RegistroCodifica r;
    // The default answer of the recorder goes on past the large-file question counted below.
    QCOMPARE(CodificaVeloce(criptato, false, true, QStringLiteral("xyz"), true, r), Esito::Fatto);
    QVERIFY(r.messaggi.isEmpty());
    QCOMPARE(r.domande.size(), 1);
    QCOMPARE(r.avanzamento.size(), 2049);
    // The last report is chunk 2049, with the total rounded to 2048 MB.
    QCOMPARE(r.avanzamento.back(), std::make_pair(qint64(2049), qint64(2048)));
    QFile chiaro(cartella.filePath(QStringLiteral("enorme")));
    QCOMPARE(chiaro.size(), lunghezza);
    QVERIFY(chiaro.open(QIODevice::ReadOnly));
    QVERIFY(chiaro.seek(lunghezza - 1001));
    // The source is all zeros, so the decrypted tail equals the key stream alone. It starts at key
    // index 0 because offset 2^31 is r = 0 of its chunk.
    QCOMPARE(chiaro.read(1001), FormaChiusa(QByteArray(1001, '\0'), "xyz", true));
}

// Creates the application object and runs each private slot as a test, with each data slot
// supplying its rows. The moc include is needed because the Q_OBJECT class is declared in this
// file.
QTEST_MAIN(TestCodifica)
#include "test_codifica.moc"
