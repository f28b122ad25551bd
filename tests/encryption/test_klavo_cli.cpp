// klavo-cli on the routine: encrypting and decrypting several files, the password typed twice
// or read once, what it refuses, and its exit status.

#include "common/Globali.h"
#include "encryption/BloccoControllo.h"
#include "encryption/Forte.h"
#include "encryption/cli/StrumentoCifra.h"
#include "tests/supporto/Ambiente.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace klavo;

// Each private slot is one QTest case, run in declaration order by the main that QTEST_MAIN
// generates; a slot with a _data twin runs once per row that twin adds, reading its columns
// through QFETCH.
class TestKlavoCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void criptaEDecripta();
    void confermaInterattiva_data();
    void confermaInterattiva();
    void passwordErrata_data();
    void passwordErrata();
    void antiBruteForceEdElimina();
    void fileRifiutati();
    void codaDanneggiata();
    void rigaErrata_data();
    void rigaErrata();
    void rigaGnu();
    void forte();
    void moltiFile_data();
    void moltiFile();
    void costoElevato();
};

namespace {

// Stands in for the terminal: passwords come from a list in order, and every prompt, output line
// and error line is kept so a test can compare them whole. Whether it reports itself as
// interactive decides, as the tests show, if encrypting asks for a confirmation too.
class ConsoleProva : public cli::Console {
public:
    explicit ConsoleProva(QStringList password, bool interattiva = false)
        : password_(std::move(password)), interattiva_(interattiva) {}
    bool Interattiva() const override { return interattiva_; }
    // The prompt is recorded before the list is checked, so a refused password still shows up in
    // richieste.
    std::optional<QString> LeggiPassword(const QString& prompt) override {
        richieste.append(prompt);
        // Once the list runs out, every further prompt gets no password: with an empty list the
        // first prompt already fails, which is the "nessuna" row of confermaInterattiva.
        if (password_.isEmpty())
            return std::nullopt;
        // Consumes in order: with {"uno", "due"} the first prompt gets "uno" and the confirmation
        // gets "due".
        return password_.takeFirst();
    }
    void Scrivi(const QString& riga) override { uscita.append(riga); }
    void Segnala(const QString& riga) override { errori.append(riga); }

    // Public so that tests compare them directly with QCOMPARE against exact lists.
    QStringList richieste, uscita, errori;

private:
    QStringList password_;
    bool interattiva_;
};

// Regular files, hidden ones included and folders left out, sorted by name so that exact list
// comparisons do not depend on the order the file system returns.
QStringList Contenuto(const QString& cartella) {
    return QDir(cartella).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Turns a brace list of string literals into the QStringList that cli::Esegui takes.
QStringList Argomenti(std::initializer_list<QString> a) {
    return QStringList(a);
}

} // namespace

// Both files of one run end with the same block; Tmp.dl_ is gone at the end; decrypting
// restores them byte for byte.
void TestKlavoCli::criptaEDecripta() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString a = cartella.filePath(QStringLiteral("a.txt"));
    const QString b = cartella.filePath(QStringLiteral("b.bin"));
    prova::Scrivi(a, "Testo di prova\r\n");
    // 1048577 is 1048576 + 1 bytes, so the content runs one byte past 1 MiB and its last byte must
    // come back too.
    prova::Scrivi(b, QByteArray(1048577, 'b'));

    ConsoleProva cripta({QStringLiteral("Segreto")});
    // -v gives the .Vft.### outputs checked below; the console is not interactive, so the password
    // is asked once only.
    QCOMPARE(cli::Esegui(Argomenti({"cripta", "-v", a, b}), cripta), cli::UscitaRiuscita);
    QCOMPARE(cripta.richieste, QStringList{"Password: "});
    QCOMPARE(cripta.uscita, QStringList({a + "   (Criptato)", b + "   (Criptato)"}));
    QVERIFY(cripta.errori.isEmpty());
    // Both outputs are expected to end with the same bytes, the check block built from the
    // password followed by "09", so the tail depends on the password and not on the file.
    const QByteArray coda = BloccoControllo(QStringLiteral("Segreto")) + "09";
    QVERIFY(prova::Leggi(a + ".Vft.###").endsWith(coda));
    QVERIFY(prova::Leggi(b + ".Vft.###").endsWith(coda));
    QVERIFY(!QFileInfo::exists(amb.windows(NomeBloccoCorsa)));
    // Without -e the global deletion flag stays off and both sources remain, which is why they are
    // removed by hand before decrypting.
    QVERIFY(!EliminaFileOrigine);

