// The new-drive window through its real widgets: controls and texts, the size box's keys, the
// file systems rebuilt from the size text, the checks in their order, the overwrite question, the
// create line and the two programs started in order, and the menu item that opens the window.

#include "common/Finestre.h"
#include "drives/FrmDriveVirtuale.h"
#include "shell/Frm_Password.h"
#include "shell/Frm_Principale.h"
#include "tests/supporto/Ambiente.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace klavo;

namespace {

// Creates empty files named for the three programs under the test program folder's "tc", each with
// the owner's execute bit, so the menu item finds what it looks for. voceMenu calls it and
// voceSenzaProgrammi does not, which is the only difference between them.
void MettiProgrammi(prova::Ambiente& amb) {
    QDir().mkpath(amb.programma(QStringLiteral("tc")));
    for (const char* nome : {"KlavoFormat.exe", "TrueCrypt Format.exe", "TrueCrypt.exe"}) {
        QFile f(amb.programma(QStringLiteral("tc/") + QLatin1String(nome)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The execute bit is added with OR to the permissions the new file already has, so read
        // and write stay set.
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }
}

// Returns the item texts in list order, so a whole combo box can be checked with one QCOMPARE. A
// box with no items gives an empty list, which fileSystem expects for an empty size.
QStringList Voci(const QComboBox* c) {
    QStringList v;
    for (int i = 0; i < c->count(); ++i)
        v.append(c->itemText(i));
    return v;
}

// The window filled in as for a valid creation in the folder given.
void Compila(FrmDriveVirtuale& f, const QString& cartella, const QString& password = "Pass Word",
             const QString& ripeti = "Pass Word") {
    // Only the inputs the creation checks read are set. The file system is chosen after the size
    // because setting TxtDim rebuilds CmbFS and clears its choice (see fileSystem). A size of
    // "100" offers NTFS, which only sizes from 3 up do. "Serpent-AES" is in both formats'
    // algorithm lists, so this still works when creazione switches the format before calling it.
    f.TxtNome->setText(QStringLiteral("Archivio"));
    f.CmbAlg->setCurrentText(QStringLiteral("Serpent-AES"));
    f.TxtDim->setText(QStringLiteral("100"));
    f.TxtPassword->setText(password);
    f.TxtRipeti->setText(ripeti);
    f.CmbFS->setCurrentText(QStringLiteral("NTFS"));
    // The folder passed here is what CartellaSelezionata later returns (cartellaSparita relies on
    // this). The container then goes there as TxtNome plus ".kevd", for example "Archivio.kevd".
    f.SelezionaCartella(cartella);
}

} // namespace

class TestFrmDriveVirtuale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlli();
    void descrizioni();
    void consiglioDimensione();
    void tastiDimensione();
    void fileSystem_data();
    void fileSystem();
    void dimensioneZero();
    void campiVuoti();
    void confermaDiversa();
    void cartellaSparita();
    void nessunaCartella();
    void esistenteNo();
    void spazioFinaleDopoSi();
    void creazione_data();
    void creazione();
    void pimNonValido();
    void annulla();
    void voceMenu();
    void voceSenzaProgrammi();
};

// Checks the defaults of a freshly shown window, then the two format switches. show() is needed
// because the focus checks only hold for an active window.
void TestFrmDriveVirtuale::controlli() {
    prova::Ambiente amb;
    FrmDriveVirtuale f;
    f.show();
    QCOMPARE(f.windowTitle(), QStringLiteral("Nuovo Drive Virtuale Criptato"));
    QCOMPARE(f.Frame1->title(), QStringLiteral("Caratteristiche del nuovo Drive"));
    QCOMPARE(f.TxtNome->text(), QStringLiteral("Nuovo Drive Virtuale"));
    // VeraCrypt by default, saying why; it has no Blowfish, CAST5 or Triple DES.
    QCOMPARE(Voci(f.CmbFormato), (QStringList{"VeraCrypt", "TrueCrypt"}));
    QCOMPARE(f.CmbFormato->currentText(), QStringLiteral("VeraCrypt"));
    QVERIFY(f.LblFormato->text().contains(QStringLiteral("500.000 iterazioni")));
    QVERIFY(f.LblFormato->text().contains(QStringLiteral("consigliato")));
    QCOMPARE(Voci(f.CmbAlg),
             (QStringList{"AES", "Serpent", "Twofish", "AES-Twofish", "AES-Twofish-Serpent",
                          "Serpent-AES", "Serpent-Twofish-AES", "Twofish-Serpent"}));
    QVERIFY(f.TxtPim->isEnabled());
    QCOMPARE(f.TxtPim->echoMode(), QLineEdit::Password);
    // Activation selects the first algorithm and puts the focus in the name.
    QCOMPARE(f.CmbAlg->currentIndex(), 0);
    // Focus is given on activation, which happens through the event loop, so the test polls for up
    // to 2000 ms instead of checking once.
    QVERIFY(QTest::qWaitFor([&] { return f.TxtNome->hasFocus(); }, 2000));
    QVERIFY(f.TxtDim->text().isEmpty());
    QCOMPARE(f.CmbFS->count(), 0);
    QCOMPARE(f.TxtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(f.TxtRipeti->echoMode(), QLineEdit::Password);
    QCOMPARE(f.CmdCrea->text(), QStringLiteral("Crea Drive"));
    QCOMPARE(f.CmdAnnulla->text(), QStringLiteral("Annulla"));
    QCOMPARE(f.Label1->text(), QStringLiteral("Macro per: TrueCrypt 4.1"));
    QVERIFY(f.Label2->text().contains(QStringLiteral("TrueCrypt Foundation")));
    QVERIFY(f.Label2->text().contains(QStringLiteral("2004-2005")));
    for (QLabel* i : {f.Image1, f.Image3})
        QCOMPARE(i->toolTip(), QStringLiteral(" Fare clic qui per ulteriori informazioni... "));
    // The six inputs in tab order, the format before the algorithms it offers, the PIM after the
    // password.
    QCOMPARE(f.TxtNome->nextInFocusChain(), f.CmbFormato);
    QCOMPARE(f.CmbFormato->nextInFocusChain(), f.CmbAlg);
    QCOMPARE(f.CmbAlg->nextInFocusChain(), f.TxtDim);
    QCOMPARE(f.TxtDim->nextInFocusChain(), f.TxtPassword);
    QCOMPARE(f.TxtPassword->nextInFocusChain(), f.TxtRipeti);
    QCOMPARE(f.TxtRipeti->nextInFocusChain(), f.TxtPim);
    QCOMPARE(f.TxtPim->nextInFocusChain(), f.CmbFS);

    // TrueCrypt, for older programs: the whole list, the chosen algorithm kept, no PIM.
    f.CmbAlg->setCurrentText(QStringLiteral("Serpent-AES"));
    // The PIM is filled in before switching to TrueCrypt, so the empty check that follows proves
    // the switch clears it rather than finding it empty by default.
    f.TxtPim->setText(QStringLiteral("500"));
    f.CmbFormato->setCurrentText(QStringLiteral("TrueCrypt"));
    QVERIFY(f.LblFormato->text().contains(QStringLiteral("programma vecchio")));
    QCOMPARE(Voci(f.CmbAlg),
             (QStringList{"AES", "Blowfish", "CAST5", "Serpent", "Triple DES", "Twofish",
                          "AES-Twofish", "AES-Twofish-Serpent", "Serpent-AES",
                          "Serpent-Twofish-AES", "Twofish-Serpent"}));
    QCOMPARE(f.CmbAlg->currentText(), QStringLiteral("Serpent-AES"));
    QVERIFY(!f.TxtPim->isEnabled());
    QVERIFY(f.TxtPim->text().isEmpty());
    // Back to VeraCrypt with Blowfish chosen: no algorithm, to be chosen again.
    f.CmbAlg->setCurrentText(QStringLiteral("Blowfish"));
    f.CmbFormato->setCurrentText(QStringLiteral("VeraCrypt"));
    QCOMPARE(f.CmbAlg->currentIndex(), -1);
    // The tree starts at the home folder and holds no hidden folder.
    QCOMPARE(f.CartellaSelezionata(), QDir::homePath());
}

void TestFrmDriveVirtuale::descrizioni() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    FrmDriveVirtuale f;
    f.show();
    f.CmbFormato->setCurrentText(QStringLiteral("TrueCrypt"));
    // Index 6 in the TrueCrypt list is "AES-Twofish" (AES 0, Blowfish 1, CAST5 2, Serpent 3,
    // Triple DES 4, Twofish 5), which is the title expected below.
    f.CmbAlg->setCurrentIndex(6);
    QTest::mouseClick(f.Image1, Qt::LeftButton);
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("AES-Twofish"));
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QVERIFY(p.messaggi[0].testo.startsWith(
        QStringLiteral("Due algoritmi a cascata operanti nella modalità LRW. Ogni blocco è prima "
                       "cifrato con Twofish")));
    // No algorithm: nothing.
    f.CmbAlg->setCurrentIndex(-1);
    // With index -1, clicking the image adds no message, so the count stays at 1.
    QTest::mouseClick(f.Image1, Qt::LeftButton);
    QCOMPARE(p.messaggi.size(), 1);
    // There are 11 descriptions, one per entry of the longer TrueCrypt list.
    QCOMPARE(FrmDriveVirtuale::Descrizioni().size(), 11);
    // VeraCrypt's shorter list shows each name's own description.
    f.CmbFormato->setCurrentText(QStringLiteral("VeraCrypt"));
    f.CmbAlg->setCurrentText(QStringLiteral("Twofish-Serpent"));
    QTest::mouseClick(f.Image1, Qt::LeftButton);
    QCOMPARE(p.messaggi.size(), 2);
    // "Twofish-Serpent" is index 7 in the VeraCrypt list but index 10 in the TrueCrypt list.
    // Getting description 10 shows the lookup goes by name, not by the combo box's index.
    QCOMPARE(p.messaggi[1].testo, FrmDriveVirtuale::Descrizioni()[10]);
}

