// The password dialog and the main window's single-file operations, through the real windows:
// the four modes, the checks of OK in their order, the refusals of a chosen file, a file
// encrypted and decrypted back byte for byte, the Anti Brute-Force warning, the requests "/c"
// and "/d" of the command line, and the mount that decides whether a path may be written.

#include "common/Finestre.h"
#include "common/Frm_Avanzamento.h"
#include "common/Globali.h"
#include "common/Twip.h"
#include "encryption/Forte.h"
#include "encryption/Frm_Password2.h"
#include "encryption/NomiCriptati.h"
#include "encryption/Selezione.h"
#include "generator/Frm_Crea_Password.h"
#include "shell/Frm_Password.h"
#include "shell/Frm_Principale.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using namespace klavo;

namespace {

// Each test builds its own prova::Ambiente. Its platform records message boxes, file-dialog
// requests, notifications and the program's end, and it can be given answers ahead of time.
// Globals such as AlgoritmoCodifica and EliminaFileOrigine are set before a window opens, because
// the dialog reads them when it opens or runs. Frm_Password2::Apri opens the dialog over the main
// window. Cmd_OK_Click runs the whole operation before it returns, so results are checked right
// after it. The shared content is 34 bytes with CRLF line ends, which the size checks rely on.
const QByteArray Contenuto = "Caro Mario,\r\nci vediamo a marzo.\r\n";

// Fetches the main window through finestre::Finestra and shows it, so tests can check that the
// dialog hides it and later shows it again.
Frm_Principale& Principale() {
    Frm_Principale& f = finestre::Finestra<Frm_Principale>();
    f.show();
    return f;
}

// Returns the dialog only while it is loaded, or null, which is how the tests tell a closed dialog
// from an open one.
Frm_Password2* Dialogo() {
    return finestre::SeCaricata<Frm_Password2>();
}

// Fills both boxes directly, without key presses, so each test controls exactly what the OK checks
// see.
void Digita(Frm_Password2& d, const QString& password, const QString& conferma) {
    d.Txt_Password->setText(password);
    d.Txt_Conferma->setText(conferma);
}

// Writes the bytes at the environment's path for the name and returns that path, so every test
// file lives inside the fresh environment.
QString Crea(prova::Ambiente& amb, const QString& nome, const QByteArray& byte) {
    const QString percorso = amb.windows(nome);
    prova::Scrivi(percorso, byte);
    return percorso;
}

} // namespace

// Each slot with a _data partner runs once per row of its table, fetching the columns by name
// through QFETCH or QTEST.
class TestFrmPassword2 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modi_data();
    void modi();
    void convalida_data();
    void convalida();
    void rifiuti_data();
    void rifiuti();
    void criptaEDecripta_data();
    void criptaEDecripta();
    void passwordErrata();
    void forte();
    void protezione_data();
    void protezione();
    void antiBruteForce();
    void vivaDuranteLaCorsa();
    void trascina_data();
    void trascina();
    void rigaComando_data();
    void rigaComando();
    void rigaComandoAnnulla();
    void montaggio_data();
    void montaggio();
};

// Rows pair a mode and the global algorithm with what the dialog must show. The Lbl_Encrypt and
// Lbl_JustAFile captions hold the literal strings True and False.
void TestFrmPassword2::modi_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("algoritmo");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("titolo");
    QTest::addColumn<QString>("encrypt");
    QTest::addColumn<QString>("justAFile");
    QTest::addColumn<bool>("conferma");
    QTest::addColumn<bool>("crea");
    QTest::addColumn<bool>("bruteForceAttivo");
    QTest::addColumn<bool>("bruteForce");
    using M = Frm_Password2::Modo;
    QTest::newRow("cripta file veloce") << int(M::CriptaFile) << "Veloce"
                                        << "a.txt"
                                        << "Algoritmo Veloce"
                                        << "True"
                                        << "True" << true << true << true << false;
    QTest::newRow("cripta file sicuro") << int(M::CriptaFile) << "Sicuro"
                                        << "a.txt"
                                        << "Algoritmo Sicuro"
                                        << "True"
                                        << "True" << true << true << true << false;
    // When decrypting, the file's suffix decides the caption: a Vft file shows Veloce although
    // Sicuro is set.
    QTest::newRow("decripta file Vft") << int(M::DecriptaFile) << "Sicuro"
                                       << "a.txt.Vft.###"
                                       << "Algoritmo Veloce"
                                       << "False"
                                       << "True" << false << false << false << false;
    // The suffix sff shows Sicuro with the Anti Brute-Force box already ticked. With f as the
    // third letter, the box comes ticked from the name, as antiBruteForce also checks with Vff.
    QTest::newRow("decripta file sff") << int(M::DecriptaFile) << "Veloce"
                                       << "a.txt.sff.###"
                                       << "Algoritmo Sicuro"
                                       << "False"
                                       << "True" << false << false << false << true;
    // The lowercase algorithm name still gives the Veloce caption, so the setting is matched
    // regardless of case.
    QTest::newRow("cripta cartella") << int(M::CriptaCartella) << "veloce"
                                     << "Lettere"
                                     << "Algoritmo Veloce"
                                     << "True"
                                     << "False" << true << true << true << false;
    // Folder decryption has its own caption, with no algorithm named. The confirmation and the
    // brute-force box are off, as in every decrypting row.
    QTest::newRow("decripta cartella") << int(M::DecriptaCartella) << "Veloce"
                                       << "Lettere"
                                       << "Decripta cartella"
                                       << "False"
                                       << "False" << false << false << false << false;
}

