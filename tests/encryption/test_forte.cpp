// The Forte cipher: the format's test vectors as another reader would check them, round trips
// through the routine, tampering refused with the source kept and nothing written, older check
// block readers refusing a Forte file, one key derivation per run, and the cost of new files.

#include "common/File.h"
#include "common/Globali.h"
#include "encryption/BloccoControllo.h"
#include "encryption/Codifica.h"
#include "encryption/Forte.h"
#include "tests/encryption/RegistroCodifica.h"
#include "tests/supporto/Ambiente.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace klavo;

namespace {

const QString CartellaVettori = QStringLiteral(KLAVO_SORGENTI "/tests/vettori/forte");
const QString Password = QStringLiteral("Gatto viola 2026");
const QString MessaggioDanni =
    QStringLiteral("La password è errata oppure il file è stato modificato o danneggiato.");

QByteArray Dati(qint64 lunghezza) {
    QByteArray byte(lunghezza, Qt::Uninitialized);
    for (qint64 i = 0; i < lunghezza; ++i)
        byte[i] = static_cast<char>((i * 7 + i / 1000) & 0xFF);
    return byte;
}

QStringList Contenuto(const QString& cartella) {
    return QDir(cartella).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct Lettura {
    forte::Risultato risultato;
    QByteArray chiaro;
    bool uscitaLasciata = false;
};

// Decrypts bytes as a file of a temporary folder, through the temporary the routine uses.
Lettura Decripta(const QByteArray& file, const QString& password, forte::Corsa& corsa) {
    QTemporaryDir cartella;
    const QString origine = cartella.filePath(QStringLiteral("f.Fft.###"));
    ScriviFile(origine, file);
    const QString uscita = cartella.filePath(QStringLiteral("f"));
    const int fd = open(QFile::encodeName(origine).constData(), O_RDONLY | O_CLOEXEC);
    Lettura l{forte::Risultato::ErroreLettura, {}};
    {
        FileNuovo nuovo(uscita, 0600);
        if (fd < 0 || !nuovo.Apri())
            return l;
        l.risultato = forte::Decripta(fd, file.size(), nuovo, password, corsa, {}).risultato;
        if (l.risultato == forte::Risultato::Fatto &&
            nuovo.Conferma(false, false) == FileNuovo::Esito::Fatto)
            l.chiaro = LeggiFile(uscita);
    }
    close(fd);
    l.uscitaLasciata =
        l.risultato != forte::Risultato::Fatto && Contenuto(cartella.path()).size() != 1;
    return l;
}

} // namespace

class TestForte : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void vettori_data();
    void vettori();
    void codaDelFormato();
    void andataERitorno_data();
    void andataERitorno();
    void manomissioni_data();
    void manomissioni();
    void lettoriPrecedenti();
    void unaDerivazionePerCorsa();
    void costoPredefinito();
    void costoElevato();
};

void TestForte::initTestCase() {
    forte::ImpostaParametri({1, 8});
}

void TestForte::vettori_data() {
    QTest::addColumn<QString>("file");
    const QStringList nomi = QDir(CartellaVettori).entryList(QDir::Files, QDir::Name);
    QVERIFY(nomi.size() > 20);
    for (const QString& nome : nomi) {
        if (!nome.endsWith(QLatin1String(".hex")))
            QTest::newRow(qPrintable(nome)) << CartellaVettori + QLatin1Char('/') + nome;
    }
}

// Each vector's outcome: its plaintext with the hash given, or a refusal of the kind its motive
// names, and then no output left.
void TestForte::vettori() {
    QFETCH(QString, file);
    const QByteArray byte = LeggiFile(file);
    const qsizetype vuota = byte.indexOf("\n\n");
    QVERIFY(vuota > 0);
    QMap<QByteArray, QByteArray> campi;
    for (const QByteArray& riga : byte.left(vuota).split('\n'))
        campi.insert(riga.left(riga.indexOf(':')), riga.mid(riga.indexOf(':') + 2));
    forte::Corsa corsa;
    const Lettura l =
        Decripta(byte.mid(vuota + 2), QString::fromUtf8(campi.value("password")), corsa);
    if (campi.value("atteso") == "successo") {
        QCOMPARE(l.risultato, forte::Risultato::Fatto);
        QCOMPARE(QCryptographicHash::hash(l.chiaro, QCryptographicHash::Sha256).toHex(),
                 campi.value("sha256"));
        return;
    }
    QCOMPARE(campi.value("atteso"), QByteArray("errore"));
    const QByteArray motivo = campi.value("motivo");
    const forte::Risultato atteso = motivo == "password" || motivo == "danneggiato"
                                        ? forte::Risultato::PasswordODanni
                                    : motivo == "non-forte" ? forte::Risultato::NonForte
                                                            : forte::Risultato::NonSupportato;
    QCOMPARE(l.risultato, atteso);
    QVERIFY(!l.uscitaLasciata);
}

