// The main window's folder mode through the real windows: the listing (sub-folders after the
// folder's own files, relative paths, files left out), the selection count, a folder encrypted
// and decrypted with a deselected entry, the Anti Brute-Force question, a wrong password and an
// unknown algorithm letter in a list, the progress bar of a list run and the finished state.

#include "common/Finestre.h"
#include "common/Frm_Avanzamento.h"
#include "common/Globali.h"
#include "common/Twip.h"
#include "encryption/BloccoControllo.h"
#include "encryption/Codifica.h"
#include "encryption/Forte.h"
#include "encryption/Frm_Password2.h"
#include "encryption/ModoCartella.h"
#include "encryption/Selezione.h"
#include "shell/Frm_Principale.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace klavo;

namespace {

// Files holding this text are listed, while one-byte files such as uno.bin are left out in elenco
// and elencoVuoto. Tests that decrypt compare the result with it byte for byte.
const QByteArray Contenuto = "Resoconto di marzo\r\n";

// Answers the cipher's questions with yes and drops its messages.
class Muto : public Interlocutore {
public:
    // Saying yes lets every large file go ahead without blocking the helper on a question.
    bool ProseguiFileGrande(const Messaggio&) override { return true; }
    void Mostra(const Messaggio&) override {}
    void Avanzamento(qint64, qint64) override {}
};

// A file encrypted with another password beforehand.
void CriptaCon(const QString& file, const QString& password, bool antiBruteForce) {
    // Holds the run's check block while Codifica runs and removes it at the end of this scope, as
    // the check-block test shows for BloccoCorsa. Codifica then ends each file with that block.
    BloccoCorsa blocco(password, antiBruteForce);
    Muto muto;
    // With Algoritmo::Veloce the file becomes name.Vft.### without Anti Brute-Force and
    // name.Vff.### with it, as the listing in antiBruteForce shows.
    QCOMPARE(Codifica(Algoritmo::Veloce, file, true, true, password, antiBruteForce, muto),
             Esito::Fatto);
}

// Shown before it is returned, because isVisible on its child widgets stays false while the window
// itself is hidden, and the helpers check those children.
Frm_Principale& Principale() {
    Frm_Principale& f = finestre::Finestra<Frm_Principale>();
    f.show();
    return f;
}

// Texts in list order, including any status a run appends after three spaces, such as "
// (Criptato)".
QStringList Voci(const QListWidget& lista) {
    QStringList r;
    for (int i = 0; i < lista.count(); ++i)
        r.append(lista.item(i)->text());
    return r;
}

// The first press of Continua depends on Cmd_Continua_Tag. With "Visualizza file" it lists the
// chosen folder into List1, hides the folder view and clears the tag, so the next press (see
// Continua) opens the password dialog.
void Elenca(Frm_Principale& f, bool cripta, const QString& cartella, bool sottocartelle) {
    if (cripta)
        f.Cmd_Cripta_Cartella->click();
    else
        f.Cmd_Decripta_Cartella->click();
    QVERIFY(!f.Frame->isVisible());
    QVERIFY(f.Dir1->isVisible());
    QVERIFY(f.ChkSubFolders->isVisible());
    QVERIFY(!f.Mnu_Cripta->menuAction()->isEnabled());
    QCOMPARE(f.Cmd_Continua_Tag, QStringLiteral("Visualizza file"));
    // Set after the mode button, because the mode button is what brings up the folder view with
    // its tag.
    f.Dir1->ImpostaPath(cartella);
    f.ChkSubFolders->setChecked(sottocartelle);
    f.Cmd_Continua->click();
    QVERIFY(f.List1->isVisible());
    QVERIFY(!f.Dir1->isVisible());
    QVERIFY(f.Cmd_Continua_Tag.isEmpty());
    // CartellaCorrente keeps the listed folder for the later run, independent of where the folder
    // view moves.
    QCOMPARE(f.CartellaCorrente, cartella);
}

// Only for lists with something to run. With an empty list the second press opens no dialog
// (elencoVuoto), SeCaricata gives null and the assertion stops here.
Frm_Password2& Continua(Frm_Principale& f) {
    f.Cmd_Continua->click();
    Frm_Password2* d = finestre::SeCaricata<Frm_Password2>();
    Q_ASSERT(d);
    return *d;
}

} // namespace

// Each slot builds its own prova::Ambiente and its own tree under its Windows folder. Each _data
// slot feeds rows to the test of the same name.
class TestCartella : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void elenco();
    void ordine_data();
    void ordine();
    void elencoVuoto();
    void cartellaNonValida();
    void criptaEDecripta_data();
    void criptaEDecripta();
    void antiBruteForce_data();
    void antiBruteForce();
    void antiBruteForceConservato();
    void posizioneConservata();
    void passwordErrataEAvanzamento();
    void letteraSconosciuta();
    void costoElevato();
    void trascinaCartella();
    void massimoVoci();
    void cartelleNascoste();
};