// The path need not exist: opening the dialog only shows it. No message may appear, and cancelling
// must neither end the program nor leave the dialog loaded.
void TestFrmPassword2::modi() {
    QFETCH(int, modo);
    QFETCH(QString, algoritmo);
    QFETCH(QString, nome);
    prova::Ambiente amb;
    AlgoritmoCodifica = algoritmo;
    Frm_Principale& f = Principale();
    const QString percorso = amb.windows(nome);
    Frm_Password2& d = Frm_Password2::Apri(static_cast<Frm_Password2::Modo>(modo), percorso);
    QVERIFY(d.isVisible());
    QVERIFY(!f.isVisible());
    QTEST(d.windowTitle(), "titolo");
    QCOMPARE(d.Lbl_NomeFile->text(), percorso);
    QTEST(d.Lbl_Encrypt->text(), "encrypt");
    QTEST(d.Lbl_JustAFile->text(), "justAFile");
    QTEST(d.Txt_Conferma->isEnabled(), "conferma");
    // "..." only where a password is made: it opens the generator beside the dialog.
    const bool cripta = d.Lbl_Encrypt->text() == QLatin1String("True");
    // The generator button is enabled exactly when the dialog encrypts. Clicking it must open the
    // generator while leaving the dialog visible.
    QCOMPARE(d.Cmd_Crea->isEnabled(), cripta);
    if (cripta) {
        d.Cmd_Crea->click();
        auto* generatore = finestre::SeCaricata<Frm_Crea_Password>();
        QVERIFY(generatore && generatore->isVisible());
        QVERIFY(d.isVisible());
    }
    QTEST(d.Chk_BruteForce->isEnabled(), "bruteForceAttivo");
    QTEST(d.Chk_BruteForce->isChecked(), "bruteForce");
    QCOMPARE(d.Txt_Password->echoMode(), QLineEdit::Password);
    QVERIFY(amb.piattaforma().messaggi.isEmpty());

    d.Cmd_Annulla_Click();
    QVERIFY(!Dialogo());
    QVERIFY(f.isVisible());
    QVERIFY(!amb.piattaforma().Terminato());
}

// The rows follow the order in which OK checks the boxes. The first failing check is the only
// message shown.
void TestFrmPassword2::convalida_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("conferma");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<int>("icona");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("svuotate");
    // One character over the 99 allowed. The length check comes first, so it wins even though the
    // confirmation is empty.
    const QString p100(100, QLatin1Char('x'));
    QTest::newRow("100 caratteri")
        << p100 << QString() << "La Password non può essere lunga più di 99 caratteri."
        << int(Icona::Informazione) << "Txt_Password" << false;
    QTest::newRow("vuota") << QString() << QString() << "Digitare la Password"
                           << int(Icona::Esclamazione) << "Txt_Password" << false;
    QTest::newRow("conferma vuota")
        << "segreto" << QString() << "Per continuare occorre digitare nuovamente la password."
        << int(Icona::Informazione) << "Txt_Conferma" << false;
    // The two passwords differ only in the case of one letter, so the comparison is
    // case-sensitive. Only this refusal clears both boxes.
    QTest::newRow("diverse") << "segreto"
                             << "Segreto"
                             << "Sono state inserite due Password diverse.\r\nDigitare "
                                "nuovamente la Password, quindi confermarla."
                             << int(Icona::Errore) << "Txt_Password" << true;
}

// Each refusal must show exactly one message titled with the program's name, keep the dialog open,
// and move focus to the box named in the row. No encrypted file or Tmp.dl_ may appear.
void TestFrmPassword2::convalida() {
    QFETCH(QString, password);
    QFETCH(QString, conferma);
    QFETCH(QString, focus);
    QFETCH(bool, svuotate);
    prova::Ambiente amb;
    const QString file = Crea(amb, QStringLiteral("Lettera.txt"), Contenuto);
    Principale();
    Frm_Password2& d = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
    // Makes the dialog the active window, so that focusWidget reports where the refusal put the
    // focus.
    QApplication::setActiveWindow(&d);
    Digita(d, password, conferma);
    d.Cmd_OK_Click();

    const auto& messaggi = amb.piattaforma().messaggi;
    QCOMPARE(messaggi.size(), 1);
    QTEST(messaggi[0].testo, "messaggio");
    QTEST(int(messaggi[0].icona), "icona");
    QCOMPARE(messaggi[0].titolo, QStringLiteral("Klavo"));
    QCOMPARE(Dialogo(), &d);
    QCOMPARE(d.focusWidget()->objectName(), focus);
    // A password that is too long stays in its box, fully selected, so that typing replaces it.
    if (password.size() > 99)
        QCOMPARE(d.Txt_Password->selectedText(), password);
    // A box is empty afterwards only if it started empty or the mismatch refusal cleared it.
    QCOMPARE(d.Txt_Password->text().isEmpty(), svuotate || password.isEmpty());
    QCOMPARE(d.Txt_Conferma->text().isEmpty(), svuotate || conferma.isEmpty());
    QVERIFY(!QFile::exists(file + QStringLiteral(".Vft.###")));
    QVERIFY(!QFile::exists(file + QStringLiteral(".Sft.###")));
    QVERIFY(!QFile::exists(amb.windows(QStringLiteral("Tmp.dl_"))));
}