void TestFrmDriveVirtuale::consiglioDimensione() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    FrmDriveVirtuale f;
    // No show() is needed: the click alone produces the advice message.
    QTest::mouseClick(f.Image3, Qt::LeftButton);
    QCOMPARE(p.TestiMessaggi(),
             QStringList{QStringLiteral(
                 "Inserire una dimensione in megabyte NON SUPERIORE allo spazio disponibile "
                 "nell'unità.\r\n\r\nPer informazioni sullo spazio disponibile, fare clic con il "
                 "pulsante destro del mouse sull'unità in cui si sta creando il drive (es. C:), "
                 "quindi scegliere Proprietà.")});
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
}

// Digits and Backspace go in; a letter leaves the box unchanged.
void TestFrmDriveVirtuale::tastiDimensione() {
    prova::Ambiente amb;
    FrmDriveVirtuale f;
    f.show();
    f.TxtDim->setFocus();
    // Of "1a2-3 " only the digits get in, giving "123". The letter, minus sign and blank are
    // dropped.
    QTest::keyClicks(f.TxtDim, QStringLiteral("1a2-3 "));
    QCOMPARE(f.TxtDim->text(), QStringLiteral("123"));
    QTest::keyClick(f.TxtDim, Qt::Key_Backspace);
    QCOMPARE(f.TxtDim->text(), QStringLiteral("12"));
    QTest::keyClick(f.TxtDim, Qt::Key_X);
    QCOMPARE(f.TxtDim->text(), QStringLiteral("12"));
}

