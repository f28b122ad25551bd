// Creation of containers: the create line and its refusals, KlavoFormat.exe run as the window
// starts it, the state it leaves and the window of "TrueCrypt Format.exe" that follows it.

#include "common/Errore.h"
#include "drives/Creazione.h"
#include "drives/TrueCrypt.h"
#include "drives/VolumeTc.h"
#include "drives/tc/FrmCreazione.h"
#include "platform/PiattaformaQt.h"
#include "tests/supporto/Ambiente.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::creazione;

namespace {

// Runs the step and returns the message of any Errore it throws, or an empty string when it
// finishes; callers test the result with startsWith or contains on a non-empty text, so a step
// that was wrongly accepted fails the check instead of passing. Exceptions of other types are not
// caught and go up to the test runner.
QString Rifiuto(const std::function<void()>& passo) {
    try {
        passo();
        return {};
    } catch (const Errore& e) {
        return e.messaggio();
    }
}

// Refusal text of LeggiRiga for a whole argument list; the Richiesta it builds is thrown away,
// since only the message matters here.
QString Rifiuto(const QStringList& argomenti) {
    return Rifiuto([&argomenti] { LeggiRiga(argomenti); });
}

} // namespace

// QtTest runs the private slots in the order they are declared and calls init before each one; the
// two temporary folders live as long as the test object, so every test function shares them.
class TestCreazione : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void riga();
    void rifiuti_data();
    void rifiuti();
    void programma();
    void programmaRifiuta();
    void passwordDallIngresso();
    void veraCryptConPim();
    void senzaCartellaDiSessione();
    void senzaSpazio();
    void finestraPronto();
    void finestraFallita();
    void finestraInterrotta();

private:
    // Holds the containers the tests create; it is not emptied between test functions, so each
    // test picks its own file name to avoid meeting a file left by an earlier one.
    QTemporaryDir cartella_;
    // Session folder for every test: init and the scope guard in senzaCartellaDiSessione point
    // XDG_RUNTIME_DIR at it.
    QTemporaryDir runtime_;
};

void TestCreazione::init() {
    // Set before CartellaStati is called so that the states folder is worked out under runtime_;
    // in the other order the folder removed would be the one of the previous environment.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    // Each test starts with no states, which is what lets programma and programmaRifiuta expect
    // exactly one.
    QDir(CartellaStati()).removeRecursively();
}

void TestCreazione::riga() {
    const QString file = cartella_.filePath(QStringLiteral("Il mio drive.kevd"));
    const Richiesta r =
        LeggiRiga({file, QStringLiteral("Serpent-Twofish-AES"), QStringLiteral("010"),
                   QStringLiteral("pass \"x\""), QStringLiteral("NTFS")});
    // The path with blanks comes back whole, and the password keeps its inner double quotes as
    // typed.
    QCOMPARE(r.contenitore, file);
    QCOMPARE(r.algoritmo, QStringLiteral("Serpent-Twofish-AES"));
    // "010" is read as decimal ten, not as octal eight.
    QCOMPARE(r.megabyte, 10);
    QCOMPARE(r.password, QStringLiteral("pass \"x\""));
    QCOMPARE(r.fileSystem, QStringLiteral("NTFS"));
    // Five fields: TrueCrypt, as the line always meant.
    QCOMPARE(r.formato, volume::Formato::TrueCrypt);
    QVERIFY(!r.conPim);
    // Seven fields: the sixth names the format and the seventh, truecrypt::CampoPim, only asks for
    // a PIM; the value itself is read elsewhere.
    const Richiesta v =
        LeggiRiga({file, QStringLiteral("AES"), QStringLiteral("3"), QStringLiteral("p"),
                   QStringLiteral("ext4"), QStringLiteral("VeraCrypt"), truecrypt::CampoPim});
    QCOMPARE(v.formato, volume::Formato::VeraCrypt);
    QVERIFY(v.conPim);
    // An empty PIM reads as 0, and a leading zero is dropped: "0485" gives 485.
    QCOMPARE(volume::LeggiPim(QString(), volume::Formato::VeraCrypt), 0u);
    QCOMPARE(volume::LeggiPim(QStringLiteral("0485"), volume::Formato::VeraCrypt), 485u);
    // Zero, a sign, an exponent and over-large values are all refused with a message that begins
    // "PIM non valido".
    for (const char* sbagliato : {"0", "-1", "1e3", "2147469", "99999999999"})
        QVERIFY(Rifiuto([&] {
                    volume::LeggiPim(QLatin1String(sbagliato), volume::Formato::VeraCrypt);
                }).startsWith(QStringLiteral("PIM non valido")));
}