// The richieste column counts file-dialog requests: 2 means the dialog was opened again after the
// refusal, and 1 means it was not.
void TestFrmPassword2::rifiuti_data() {
    QTest::addColumn<bool>("cripta");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<qint64>("lunghezza");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<int>("icona");
    QTest::addColumn<int>("richieste");
    // A name that already ends in an encrypted suffix is refused before its contents are looked
    // at.
    QTest::newRow("già criptato") << true << "Foto.jpg.Sft.###" << qint64(10)
                                  << "Il file specificato è già criptato"
                                  << int(Icona::Informazione) << 2;
    QTest::newRow("mancante cripta")
        << true << "" << qint64(0) << "Nome di file non valido" << int(Icona::Esclamazione) << 2;
    // A one-byte source gets the same refusal as an empty one.
    QTest::newRow("un byte cripta") << true << "Uno.txt" << qint64(1) << "File a lunghezza zero."
                                    << int(Icona::Esclamazione) << 1;
    QTest::newRow("vuoto cripta") << true << "Zero.txt" << qint64(0) << "File a lunghezza zero."
                                  << int(Icona::Esclamazione) << 1;
    // 2147483648 bytes is 2^31, one past the largest 32-bit signed value, and is refused as too
    // large.
    QTest::newRow("2 GiB") << true << "Grande.iso" << qint64(2147483648) << "Dimensioni eccessive."
                           << int(Icona::Esclamazione) << 1;
    QTest::newRow("mancante decripta")
        << false << "" << qint64(0) << "Nome di file non valido" << int(Icona::Esclamazione) << 2;
    // For decryption, a name without an encrypted suffix counts as an invalid name, even though
    // the file exists.
    QTest::newRow("non criptato") << false << "Lettera.txt" << qint64(10)
                                  << "Nome di file non valido" << int(Icona::Esclamazione) << 2;
    // A one-byte file with a Vft suffix passes the name check but is refused as empty.
    QTest::newRow("un byte decripta")
        << false << "Uno.txt.Vft.###" << qint64(1) << "Il file criptato è vuoto!"
        << int(Icona::Esclamazione) << 1;
}

// Each refusal shows its message; some open the file dialog again (cancelled here).
void TestFrmPassword2::rifiuti() {
    QFETCH(bool, cripta);
    QFETCH(QString, nome);
    QFETCH(qint64, lunghezza);
    QFETCH(int, richieste);
    prova::Ambiente amb;
    // An empty name in the table stands for a path that is never created, so the existence check
    // fails.
    QString file = amb.windows(nome.isEmpty() ? QStringLiteral("Assente.txt") : nome);
    if (!nome.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize gives the file its length without writing content, so the 2 GiB row costs no real
        // data.
        QVERIFY(f.resize(lunghezza));
    }
    Frm_Principale& f = Principale();
    auto& p = amb.piattaforma();
    // The queued answer is returned by the first file request. Later requests get nothing, which
    // acts as Cancel, so a reopened dialog ends the operation.
    p.RispondiFile(file);
    if (cripta)
        f.Cmd_Cripta_File_Click();
    else
        f.Cmd_Decripta_File_Click();

    QCOMPARE(p.messaggi.size(), 1);
    QTEST(p.messaggi[0].testo, "messaggio");
    QTEST(int(p.messaggi[0].icona), "icona");
    QTEST(int(p.richiesteFile.size()), "richieste");
    // The first request's filter shows which button was pressed. A reopened request must start
    // from the refused file.
    QCOMPARE(p.richiesteFile[0].filtro, cripta ? QStringLiteral("Tutti i file (*.*)")
                                               : QStringLiteral("File criptati (*.###)"));
    if (richieste > 1)
        QCOMPARE(p.richiesteFile[1].iniziale, file);
    QVERIFY(!Dialogo());
    QVERIFY(f.isVisible());
    QVERIFY(!p.Terminato());
}

// Each algorithm's own suffix, with t as the third letter, marks a file encrypted without Anti
// Brute-Force.
void TestFrmPassword2::criptaEDecripta_data() {
    QTest::addColumn<QString>("algoritmo");
    QTest::addColumn<QString>("suffisso");
    QTest::newRow("veloce") << "Veloce"
                            << ".Vft.###";
    QTest::newRow("sicuro") << "Sicuro"
                            << ".Sft.###";
}