void TestCartella::elenco() {
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Documenti"));
    QDir().mkpath(radice + QStringLiteral("/Lettere/Vecchie"));
    prova::Scrivi(radice + QStringLiteral("/b.doc"), Contenuto);
    prova::Scrivi(radice + QStringLiteral("/a.txt"), Contenuto);
    prova::Scrivi(radice + QStringLiteral("/C.txt"), Contenuto);
    prova::Scrivi(radice + QStringLiteral("/uno.bin"), "x");
    prova::Scrivi(radice + QStringLiteral("/Foto.jpg.Sft.###"), Contenuto);
    prova::Scrivi(radice + QStringLiteral("/Lettere/Marzo.doc"), Contenuto);
    prova::Scrivi(radice + QStringLiteral("/Lettere/Vecchie/1999.doc"), Contenuto);
    // Neither links nor what is not a regular file: a pipe would never finish reading.
    QVERIFY(QFile::link(radice + QStringLiteral("/a.txt"), radice + QStringLiteral("/link.txt")));
    // If it were followed, the link to Lettere would make Marzo.doc appear a second time under
    // Link/.
    QVERIFY(QFile::link(radice + QStringLiteral("/Lettere"), radice + QStringLiteral("/Link")));
    QCOMPARE(mkfifo(QFile::encodeName(radice + QStringLiteral("/tubo.txt")).constData(), 0600), 0);
    Frm_Principale& f = Principale();

    Elenca(f, true, radice, true);
    // The order ignores case, so C.txt comes after b.doc. The folder's own files come before
    // Lettere's, and Lettere's before Lettere/Vecchie. Left out are the one-byte uno.bin, the
    // already encrypted Foto.jpg.Sft.###, both links and the pipe.
    QCOMPARE(Voci(*f.List1), (QStringList{"a.txt", "b.doc", "C.txt", "Lettere/Marzo.doc",
                                          "Lettere/Vecchie/1999.doc"}));
    QCOMPARE(f.LblNumFile->text(), QStringLiteral("File in lista: 5"));
    // "(tutti)" appears only while every entry is selected, and it goes as soon as one entry is
    // deselected.
    QCOMPARE(f.Lbl_File_Selected->text(), QStringLiteral("File selezionati: 5 (tutti)"));
    f.List1->item(1)->setSelected(false);
    QCOMPARE(f.Lbl_File_Selected->text(), QStringLiteral("File selezionati: 4"));
    // Annulla brings the window back to idle. Idle means an empty list, a bare "0" count instead
    // of the "File in lista" text, and the Cripta menu enabled again.
    f.Cmd_Annulla->click();
    QVERIFY(f.Frame->isVisible());
    QVERIFY(!f.List1->isVisible());
    QCOMPARE(f.List1->count(), 0);
    QCOMPARE(f.LblNumFile->text(), QStringLiteral("0"));
    QVERIFY(f.Mnu_Cripta->menuAction()->isEnabled());

    // Enter presses Continua whichever control has the focus: here the folder view.
    f.Cmd_Decripta_Cartella->click();
    f.Dir1->ImpostaPath(radice);
    f.ChkSubFolders->setChecked(false);
    // The key press reaches Dir1 only once the window is active and Dir1 holds the focus.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.Dir1->setFocus();
    QTest::keyClick(f.Dir1, Qt::Key_Return);
    QVERIFY(f.List1->isVisible());
    // In decrypt mode only the encrypted file qualifies. With sub-folders off, Lettere is not read
    // at all.
    QCOMPARE(Voci(*f.List1), QStringList{"Foto.jpg.Sft.###"});
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
}

// Nothing qualifies: the empty list, its count, and a second Continua that opens nothing.
void TestCartella::ordine_data() {
    // Raw byte names, created through POSIX calls so that Qt never re-encodes them on the way to
    // the disk.
    QTest::addColumn<QByteArrayList>("nomi");
    QTest::newRow("maiuscole") << QByteArrayList{"b.txt", "A.txt", "a.txt", "B.txt", "_x", "Z"};
    QTest::newRow("accenti") << QByteArrayList{"\xc3\xa9.txt", "E.txt", "f.txt",
                                               "\xc3\x89.txt", "e.txt", "\xc3\xa8"};
    // Greek sigmas, the Kelvin sign and k, sharp s and ss, the long s.
    QTest::newRow("piegature") << QByteArrayList{
        "\xce\xa3", "\xcf\x83", "\xcf\x82", "\xe2\x84\xaa", "k",
        "K",        "\xc3\x9f", "ss",       "\xe1\xba\x9e", "\xc5\xbf"};
    // Deseret letters outside the BMP, a private-use and a replacement character.
    QTest::newRow("surrogati") << QByteArrayList{"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8",
                                                 "\xee\x80\x80", "\xef\xbf\xbd", "a"};
    // Names that are not valid UTF-8. For these riletto is false, so they are created only as
    // files and never as folders.
    QTest::newRow("utf8 non valido") << QByteArrayList{"\xff.txt", "a\xc3", "A\xe2\x82", "b"};
}