void TestFrmDriveVirtuale::fileSystem_data() {
    QTest::addColumn<QString>("dimensione");
    QTest::addColumn<QStringList>("voci");
    // The list depends on the size text: "1" and "2" offer only FAT, "3" adds NTFS, and "02" also
    // gets NTFS even though "2" does not. An empty text gives no items.
    const QStringList due{"Formatta in seguito", "FAT"};
    const QStringList tre{"Formatta in seguito", "FAT", "NTFS"};
    QTest::newRow("1") << "1" << due;
    QTest::newRow("2") << "2" << due;
    QTest::newRow("3") << "3" << tre;
    QTest::newRow("02") << "02" << tre;
    QTest::newRow("vuota") << "" << QStringList();
}

void TestFrmDriveVirtuale::fileSystem() {
    QFETCH(QString, dimensione);
    QFETCH(QStringList, voci);
    prova::Ambiente amb;
    FrmDriveVirtuale f;
    // Starting from 50 with an item chosen lets the test show that every later size change clears
    // the choice. No row gives a message, unlike a size of zero.
    f.TxtDim->setText(QStringLiteral("50"));
    f.CmbFS->setCurrentIndex(1);
    f.TxtDim->setText(dimensione);
    QCOMPARE(Voci(f.CmbFS), voci);
    // A file system has to be chosen again.
    QCOMPARE(f.CmbFS->currentIndex(), -1);
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
}