// Through the main window's buttons: encrypted, the source deleted, then decrypted byte for byte.
void TestFrmPassword2::criptaEDecripta() {
    QFETCH(QString, algoritmo);
    QFETCH(QString, suffisso);
    prova::Ambiente amb;
    AlgoritmoCodifica = algoritmo;
    EliminaFileOrigine = true;
    const QString file = Crea(amb, QStringLiteral("Lettera a Mario.txt"), Contenuto);
    Frm_Principale& f = Principale();
    auto& p = amb.piattaforma();

    p.RispondiFile(file);
    // The real click path: the file request, then the dialog opened on the chosen file.
    f.Cmd_Cripta_File->click();
    Frm_Password2* d = Dialogo();
    QVERIFY(d);
    QVERIFY(!f.isVisible());
    Digita(*d, QStringLiteral("Marzo 2026"), QStringLiteral("Marzo 2026"));
    d->Cmd_OK->click();
    QVERIFY(p.messaggi.isEmpty());
    QVERIFY(!Dialogo());
    QVERIFY(f.isVisible());
    // After the run the main window must be shown and enabled again, and the progress window
    // unloaded.
    QVERIFY(f.isEnabled());
    QVERIFY(!finestre::SeCaricata<Frm_Avanzamento>());
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(amb.windows(QStringLiteral("Tmp.dl_"))));
    const QByteArray criptato = prova::Leggi(file + suffisso);
    // 34 bytes of content give 48 bytes: 12 more plus 2 more. The last two bytes must read 12.
    QCOMPARE(criptato.size(), Contenuto.size() + 12 + 2);
    QVERIFY(criptato.endsWith("12"));

    p.RispondiFile(file + suffisso);
    // The menu entry leads to decryption here. The caption must name the algorithm taken from the
    // suffix.
    f.Mnu_File2->trigger();
    d = Dialogo();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), algoritmo == QLatin1String("Veloce")
                                   ? QStringLiteral("Algoritmo Veloce")
                                   : QStringLiteral("Algoritmo Sicuro"));
    d->Txt_Password->setText(QStringLiteral("Marzo 2026"));
    // Enter in the password box presses OK, the window's default button.
    QVERIFY(QTest::qWaitForWindowActive(d));
    // qWaitForWindowActive comes first so that the key press reaches a focused, active window.
    QTest::keyClick(d->Txt_Password, Qt::Key_Return);
    QVERIFY(p.messaggi.isEmpty());
    QVERIFY(!Dialogo());
    QCOMPARE(prova::Leggi(file), Contenuto);
    QVERIFY(!QFile::exists(file + suffisso));
}

// A password differing only in case must be refused with an error icon and focus back on the
// password box. The encrypted file must stay byte for byte as it was.
void TestFrmPassword2::passwordErrata() {
    prova::Ambiente amb;
    const QString file = Crea(amb, QStringLiteral("Nota.txt"), Contenuto);
    Principale();
    Frm_Password2& d = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
    Digita(d, QStringLiteral("giusta"), QStringLiteral("giusta"));
    d.Cmd_OK_Click();
    // No algorithm was set here, so the environment's setting produced the Sft suffix.
    const QString criptato = file + QStringLiteral(".Sft.###");
    const QByteArray prima = prova::Leggi(criptato);

    Frm_Password2& d2 = Frm_Password2::Apri(Frm_Password2::Modo::DecriptaFile, criptato);
    QApplication::setActiveWindow(&d2);
    d2.Txt_Password->setText(QStringLiteral("Giusta"));
    d2.Cmd_OK_Click();
    auto& p = amb.piattaforma();
    QCOMPARE(p.TestiMessaggi(), QStringList{QStringLiteral("Password non valida.")});
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
    QCOMPARE(Dialogo(), &d2);
    QCOMPARE(d2.focusWidget(), d2.Txt_Password);
    QCOMPARE(prova::Leggi(criptato), prima);
    // EliminaFileOrigine was not set in this test, so the source is still there next to its
    // encrypted copy.
    QCOMPARE(prova::Leggi(file), Contenuto);
}

// Forte: its caption, the Anti Brute-Force box off with why, no Tmp.dl_; a wrong password keeps
// the dialog open and the file as it was; the right one gives the bytes back.
void TestFrmPassword2::forte() {
    prova::Ambiente amb;
    // Forte's parameters are set before any Forte run in this test.
    forte::ImpostaParametri({1, 8});
    AlgoritmoCodifica = QStringLiteral("Forte");
    EliminaFileOrigine = true;
    const QString file = Crea(amb, QStringLiteral("Nota.txt"), Contenuto);
    Principale();
    auto& p = amb.piattaforma();
    Frm_Password2& d = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
    QCOMPARE(d.windowTitle(), QStringLiteral("Algoritmo Forte"));
    // For Forte the box is disabled, and its tooltip gives the reason.
    QVERIFY(!d.Chk_BruteForce->isEnabled());
    QVERIFY(
        d.Chk_BruteForce->toolTip().startsWith(QStringLiteral("Con l'algoritmo Forte non serve")));
    Digita(d, QStringLiteral("Lunga e giusta"), QStringLiteral("Lunga e giusta"));
    d.Cmd_OK_Click();
    QVERIFY(p.messaggi.isEmpty());
    const QString criptato = file + QStringLiteral(".Fft.###");
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(amb.windows(QStringLiteral("Tmp.dl_"))));
    const QByteArray prima = prova::Leggi(criptato);
    QVERIFY(prima.startsWith("KLVFORTE"));

    // Another algorithm chosen meanwhile: the file's own letter decides.
    AlgoritmoCodifica = QStringLiteral("Veloce");
    Frm_Password2& d2 = Frm_Password2::Apri(Frm_Password2::Modo::DecriptaFile, criptato);
    QCOMPARE(d2.windowTitle(), QStringLiteral("Algoritmo Forte"));
    QVERIFY(!d2.Chk_BruteForce->isEnabled());
    // The wrong password differs from the right one by one capital letter.
    d2.Txt_Password->setText(QStringLiteral("Lunga e Giusta"));
    d2.Cmd_OK_Click();
    QCOMPARE(p.TestiMessaggi(), QStringList{QStringLiteral("Password non valida.")});
    QCOMPARE(Dialogo(), &d2);
    QCOMPARE(prova::Leggi(criptato), prima);
    QVERIFY(!QFile::exists(file));
    d2.Txt_Password->setText(QStringLiteral("Lunga e giusta"));
    d2.Cmd_OK_Click();
    // The count stays at one: the earlier refusal is the only message, so the successful run adds
    // none.
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY(!Dialogo());
    QCOMPARE(prova::Leggi(file), Contenuto);
    QVERIFY(!QFile::exists(criptato));
}