    QVERIFY(QFile::remove(a));
    QVERIFY(QFile::remove(b));
    ConsoleProva decripta({QStringLiteral("Segreto")}, true);
    // "--" ends the options; the name after it is still a file, and files on both sides of it are
    // decrypted.
    QCOMPARE(cli::Esegui(Argomenti({"decripta", a + ".Vft.###", "--", b + ".Vft.###"}), decripta),
             cli::UscitaRiuscita);
    // Decrypting asks once, even at a terminal.
    QCOMPARE(decripta.richieste, QStringList{"Password: "});
    QCOMPARE(prova::Leggi(a), QByteArray("Testo di prova\r\n"));
    QCOMPARE(prova::Leggi(b), QByteArray(1048577, 'b'));
    QVERIFY(decripta.errori.isEmpty());
}

void TestKlavoCli::confermaInterattiva_data() {
    QTest::addColumn<QStringList>("digitate");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("diverse") << QStringList{"uno", "due"}
                             << "Sono state inserite due Password diverse.\nDigitare nuovamente "
                                "la Password, quindi confermarla.";
    QTest::newRow("conferma vuota")
        << QStringList{"uno", ""} << "Per continuare occorre digitare nuovamente la password.";
    // An empty list makes the very first prompt return no password.
    QTest::newRow("nessuna") << QStringList{} << "Nessuna Password letta.";
    // An empty first password is refused before any confirmation is asked.
    QTest::newRow("vuota") << QStringList{""} << "Digitare la Password";
    // 98 characters is one over the 97 allowed without Anti Brute-Force; antiBruteForceEdElimina
    // passes 99 with that option on.
    QTest::newRow("98 caratteri") << QStringList{QString(98, QLatin1Char('x'))}
                                  << "Senza Anti Brute-Force la Password non può essere lunga più "
                                     "di 97 caratteri.\nAccorciare la Password oppure selezionare "
                                     "Anti Brute-Force.";
}

// At a terminal the password is typed twice; a refusal writes nothing at all.
void TestKlavoCli::confermaInterattiva() {
    QFETCH(QStringList, digitate);
    QFETCH(QString, messaggio);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString a = cartella.filePath(QStringLiteral("a.txt"));
    prova::Scrivi(a, "testo");
    ConsoleProva console(digitate, true);
    // The line itself is valid, so the exit is UscitaFileNonElaborati rather than
    // UscitaRigaErrata.
    QCOMPARE(cli::Esegui(Argomenti({"cripta", "-s", a}), console), cli::UscitaFileNonElaborati);
    QCOMPARE(console.errori, QStringList{messaggio});
    QCOMPARE(Contenuto(cartella.path()), QStringList{"a.txt"});
    // The data folder stays empty too: a refused password leaves no password block behind.
    QVERIFY(Contenuto(amb.windows({})).isEmpty());

    // The same file with a matching pair goes through, and the prompts show the second request is
    // the confirmation.
    ConsoleProva giusta({QStringLiteral("uno"), QStringLiteral("uno")}, true);
    QCOMPARE(cli::Esegui(Argomenti({"cripta", "-s", a}), giusta), cli::UscitaRiuscita);
    QCOMPARE(giusta.richieste, QStringList({"Password: ", "Conferma Password: "}));
}

// Each row differs from "Segreto" by one thing: a letter, the case, or a trailing space, so only
// an exact match is accepted.
void TestKlavoCli::passwordErrata_data() {
    QTest::addColumn<QString>("digitata");
    QTest::newRow("diversa") << "Segreta";
    QTest::newRow("maiuscole") << "SEGRETO";
    QTest::newRow("spazio in coda") << "Segreto ";
}