void TestFrmDriveVirtuale::dimensioneZero() {
    prova::Ambiente amb;
    FrmDriveVirtuale f;
    // The size goes to 5 first so that the change to 0 is a real change. That change both empties
    // the list and raises the informational message.
    f.TxtDim->setText(QStringLiteral("5"));
    f.TxtDim->setText(QStringLiteral("0"));
    QCOMPARE(f.CmbFS->count(), 0);
    QCOMPARE(amb.piattaforma().TestiMessaggi(),
             QStringList{QStringLiteral("Il drive non può essere di dimensione nulla")});
    QCOMPARE(amb.piattaforma().messaggi[0].icona, Icona::Informazione);
}

void TestFrmDriveVirtuale::campiVuoti() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    // Five separate windows, each missing one required input: the four text boxes in turn, then
    // the file system (index -1). Each must give the same message and open nothing.
    for (int campo = 0; campo < 5; ++campo) {
        FrmDriveVirtuale f;
        Compila(f, cartella.path());
        QLineEdit* caselle[] = {f.TxtNome, f.TxtDim, f.TxtPassword, f.TxtRipeti};
        if (campo < 4)
            caselle[campo]->clear();
        else
            f.CmbFS->setCurrentIndex(-1);
        f.CmdCrea->click();
    }
    QCOMPARE(
        p.TestiMessaggi(),
        QStringList(5, QStringLiteral("Digitare le informazioni richieste in tutti i campi.")));
    QVERIFY(p.fileAperti.isEmpty());
}

// A confirmation that differs only in case is refused; the password is selected for retyping.
void TestFrmDriveVirtuale::confermaDiversa() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    FrmDriveVirtuale f;
    f.show();
    // The confirmation differs from the password only by the case of the first letter, so the
    // comparison is case-sensitive.
    Compila(f, cartella.path(), QStringLiteral("Segreto"), QStringLiteral("segreto"));
    f.CmdCrea->click();
    QCOMPARE(p.TestiMessaggi(),
             QStringList{QStringLiteral("La password di conferma non corrisponde.")});
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QVERIFY(QTest::qWaitFor([&] { return f.TxtPassword->hasFocus(); }, 2000));
    // Only the password is selected for retyping; the confirmation keeps what was typed, as
    // checked two lines below.
    QCOMPARE(f.TxtPassword->selectedText(), QStringLiteral("Segreto"));
    QVERIFY(p.fileAperti.isEmpty());
    QCOMPARE(f.TxtRipeti->text(), QStringLiteral("segreto"));
}

void TestFrmDriveVirtuale::cartellaSparita() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    const QString sparita = cartella.filePath(QStringLiteral("sparita"));
    QVERIFY(QDir().mkdir(sparita));
    FrmDriveVirtuale f;
    Compila(f, sparita);
    QCOMPARE(f.CartellaSelezionata(), sparita);
    // The folder is removed after it is selected and before the click, so the check on access
    // happens at creation time, not at selection.
    QVERIFY(QDir().rmdir(sparita));
    f.CmdCrea->click();
    QCOMPARE(p.TestiMessaggi(),
             QStringList{QStringLiteral("Impossibile accedere al percorso selezionato.")});
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    QVERIFY(p.fileAperti.isEmpty());
}

// No folder selected: the failure told with its number, the window open.
void TestFrmDriveVirtuale::nessunaCartella() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    FrmDriveVirtuale f;
    f.show();
    Compila(f, QDir::homePath());
    // Clearing the tree's selection leaves no folder. The test checks only the number in
    // parentheses at the end of the message and the error icon, not the wording before it.
    f.FolderView1->clearSelection();
    f.CmdCrea->click();
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY(p.messaggi[0].testo.endsWith(QStringLiteral(" (91)")));
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
    QVERIFY(f.isVisible());
}