// Each row pairs a line with the start of the message that refuses it; only one field is wrong in
// each, so the message shows which check fired.
void TestCreazione::rifiuti_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<QString>("messaggio");
    // A file directly under the system temporary folder, whose parent exists, so the path check
    // passes and another field is the one refused.
    const QString f = QDir::tempPath() + QStringLiteral("/d.kevd");
    const QString fat = QStringLiteral("FAT");
    // Four fields are too few: the file system is required.
    QTest::newRow("quattro") << QStringList{f, "AES", "10", "p"} << "Riga di comando non valida";
    QTest::newRow("Blowfish") << QStringList{f, "Blowfish", "10", "p", fat}
                              << "L'algoritmo Blowfish non è disponibile";
    QTest::newRow("CAST5") << QStringList{f, "CAST5", "10", "p", fat}
                           << "L'algoritmo CAST5 non è disponibile";
    QTest::newRow("Triple DES") << QStringList{f, "Triple DES", "10", "p", fat}
                                << "L'algoritmo Triple DES non è disponibile";
    // Algorithm names are matched with their case: "aes" is unknown while "AES" is accepted in the
    // other rows.
    QTest::newRow("sconosciuto") << QStringList{f, "aes", "10", "p", fat}
                                 << "Algoritmo di crittografia sconosciuto: \"aes\"";
    // The size must be a whole positive number of megabytes that fits: zero, a letter O in place
    // of a zero, a minus sign and fourteen digits are all refused.
    QTest::newRow("zero") << QStringList{f, "AES", "0", "p", fat} << "Dimensione non valida";
    QTest::newRow("lettera") << QStringList{f, "AES", "1O", "p", fat} << "Dimensione non valida";
    QTest::newRow("segno") << QStringList{f, "AES", "-5", "p", fat} << "Dimensione non valida";
    QTest::newRow("enorme") << QStringList{f, "AES", "99999999999999", "p", fat}
                            << "Dimensione non valida";
    QTest::newRow("password vuota")
        << QStringList{f, "AES", "10", "", fat} << "La password non può essere vuota";
    // Sixty-five characters are refused; this row does not show where the limit lies.
    QTest::newRow("password lunga")
        << QStringList{f, "AES", "10", QString(65, 'a'), fat} << "La password è troppo lunga";
    QTest::newRow("file system") << QStringList{f, "AES", "10", "p", "btrfs"}
                                 << "File system non valido";
    // File systems carry their own minimum: ext4 refuses 1 MB and asks for 2, NTFS (row below)
    // refuses 2 and asks for 3.
    QTest::newRow("ext4 piccolo") << QStringList{f, "AES", "1", "p", "ext4"}
                                  << "Un drive ext4 deve essere di almeno 2 MB";
    QTest::newRow("formato") << QStringList{f, "AES", "10", "p", fat, "LUKS"}
                             << "Formato sconosciuto: \"LUKS\"";
    // With the format named, Blowfish gets a message about VeraCrypt, while Triple DES under
    // TrueCrypt gets the same message as with no format.
    QTest::newRow("Blowfish VeraCrypt") << QStringList{f, "Blowfish", "10", "p", fat, "VeraCrypt"}
                                        << "L'algoritmo Blowfish non esiste nel formato VeraCrypt";
    QTest::newRow("Triple DES TrueCrypt")
        << QStringList{f, "Triple DES", "10", "p", fat, "TrueCrypt"}
        << "L'algoritmo Triple DES non è disponibile";
    QTest::newRow("PIM TrueCrypt") << QStringList{f, "AES", "10", "p", fat, "TrueCrypt", "PIM"}
                                   << "Il PIM si usa solo con il formato VeraCrypt";
    // The PIM itself never stands on the line.
    QTest::newRow("PIM sulla riga") << QStringList{f, "AES", "10", "p", fat, "VeraCrypt", "485"}
                                    << "Riga di comando non valida";
    QTest::newRow("NTFS piccolo") << QStringList{f, "AES", "2", "p", "NTFS"}
                                  << "Un drive NTFS deve essere di almeno 3 MB";
    // The message names the missing parent folder, not the file.
    QTest::newRow("cartella") << QStringList{"/non/esiste/d.kevd", "AES", "10", "p", fat}
                              << "Impossibile accedere al percorso \"/non/esiste\"";
    // A relative path is refused too; only the start of the message is fixed, because what follows
    // is not set by this row.
    QTest::newRow("relativo") << QStringList{"d.kevd", "AES", "10", "p", fat}
                              << "Impossibile accedere al percorso";
}