// Files and sub-folders come in the order of a comparison without regard to case, then with,
// their names decoded as QFile::decodeName decodes them.
void TestCartella::ordine() {
    QFETCH(QByteArrayList, nomi);
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Ordine"));
    QVERIFY(QDir().mkpath(radice));
    const QByteArray cartella = QFile::encodeName(radice);
    // A name that does not come back from decoding is only a file: neither the listing nor
    // QTemporaryDir could open a folder of it by its decoded path.
    const auto riletto = [](const QByteArray& nome) {
        return QFile::encodeName(QFile::decodeName(nome)) == nome;
    };
    const auto crea = [](const QByteArray& percorso) {
        // The file gets three bytes because a one-byte file is left out of the listing. The lambda
        // gives false if the open, the write or the close fails.
        const int fd = open(percorso.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && write(fd, "abc", 3) == 3 && close(fd) == 0;
    };
    // attesi collects the decoded file names. cartelle collects D plus the name, only for names
    // that survive a round trip, each holding one file named f.
    QStringList attesi;
    QStringList cartelle;
    for (const QByteArray& nome : nomi) {
        QVERIFY(crea(cartella + '/' + nome));
        attesi.append(QFile::decodeName(nome));
        if (!riletto(nome))
            continue;
        QCOMPARE(mkdir((cartella + "/D" + nome).constData(), 0700), 0);
        QVERIFY(crea(cartella + "/D" + nome + "/f"));
        cartelle.append(QFile::decodeName("D" + nome));
    }
    // The comparison ignores case first and uses the case-sensitive order only to break a tie. For
    // example, A.txt and a.txt are equal without regard to case, so UTF-16 order puts A.txt (0x41)
    // before a.txt (0x61).
    const auto primaDi = [](const QString& a, const QString& b) {
        const int confronto = QString::compare(a, b, Qt::CaseInsensitive);
        return confronto != 0 ? confronto < 0 : a < b;
    };
    std::sort(attesi.begin(), attesi.end(), primaDi);
    std::sort(cartelle.begin(), cartelle.end(), primaDi);
    // Each folder's file f is placed after every top-level file, with the folders in their own
    // sorted order. This encodes the rule that sub-folders come after the folder's own files.
    for (const QString& c : cartelle)
        attesi.append(c + QStringLiteral("/f"));

    QStringList voci;
    // Called directly, without the window. The callback ignores its qsizetype argument, and the
    // call must report success.
    QVERIFY(AggiungiFile(radice, radice, true, true, voci, [](qsizetype) {}));
    // These names are removed by their raw bytes, because a path that is decoded and then encoded
    // again would not reach them.
    for (const QByteArray& nome : nomi)
        if (!riletto(nome))
            unlink((cartella + '/' + nome).constData());
    // The comparison comes after the unlink, so a failing comparison, which returns at once, still
    // leaves no unreadable names behind.
    QCOMPARE(voci, attesi);
}

// A folder holding only a one-byte file gives an empty list. The count then shows no "(tutti)",
// and the main window stays in place.
void TestCartella::elencoVuoto() {
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Vuota"));
    QDir().mkpath(radice);
    prova::Scrivi(radice + QStringLiteral("/uno.bin"), "x");
    Frm_Principale& f = Principale();
    Elenca(f, true, radice, true);
    QCOMPARE(f.List1->count(), 0);
    QCOMPARE(f.Lbl_File_Selected->text(), QStringLiteral("File selezionati: 0"));
    f.Cmd_Continua->click();
    QVERIFY(!finestre::SeCaricata<Frm_Password2>());
    QVERIFY(f.isVisible());
}

// A folder that does not exist gets one informational message. The view stays on folder choice
// with its tag kept, so the next Continua lists again.
void TestCartella::cartellaNonValida() {
    prova::Ambiente amb;
    Frm_Principale& f = Principale();
    f.Cmd_Cripta_Cartella->click();
    f.Dir1->ImpostaPath(amb.windows(QStringLiteral("Sparita")));
    f.Cmd_Continua->click();
    QCOMPARE(amb.piattaforma().TestiMessaggi(),
             QStringList{"La cartella selezionata non è valida o è stata rimossa."});
    QCOMPARE(amb.piattaforma().messaggi[0].icona, Icona::Informazione);
    QVERIFY(f.Dir1->isVisible());
    QCOMPARE(f.Cmd_Continua_Tag, QStringLiteral("Visualizza file"));
}

// A tree encrypted with one entry deselected, then decrypted: byte for byte, statuses, the
// finished state and back to idle.
void TestCartella::criptaEDecripta_data() {
    // The algorithm name is set into AlgoritmoCodifica and appears in the dialog title. The suffix
    // is the one each encrypted file must get.
    QTest::addColumn<QString>("algoritmo");
    QTest::addColumn<QString>("suffisso");
    QTest::newRow("sicuro") << "Sicuro"
                            << ".Sft.###";
    QTest::newRow("forte") << "Forte"
                           << ".Fft.###";
}

// Both ways with sub-folders; a wrong password first gives each entry its status and touches
// nothing.
void TestCartella::criptaEDecripta() {
    QFETCH(QString, algoritmo);
    QFETCH(QString, suffisso);
    prova::Ambiente amb;
    // For Forte, costoElevato shows that {16, 1048576} reads as 16 passes over 1024 MiB. So {1, 8}
    // is a single pass over 8 KiB, which keeps key derivation quick in this test.
    forte::ImpostaParametri({1, 8});
    AlgoritmoCodifica = algoritmo;
    // With sources deleted, a.txt must be gone after encrypting and the .### file must be gone
    // after decrypting.
    EliminaFileOrigine = true;
    const QString radice = amb.windows(QStringLiteral("Progetto"));
    QDir().mkpath(radice + QStringLiteral("/Lettere"));
    const QList<QPair<QString, QByteArray>> file = {
        {"a.txt", Contenuto},
        {"b.doc", "tenuto in chiaro"},
        {"Lettere/Marzo.doc", QByteArray(3000000, 'm')}};
    for (const auto& [nome, byte] : file)
        prova::Scrivi(radice + QLatin1Char('/') + nome, byte);
    Frm_Principale& f = Principale();
    auto& p = amb.piattaforma();

    Elenca(f, true, radice, true);
    // Item 1 is b.doc. Leaving it deselected must leave it in clear text and without a status.
    f.List1->item(1)->setSelected(false);
    Frm_Password2& d = Continua(f);
    QCOMPARE(d.windowTitle(), QStringLiteral("Algoritmo ") + algoritmo);
    QCOMPARE(d.Lbl_NomeFile->text(), radice);
    // The main window is hidden while the password dialog is open, and it comes back when the run
    // ends.
    QVERIFY(!f.isVisible());
    // Encrypting needs the confirmation field to match. The decrypt dialogs below fill in only the
    // password.
    d.Txt_Password->setText(QStringLiteral("cartella di marzo"));
    d.Txt_Conferma->setText(QStringLiteral("cartella di marzo"));
    d.Cmd_OK->click();
    // On failure, every message shown is printed, one per line.
    QVERIFY2(p.messaggi.isEmpty(), qPrintable(p.TestiMessaggi().join(QLatin1Char(10))));
    QVERIFY(!finestre::SeCaricata<Frm_Password2>());
    QVERIFY(!finestre::SeCaricata<Frm_Avanzamento>());
    QVERIFY(f.isVisible());
    QVERIFY(f.isEnabled());
    // The finished state: Continua is disabled, Annulla reads OK, each processed entry carries its
    // status, and the selection is empty.
    QVERIFY(!f.Cmd_Continua->isEnabled());
    QCOMPARE(f.Cmd_Annulla->text(), QStringLiteral("OK"));
    QCOMPARE(Voci(*f.List1),
             (QStringList{"a.txt   (Criptato)", "b.doc", "Lettere/Marzo.doc   (Criptato)"}));
    QVERIFY(f.List1->selectedItems().isEmpty());
    // The run's check block is removed once the run is over.
    QVERIFY(!QFile::exists(amb.windows(QStringLiteral("Tmp.dl_"))));
    QVERIFY(QFile::exists(radice + QStringLiteral("/a.txt") + suffisso));
    QVERIFY(QFile::exists(radice + QStringLiteral("/Lettere/Marzo.doc") + suffisso));
    QVERIFY(!QFile::exists(radice + QStringLiteral("/a.txt")));
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/b.doc")), QByteArray("tenuto in chiaro"));
    f.Cmd_Annulla->click();
    QVERIFY(f.Frame->isVisible());
    QVERIFY(f.Cmd_Continua->isEnabled());
    QCOMPARE(f.Cmd_Annulla->text(), QStringLiteral("Annulla"));

    // Decrypt mode lists only the two encrypted entries. The plain b.doc no longer qualifies.
    const QStringList criptati{"a.txt" + suffisso, "Lettere/Marzo.doc" + suffisso};
    Elenca(f, false, radice, true);
    QCOMPARE(Voci(*f.List1), criptati);
    Frm_Password2& errata = Continua(f);
    // The password differs only by a capital C. The check is exact, as confrontoEsatto also shows.
    errata.Txt_Password->setText(QStringLiteral("Cartella di marzo"));
    // Two queued answers, one for each "Password non valida" message, since each message waits for
    // OK before the run goes on.
    p.RispondiCon([](const Messaggio&) { return Risposta::OK; });
    p.RispondiCon([](const Messaggio&) { return Risposta::OK; });
    errata.Cmd_OK->click();
    QCOMPARE(p.TestiMessaggi(), (QStringList{"Password non valida per " + criptati[0],
                                             "Password non valida per " + criptati[1]}));
    QCOMPARE(Voci(*f.List1), (QStringList{criptati[0] + "   (Password non valida)",
                                          criptati[1] + "   (Password non valida)"}));
    QVERIFY(!QFile::exists(radice + QStringLiteral("/a.txt")));
    // Cleared so that the isEmpty check after the right password covers only that run.
    p.messaggi.clear();
    f.Cmd_Annulla->click();

    Elenca(f, false, radice, true);
    QCOMPARE(Voci(*f.List1), criptati);
    Frm_Password2& d2 = Continua(f);
    // The decrypt dialog has its own title, unlike the encrypt dialog's "Algoritmo" title.
    QCOMPARE(d2.windowTitle(), QStringLiteral("Decripta cartella"));
    // The tag stays empty because no listed file is of the Anti Brute-Force kind. In
    // antiBruteForce a .Vff.### entry sets it to WARNING.
    QVERIFY(f.List1_Tag.isEmpty());
    d2.Txt_Password->setText(QStringLiteral("cartella di marzo"));
    d2.Cmd_OK->click();
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(Voci(*f.List1),
             (QStringList{criptati[0] + "   (Decriptato)", criptati[1] + "   (Decriptato)"}));
    // The byte-for-byte loop also covers b.doc, which neither run touched.
    for (const auto& [nome, byte] : file)
        QCOMPARE(prova::Leggi(radice + QLatin1Char('/') + nome), byte);
    QVERIFY(!QFile::exists(radice + QStringLiteral("/a.txt") + suffisso));
}

void TestCartella::antiBruteForce_data() {
    QTest::addColumn<bool>("procedi");
    QTest::newRow("OK") << true;
    QTest::newRow("Annulla") << false;
}

// A deselected "f" entry still raises the tag; the question decides whether anything is done.
void TestCartella::antiBruteForce() {
    QFETCH(bool, procedi);
    prova::Ambiente amb;
    EliminaFileOrigine = true;
    CartellaWindows = amb.piattaforma().CartellaWindows();
    const QString radice = amb.windows(QStringLiteral("Misti"));
    QDir().mkpath(radice);
    prova::Scrivi(radice + QStringLiteral("/a.txt"), Contenuto);
    prova::Scrivi(radice + QStringLiteral("/z.txt"), Contenuto);
    // The same password is used both ways. Only z.txt is protected, which its .Vff.### suffix
    // shows, against .Vft.### for a.txt.
    CriptaCon(radice + QStringLiteral("/a.txt"), QStringLiteral("pw"), false);
    CriptaCon(radice + QStringLiteral("/z.txt"), QStringLiteral("pw"), true);
    Frm_Principale& f = Principale();
    auto& p = amb.piattaforma();

    Elenca(f, false, radice, false);
    QCOMPARE(Voci(*f.List1), (QStringList{"a.txt.Vft.###", "z.txt.Vff.###"}));
    f.List1->item(1)->setSelected(false);
    Frm_Password2& d = Continua(f);
    QCOMPARE(f.List1_Tag, QStringLiteral("WARNING"));
    d.Txt_Password->setText(QStringLiteral("pw"));
    // One queued answer, for the single warning question.
    p.Rispondi(procedi ? Risposta::OK : Risposta::Annulla);
    d.Cmd_OK_Click();
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(p.messaggi[0].testo,
             QStringLiteral("La cartella contiene file criptati con ANTI BRUTE FORCE. Questi file "
                            "andranno persi se la password non è corretta!\r\n\r\nScegliere OK "
                            "per procedere ugualmente, Annulla per annullare l'operazione."));
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::OKAnnulla);
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    // The default button is Annulla, so accepting the warning takes a deliberate choice.
    QCOMPARE(p.messaggi[0].predefinito, std::optional<Risposta>(Risposta::Annulla));
    QVERIFY(!finestre::SeCaricata<Frm_Password2>());
    QCOMPARE(f.Cmd_Annulla->text(), QStringLiteral("OK"));
    QVERIFY(!f.Cmd_Continua->isEnabled());
    // a.txt is decrypted only when the warning is accepted. z.txt is never decrypted, being
    // deselected.
    QCOMPARE(QFile::exists(radice + QStringLiteral("/a.txt")), procedi);
    QVERIFY(!QFile::exists(radice + QStringLiteral("/z.txt")));
    if (procedi)
        QCOMPARE(prova::Leggi(radice + QStringLiteral("/a.txt")), Contenuto);
}

