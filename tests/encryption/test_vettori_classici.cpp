// The vectors of the Veloce and Sicuro files (tests/vettori/classici, docs/formato-classico.md):
// Klavo writes each one's bytes again and reads each one back; the document's formulas, written
// out here once, give the same bytes, so the document is enough to read and write these files.

#include "common/Rimescola.h"
#include "common/TestoFile.h"
#include "encryption/BloccoControllo.h"
#include "encryption/NomiCriptati.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace klavo;

namespace {

const QString Cartella = QStringLiteral(KLAVO_SORGENTI "/tests/vettori/classici");

QByteArray Leggi(const QString& percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Vettore {
    QHash<QString, QString> campi;
    QByteArray chiaro;
    QByteArray file; // empty when only its hash is given
};

Vettore LeggiVettore(const QString& nome) {
    const QByteArray tutto = Leggi(Cartella + QLatin1Char('/') + nome);
    const qsizetype fine = tutto.indexOf("\n\n");
    Vettore v;
    for (const QByteArray& riga : tutto.left(fine).split('\n')) {
        const qsizetype due = riga.indexOf(": ");
        v.campi.insert(QString::fromUtf8(riga.left(due)), QString::fromUtf8(riga.mid(due + 2)));
    }
    v.file = tutto.mid(fine + 2);
    if (v.campi.contains(QStringLiteral("chiaro-modello"))) {
        const qint64 n = v.campi.value(QStringLiteral("chiaro-modello")).toLongLong();
        v.chiaro.resize(n);
        for (qint64 i = 0; i < n; ++i)
            v.chiaro[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    } else {
        v.chiaro = QByteArray::fromHex(v.campi.value(QStringLiteral("chiaro")).toLatin1());
    }
    return v;
}

QByteArray Impronta(const QByteArray& byte) {
    return QCryptographicHash::hash(byte, QCryptographicHash::Sha256).toHex();
}

// The document's cipher: byte o of the data area, r = o mod 2^20, is XOR-ed with the key value
// (code of password character (r / stride) mod L) + 1, and the fast cipher leaves odd r alone;
// then, with a check block, the password line scrambled with seed 7 and its length in two digits.
QByteArray SecondoIlDocumento(const QByteArray& chiaro, const QString& password, bool veloce,
                              bool controllo) {
    const QByteArray chiave = testo::ACp1252(password);
    const qsizetype passo = veloce ? 2 : 1;
    QByteArray file = chiaro;
    for (qsizetype o = 0; o < file.size(); ++o) {
        const qsizetype r = o % 1048576;
        if (r % passo == 0)
            file[o] =
                static_cast<char>(static_cast<quint8>(file[o]) ^
                                  (static_cast<quint8>(chiave[(r / passo) % chiave.size()]) + 1));
    }
    if (!controllo)
        return file;
    QByteArray blocco = chiave + "\r\n";
    GeneratoreCasuale g;
    g.Reinizializza(-7.0);
    for (char& b : blocco)
        b = static_cast<char>(static_cast<quint8>(b) ^ static_cast<quint8>(g.Estrai() * 256.0f));
    return file + blocco + QByteArray::number(blocco.size()).rightJustified(2, '0');
}

struct Uscita {
    int codice;
    QByteArray errori;
};

// klavo-cli on the file, the password on its standard input, a data folder of its own.
Uscita KlavoCli(const QTemporaryDir& casa, const QStringList& argomenti, const QString& password) {
    QProcess cli;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("HOME"), casa.path());
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), casa.filePath(QStringLiteral("dati")));
    cli.setProcessEnvironment(ambiente);
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"), argomenti);
    cli.write(password.toUtf8() + '\n');
    cli.closeWriteChannel();
    if (!cli.waitForFinished(60000))
        return {-1, "klavo-cli non ha finito"};
    return {cli.exitCode(), cli.readAllStandardError()};
}

} // namespace

class TestVettoriClassici : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void vettori_data();
    void vettori();
    void passwordErrata();
};