// Refused for that file with nothing written, and the run goes on with the next one.
void TestKlavoCli::passwordErrata() {
    QFETCH(QString, digitata);
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString a = cartella.filePath(QStringLiteral("a.txt"));
    const QString b = cartella.filePath(QStringLiteral("b.txt"));
    prova::Scrivi(a, "primo");
    prova::Scrivi(b, "secondo");
    ConsoleProva cripta({QStringLiteral("Segreto")});
    QCOMPARE(cli::Esegui(Argomenti({"cripta", "-s", a}), cripta), cli::UscitaRiuscita);
    ConsoleProva altra({digitata});
    // b is encrypted with the row's password, so in the run below only a meets the wrong one.
    QCOMPARE(cli::Esegui(Argomenti({"cripta", "-s", b}), altra), cli::UscitaRiuscita);
    QVERIFY(QFile::remove(a));
    QVERIFY(QFile::remove(b));
    const QByteArray criptato = prova::Leggi(a + ".Sft.###");

    // The expected listing shows b's encrypted file gone all the same, so deletion here comes from
    // -e on the line.
    EliminaFileOrigine = false;
    ConsoleProva decripta({digitata});
    QCOMPARE(cli::Esegui(Argomenti({"decripta", "-e", a + ".Sft.###", b + ".Sft.###"}), decripta),
             cli::UscitaFileNonElaborati);
    // The one error has the form "file: Password non valida per file".
    QCOMPARE(decripta.errori,
             QStringList{a + ".Sft.###: Password non valida per " + a + ".Sft.###"});
    QCOMPARE(decripta.uscita, QStringList{b + ".Sft.###   (Decriptato)"});
    // a's encrypted file is left, while b was decrypted and, with -e, its encrypted file removed.
    QCOMPARE(Contenuto(cartella.path()), QStringList({"a.txt.Sft.###", "b.txt"}));
    QCOMPARE(prova::Leggi(a + ".Sft.###"), criptato);
}

// Anti Brute-Force: no block, and a wrong password decrypts silently into other bytes. --elimina
// deletes each source once its output is complete.
void TestKlavoCli::antiBruteForceEdElimina() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString a = cartella.filePath(QStringLiteral("a.txt"));
    prova::Scrivi(a, "contenuto riservato");
    // 99 characters, accepted only because Anti Brute-Force is on.
    ConsoleProva cripta({QString(99, QLatin1Char('p'))});
    QCOMPARE(cli::Esegui(Argomenti({"cripta", "--sicuro", "--anti-brute-force", "--elimina", a}),
                         cripta),
             cli::UscitaRiuscita);
    // --elimina removed a.txt; -s with Anti Brute-Force gives the .Sff.### suffix.
    QCOMPARE(Contenuto(cartella.path()), QStringList{"a.txt.Sff.###"});
    // "contenuto riservato" is 19 bytes, so the output is exactly the plaintext's size: no check
    // block is appended, unlike the .Vft.### files of criptaEDecripta.
    QCOMPARE(QFileInfo(a + ".Sff.###").size(), 19);

    // Nothing tells a wrong password: the encrypted file stays, --elimina or not.
    const QByteArray criptato = prova::Leggi(a + ".Sff.###");
    ConsoleProva errata({QStringLiteral("q")});
    QCOMPARE(cli::Esegui(Argomenti({"decripta", "-e", a + ".Sff.###"}), errata),
             cli::UscitaRiuscita);
    QVERIFY(prova::Leggi(a) != "contenuto riservato");
    QCOMPARE(prova::Leggi(a + ".Sff.###"), criptato);
    // Clears the wrong output so that the next decryption does not find its target already there.
    QVERIFY(QFile::remove(a));
    ConsoleProva giusta({QString(99, QLatin1Char('p'))});
    QCOMPARE(cli::Esegui(Argomenti({"decripta", "-e", a + ".Sff.###"}), giusta),
             cli::UscitaRiuscita);
    QCOMPARE(prova::Leggi(a), QByteArray("contenuto riservato"));
    QCOMPARE(Contenuto(cartella.path()), QStringList({"a.txt", "a.txt.Sff.###"}));
}