// Decrypting a folder with a wrong password, confirmed: the Anti Brute-Force file yields wrong
// bytes, and stays although the setting deletes sources.
void TestCartella::antiBruteForceConservato() {
    prova::Ambiente amb;
    EliminaFileOrigine = true;
    CartellaWindows = amb.piattaforma().CartellaWindows();
    const QString radice = amb.windows(QStringLiteral("Protetti"));
    QDir().mkpath(radice);
    const QString z = radice + QStringLiteral("/z.txt");
    prova::Scrivi(z, Contenuto);
    CriptaCon(z, QStringLiteral("pw"), true);
    const QByteArray criptato = prova::Leggi(z + QStringLiteral(".Vff.###"));
    Frm_Principale& f = Principale();
    Elenca(f, false, radice, false);
    Frm_Password2& d = Continua(f);
    d.Txt_Password->setText(QStringLiteral("errata"));
    // The Anti Brute-Force warning is accepted, so the wrong password goes ahead.
    amb.piattaforma().Rispondi(Risposta::OK);
    d.Cmd_OK_Click();
    QCOMPARE(amb.piattaforma().messaggi.size(), 1);
    // The entry gets "Decriptato" even though the password was wrong. This file kind reports no
    // wrong password.
    QCOMPARE(Voci(*f.List1), QStringList{"z.txt.Vff.###   (Decriptato)"});
    QVERIFY(prova::Leggi(z) != Contenuto);
    // The encrypted file keeps every byte despite EliminaFileOrigine, so it can still be opened
    // with the right password.
    QCOMPARE(prova::Leggi(z + QStringLiteral(".Vff.###")), criptato);
}