// An existing container and the answer No: nothing started, the window open with its inputs.
void TestFrmDriveVirtuale::esistenteNo() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    // A file with the name Compila produces ("Archivio" plus ".kevd") is made in advance. Its
    // content is checked at the end to show that answering No leaves it as it was.
    prova::Scrivi(cartella.filePath(QStringLiteral("Archivio.kevd")), "vecchio");
    FrmDriveVirtuale f;
    f.show();
    Compila(f, cartella.path());
    // The answer is queued before the click, so the question asked during the click gets it.
    p.Rispondi(Risposta::No);
    f.CmdCrea->click();
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(p.messaggi[0].testo,
             QStringLiteral("ATTENZIONE: PERDITA DATI\r\n\r\nIl drive 'Archivio' è già esistente. "
                            "Sovrascriverlo?"));
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Drive già esistente"));
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::SiNo);
    // No is the default button, so simply confirming the dialog does not overwrite.
    QCOMPARE(p.messaggi[0].predefinito, std::optional<Risposta>(Risposta::No));
    QVERIFY(p.fileAperti.isEmpty());
    QVERIFY(f.isVisible());
    QCOMPARE(f.TxtPassword->text(), QStringLiteral("Pass Word"));
    QCOMPARE(f.CmbFS->currentText(), QStringLiteral("NTFS"));
    QCOMPARE(prova::Leggi(cartella.filePath(QStringLiteral("Archivio.kevd"))),
             QByteArray("vecchio"));
}

// A password ending in a blank is refused only after the overwrite question answered Yes.
void TestFrmDriveVirtuale::spazioFinaleDopoSi() {
    // The first click, with no existing file, refuses the trailing blank directly. The second
    // click, with a file present and Yes queued, asks the overwrite question first and only then
    // refuses. So the existence check comes before the trailing-blank check.
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    FrmDriveVirtuale f;
    f.show();
    Compila(f, cartella.path(), QStringLiteral("fine "), QStringLiteral("fine "));
    f.CmdCrea->click();
    QCOMPARE(p.TestiMessaggi(),
             QStringList{QStringLiteral("La password non può terminare con uno spazio.")});
    // The message log is cleared so that the second click's messages start at index 0.
    p.messaggi.clear();
    prova::Scrivi(cartella.filePath(QStringLiteral("Archivio.kevd")), "vecchio");
    p.Rispondi(Risposta::Si);
    f.CmdCrea->click();
    QCOMPARE(p.messaggi.size(), 2);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Drive già esistente"));
    QCOMPARE(p.messaggi[1].testo, QStringLiteral("La password non può terminare con uno spazio."));
    QCOMPARE(p.messaggi[1].icona, Icona::Esclamazione);
    QVERIFY(QTest::qWaitFor([&] { return f.TxtPassword->hasFocus(); }, 2000));
    QVERIFY(p.fileAperti.isEmpty());
}

// Columns: the format to choose, the PIM text typed, the extra words expected at the end of the
// create line, and the exact bytes expected on standard input.
void TestFrmDriveVirtuale::creazione_data() {
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("pim");
    QTest::addColumn<QStringList>("coda");
    QTest::addColumn<QByteArray>("ingresso");
    // TrueCrypt: the five fields as ever.
    QTest::newRow("TrueCrypt") << "TrueCrypt"
                               << "" << QStringList() << QByteArray("Pass Word");
    QTest::newRow("VeraCrypt") << "VeraCrypt"
                               << "" << QStringList{"VeraCrypt"} << QByteArray("Pass Word");
    // The PIM after the password on standard input, only a word saying so on the line.
    QTest::newRow("PIM") << "VeraCrypt"
                         << "0777" << QStringList{"VeraCrypt", "PIM"}
                         << QByteArray("Pass Word\n777");
}