// The checks of a chosen file, each refusing that file only; the others are processed.
void TestKlavoCli::fileRifiutati() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const auto f = [&](const char* nome) { return cartella.filePath(QString::fromLatin1(nome)); };
    prova::Scrivi(f("buono.txt"), "buono");
    prova::Scrivi(f("uno.txt"), "1");
    prova::Scrivi(f("gia.txt.Sft.###"), "criptato");
    prova::Scrivi(f("esiste.txt"), "esiste");
    prova::Scrivi(f("esiste.txt.Sff.###"), "prima");
    // A link is refused, not followed: neither it nor its target is deleted.
    QVERIFY(QFile::link(f("esiste.txt"), f("link.txt")));
    ConsoleProva cripta({QStringLiteral("abc")});
    // -s, -a and -e given apart; the errors below come in the same order as the files on the line.
    QCOMPARE(cli::Esegui(
                 Argomenti({"cripta", "-s", "-a", "-e", f("link.txt"), f("mancante"), f("uno.txt"),
                            f("gia.txt.Sft.###"), f("esiste.txt"), f("buono.txt")}),
                 cripta),
             cli::UscitaFileNonElaborati);
    QCOMPARE(cripta.errori,
             QStringList({f("link.txt") + ": Il file \"" + f("link.txt") +
                              "\" è un collegamento simbolico: Klavo non cripta e non decripta i "
                              "collegamenti.\nIndicare il file a cui rimanda.",
                          f("mancante") + ": Nome di file non valido",
                          f("uno.txt") + ": File a lunghezza zero.",
                          f("gia.txt.Sft.###") + ": Il file specificato è già criptato",
                          f("esiste.txt") + ": Questo file è già esistente e verrà saltato:\n\n" +
                              f("esiste.txt.Sff.###")}));
    // Only buono.txt passes every check; the refused files produce no output line.
    QCOMPARE(cripta.uscita, QStringList{f("buono.txt") + "   (Criptato)"});
    // An existing output is skipped, not overwritten.
    QCOMPARE(prova::Leggi(f("esiste.txt.Sff.###")), QByteArray("prima"));
    QCOMPARE(prova::Leggi(f("link.txt")), QByteArray("esiste"));
    // -e deletes a source only once its output is complete, which here means buono.txt alone.
    QVERIFY(!QFileInfo::exists(f("buono.txt")));

    prova::Scrivi(f("strano.Xft.###"), "contenuto");
    prova::Scrivi(f("vuoto.Sft.###"), "");
    ConsoleProva decripta({QStringLiteral("abc")});
    // Three refusals for decripta: an unknown suffix, an empty encrypted file and a name with no
    // encrypted suffix.
    QCOMPARE(cli::Esegui(
                 Argomenti({"decripta", f("strano.Xft.###"), f("vuoto.Sft.###"), f("esiste.txt")}),
                 decripta),
             cli::UscitaFileNonElaborati);
    QCOMPARE(decripta.errori,
             QStringList({
                 f("strano.Xft.###") +
                     ": Nome di file criptato non riconosciuto: il suffisso deve essere "
                     ".Vft.###, .Vff.###, .Sft.###, .Sff.### o .Fft.###.",
                 f("vuoto.Sft.###") + ": Il file criptato è vuoto!",
                 f("esiste.txt") + ": Il file specificato non è un file criptato (.###).",
             }));
    // Nothing is written for the name with the unknown suffix.
    QVERIFY(!QFileInfo::exists(f("strano")));
}

void TestKlavoCli::codaDanneggiata() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("rotto.txt.Vft.###"));
    // Plain bytes with no check block at the end, under a .Vft.### name that requires one.
    prova::Scrivi(file, "dati senza blocco xy");
    ConsoleProva console({QStringLiteral("abc")});
    QCOMPARE(cli::Esegui(Argomenti({"decripta", file}), console), cli::UscitaFileNonElaborati);
    QCOMPARE(console.errori,
             QStringList{file + ": Il file \"" + file +
                         "\" non termina con un controllo della Password valido: potrebbe essere "
                         "danneggiato.\nIl file non è stato modificato."});
    // The file is read and refused without being changed or renamed, and no output appears beside
    // it.
    QCOMPARE(prova::Leggi(file), QByteArray("dati senza blocco xy"));
    QCOMPARE(Contenuto(cartella.path()), QStringList{"rotto.txt.Vft.###"});
}