// The main window, hidden while the password dialog takes its place, comes back where the user
// left it, with the width the user gave it; folder mode changes the height only.
void TestCartella::posizioneConservata() {
    prova::Ambiente amb;
    CartellaWindows = amb.piattaforma().CartellaWindows();
    const QString radice = amb.windows(QStringLiteral("Lettere"));
    QDir().mkpath(radice);
    prova::Scrivi(radice + QStringLiteral("/a.txt"), Contenuto);
    Frm_Principale& f = Principale();
    f.move(123, 77);
    f.resize(640, f.height());
    Elenca(f, true, radice, false);
    // Folder mode sets the height from twips. At 15 twips per pixel, as trascinaCartella expects,
    // 4,215 twips give 281 pixels.
    QCOMPARE(f.height(), Pixel(AltezzaCartella));
    Frm_Password2& d = Continua(f);
    QVERIFY(!f.isVisible());
    d.Txt_Password->setText(QStringLiteral("pw"));
    d.Txt_Conferma->setText(QStringLiteral("pw"));
    d.Cmd_OK_Click();
    QVERIFY(f.isVisible());
    QCOMPARE(f.pos(), QPoint(123, 77));
    f.Cmd_Annulla->click();
    QCOMPARE(f.pos(), QPoint(123, 77));
    // The width the user set (640) survives both the dialog and folder mode. Only the height goes
    // back to the normal 2,610 twips.
    QCOMPARE(f.size(), QSize(640, Pixel(AltezzaNormale)));
}