void TestCreazione::rifiuti() {
    QFETCH(QStringList, argomenti);
    QFETCH(QString, messaggio);
    const QString testo = Rifiuto(argomenti);
    // The actual text is printed when the prefix does not match; an accepted line gives an empty
    // text and fails here.
    QVERIFY2(testo.startsWith(messaggio), qPrintable(testo));
}

// The real program with a create line as the window builds it: a volume that the password
// opens, its state "pronto" for the window that follows.
void TestCreazione::programma() {
    const QString file = cartella_.filePath(QStringLiteral("Nuovo Drive Virtuale.kevd"));
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tc/KlavoFormat.exe"),
            {file, QStringLiteral("Twofish-Serpent"), QStringLiteral("3"),
             QStringLiteral("Una password"), FormattaInSeguito});
    // The process id exists only once the process has started, and it is read before the process
    // ends.
    QVERIFY(p.waitForStarted());
    const qint64 pid = p.processId();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // "3" on the line gives a container of exactly 3 × 1024 × 1024 bytes.
    QCOMPARE(f.size(), 3 * 1024 * 1024);
    // The container is not readable by group or others.
    QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // The header is the first 512 bytes, and the password given on the line decrypts it; NomeDi
    // then gives back the chain named on the line.
    const auto i = volume::DecifraIntestazione(f.read(512), "Una password");
    QVERIFY(i);
    QCOMPARE(volume::NomeDi(i->catena), QStringLiteral("Twofish-Serpent"));
    const QList<Stato> stati = LeggiStati();
    QCOMPARE(stati.size(), 1);
    QCOMPARE(stati[0].fase, Stato::Fase::Pronto);
    QCOMPARE(stati[0].contenitore, file);
    // The one state left belongs to the process that made the container.
    QCOMPARE(stati[0].pid, pid);
}

// Started as the window starts it, the password field empty and the password on standard input:
// the volume opens with it, and the program's command line never holds it.
void TestCreazione::passwordDallIngresso() {
    const QString file = cartella_.filePath(QStringLiteral("Segreto.kevd"));
    // The password holds a non-ASCII UTF-8 character, so it must pass through standard input byte
    // for byte to open the header later.
    const QByteArray password("Parola d'ordine \xC3\xA8 qui");
    PiattaformaQt piattaforma;
    QVERIFY(piattaforma.AvviaConIngresso(
        QCoreApplication::applicationDirPath() + QStringLiteral("/tc/KlavoFormat.exe"),
        {file, QStringLiteral("AES"), QStringLiteral("64"), QString(), FormattaInSeguito},
        password));
    QByteArray riga;
    QElapsedTimer tempo;
    tempo.start();
    QList<Stato> stati;
    // Polls the states every 5 ms for up to a minute; while the state's process runs its /proc
    // command line is read, NUL-separated, and every read is added to riga until the state turns
    // Pronto or Fallito.
    while (tempo.elapsed() < 60000) {
        stati = LeggiStati();
        if (!stati.isEmpty()) {
            QFile comando(QStringLiteral("/proc/%1/cmdline").arg(stati[0].pid));
            if (comando.open(QIODevice::ReadOnly))
                riga += comando.readAll();
            if (stati[0].fase == Stato::Fase::Pronto || stati[0].fase == Stato::Fase::Fallito)
                break;
        }
        QTest::qSleep(5);
    }
    QCOMPARE(stati.size(), 1);
    QCOMPARE(stati[0].fase, Stato::Fase::Pronto);
    // Finding the container path proves the reads reached the right process, so the absence of the
    // password that follows is meaningful.
    QVERIFY(riga.contains(QFile::encodeName(file)));
    QVERIFY(!riga.contains("Parola"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(volume::DecifraIntestazione(f.read(512), password));

    // Nothing on standard input: refused, nothing made.
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tc/KlavoFormat.exe"),
            {cartella_.filePath(QStringLiteral("vuoto.kevd")), QStringLiteral("AES"),
             QStringLiteral("3"), QString(), FormattaInSeguito});
    // Closing the write channel at once gives the program end of input with no password read.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError())
                .contains(QStringLiteral("Nessuna password")));
    QVERIFY(!QFile::exists(cartella_.filePath(QStringLiteral("vuoto.kevd"))));
}