// The create line, KlavoFormat.exe then "TrueCrypt Format.exe", and the window closed at once.
void TestFrmDriveVirtuale::creazione() {
    QFETCH(QString, formato);
    QFETCH(QString, pim);
    QFETCH(QStringList, coda);
    QFETCH(QByteArray, ingresso);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    FrmDriveVirtuale f;
    f.show();
    // The format is chosen before Compila because changing it rebuilds the algorithm list.
    f.CmbFormato->setCurrentText(formato);
    Compila(f, cartella.path());
    f.TxtPim->setText(pim);
    f.TxtNome->setText(QStringLiteral("Il mio drive"));
    // The size is given as "02" and appears as "02" on the line: the size is passed as typed, not
    // reformatted.
    f.TxtDim->setText(QStringLiteral("02"));
    f.CmbFS->setCurrentText(QStringLiteral("Formatta in seguito"));
    f.CmdCrea->click();
    QVERIFY(p.messaggi.isEmpty());
    // The create line's fields, the password's empty: it goes on standard input.
    QCOMPARE(p.programmiAvviati,
             (QList<QStringList>{QStringList{amb.programma(QStringLiteral("tc/KlavoFormat.exe")),
                                             cartella.path() + QStringLiteral("/Il mio drive.kevd"),
                                             "Serpent-AES", "02", "", "Formatta in seguito"} +
                                 coda}));
    QCOMPARE(p.ingressi, QList<QByteArray>{ingresso});
    // After KlavoFormat.exe, exactly one file is opened: "TrueCrypt Format.exe", with no
    // parameters.
    QCOMPARE(p.fileAperti.size(), 1);
    QCOMPARE(p.fileAperti[0].file, amb.programma(QStringLiteral("tc/TrueCrypt Format.exe")));
    QVERIFY(p.fileAperti[0].parametri.isEmpty());
    // The password, confirmation and PIM boxes are emptied once the create line has been passed
    // on.
    QVERIFY(f.TxtPassword->text().isEmpty() && f.TxtRipeti->text().isEmpty() &&
            f.TxtPim->text().isEmpty());
    QVERIFY(!f.isVisible());
    QCOMPARE(f.result(), int(QDialog::Accepted));
    // The window itself writes no container; only the recorded program run would make one.
    QVERIFY(!QFile::exists(cartella.filePath(QStringLiteral("Il mio drive.kevd"))));
}

// A PIM beyond VeraCrypt's bound: refused with its reason, nothing started, the inputs kept.
void TestFrmDriveVirtuale::pimNonValido() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    FrmDriveVirtuale f;
    f.show();
    Compila(f, cartella.path());
    // 9999999 is above the bound stated in the message, 2147468. The error icon is expected,
    // nothing is started, and the password stays in place.
    f.TxtPim->setText(QStringLiteral("9999999"));
    f.CmdCrea->click();
    QCOMPARE(p.TestiMessaggi(), QStringList{QStringLiteral("PIM non valido: al massimo 2147468.")});
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
    QVERIFY(p.programmiAvviati.isEmpty());
    QCOMPARE(f.TxtPassword->text(), QStringLiteral("Pass Word"));
    QVERIFY(f.isVisible());
}

// Cancelling closes the window with no message and nothing opened, even when every input is filled
// in.
void TestFrmDriveVirtuale::annulla() {
    prova::Ambiente amb;
    QTemporaryDir cartella;
    FrmDriveVirtuale f;
    f.show();
    Compila(f, cartella.path());
    f.CmdAnnulla->click();
    QVERIFY(!f.isVisible());
    QVERIFY(amb.piattaforma().fileAperti.isEmpty());
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
}

// Opens the window from the main menu once the programs exist. It relies on starting Frm_Password
// leaving Frm_Principale loaded, since SeCaricata's result is dereferenced without a check.
void TestFrmDriveVirtuale::voceMenu() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    MettiProgrammi(amb);
    finestre::Finestra<Frm_Password>().Avvia();
    Frm_Principale& principale = *finestre::SeCaricata<Frm_Principale>();
    QVERIFY(principale.MnuCreaDrive->isEnabled());
    QCOMPARE(principale.MnuCreaDrive->text(),
             QStringLiteral("Crea un nuovo Drive Virtuale Criptato"));
    principale.MnuCreaDrive->trigger();
    // The platform records the class name of each modal window it is asked to show, so the test
    // checks that name instead of interacting with the window.
    QCOMPARE(p.modaliMostrati, QStringList{QStringLiteral("FrmDriveVirtuale")});
    QVERIFY(p.messaggi.isEmpty());
}

// Like voceMenu but without MettiProgrammi: the item refuses with an exclamation message and shows
// no window.
void TestFrmDriveVirtuale::voceSenzaProgrammi() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    finestre::Finestra<Frm_Password>().Avvia();
    finestre::SeCaricata<Frm_Principale>()->MnuCreaDrive->trigger();
    QCOMPARE(p.TestiMessaggi(), QStringList{QStringLiteral("File richiesto mancante")});
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    QVERIFY(p.modaliMostrati.isEmpty());
}

// Builds the application and runs the private slots in the order they are declared. Each test
// makes its own prova::Ambiente, so recorded messages and programs do not carry over between
// tests.
QTEST_MAIN(TestFrmDriveVirtuale)
#include "test_frm_drive_virtuale.moc"