// Ten entries of which three are selected, all of another password: each is told and keeps its
// bytes, and the bar reaches the whole track at the last selected entry.
void TestCartella::passwordErrataEAvanzamento() {
    prova::Ambiente amb;
    EliminaFileOrigine = true;
    CartellaWindows = amb.piattaforma().CartellaWindows();
    const QString radice = amb.windows(QStringLiteral("Dieci"));
    QDir().mkpath(radice);
    for (int i = 0; i < 10; ++i) {
        const QString nome = radice + QStringLiteral("/f%1.txt").arg(i);
        prova::Scrivi(nome, Contenuto);
        // Each file is encrypted with Veloce under "altra", so every entry ends in .Vft.### and
        // the password "giusta" fails on all of them.
        CriptaCon(nome, QStringLiteral("altra"), false);
    }
    Frm_Principale& f = Principale();
    auto& p = amb.piattaforma();
    Elenca(f, false, radice, false);
    QCOMPARE(f.List1->count(), 10);
    f.List1->clearSelection();
    for (int i : {2, 5, 9})
        f.List1->item(i)->setSelected(true);
    QCOMPARE(f.Lbl_File_Selected->text(), QStringLiteral("File selezionati: 3"));
    Frm_Password2& d = Continua(f);
    QList<int> larghezze;
    // Each answer records the bar width at the moment its error message appears, one answer per
    // selected entry.
    for (int i = 0; i < 3; ++i)
        p.RispondiCon([&larghezze](const Messaggio&) {
            larghezze.append(finestre::Finestra<Frm_Avanzamento>().LarghezzaBarra());
            return Risposta::OK;
        });
    d.Txt_Password->setText(QStringLiteral("giusta"));
    d.Cmd_OK_Click();
    QCOMPARE(p.TestiMessaggi(), (QStringList{"Password non valida per f2.txt.Vft.###",
                                             "Password non valida per f5.txt.Vft.###",
                                             "Password non valida per f9.txt.Vft.###"}));
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
    // Only selected entries move the bar. Each of the 3 adds 1005, so the third reaches 3015, the
    // whole track.
    QCOMPARE(larghezze, (QList<int>{1005, 2010, 3015}));
    QCOMPARE(f.List1->item(5)->text(), QStringLiteral("f5.txt.Vft.###   (Password non valida)"));
    // A single summary notification for the whole run carries the folder. The frame title repeats
    // its text.
    QCOMPARE(p.notifiche.size(), 1);
    QCOMPARE(p.notifiche[0].testo, QStringLiteral("0 file decriptati, 3 saltati"));
    QCOMPARE(p.notifiche[0].cartella, radice);
    QCOMPARE(f.Frame->title(), p.notifiche[0].testo);
    // An entry that was not selected keeps its text without a status.
    QCOMPARE(f.List1->item(4)->text(), QStringLiteral("f4.txt.Vft.###"));
    for (int i = 0; i < 10; ++i)
        QVERIFY(!QFile::exists(radice + QStringLiteral("/f%1.txt").arg(i)));
}