// A VeraCrypt line with a PIM: password and PIM both on standard input, the header readable with
// them only. A line that asks for a PIM and gets none is refused.
void TestCreazione::veraCryptConPim() {
    const QString programma =
        QCoreApplication::applicationDirPath() + QStringLiteral("/tc/KlavoFormat.exe");
    const QString file = cartella_.filePath(QStringLiteral("VeraCrypt.kevd"));
    const QStringList riga{file,
                           QStringLiteral("Serpent-AES"),
                           QStringLiteral("1"),
                           QString(),
                           FormattaInSeguito,
                           QStringLiteral("VeraCrypt"),
                           truecrypt::CampoPim};
    QProcess p;
    p.start(programma, riga);
    // The password line ends in CR LF and the PIM line in LF; the header opening with "Parola"
    // alone shows the CR is not kept in the password.
    p.write("Parola\r\n12\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray intestazione = f.read(512);
    const auto i = volume::DecifraIntestazione(intestazione, "Parola", 12);
    QVERIFY(i);
    QCOMPARE(i->formato, volume::Formato::VeraCrypt);
    QCOMPARE(volume::NomeDi(i->catena), QStringLiteral("Serpent-AES"));
    // The same password with PIM 13 fails, so the PIM written on standard input is the one the
    // header needs.
    QVERIFY(!volume::DecifraIntestazione(intestazione, "Parola", 13));

    const QString senza = cartella_.filePath(QStringLiteral("senza.kevd"));
    // Same line with only the path changed, so it still asks for a PIM, but standard input ends
    // after the password.
    QStringList rigaSenza = riga;
    rigaSenza[0] = senza;
    // The same QProcess is reused; it has finished, so it can start again.
    p.start(programma, rigaSenza);
    p.write("Parola\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("PIM")));
    QVERIFY(!QFile::exists(senza));
}

// Without XDG_RUNTIME_DIR the states go to a folder of this user's own in the temporary folder;
// one that another user made there, or a link, is never used.
void TestCreazione::senzaCartellaDiSessione() {
    QTemporaryDir tmp;
    // The states folder then falls back to TMPDIR, pointed here at a private folder so the real
    // temporary folder is never touched.
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray vecchio = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // Restores both variables when the function returns, including an early return from a failed
    // check, so later tests keep their session folder.
    const auto ripristina = qScopeGuard([&] {
        qputenv("TMPDIR", vecchio);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    });
    // The folder name ends in the effective user id, one folder per user.
    const QString attesa = tmp.filePath(QStringLiteral("klavo-creazioni-%1").arg(geteuid()));
    QCOMPARE(CartellaStati(), attesa);
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(attesa).constData(), &st), 0);
    // Made with permissions 0700 exactly: owner only.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QVERIFY(QDir(attesa).removeRecursively());

    // A link planted under the name.
    QVERIFY(QFile::link(tmp.path(), attesa));
    QVERIFY(
        Rifiuto([] { CartellaStati(); }).contains(QStringLiteral("appartiene a un altro utente")));
    QVERIFY(QFile::remove(attesa));
    // A folder of another user, where root can make one.
    if (geteuid() == 0) {
        QVERIFY(QDir().mkdir(attesa));
        // Only root can give the folder to another owner; ScriviStato then refuses and its message
        // names the folder.
        QCOMPARE(chown(QFile::encodeName(attesa).constData(), 65534, 65534), 0);
        QVERIFY(Rifiuto([] { ScriviStato(Stato{}); }).contains(attesa));
    }
}

// A refused line creates nothing and says why, in the state and on standard error.
void TestCreazione::programmaRifiuta() {
    const QString file = cartella_.filePath(QStringLiteral("rifiutato.kevd"));
    QProcess p;
    // Five fields with CAST5, which LeggiRiga refuses.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tc/KlavoFormat.exe"),
            {file, QStringLiteral("CAST5"), QStringLiteral("3"), QStringLiteral("x"),
             QStringLiteral("FAT")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    // Standard error names the refused algorithm, while the stored state's message is checked for
    // "LRW".
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("CAST5")));
    QVERIFY(!QFile::exists(file));
    const QList<Stato> stati = LeggiStati();
    // The line is refused, yet one state is left, in phase Fallito, for the window to read.
    QCOMPARE(stati.size(), 1);
    QCOMPARE(stati[0].fase, Stato::Fase::Fallito);
    QVERIFY(stati[0].messaggio.contains(QStringLiteral("LRW")));
}