// The text under the caption depends on the algorithm in use. The Sicuro row also ticks Anti
// Brute-Force, to show that Usa Forte clears it.
void TestFrmPassword2::protezione_data() {
    QTest::addColumn<QString>("algoritmo");
    QTest::addColumn<bool>("antiBruteForce");
    QTest::addColumn<QString>("testo");
    QTest::newRow("forte") << "Forte" << false
                           << "Forte: senza la Password il file non si legge, e nessuna modifica "
                              "passa inosservata.";
    QTest::newRow("veloce") << "Veloce" << false
                            << "Veloce protegge solo da uno sguardo casuale: la Password si può "
                               "ricavare dagli ultimi byte del file. Non riusarla per Forte o per "
                               "l'archivio.";
    QTest::newRow("sicuro, anti brute-force")
        << "Sicuro" << true
        << "Sicuro protegge solo da uno sguardo casuale: la Password si può ricavare da qualsiasi "
           "parte nota del contenuto. Non riusarla per Forte o per l'archivio.";
}

// Under the caption, what the algorithm of the encryption protects against; with Veloce or
// Sicuro, "Usa Forte" encrypts this file with Forte and leaves the option as it was.
void TestFrmPassword2::protezione() {
    QFETCH(QString, algoritmo);
    QFETCH(bool, antiBruteForce);
    prova::Ambiente amb;
    forte::ImpostaParametri({1, 8});
    AlgoritmoCodifica = algoritmo;
    EliminaFileOrigine = true;
    const QString file = Crea(amb, QStringLiteral("Diario.txt"), Contenuto);
    Principale();
    auto& p = amb.piattaforma();
    Frm_Password2& d = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
    // Ticking the box shows its warning first. The queued OK answers that warning, so the click
    // goes through.
    if (antiBruteForce) {
        p.Rispondi(Risposta::OK);
        d.Chk_BruteForce->click();
    }
    QVERIFY(d.Lbl_Protezione->isVisible());
    QTEST(d.Lbl_Protezione->text(), "testo");
    const bool forte = algoritmo == QLatin1String("Forte");
    QCOMPARE(d.Cmd_UsaForte->isVisible(), !forte);
    if (!forte) {
        // Usa Forte switches only this dialog: the caption, the box, the button and the text all
        // change at once.
        d.Cmd_UsaForte->click();
        QCOMPARE(d.windowTitle(), QStringLiteral("Algoritmo Forte"));
        QVERIFY(!d.Chk_BruteForce->isChecked() && !d.Chk_BruteForce->isEnabled());
        QVERIFY(!d.Cmd_UsaForte->isVisible());
        QVERIFY(d.Lbl_Protezione->text().startsWith(QStringLiteral("Forte: ")));
    }
    Digita(d, QStringLiteral("Una frase lunga"), QStringLiteral("Una frase lunga"));
    d.Cmd_OK_Click();
    QVERIFY(!Dialogo());
    QVERIFY(prova::Leggi(file + QStringLiteral(".Fft.###")).startsWith("KLVFORTE"));
    QVERIFY(!QFile::exists(file));
    // The global algorithm keeps the value the row set, so Usa Forte applied only to this file.
    QCOMPARE(AlgoritmoCodifica, algoritmo);
    // Said on the desktop, with the folder to open, and in the main window.
    QCOMPARE(p.notifiche.size(), 1);
    QCOMPARE(p.notifiche[0].titolo, QStringLiteral("File criptato"));
    QCOMPARE(p.notifiche[0].testo, QStringLiteral("Diario.txt → Diario.txt.Fft.###"));
    QCOMPARE(p.notifiche[0].cartella, QFileInfo(file).absolutePath());
    QCOMPARE(Principale().Frame->title(), p.notifiche[0].testo);

    // Decrypting says nothing of the kind.
    Frm_Password2& d2 =
        Frm_Password2::Apri(Frm_Password2::Modo::DecriptaFile, file + QStringLiteral(".Fft.###"));
    // In decrypt mode the protection text and the Usa Forte button stay hidden.
    QVERIFY(!d2.Lbl_Protezione->isVisible() && !d2.Cmd_UsaForte->isVisible());
    d2.Cmd_Annulla_Click();
}