void TestForte::codaDelFormato() {
    QCOMPARE(forte::Coda().toHex(' ') + '\n',
             LeggiFile(CartellaVettori + QStringLiteral("/coda.hex")));
}

void TestForte::andataERitorno_data() {
    QTest::addColumn<qint64>("lunghezza");
    QTest::newRow("vuoto") << qint64(0);
    QTest::newRow("un byte") << qint64(1);
    QTest::newRow("un pezzo") << forte::DimensionePezzo;
    QTest::newRow("un pezzo e un byte") << forte::DimensionePezzo + 1;
    QTest::newRow("un lotto") << 16 * forte::DimensionePezzo - 1;
    QTest::newRow("un lotto e un pezzo") << 16 * forte::DimensionePezzo;
    QTest::newRow("100 MiB") << qint64(100) * 1048576;
}

// Through the routine as the dialog calls it: the name, the length, the bytes back, the source
// deleted only once the output is complete.
void TestForte::andataERitorno() {
    QFETCH(qint64, lunghezza);
    prova::Ambiente amb;
    EliminaFileOrigine = true;
    const QString file = amb.windows(QStringLiteral("Relazione finale.odt"));
    const QByteArray dati = Dati(lunghezza);
    ScriviFile(file, dati);
    prova::RegistroCodifica io;
    io.prosegui = true;
    forte::Corsa corsa;
    QCOMPARE(Codifica(Algoritmo::Forte, file, true, true, Password, false, io, &corsa),
             Esito::Fatto);
    QVERIFY2(io.messaggi.isEmpty(), qPrintable(io.Testi().join(u'|')));
    const QString criptato = file + QStringLiteral(".Fft.###");
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(QFileInfo(criptato).size(), forte::LunghezzaCifrata(lunghezza));
    QCOMPARE(Codifica(Algoritmo::Forte, criptato, false, true, Password, false, io, &corsa),
             Esito::Fatto);
    QVERIFY(io.messaggi.isEmpty());
    QVERIFY(LeggiFile(file) == dati);
    QVERIFY(!QFileInfo::exists(criptato));
}

void TestForte::manomissioni_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("messaggio");
    // Sealed once for every row: two full chunks and a short one, and a file long enough for
    // the reader, the cipher and the writer to work side by side (41 chunks).
    const auto sigilla = [](qint64 lunghezza) {
        QTemporaryDir cartella;
        const QString f = cartella.filePath(QStringLiteral("f"));
        ScriviFile(f, Dati(lunghezza));
        prova::RegistroCodifica io;
        Codifica(Algoritmo::Forte, f, true, false, Password, false, io);
        return LeggiFile(f + QStringLiteral(".Fft.###"));
    };
    static const QByteArray breve = sigilla(2 * forte::DimensionePezzo + 500);
    static const QByteArray lungo = sigilla(40 * forte::DimensionePezzo + 500);
    const qint64 pezzo = forte::DimensionePezzo + forte::AggiuntaPezzo;
    const qsizetype t = forte::LunghezzaTestata;
    for (const auto& [sano, nome] : {std::pair{breve, "breve"}, std::pair{lungo, "lungo"}}) {
        const auto riga = [&](const char* caso) -> QTestData& {
            return QTest::addRow("%s, %s", caso, nome);
        };
        const QByteArray fine = sano.right(forte::Coda().size());
        QByteArray cambiato = sano;
        cambiato[t + pezzo + 7] = static_cast<char>(cambiato[t + pezzo + 7] ^ 0x20);
        QByteArray testata = sano;
        testata[10] = 2; // other passes: within the range, but not what the first chunk is bound to
        riga("password errata") << sano << QStringLiteral("gatto viola 2026") << MessaggioDanni;
        riga("un byte cambiato") << cambiato << Password << MessaggioDanni;
        if (sano.size() > 20 * pezzo) {
            QByteArray inFondo = sano;
            const qsizetype p = sano.size() - fine.size() - 9;
            inFondo[p] = static_cast<char>(inFondo[p] ^ 0x01);
            riga("un byte cambiato in fondo") << inFondo << Password << MessaggioDanni;
        }
        riga("testata cambiata") << testata << Password << MessaggioDanni;
        riga("troncato al confine")
            << sano.left(t + 2 * pezzo) + fine << Password << MessaggioDanni;
        riga("troncato dentro") << sano.left(sano.size() - fine.size() - 9) + fine << Password
                                << MessaggioDanni;
        riga("senza coda") << sano.left(sano.size() - fine.size()) << Password << MessaggioDanni;
        riga("pezzo tolto") << sano.left(t + pezzo) + sano.mid(t + 2 * pezzo) << Password
                            << MessaggioDanni;
        riga("pezzo ripetuto") << sano.left(t + pezzo) + sano.mid(t, pezzo) + sano.mid(t + pezzo)
                               << Password << MessaggioDanni;
        riga("pezzi scambiati") << sano.left(t) + sano.mid(t + pezzo, pezzo) + sano.mid(t, pezzo) +
                                       sano.mid(t + 2 * pezzo)
                                << Password << MessaggioDanni;
        QByteArray memoria = sano;
        memoria[17] = 0x7F;
        riga("memoria eccessiva")
            << memoria << Password
            << QStringLiteral("Il file \"%1\" è stato criptato con una versione o con parametri "
                              "dell'algoritmo Forte che questa versione di Klavo non accetta.");
    }
}