// More than the disk holds: refused before anything is written.
void TestCreazione::senzaSpazio() {
    const QString file = cartella_.filePath(QStringLiteral("grande.kevd"));
    try {
        // Crea runs in this process with a billion megabytes; the progress callback ignores every
        // update, and returning at all fails the test.
        Crea(LeggiRiga({file, QStringLiteral("AES"), QStringLiteral("1000000000"),
                        QStringLiteral("x"), FormattaInSeguito}),
             [](Stato::Fase, double) {});
        QFAIL("creato");
    } catch (const Errore& e) {
        QVERIFY2(e.messaggio().startsWith(QStringLiteral("Spazio su disco insufficiente")),
                 qPrintable(e.messaggio()));
    }
    QVERIFY(!QFile::exists(file));
    // No hidden file whose name starts with ".klavo" is left in the folder either.
    QCOMPARE(
        QDir(cartella_.path()).entryList({QStringLiteral(".klavo*")}, QDir::Files | QDir::Hidden),
        QStringList());
}

void TestCreazione::finestraPronto() {
    prova::Ambiente amb;
    Stato s;
    // The test's own pid belongs to a live process, so the window treats the state as a creation
    // still under way.
    s.pid = QCoreApplication::applicationPid();
    s.contenitore = QStringLiteral("/home/io/Drive.kevd");
    s.inizio = QDateTime::currentDateTime();
    s.parte = 0.5;
    ScriviStato(s);
    FrmCreazione f;
    // parte 0.5 fills half the bar; with fase left at its default the label shows that the drive
    // is being written.
    QCOMPARE(f.Barra->value(), 50);
    QCOMPARE(f.LblStato->text(), QStringLiteral("Scrittura del drive criptato..."));
    // The container's name and its folder are on separate lines.
    QCOMPARE(f.LblDrive->text(), QStringLiteral("Drive \"Drive.kevd\"\nin /home/io"));
    s.fase = Stato::Fase::Pronto;
    s.parte = 1;
    ScriviStato(s);
    // The window rereads the states only when Aggiorna is called; the test calls it by hand after
    // writing the new state.
    f.Aggiorna();
    QCOMPARE(f.Barra->value(), 100);
    QVERIFY(f.LblStato->text().startsWith(QStringLiteral("Il drive \"Drive.kevd\" è pronto")));
    // Read once and removed.
    QVERIFY(LeggiStati().isEmpty());
}

// A failed state: the window shows its own line, a blank line, then the state's message as
// written.
void TestCreazione::finestraFallita() {
    prova::Ambiente amb;
    Stato s;
    s.pid = QCoreApplication::applicationPid();
    s.contenitore = QStringLiteral("/home/io/Drive.kevd");
    s.inizio = QDateTime::currentDateTime();
    s.fase = Stato::Fase::Fallito;
    s.messaggio = QStringLiteral("Spazio su disco insufficiente.");
    ScriviStato(s);
    FrmCreazione f;
    QCOMPARE(f.LblStato->text(),
             QStringLiteral("Creazione del drive non riuscita.\n\nSpazio su disco insufficiente."));
}

// A KlavoFormat that was killed: the window says that nothing was created.
void TestCreazione::finestraInterrotta() {
    prova::Ambiente amb;
    QProcess morto;
    // A process that exits at once: its pid no longer names a running program.
    morto.start(QStringLiteral("true"));
    QVERIFY(morto.waitForStarted());
    Stato s;
    // The pid is taken before waitForFinished, because QProcess reports 0 once the process is no
    // longer running.
    s.pid = morto.processId();
    QVERIFY(morto.waitForFinished());
    s.contenitore = QStringLiteral("/home/io/Drive.kevd");
    s.inizio = QDateTime::currentDateTime();
    // The phase stays at its default, as if still writing; only the dead pid makes the window
    // report an interruption.
    ScriviStato(s);
    FrmCreazione f;
    QVERIFY(
        f.LblStato->text().startsWith(QStringLiteral("La creazione del drive si è interrotta")));
}

QTEST_MAIN(TestCreazione)
#include "test_creazione.moc"