void TestCartella::letteraSconosciuta() {
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Strani"));
    QDir().mkpath(radice);
    prova::Scrivi(radice + QStringLiteral("/nota.txt.Xft.###"), Contenuto);
    Frm_Principale& f = Principale();
    Elenca(f, false, radice, false);
    Frm_Password2& d = Continua(f);
    d.Txt_Password->setText(QStringLiteral("pw"));
    d.Cmd_OK_Click();
    // Skipped with no message, its list entry saying why.
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
    // The unknown letter X gives no algorithm, so the entry is skipped with only its status, and
    // no plaintext appears.
    QCOMPARE(Voci(*f.List1), QStringList{"nota.txt.Xft.###   (Nome non riconosciuto)"});
    QVERIFY(f.List1->selectedItems().isEmpty());
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/nota.txt.Xft.###")), Contenuto);
    QVERIFY(!QFile::exists(radice + QStringLiteral("/nota.txt")));
}

// A folder of crafted Forte files whose headers ask 16 passes over 1 GiB: one question, and the
// answer No ends the run there, nothing derived, nothing written, the rest of the list untouched.
void TestCartella::costoElevato() {
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Trappole"));
    QDir().mkpath(radice);
    // The parameters ask for 16 passes over 1,048,576 KiB. The salt, nonce and stream header are
    // filler of the lengths forte declares.
    const forte::Testata t{{16, 1048576},
                           QByteArray(forte::LunghezzaSale, 's'),
                           QByteArray(forte::LunghezzaNonce, 'n'),
                           QByteArray(forte::LunghezzaTestataFlusso, 'f')};
    // The header, a filler of AggiuntaPezzo bytes and the Coda trailer.
    const QByteArray trappola =
        forte::ScriviTestata(t) + QByteArray(forte::AggiuntaPezzo, 'x') + forte::Coda();
    for (int i = 0; i < 3; ++i)
        prova::Scrivi(radice + QStringLiteral("/t%1.txt.Fft.###").arg(i), trappola);
    Frm_Principale& f = Principale();
    Elenca(f, false, radice, false);
    Frm_Password2& d = Continua(f);
    auto& p = amb.piattaforma();
    // The queued No answers the single cost question that the first file raises.
    p.Rispondi(Risposta::No);
    d.Txt_Password->setText(QStringLiteral("una password"));
    d.Cmd_OK_Click();
    QCOMPARE(p.messaggi.size(), 1);
    // The same question text that DomandaCostoElevato builds from the header's parameters.
    QCOMPARE(p.messaggi[0].testo, DomandaCostoElevato(t.parametri).testo);
    QVERIFY(p.messaggi[0].testo.contains(QStringLiteral("16 passaggi su 1024 MiB")));
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::SiNo);
    QCOMPARE(p.messaggi[0].predefinito, std::optional<Risposta>(Risposta::No));
    // No entry gets a status, because the run ends before any file is finished.
    QCOMPARE(Voci(*f.List1), QStringList({"t0.txt.Fft.###", "t1.txt.Fft.###", "t2.txt.Fft.###"}));
    QVERIFY(!finestre::SeCaricata<Frm_Password2>());
    QCOMPARE(f.Cmd_Annulla->text(), QStringLiteral("OK"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(prova::Leggi(radice + QStringLiteral("/t%1.txt.Fft.###").arg(i)), trappola);
        QVERIFY(!QFile::exists(radice + QStringLiteral("/t%1.txt").arg(i)));
    }
}