// Refused with the message, the source in place and unchanged, no output and no temporary.
void TestForte::manomissioni() {
    QFETCH(QByteArray, file);
    QFETCH(QString, password);
    QFETCH(QString, messaggio);
    prova::Ambiente amb;
    EliminaFileOrigine = true;
    const QString criptato = amb.windows(QStringLiteral("Bilancio.ods.Fft.###"));
    ScriviFile(criptato, file);
    const QString cartella = QFileInfo(criptato).absolutePath();
    const QStringList prima = Contenuto(cartella);
    prova::RegistroCodifica io;
    QCOMPARE(Codifica(Algoritmo::Forte, criptato, false, true, password, false, io),
             Esito::Fallito);
    QCOMPARE(io.messaggi.size(), 1);
    const QString testo =
        messaggio.contains(QLatin1String("%1")) ? messaggio.arg(criptato) : messaggio;
    QCOMPARE(io.messaggi[0].testo, testo + QStringLiteral("\r\n\r\nIl file \"%1\" non è stato "
                                                          "modificato.")
                                               .arg(criptato));
    QCOMPARE(io.messaggi[0].icona, Icona::Errore);
    QCOMPARE(LeggiFile(criptato), file);
    QCOMPARE(Contenuto(cartella), prima);
}

// A Klavo without Forte reads ".Fft.###" as a fast-cipher file with a check block: its reader
// finds a password that no password box gives, so any password typed is wrong.
void TestForte::lettoriPrecedenti() {
    prova::Ambiente amb;
    const QString file = amb.windows(QStringLiteral("Nota.txt"));
    ScriviFile(file, "segreto");
    prova::RegistroCodifica io;
    QCOMPARE(Codifica(Algoritmo::Forte, file, true, true, Password, false, io), Esito::Fatto);
    const QString criptato = file + QStringLiteral(".Fft.###");
    for (const QString& tentativo :
         {Password, QStringLiteral("Klavo Forte"), QStringLiteral(" Klavo Forte "), QString()}) {
        QVERIFY(!PasswordCorretta(criptato, tentativo));
        QCOMPARE(LunghezzaDati, QFileInfo(criptato).size() - forte::Coda().size());
    }
    QCOMPARE(LeggiPasswordFile(criptato), QChar(0) + QStringLiteral("Klavo Forte") + QChar(0));
}

// A run of three files derives one key; decrypting them with another run derives one again,
// and files of two runs two.
void TestForte::unaDerivazionePerCorsa() {
    prova::Ambiente amb;
    EliminaFileOrigine = false;
    prova::RegistroCodifica io;
    QStringList criptati;
    for (int corse = 0; corse < 2; ++corse) {
        forte::Corsa corsa;
        for (int i = 0; i < (corse == 0 ? 3 : 1); ++i) {
            const QString f = amb.windows(QStringLiteral("f%1-%2").arg(corse).arg(i));
            ScriviFile(f, Dati(100 + i));
            QCOMPARE(Codifica(Algoritmo::Forte, f, true, false, Password, false, io, &corsa),
                     Esito::Fatto);
            criptati.append(f + QStringLiteral(".Fft.###"));
        }
        QCOMPARE(corsa.Derivazioni(), 1);
    }
    // The files of a run share the salt, each has its own nonce.
    const auto campo = [](const QString& f, qsizetype da, qsizetype n) {
        return LeggiFile(f).mid(da, n);
    };
    QCOMPARE(campo(criptati[0], 20, 16), campo(criptati[2], 20, 16));
    QVERIFY(campo(criptati[0], 20, 16) != campo(criptati[3], 20, 16));
    QVERIFY(campo(criptati[0], 36, 32) != campo(criptati[1], 36, 32));

    forte::Corsa corsa;
    for (const QString& c : std::as_const(criptati)) {
        QFile::remove(c.chopped(8));
        QCOMPARE(forte::Verifica(c, Password, corsa).risultato, forte::Risultato::Fatto);
        QCOMPARE(Codifica(Algoritmo::Forte, c, false, false, Password, false, io, &corsa),
                 Esito::Fatto);
    }
    QCOMPARE(corsa.Derivazioni(), 2);
    // A wrong password is a password of its own: its keys are not those of the right one.
    QCOMPARE(forte::Verifica(criptati[0], QStringLiteral("altra"), corsa).risultato,
             forte::Risultato::PasswordODanni);
    QVERIFY(io.messaggi.isEmpty());
}