void TestKlavoCli::rigaErrata_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("niente") << QStringList{} << "Indicare cripta o decripta.";
    QTest::newRow("comando") << QStringList{"codifica", "f"} << "Comando sconosciuto: codifica";
    QTest::newRow("opzione") << QStringList{"cripta", "-x", "f"} << "Opzione sconosciuta: -x";
    QTest::newRow("senza file") << QStringList{"cripta", "-v"} << "Nessun file indicato.";
    QTest::newRow("valore non previsto") << QStringList{"cripta", "--elimina=si", "f"}
                                         << "L'opzione --elimina non prende un valore.";
    // --costo-elevato is known, but rejected as a line error when given to cripta.
    QTest::newRow("costo elevato per cripta")
        << QStringList{"cripta", "--costo-elevato", "f"}
        << "Opzione valida solo per decripta: --costo-elevato";
    QTest::newRow("algoritmo unito per decripta")
        << QStringList{"decripta", "-ev", "f.Vft.###"}
        << "Opzione non valida per decripta: -v (algoritmo e Anti Brute-Force si leggono dal "
           "nome del file).";
    // Two rows with one message, each named by its joined line, e.g. "cripta --forte -a f"; the
    // second shows Forte applies even when no algorithm is named.
    for (const QStringList& forte :
         {QStringList{"cripta", "--forte", "-a", "f"}, QStringList{"cripta", "-a", "f"}})
        QTest::addRow("%s", qPrintable(forte.join(QLatin1Char(' '))))
            << forte
            << "Con l'algoritmo Forte (predefinito) l'opzione Anti Brute-Force non si usa: il "
               "file verifica sempre la Password. Per usarla indicare -s o -v.";
    QTest::newRow("algoritmo per decripta")
        << QStringList{"decripta", "-v", "f.Vft.###"}
        << "Opzione non valida per decripta: -v (algoritmo e Anti Brute-Force si leggono dal "
           "nome del file).";
}

// Nothing is asked and nothing touched.
void TestKlavoCli::rigaErrata() {
    QFETCH(QStringList, argomenti);
    QFETCH(QString, messaggio);
    prova::Ambiente amb;
    ConsoleProva console({QStringLiteral("abc")});
    // Every row ends with UscitaRigaErrata, a different code from a refused file.
    QCOMPARE(cli::Esegui(argomenti, console), cli::UscitaRigaErrata);
    // A single error entry: the message, a newline, the synopsis and the pointer to the help.
    QCOMPARE(console.errori,
             QStringList{messaggio + "\n" + cli::Sinossi() + "Per l'aiuto: klavo-cli --aiuto"});
    QVERIFY(cli::Sinossi().startsWith("Uso: klavo-cli cripta"));
    // The line is refused before any password is asked.
    QVERIFY(console.richieste.isEmpty());

    // The help alone or after a command, whatever else the line holds.
    for (const QStringList& riga : {QStringList{"--aiuto"}, QStringList{"cripta", "-e", "--help"},
                                    QStringList{"decripta", "-h", "-x"}}) {
        // The help asks for no password, so an empty list suffices; each line gives UscitaRiuscita
        // and prints cli::Uso() once, even next to the unknown -x.
        ConsoleProva aiuto({});
        QCOMPARE(cli::Esegui(riga, aiuto), cli::UscitaRiuscita);
        QCOMPARE(aiuto.uscita, QStringList{cli::Uso()});
    }
}

// The GNU rules: "-sae" bundles Sicuro, Anti Brute-Force and --elimina; options after the files;
// "--" makes a file of a name that looks like an option.
void TestKlavoCli::rigaGnu() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString prima = QDir::currentPath();
    // The guard puts the working folder back even when a failed check leaves the test early.
    const auto torna = qScopeGuard([&] { QDir::setCurrent(prima); });
    // Relative names in the runs below are resolved against the temporary folder.
    QVERIFY(QDir::setCurrent(cartella.path()));
    prova::Scrivi(cartella.filePath(QStringLiteral("a.txt")), "uno");
    // A file really named "-v", reachable only after "--".
    prova::Scrivi(cartella.filePath(QStringLiteral("-v")), "due");
    ConsoleProva cripta({QStringLiteral("segreto")});
    QCOMPARE(cli::Esegui(QStringList{"cripta", "a.txt", "-sae", "--", "-v"}, cripta),
             cli::UscitaRiuscita);
    // Both are .Sff.### (Sicuro with Anti Brute-Force) and both sources are gone, so "-sae" set
    // all three options and the option after a.txt still counted.
    QCOMPARE(Contenuto(cartella.path()), QStringList({"-v.Sff.###", "a.txt.Sff.###"}));
    ConsoleProva decripta({QStringLiteral("segreto")});
    QCOMPARE(cli::Esegui(QStringList{"decripta", "--elimina", "a.txt.Sff.###"}, decripta),
             cli::UscitaRiuscita);
    QCOMPARE(prova::Leggi(cartella.filePath(QStringLiteral("a.txt"))), QByteArray("uno"));
}