// The warning when the box is ticked for an encryption; no block is appended and Tmp.dl_ does not
// outlive the run.
void TestFrmPassword2::antiBruteForce() {
    prova::Ambiente amb;
    AlgoritmoCodifica = QStringLiteral("Veloce");
    const QString file = Crea(amb, QStringLiteral("Conti.xls"), Contenuto);
    Principale();
    Frm_Password2& d = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
    auto& p = amb.piattaforma();
    // The click is not answered in advance, and the box must still end up ticked with exactly one
    // warning recorded.
    d.Chk_BruteForce->click();
    QVERIFY(d.Chk_BruteForce->isChecked());
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(p.messaggi[0].testo,
             QStringLiteral("Anti Brute Force selezionata.\r\n\r\nSe la password è errata, i file "
                            "verranno decriptati in modo non corretto!\r\nI dati potrebbero "
                            "andare persi. Consultare la guida in linea."));
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);

    Digita(d, QStringLiteral("abc"), QStringLiteral("abc"));
    d.Cmd_OK_Click();
    // Encrypting adds no message, so the count stays at the warning's one.
    QCOMPARE(p.messaggi.size(), 1);
    const QByteArray criptato = prova::Leggi(file + QStringLiteral(".Vff.###"));
    // With the box ticked, the output is exactly as long as the source, unlike the 14 extra bytes
    // in criptaEDecripta. The suffix becomes Vff.
    QCOMPARE(criptato.size(), Contenuto.size());
    QVERIFY(!QFile::exists(amb.windows(QStringLiteral("Tmp.dl_"))));

    // Decrypting it: the box comes ticked from the name and says nothing. A wrong password
    // gives wrong bytes, and the encrypted file stays although the setting deletes sources.
    EliminaFileOrigine = true;
    // The source is deleted so that each pass shows what decryption alone writes.
    QFile::remove(file);
    // abd is wrong by one letter. The loop checks that it yields other bytes with no error
    // message, and that abc then restores the content.
    for (const QString& password : {QStringLiteral("abd"), QStringLiteral("abc")}) {
        QFile::remove(file);
        Frm_Password2& d2 = Frm_Password2::Apri(Frm_Password2::Modo::DecriptaFile,
                                                file + QStringLiteral(".Vff.###"));
        QVERIFY(d2.Chk_BruteForce->isChecked());
        d2.Txt_Password->setText(password);
        d2.Cmd_OK_Click();
        // Still only the warning from the encryption: a wrong password raises no message when the
        // box is ticked.
        QCOMPARE(p.messaggi.size(), 1);
        QCOMPARE(prova::Leggi(file) == Contenuto, password == QLatin1String("abc"));
        // The encrypted file is kept unchanged after each pass, even though sources are set to be
        // deleted.
        QCOMPARE(prova::Leggi(file + QStringLiteral(".Vff.###")), criptato);
    }
}

namespace {

// What the progress window showed each time it was painted.
struct Dipinto {
    int barra;
    bool esposta;
    int scatti;
};

// An event filter on the progress window that records every paint event without consuming it.
class Osservatore : public QObject {
public:
    // It keeps a reference to the caller's tick counter, so each record reads the count as it is
    // at paint time. The counter must outlive the observer.
    Osservatore(Frm_Avanzamento& finestra, const int& scatti) : f_(finestra), scatti_(scatti) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == &f_ && e->type() == QEvent::Paint) {
            dipinti.append(
                {f_.Shape1->width(), f_.windowHandle() && f_.windowHandle()->isExposed(), scatti_});
            // The parent and the transient parent are overwritten on each paint, so the values
            // left are those seen at the last paint.
            padre = f_.parentWidget();
            transiente = f_.windowHandle() ? f_.windowHandle()->transientParent() : nullptr;
        }
        // Returns false so that the window still paints itself.
        return false;
    }
    QList<Dipinto> dipinti;
    // The window it was shown over: as its dialog, the window manager keeps it in front.
    QWidget* padre = nullptr;
    QWindow* transiente = nullptr;

private:
    Frm_Avanzamento& f_;
    const int& scatti_;
};

} // namespace

// During a long run the windows keep living: the progress window, a dialog of the password
// dialog in front of it, is exposed and painted with its bar at each chunk's width, a timer of
// the program ticks in between, and the user's click on Annulla is refused until the run is
// over.
void TestFrmPassword2::vivaDuranteLaCorsa() {
    // A 24 MiB file, 24 << 20 = 25165824 bytes, makes the run long enough to span several ticks
    // and paints.
    prova::Ambiente amb;
    AlgoritmoCodifica = QStringLiteral("Sicuro");
    constexpr int Megabyte = 24;
    const QString file = Crea(amb, QStringLiteral("Grande.bin"), QByteArray(Megabyte << 20, 'k'));
    Principale();
    Frm_Password2& d = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
    Digita(d, QStringLiteral("abc"), QStringLiteral("abc"));
    // The progress window is fetched before OK so that the filter is in place for the first paint.
    Frm_Avanzamento& a = finestre::Finestra<Frm_Avanzamento>();
    int scatti = 0;
    Osservatore osservatore(a, scatti);
    a.installEventFilter(&osservatore);
    int annullati = 0;
    // Counts only clicks that reach the button's clicked signal. If the dialog refuses input
    // during the run, the count stays at zero.
    connect(d.Cmd_Annulla, &QPushButton::clicked, this, [&] { ++annullati; });
    QTimer orologio;
    // A zero-interval timer fires whenever the event loop runs. Ticks during Cmd_OK_Click
    // therefore show that the loop kept turning during the run.
    connect(&orologio, &QTimer::timeout, this, [&] {
        ++scatti;
        // On the third tick the mouse click is sent, while the dialog is still loaded.
        if (scatti == 3 && finestre::SeCaricata<Frm_Password2>())
            QTest::mouseClick(d.Cmd_Annulla, Qt::LeftButton);
    });
    orologio.start(0);
    d.Cmd_OK_Click();
    orologio.stop();

    QCOMPARE(annullati, 0);
    QVERIFY(QFile::exists(file + QStringLiteral(".Sft.###")));
    QCOMPARE(osservatore.padre, &d);
    QVERIFY(osservatore.transiente);
    QCOMPARE(osservatore.transiente, d.windowHandle());
    QList<int> attese;
    // Expected widths: chunk n of 24 gives LarghezzaTraccia * n / 25, converted by Pixel. Chunk 1
    // is a twenty-fifth of the track, and chunk 24 is 24/25 of it.
    for (int blocco = 1; blocco <= Megabyte; ++blocco)
        attese.append(
            Pixel(static_cast<int>(Frm_Avanzamento::LarghezzaTraccia * blocco / (Megabyte + 1))));
    QList<int> viste;
    // Each paint must be exposed. The distinct expected widths, in the order they were first
    // painted, must be all 24 in increasing order.
    for (const Dipinto& p : osservatore.dipinti) {
        QVERIFY(p.esposta);
        if (attese.contains(p.barra) && !viste.contains(p.barra))
            viste.append(p.barra);
    }
    QCOMPARE(viste, attese);
    // More than two ticks between the first and last paint show that the timer kept firing during
    // the run.
    QVERIFY2(osservatore.dipinti.last().scatti > osservatore.dipinti.first().scatti + 2,
             "il timer non è scattato durante la corsa");
}

