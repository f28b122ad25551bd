// The program seen from a terminal: klavo's own switches answered without a window.

#include "platform/RigaComando.h"
#include "platform/Versione.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace klavo;

namespace {

QString Programma(const QString& nome) {
    return QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/") + nome;
}

// A process environment of its own: a fresh home and no display, so a program that opened a
// window would fail instead of showing one.
QProcessEnvironment Ambiente(const QString& casa) {
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME"})
        ambiente.remove(QString::fromLatin1(nome));
    ambiente.insert(QStringLiteral("HOME"), casa);
    return ambiente;
}

struct Uscita {
    int codice = -1;
    QByteArray uscita, errori;
};

Uscita Klavo(const QStringList& argomenti, const QString& casa) {
    QProcess klavo;
    klavo.setProcessEnvironment(Ambiente(casa));
    klavo.start(Programma(QStringLiteral("klavo")), argomenti);
    if (!klavo.waitForFinished(30000) || klavo.exitStatus() != QProcess::NormalExit) {
        klavo.kill();
        klavo.waitForFinished();
        return {};
    }
    return {klavo.exitCode(), klavo.readAllStandardOutput(), klavo.readAllStandardError()};
}

} // namespace

class TestTerminale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opzioni_data();
    void opzioni();
    void richieste();
};

void TestTerminale::opzioni_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<int>("codice");
    QTest::addColumn<QByteArray>("uscita");
    QTest::addColumn<QByteArray>("errori");
    const QByteArray uso = "Uso: klavo [/c FILE | /d FILE | /o FILE]\n";
    const QByteArray versione = QByteArray("Klavo ") + VersioneKlavo + "\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << uso << QByteArray();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << uso << QByteArray();
    QTest::newRow("--help e altro") << QStringList{"--help", "/c", "x"} << 0 << uso << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << versione << QByteArray();
    QTest::newRow("sconosciuta") << QStringList{"--versione"} << 2 << QByteArray()
                                 << QByteArray("klavo: opzione sconosciuta: --versione\n\n") + uso;
    QTest::newRow("trattino e file") << QStringList{"-c", "/tmp/x"} << 2 << QByteArray()
                                     << QByteArray("klavo: opzione sconosciuta: -c\n\n") + uso;
}

// Answered at once, without a display, a window or the start-up password, and nothing written in
// the user's folders.
void TestTerminale::opzioni() {
    QFETCH(QStringList, argomenti);
    QFETCH(int, codice);
    QFETCH(QByteArray, uscita);
    QFETCH(QByteArray, errori);
    QTemporaryDir casa;
    const Uscita u = Klavo(argomenti, casa.path());
    QCOMPARE(u.codice, codice);
    QVERIFY2(u.uscita.startsWith(uscita), u.uscita.constData());
    QVERIFY2(u.errori.startsWith(errori), u.errori.constData());
    QCOMPARE(u.uscita.isEmpty(), uscita.isEmpty());
    QCOMPARE(u.errori.isEmpty(), errori.isEmpty());
    QCOMPARE(QDir(casa.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    if (uscita.startsWith("Uso") || errori.contains("Uso")) {
        const QByteArray testo = u.uscita + u.errori;
        for (const char* richiesta : {"/c FILE", "/d FILE", "/o FILE", "--version"})
            QVERIFY2(testo.contains(richiesta), richiesta);
    }
}

// The requests of the shell and a start without arguments are left to the main window.
void TestTerminale::richieste() {
    for (const QStringList& argomenti :
         {QStringList(), QStringList{"/c", "/tmp/x"}, QStringList{"/d", "-x"},
          QStringList{"/o", "/tmp/x"}, QStringList{"/C", "/tmp/x"}, QStringList{""}})
        QVERIFY2(!OpzioneProgramma(argomenti), qPrintable(argomenti.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestTerminale)
#include "test_terminale.moc"