// Forte, the algorithm when none is named: one run of two files, a wrong password refused for
// each with nothing written, then both back; the algorithm read from the name.
void TestKlavoCli::forte() {
    prova::Ambiente amb;
    // Set before any run, so both encrypting and decrypting in this test use these Forte
    // parameters.
    forte::ImpostaParametri({1, 8});
    QTemporaryDir cartella;
    const QString a = cartella.filePath(QStringLiteral("a.txt"));
    const QString b = cartella.filePath(QStringLiteral("b.bin"));
    prova::Scrivi(a, "Testo di prova\r\n");
    prova::Scrivi(b, QByteArray(200000, 'b'));
    ConsoleProva cripta({QStringLiteral("Segreto lungo")});
    QCOMPARE(cli::Esegui(Argomenti({"cripta", "-e", a, b}), cripta), cli::UscitaRiuscita);
    QCOMPARE(cripta.uscita, QStringList({a + "   (Criptato)", b + "   (Criptato)"}));
    QCOMPARE(Contenuto(cartella.path()), QStringList({"a.txt.Fft.###", "b.bin.Fft.###"}));
    // Forte outputs begin with the "KLVFORTE" marker.
    QVERIFY(prova::Leggi(a + ".Fft.###").startsWith("KLVFORTE"));

    // Differs from the right password only in the case of one letter.
    ConsoleProva errata({QStringLiteral("Segreto Lungo")});
    QCOMPARE(cli::Esegui(Argomenti({"decripta", a + ".Fft.###", b + ".Fft.###"}), errata),
             cli::UscitaFileNonElaborati);
    // One refusal per file; the check then looks at the first message only.
    QCOMPARE(errata.errori.size(), 2);
    QVERIFY(errata.errori[0].contains(
        "La password è errata oppure il file è stato modificato o danneggiato."));
    // No output at all, the encrypted files unchanged in name.
    QCOMPARE(Contenuto(cartella.path()), QStringList({"a.txt.Fft.###", "b.bin.Fft.###"}));

    ConsoleProva decripta({QStringLiteral("Segreto lungo")});
    QCOMPARE(cli::Esegui(Argomenti({"decripta", a + ".Fft.###", b + ".Fft.###"}), decripta),
             cli::UscitaRiuscita);
    QCOMPARE(prova::Leggi(a), QByteArray("Testo di prova\r\n"));
    QCOMPARE(prova::Leggi(b), QByteArray(200000, 'b'));
    QVERIFY(decripta.errori.isEmpty());
}

void TestKlavoCli::moltiFile_data() {
    QTest::addColumn<QString>("opzione");
    QTest::addColumn<QString>("suffisso");
    QTest::newRow("forte") << "-f"
                           << ".Fft.###";
    QTest::newRow("sicuro") << "-s"
                            << ".Sft.###";
}