// The aperto column is the file the dialog opens on, or empty if no dialog opens. A refusal
// reopens the file dialog once.
void TestFrmPassword2::trascina_data() {
    QTest::addColumn<bool>("cripta");
    QTest::addColumn<QStringList>("trascinati");
    QTest::addColumn<QString>("aperto");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<int>("richieste");
    // A folder is skipped: the first file among those dropped is used, and the rest are ignored.
    QTest::newRow("cripta il primo file")
        << true << QStringList{"Cartella", "Nota.txt", "Altro.txt"} << "Nota.txt"
        << "" << 0;
    QTest::newRow("decripta") << false << QStringList{"Nota.txt.Vft.###"} << "Nota.txt.Vft.###"
                              << "" << 0;
    // A drop is treated like the file dialog's choice, so an already encrypted file gets the same
    // refusal.
    QTest::newRow("come scelto nel dialogo") << true << QStringList{"Nota.txt.Vft.###"} << ""
                                             << "Il file specificato è già criptato" << 1;
    // A drop of only a folder is not accepted: no message and no file request.
    QTest::newRow("solo una cartella") << true << QStringList{"Cartella"} << ""
                                       << "" << 0;
}

// A drop onto a file button: its hint while dragging, then the operation on the first dropped
// file as if chosen in the file dialog (a refusal opens the dialog, cancelled here).
void TestFrmPassword2::trascina() {
    QFETCH(bool, cripta);
    QFETCH(QStringList, trascinati);
    QFETCH(QString, aperto);
    QFETCH(int, richieste);
    prova::Ambiente amb;
    // Creates the folder and the three files that the rows may drop.
    QDir().mkpath(amb.windows(QStringLiteral("Cartella")));
    for (const char* nome : {"Nota.txt", "Altro.txt", "Nota.txt.Vft.###"})
        Crea(amb, QString::fromLatin1(nome), Contenuto);
    QStringList percorsi;
    for (const QString& nome : trascinati)
        percorsi.append(amb.windows(nome));
    Frm_Principale& f = Principale();
    auto& p = amb.piattaforma();
    QToolButton* pulsante = cripta ? f.Cmd_Cripta_File : f.Cmd_Decripta_File;

    // The hover pass returns whether the drop would be accepted, which must be true exactly when
    // something follows: a dialog or a refusal.
    QCOMPARE(prova::Trascina(pulsante, percorsi, false), !aperto.isEmpty() || richieste > 0);
    QCOMPARE(f.Frame->title(), cripta ? QStringLiteral("Rilasciare qui per criptare il file...")
                                      : QStringLiteral("Rilasciare qui per Decriptare il file..."));
    // The hint shows in the frame title while hovering, and the info timer is running.
    QVERIFY(f.TimerInfo->isActive());
    prova::Trascina(pulsante, percorsi, true);
    // Lets work queued by the drop run before the results are checked.
    QCoreApplication::processEvents();

    QCOMPARE(int(p.richiesteFile.size()), richieste);
    QTEST(p.TestiMessaggi().join(QLatin1Char('|')), "messaggio");
    Frm_Password2* d = Dialogo();
    QCOMPARE(d != nullptr, !aperto.isEmpty());
    if (d) {
        QCOMPARE(d->Lbl_NomeFile->text(), amb.windows(aperto));
        QCOMPARE(d->Lbl_Encrypt->text(), cripta ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

// Each row starts the program with one command-line request.
void TestFrmPassword2::rigaComando_data() {
    QTest::addColumn<QString>("opzione");
    QTest::newRow("cripta") << "/c";
    QTest::newRow("decripta") << "/d";
}

// Started with a request, the program shows only the dialog, runs the one file and ends.
void TestFrmPassword2::rigaComando() {
    QFETCH(QString, opzione);
    prova::Ambiente amb;
    AlgoritmoCodifica = QStringLiteral("Veloce");
    const QString sorgente = Crea(amb, QStringLiteral("Foto delle vacanze.jpg"), Contenuto);
    QString file = sorgente;
    // For /d, an encrypted file is first made in-process. Then every window is unloaded and the
    // source removed, so that the started program must recreate it.
    if (opzione == QLatin1String("/d")) {
        Principale();
        Frm_Password2& d = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, sorgente);
        Digita(d, QStringLiteral("vacanze al mare"), QStringLiteral("vacanze al mare"));
        d.Cmd_OK_Click();
        finestre::ScaricaTutte();
        QVERIFY(QFile::remove(sorgente));
        file = sorgente + QStringLiteral(".Vft.###");
    }
    auto& p = amb.piattaforma();
    // The command line is the option, a space, then the path. The path contains spaces, so it must
    // be taken whole.
    p.rigaComando = opzione + QLatin1Char(' ') + file;
    finestre::Finestra<Frm_Password>().Avvia();
    Frm_Principale& f = *finestre::SeCaricata<Frm_Principale>();
    // The dialog opens asynchronously after Avvia, so the test waits up to two seconds for it.
    QVERIFY(QTest::qWaitFor([] { return Dialogo() != nullptr; }, 2000));
    Frm_Password2& d = *Dialogo();
    QVERIFY(!f.isVisible());
    QVERIFY(d.isVisible());
    // The request names the file, so no file dialog may be asked for.
    QVERIFY(p.richiesteFile.isEmpty());
    Digita(d, QStringLiteral("vacanze al mare"), QStringLiteral("vacanze al mare"));
    d.Cmd_OK_Click();
    // After OK the program must end with no message, and the main window must never have been
    // shown.
    QVERIFY(p.Terminato());
    QVERIFY(p.messaggi.isEmpty());
    QVERIFY(!f.isVisible());
    if (opzione == QLatin1String("/c"))
        QVERIFY(
            QFile::exists(NomeCriptato(sorgente, AlgoritmoImpostato(AlgoritmoCodifica), false)));
    else
        QCOMPARE(prova::Leggi(sorgente), Contenuto);
}

// Cancelling a command-line request must end the program and leave the source untouched.
void TestFrmPassword2::rigaComandoAnnulla() {
    prova::Ambiente amb;
    const QString file = Crea(amb, QStringLiteral("Relazione.doc"), Contenuto);
    auto& p = amb.piattaforma();
    p.rigaComando = QStringLiteral("/c ") + file;
    finestre::Finestra<Frm_Password>().Avvia();
    QVERIFY(QTest::qWaitFor([] { return Dialogo() != nullptr; }, 2000));
    QVERIFY(!p.Terminato());
    Dialogo()->Cmd_Annulla->click();
    QVERIFY(p.Terminato());
    // The Sft name is checked because no algorithm was set here.
    QVERIFY(!QFile::exists(file + QStringLiteral(".Sft.###")));
    QCOMPARE(prova::Leggi(file), Contenuto);
}

// Each row gives a path and the mount point and file-system type expected for it. An empty point
// means no mount is returned.
void TestFrmPassword2::montaggio_data() {
    QTest::addColumn<QString>("percorso");
    QTest::addColumn<QString>("punto");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("radice") << "/home/anna/a.txt"
                            << "/"
                            << "ext4";
    QTest::newRow("cd") << "/media/cdrom/Foto.jpg"
                        << "/media/cdrom"
                        << "iso9660";
    QTest::newRow("spazio") << "/media/Chiave USB/Marzo.doc"
                            << "/media/Chiave USB"
                            << "vfat";
    // cdrom2 begins with the characters of /media/cdrom but is another folder, so the match falls
    // back to the root.
    QTest::newRow("prefisso non cartella") << "/media/cdrom2/x"
                                           << "/"
                                           << "ext4";
    // Two mounts at /mnt: the later udf line, stacked on the ext4 one, must win.
    QTest::newRow("montato sopra") << "/mnt/x"
                                   << "/mnt"
                                   << "udf";
    // A relative path gets no mount.
    QTest::newRow("relativo") << "a.txt"
                              << ""
                              << "";
}

void TestFrmPassword2::montaggio() {
    QFETCH(QString, percorso);
    QFETCH(QString, punto);
    // Lines in the /proc/self/mountinfo layout: the mount point is the fifth field, and the type
    // follows the lone dash. \040 is the octal escape for a space, so the third mount is
    // "/media/Chiave USB".
    const QString mountinfo =
        QStringLiteral("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                       "30 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
                       "31 22 8:17 / /media/Chiave\\040USB rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
                       "32 22 8:2 / /mnt rw - ext4 /dev/sda2 rw\n"
                       "33 32 11:1 / /mnt ro - udf /dev/sr1 ro\n");
    // MontaggioDi takes the table's text, not a file, so the test supplies its own mount list.
    const std::optional<Montaggio> m = MontaggioDi(mountinfo, percorso);
    QCOMPARE(m.has_value(), !punto.isEmpty());
    if (!m)
        return;
    QCOMPARE(m->punto, punto);
    QTEST(m->tipo, "tipo");
}

// QTEST_MAIN builds the application object that the windows need and runs every slot.
QTEST_MAIN(TestFrmPassword2)
#include "test_frm_password2.moc"