void TestVettoriClassici::vettori_data() {
    QTest::addColumn<QString>("nome");
    const QStringList nomi = QDir(Cartella).entryList(QDir::Files, QDir::Name);
    QVERIFY(nomi.size() >= 10);
    for (const QString& nome : nomi)
        QTest::newRow(qPrintable(nome)) << nome;
}

void TestVettoriClassici::vettori() {
    QFETCH(QString, nome);
    const Vettore v = LeggiVettore(nome);
    const QString origine = v.campi.value(QStringLiteral("origine"));
    const QString password = v.campi.value(QStringLiteral("password"));
    const Algoritmo algoritmo = AlgoritmoImpostato(v.campi.value(QStringLiteral("algoritmo")));
    const bool antiBruteForce =
        v.campi.value(QStringLiteral("anti-brute-force")) == QLatin1String("si");
    QVERIFY(algoritmo != Algoritmo::Forte);

    // The name, and the letters read back from it.
    const QString criptato = v.campi.value(QStringLiteral("nome"));
    QCOMPARE(NomeCriptato(origine, algoritmo, antiBruteForce), criptato);
    QCOMPARE(NomeOrigine(criptato), origine);
    QCOMPARE(AlgoritmoDaLettera(LetteraAlgoritmo(criptato)), algoritmo);
    QCOMPARE(LetteraProtezione(criptato), antiBruteForce ? QLatin1Char('F') : QLatin1Char('T'));

    // The bytes: the vector's, the document's and Klavo's are the same.
    const QByteArray documento =
        SecondoIlDocumento(v.chiaro, password, algoritmo == Algoritmo::Veloce, !antiBruteForce);
    if (v.file.isEmpty())
        QCOMPARE(Impronta(documento), v.campi.value(QStringLiteral("sha256")).toLatin1());
    else
        QCOMPARE(documento, v.file);
    if (!antiBruteForce) {
        const QByteArray blocco = BloccoControllo(password);
        QVERIFY(documento.endsWith(blocco + CifreLunghezza(blocco.size())));
    }

    QTemporaryDir casa;
    const QString chiaro = casa.filePath(origine);
    QFile f(chiaro);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(v.chiaro) == v.chiaro.size());
    f.close();
    QStringList argomenti{QStringLiteral("cripta"), QStringLiteral("-e"),
                          algoritmo == Algoritmo::Veloce ? QStringLiteral("-v")
                                                         : QStringLiteral("-s")};
    if (antiBruteForce)
        argomenti.append(QStringLiteral("-a"));
    Uscita u = KlavoCli(casa, argomenti << chiaro, password);
    QVERIFY2(u.codice == 0, u.errori.constData());
    QVERIFY(!QFile::exists(chiaro));
    QCOMPARE(Impronta(Leggi(casa.filePath(criptato))), Impronta(documento));

    // Read back from the vector itself when it holds the bytes.
    if (!v.file.isEmpty()) {
        QFile vettore(casa.filePath(criptato));
        QVERIFY(vettore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        vettore.write(v.file);
        vettore.close();
    }
    u = KlavoCli(casa, {QStringLiteral("decripta"), casa.filePath(criptato)}, password);
    QVERIFY2(u.codice == 0, u.errori.constData());
    QCOMPARE(Impronta(Leggi(chiaro)), Impronta(v.chiaro));
}

// A file with a check block refuses another password and writes nothing.
void TestVettoriClassici::passwordErrata() {
    const Vettore v = LeggiVettore(QStringLiteral("sicuro-controllo"));
    QTemporaryDir casa;
    const QString criptato = casa.filePath(v.campi.value(QStringLiteral("nome")));
    QFile f(criptato);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(v.file) == v.file.size());
    f.close();
    const Uscita u =
        KlavoCli(casa, {QStringLiteral("decripta"), criptato}, QStringLiteral("Gatto Viola"));
    QCOMPARE(u.codice, 1);
    QVERIFY2(u.errori.contains("Password non valida"), u.errori.constData());
    QVERIFY(!QFile::exists(NomeOrigine(criptato)));
    QCOMPARE(Leggi(criptato), v.file);
}

QTEST_GUILESS_MAIN(TestVettoriClassici)
#include "test_vettori_classici.moc"