// A drop onto a folder button enters folder mode on the first dropped folder; files are not
// taken. The window grows to 4,215 twips and comes back to 2,610.
void TestCartella::trascinaCartella() {
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Trascinata"));
    const QString nota = amb.windows(QStringLiteral("Nota.txt"));
    QDir().mkpath(radice);
    prova::Scrivi(radice + QStringLiteral("/a.txt"), Contenuto);
    prova::Scrivi(nota, Contenuto);
    Frm_Principale& f = Principale();
    // 2,610 twips at 15 twips per pixel give 174 pixels, the idle height.
    QCOMPARE(f.height(), 2610 / 15);

    // A drop that holds only a file is refused. The drag still shows its hint in the frame title,
    // and the window stays idle.
    QVERIFY(!prova::Trascina(f.Cmd_Cripta_Cartella, {nota}, true));
    QCoreApplication::processEvents();
    QCOMPARE(f.Frame->title(), QStringLiteral("Rilasciare qui per criptare la cartella..."));
    QVERIFY(f.Frame->isVisible());

    // The first dropped path that is a folder is taken, and Nota.txt is passed over.
    QVERIFY(prova::Trascina(f.Cmd_Decripta_Cartella, {nota, radice}, true));
    QCOMPARE(f.Frame->title(), QStringLiteral("Rilasciare qui per Decriptare la cartella..."));
    // The switch to folder mode happens on queued events, so these are let run before the view's
    // visibility is checked.
    QCoreApplication::processEvents();
    QVERIFY(!f.Frame->isVisible());
    QVERIFY(f.Dir1->isVisible());
    QCOMPARE(f.Dir1->Path(), radice);
    // The tag remembers the mode chosen by the drop, here decryption.
    QCOMPARE(f.Cmd_Annulla_Tag, QStringLiteral("Decripta"));
    QCoreApplication::processEvents();
    QCOMPARE(f.height(), 4215 / 15);
    // The dropped folder is brought into sight once its parent has been read.
    QTRY_VERIFY(f.Dir1->viewport()->rect().contains(f.Dir1->visualRect(f.Dir1->currentIndex())));
    f.Cmd_Annulla->click();
    QCoreApplication::processEvents();
    QCOMPARE(f.height(), 2610 / 15);
}

// Past 32,767 entries the listing stops with its message and keeps what it listed.
void TestCartella::massimoVoci() {
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Molti"));
    QDir().mkpath(radice + QStringLiteral("/Sotto"));
    // The zero-padded names keep listing order equal to creation order. Two bytes each is enough
    // to be listed.
    for (int i = 0; i < 32760; ++i)
        prova::Scrivi(radice + QStringLiteral("/f%1").arg(i, 5, 10, QLatin1Char('0')), "ab");
    for (int i = 0; i < 10; ++i)
        prova::Scrivi(radice + QStringLiteral("/Sotto/s%1").arg(i), "ab");
    Frm_Principale& f = Principale();
    Elenca(f, true, radice, true);
    QCOMPARE(amb.piattaforma().TestiMessaggi(),
             QStringList{"Raggiunto il numero massimo di file. Solo quelli presenti nella lista "
                         "verranno codificati."});
    QCOMPARE(amb.piattaforma().messaggi[0].icona, Icona::Informazione);
    QCOMPARE(f.List1->count(), 32767);
    // 32,760 top-level files plus Sotto's s0 to s6 make 32,767, so s6 is the last entry kept and
    // s7 to s9 are dropped.
    QCOMPARE(f.List1->item(32766)->text(), QStringLiteral("Sotto/s6"));
    QCOMPARE(f.Lbl_File_Selected->text(), QStringLiteral("File selezionati: 32767 (tutti)"));
    // The listing limit only shows its message and opens no dialog.
    QVERIFY(finestre::SeCaricata<Frm_Password2>() == nullptr);
}

// The folder view hides dot-folders until its context menu, or a path that lies in one, asks
// for them.
void TestCartella::cartelleNascoste() {
    prova::Ambiente amb;
    const QString radice = amb.windows(QStringLiteral("Casa"));
    const QString visibile = radice + QStringLiteral("/Documenti");
    const QString nascosta = radice + QStringLiteral("/.config");
    QDir().mkpath(visibile);
    QDir().mkpath(nascosta + QStringLiteral("/klavo"));
    Frm_Principale& f = Principale();
    f.Cmd_Cripta_Cartella->click();
    f.Dir1->ImpostaPath(radice);
    // The cast relies on Dir1's model being a QFileSystemModel.
    auto* modello = static_cast<QFileSystemModel*>(f.Dir1->model());
    // The folders the view shows in the one chosen, once it opens it.
    const auto mostrate = [&] {
        QStringList nomi;
        const QModelIndex cartella = modello->index(radice);
        // The model reads folders on demand and in the background. Hence the explicit fetch and
        // the QTRY_ checks that wait for the rows.
        if (modello->canFetchMore(cartella))
            modello->fetchMore(cartella);
        for (int i = 0; i < modello->rowCount(cartella); ++i)
            nomi.append(modello->fileName(modello->index(i, 0, cartella)));
        nomi.sort();
        return nomi;
    };
    QTRY_COMPARE(mostrate(), QStringList{"Documenti"});
    QVERIFY(f.Dir1->actions().contains(f.Dir1->Nascoste));
    f.Dir1->Nascoste->trigger();
    QTRY_COMPARE(mostrate(), (QStringList{".config", "Documenti"}));
    f.Dir1->Nascoste->trigger();
    QTRY_COMPARE(mostrate(), QStringList{"Documenti"});
    // A path inside a dot-folder turns on the hidden-folder action by itself and is kept as given.
    f.Dir1->ImpostaPath(nascosta + QStringLiteral("/klavo"));
    QVERIFY(f.Dir1->Nascoste->isChecked());
    QCOMPARE(f.Dir1->Path(), nascosta + QStringLiteral("/klavo"));
}

// QTEST_MAIN creates the application that the windows need and runs the slots in order.
QTEST_MAIN(TestCartella)
#include "test_cartella.moc"