// A run of many small files, shared by two threads, says what it did in the files' order, a
// skipped file's message in its place; Forte's files share the run's salt (one derivation), and
// everything comes back.
void TestKlavoCli::moltiFile() {
    QFETCH(QString, opzione);
    QFETCH(QString, suffisso);
    prova::Ambiente amb;
    forte::ImpostaParametri({1, 8});
    QTemporaryDir cartella;
    QStringList file, attese;
    // Indexes 40 and 101 get an output in advance, so the run must skip them.
    const QList<int> saltati{40, 101};
    for (int i = 0; i < 150; ++i) {
        // Names padded to three digits, n000 to n149, so that name order and index order match.
        file.append(cartella.filePath(QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0'))));
        prova::Scrivi(file.last(), QByteArray::number(i) + " riga di prova");
        if (saltati.contains(i))
            prova::Scrivi(file.last() + suffisso, "già qui");
        else
            attese.append(file.last() + "   (Criptato)");
    }
    ConsoleProva cripta({QStringLiteral("Segreto lungo")});
    // The two skips make the exit UscitaFileNonElaborati although the rest succeed.
    QCOMPARE(cli::Esegui(QStringList{"cripta", opzione, "-e"} + file, cripta),
             cli::UscitaFileNonElaborati);
    // Exact list: the remaining 148 files in the order given, however the work was shared.
    QCOMPARE(cripta.uscita, attese);
    QCOMPARE(cripta.errori.size(), 2);
    // The first error belongs to file 40 and the second to file 101.
    for (int k = 0; k < 2; ++k)
        QVERIFY2(cripta.errori[k].startsWith(file[saltati[k]] + ": ") &&
                     cripta.errori[k].contains("già esistente"),
                 qPrintable(cripta.errori[k]));

    QStringList criptati;
    QByteArray sale;
    for (int i = 0; i < file.size(); ++i) {
        // A skipped source was left in place; its pre-made output is removed and it is not
        // decrypted.
        if (saltati.contains(i)) {
            QVERIFY(QFile::exists(file[i]));
            QFile::remove(file[i] + suffisso);
            continue;
        }
        QVERIFY(!QFile::exists(file[i]));
        criptati.append(file[i] + suffisso);
        // Every Forte header must parse without a fault and carry the salt of the first one read.
        if (opzione == QLatin1String("-f")) {
            forte::Testata t;
            QCOMPARE(forte::LeggiTestata(prova::Leggi(criptati.last()), t),
                     forte::Difetto::Nessuno);
            if (sale.isEmpty())
                sale = t.sale;
            QCOMPARE(t.sale, sale);
        }
    }
    ConsoleProva decripta({QStringLiteral("Segreto lungo")});
    // After this, every index, skipped ones included since their sources never left, reads back
    // its own line.
    QCOMPARE(cli::Esegui(QStringList{"decripta", "-e"} + criptati, decripta), cli::UscitaRiuscita);
    for (int i = 0; i < file.size(); ++i)
        QCOMPARE(prova::Leggi(file[i]), QByteArray::number(i) + " riga di prova");
}

// A header asking 16 passes over 1 GiB is refused with nothing derived, and the way to accept
// it named; --costo-elevato is an option of decripta.
void TestKlavoCli::costoElevato() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    const QString trappola = cartella.filePath(QStringLiteral("t.Fft.###"));
    // Filler salt, nonce and stream header of exactly the lengths Forte expects, so only the cost
    // {16, 1048576} can be refused.
    const forte::Testata t{{16, 1048576},
                           QByteArray(forte::LunghezzaSale, 's'),
                           QByteArray(forte::LunghezzaNonce, 'n'),
                           QByteArray(forte::LunghezzaTestataFlusso, 'f')};
    // A header, one piece of filler and the ending, so the file has the full shape of a Forte
    // output.
    prova::Scrivi(trappola,
                  forte::ScriviTestata(t) + QByteArray(forte::AggiuntaPezzo, 'x') + forte::Coda());
    ConsoleProva console({QStringLiteral("una password")});
    // Refused from the header alone, with no password derivation.
    QCOMPARE(cli::Esegui(Argomenti({"decripta", trappola}), console), cli::UscitaFileNonElaborati);
    // Two errors: the file's own message, then a line naming the option that accepts such files.
    QCOMPARE(console.errori.size(), 2);
    QVERIFY(console.errori[0].startsWith(trappola + ": Il file \"" + trappola + "\" chiede"));
    QCOMPARE(console.errori[1], QStringLiteral("Per decriptare comunque i file che chiedono un "
                                               "costo elevato: klavo-cli decripta --costo-elevato "
                                               "FILE..."));
    // No output is left beside the refused file.
    QCOMPARE(Contenuto(cartella.path()), QStringList{"t.Fft.###"});

    ConsoleProva accettato({QStringLiteral("una password")});
    // The name with an added "x" does not exist: the line is accepted, since the exit is not
    // UscitaRigaErrata, and only the missing file is refused.
    QCOMPARE(cli::Esegui(Argomenti({"decripta", "--costo-elevato", trappola + "x"}), accettato),
             cli::UscitaFileNonElaborati);
    QCOMPARE(accettato.errori, QStringList{trappola + "x: Nome di file non valido"});
}

// Generates main, which runs every slot of TestKlavoCli.
QTEST_MAIN(TestKlavoCli)
#include "test_klavo_cli.moc"