// New files carry the default cost, at least 64 MiB, and are read back at that cost.
void TestForte::costoPredefinito() {
    forte::ImpostaParametri(forte::Predefiniti);
    const auto ripristina = qScopeGuard([] { forte::ImpostaParametri({1, 8}); });
    QVERIFY(forte::Predefiniti.memoriaKiB >= 65536);
    prova::Ambiente amb;
    const QString file = amb.windows(QStringLiteral("costo"));
    ScriviFile(file, "x");
    prova::RegistroCodifica io;
    QElapsedTimer tempo;
    tempo.start();
    QCOMPARE(Codifica(Algoritmo::Forte, file, true, true, Password, false, io), Esito::Fatto);
    qInfo("Argon2id a %u passaggi e %u MiB: %lld ms", forte::Predefiniti.passaggi,
          forte::Predefiniti.memoriaKiB / 1024, tempo.elapsed());
    forte::Testata t;
    QCOMPARE(forte::LeggiTestata(LeggiFile(file + QStringLiteral(".Fft.###")), t),
             forte::Difetto::Nessuno);
    QVERIFY(t.parametri == forte::Predefiniti);
    QFile::remove(file);
    QCOMPARE(Codifica(Algoritmo::Forte, file + QStringLiteral(".Fft.###"), false, true, Password,
                      false, io),
             Esito::Fatto);
    QCOMPARE(LeggiFile(file), QByteArray("x"));
}

// A header within the bounds that asks more than four times the default cost (16 passes over
// 1 GiB, some 16 s and all the memory of a small machine) is refused before anything is derived
// unless the run consents; the question is asked once a run, and with none set the answer is no.
void TestForte::costoElevato() {
    const forte::Testata t{{16, 1048576},
                           QByteArray(forte::LunghezzaSale, 's'),
                           QByteArray(forte::LunghezzaNonce, 'n'),
                           QByteArray(forte::LunghezzaTestataFlusso, 'f')};
    QVERIFY(derivazione::Ammessi(t.parametri) && derivazione::CostoElevato(t.parametri));
    QVERIFY(!derivazione::CostoElevato({16, 262144}));
    const QByteArray file =
        forte::ScriviTestata(t) + QByteArray(forte::AggiuntaPezzo, 'x') + forte::Coda();
    prova::Ambiente amb;
    EliminaFileOrigine = true;
    const QString a = amb.windows(QStringLiteral("a.Fft.###"));
    const QString b = amb.windows(QStringLiteral("b.Fft.###"));
    ScriviFile(a, file);
    ScriviFile(b, file);

    forte::Corsa senzaDomanda;
    QCOMPARE(forte::Verifica(a, Password, senzaDomanda).risultato, forte::Risultato::CostoElevato);
    prova::RegistroCodifica io;
    QCOMPARE(Codifica(Algoritmo::Forte, b, false, true, Password, false, io, &senzaDomanda),
             Esito::Fallito);
    QCOMPARE(io.messaggi.size(), 1);
    QCOMPARE(io.messaggi[0].testo,
             QStringLiteral("Il file \"%1\" chiede, per ricavare la chiave dalla Password, più di "
                            "quattro volte la memoria e il tempo che usa Klavo: potrebbe essere "
                            "stato costruito per bloccare il computer, e non è stato decriptato."
                            "\r\n\r\nIl file \"%1\" non è stato modificato.")
                 .arg(b));
    QCOMPARE(senzaDomanda.Derivazioni(), 0);
    QVERIFY(senzaDomanda.CostoRifiutato());

    forte::Corsa corsa;
    std::vector<forte::Parametri> domande;
    corsa.ImpostaConfermaCosto([&](forte::Parametri p) {
        domande.push_back(p);
        return false;
    });
    for (const QString& f : {a, b})
        QCOMPARE(forte::Verifica(f, Password, corsa).risultato, forte::Risultato::CostoElevato);
    QCOMPARE(domande.size(), std::size_t(1));
    QVERIFY(domande[0] == t.parametri);
    QCOMPARE(corsa.Derivazioni(), 0);
    for (const QString& f : {a, b}) {
        QCOMPARE(LeggiFile(f), file);
        QVERIFY(!QFileInfo::exists(f.chopped(LunghezzaSuffisso)));
    }
}

QTEST_MAIN(TestForte)
#include "test_forte.moc"
