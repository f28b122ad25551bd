// The TrueCrypt lines and presence check, the items of the "Drive Virtuale Criptato" menu and
// the notification-area window with its menu.

#include "common/Finestre.h"
#include "common/Globali.h"
#include "drives/FrmTaskbar.h"
#include "drives/TrueCrypt.h"
#include "platform/RigaComando.h"
#include "shell/Frm_Password.h"
#include "shell/Frm_Principale.h"
#include "tests/supporto/Ambiente.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStorageInfo>
#include <QTest>

using namespace klavo;

namespace {

// A stand-in for a program of tc/, which the presence check recognises by its being there and
// executable.
void MettiFile(prova::Ambiente& amb, const QString& nome, bool eseguibile = true) {
    // The tc folder is made first, since the file cannot be created without it.
    QDir().mkpath(amb.programma(QStringLiteral("tc")));
    QFile f(amb.programma(QStringLiteral("tc/") + nome));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Gives the file a size of 1000 bytes.
    QVERIFY(f.resize(1000));
    if (eseguibile)
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
}

void MettiTrueCrypt(prova::Ambiente& amb) {
    // Executable TrueCrypt.exe, the program every test of the menu items needs.
    MettiFile(amb, QStringLiteral("TrueCrypt.exe"));
}

Frm_Principale& Avvia() {
    // Starts through the password window, which loads the main window; the result is dereferenced,
    // so a main window that failed to load cannot be returned.
    finestre::Finestra<Frm_Password>().Avvia();
    return *finestre::SeCaricata<Frm_Principale>();
}

// The program as a container opened from the shell with the tray option leaves it; null when it
// is not in the notification area.
Frm_Principale* AvviaInTraybar(prova::Ambiente& amb) {
    MettiTrueCrypt(amb);
    // drv.dll holds the option line that makes a container opening leave the program in the
    // notification area.
    prova::Scrivi(amb.programma(QStringLiteral("drv.dll")), "Option1\r\n");
    const QString contenitore = amb.windows(QStringLiteral("drive.kevd"));
    prova::Scrivi(contenitore, "x");
    // A container given with /o on the command line, the way the shell opens one.
    amb.piattaforma().rigaComando = QStringLiteral("/o ") + contenitore;
    Frm_Principale& f = Avvia();
    // The command line is emptied once it has been handled; up to two seconds are allowed, and a
    // tray window must be loaded afterwards.
    if (!QTest::qWaitFor([&] { return f.RigaComando.isEmpty(); }, 2000) ||
        !finestre::SeCaricata<FrmTaskbar>())
        return nullptr;
    // The opening of the container at startup is forgotten, so Parametri later sees only the
    // launch under test.
    amb.piattaforma().fileAperti.clear();
    return &f;
}

QString Parametri(prova::Ambiente& amb) {
    auto& aperti = amb.piattaforma().fileAperti;
    // Accepts exactly one launch, of tc/TrueCrypt.exe, with no working folder; anything else gives
    // a marker text that matches no expected parameters and shows up in the failed comparison.
    if (aperti.size() != 1 || aperti[0].file != amb.programma(QStringLiteral("tc/TrueCrypt.exe")) ||
        !aperti[0].cartella.isEmpty())
        return QStringLiteral("<nessun avvio valido>");
    return aperti[0].parametri;
}

} // namespace

// Each test function builds its own prova::Ambiente.
class TestDrive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void righe();
    void virgolette_data();
    void virgolette();
    void driveDiCartella();
    void presenza_data();
    void presenza();
    void presenzaCreazione();
    void presenzaProgrammi();
    void voceSenzaTrueCrypt_data();
    void voceSenzaTrueCrypt();
    void apri();
    void chiudi();
    void chiudiCartellaSparita();
    void chiudiTuttiEAvvia();
    void iconaNotifica();
    void doppioClic();
    void tastoDestro();
    void menuTraybar();
    void esci();
};

void TestDrive::righe() {
    // Opening: the path in double quotes after /v, then /a /q /e; with the second argument true
    // the /q is left out.
    QCOMPARE(truecrypt::ParametriApertura(QStringLiteral("/home/io/Drive criptato.kevd")),
             QStringLiteral("/v \"/home/io/Drive criptato.kevd\" /a /q /e"));
    QCOMPARE(truecrypt::ParametriApertura(QStringLiteral("/home/io/a.kevd"), true),
             QStringLiteral("/v \"/home/io/a.kevd\" /a /e"));
    // Closing one drive: /d with the drive, then /q; closing all of them drops the drive.
    QCOMPARE(truecrypt::ParametriChiusura(QStringLiteral("E")), QStringLiteral("/d E /q"));
    QCOMPARE(truecrypt::ParametriChiusuraTutti, QStringLiteral("/d /q"));
}

// Whatever the path, the program reads back the very path from the line.
void TestDrive::virgolette_data() {
    QTest::addColumn<QString>("percorso");
    QTest::newRow("semplice") << "/media/io/Drive";
    QTest::newRow("spazi") << "/media/io/Il mio drive";
    QTest::newRow("virgolette") << "/media/io/il \"mio\" drive.kevd";
    QTest::newRow("barra finale") << "C:\\Drive\\";
    // The last two rows put backslashes at the end of the path and just before a quote, the cases
    // where quoting must double or escape them to survive.
    QTest::newRow("barre e virgolette") << "a\\\\\"b";
}

void TestDrive::virgolette() {
    QFETCH(QString, percorso);
    // Prefixed with a program name so the split gives the argument list a launched TrueCrypt would
    // see; the path must be its third element unchanged.
    const QStringList parti = DividiRigaComando(QStringLiteral("TrueCrypt.exe ") +
                                                truecrypt::ParametriApertura(percorso));
    QCOMPARE(parti,
             (QStringList{QStringLiteral("TrueCrypt.exe"), QStringLiteral("/v"), percorso,
                          QStringLiteral("/a"), QStringLiteral("/q"), QStringLiteral("/e")}));
}

void TestDrive::driveDiCartella() {
    // A path starting with a letter and a colon gives that letter, with its case kept.
    QCOMPARE(truecrypt::DriveDiCartella(QStringLiteral("E:\\Documenti")), QStringLiteral("E"));
    QCOMPARE(truecrypt::DriveDiCartella(QStringLiteral("e:\\")), QStringLiteral("e"));
    QTemporaryDir cartella;
    const QString punto = QStorageInfo(cartella.path()).rootPath();
    // Any other path gives the root of the mount it lies on.
    QCOMPARE(truecrypt::DriveDiCartella(cartella.path()), punto);
    // A mount point with a blank stays one argument.
    QCOMPARE(
        truecrypt::ParametriChiusura(truecrypt::TraVirgolette(QStringLiteral("/media/io/A B"))),
        QStringLiteral("/d \"/media/io/A B\" /q"));
}

void TestDrive::presenza_data() {
    // stato: 0 no file, 1 a file without execute permission, 2 an executable file.
    QTest::addColumn<int>("stato");
    QTest::addColumn<bool>("presente");
    QTest::newRow("eseguibile") << 2 << true;
    QTest::newRow("mancante") << 0 << false;
    QTest::newRow("non eseguibile") << 1 << false;
}

void TestDrive::presenza() {
    QFETCH(int, stato);
    QFETCH(bool, presente);
    prova::Ambiente amb;
    if (stato > 0)
        MettiFile(amb, QStringLiteral("TrueCrypt.exe"), stato == 2);
    QCOMPARE(truecrypt::Presente(), presente);
}

void TestDrive::presenzaCreazione() {
    prova::Ambiente amb;
    // A folder with the program's name is not the program.
    QVERIFY(QDir().mkpath(amb.programma(QStringLiteral("tc/TrueCrypt.exe"))));
    QVERIFY(!truecrypt::Presente());
    MettiFile(amb, QStringLiteral("TrueCrypt Format.exe"));
    QVERIFY(!truecrypt::Presente(truecrypt::Uso::Creazione));
    // With TrueCrypt Format.exe in place, KlavoFormat.exe must be there and executable as well.
    MettiFile(amb, QStringLiteral("KlavoFormat.exe"), false);
    QVERIFY(!truecrypt::Presente(truecrypt::Uso::Creazione));
    MettiFile(amb, QStringLiteral("KlavoFormat.exe"));
    // tc/TrueCrypt.exe is still a folder here, so the check for creation does not look at it.
    QVERIFY(truecrypt::Presente(truecrypt::Uso::Creazione));
}

// The programs built with Klavo pass the check in its program folder.
void TestDrive::presenzaProgrammi() {
    for (const char* nome : {"TrueCrypt.exe", "TrueCrypt Format.exe", "KlavoFormat.exe"}) {
        // The real program folder of the build, not the one of prova::Ambiente.
        const QFileInfo info(QCoreApplication::applicationDirPath() + QStringLiteral("/tc/") +
                             QLatin1String(nome));
        QVERIFY2(info.isFile() && info.isExecutable(), nome);
    }
}

void TestDrive::voceSenzaTrueCrypt_data() {
    QTest::addColumn<QString>("voce");
    QTest::newRow("Apri") << "MnuApriDrive";
    QTest::newRow("Chiudi") << "MnuChiudiDrive";
    QTest::newRow("Chiudi tutti") << "MnuChiudiTutti";
    QTest::newRow("Avvia") << "MnuAvviaTC";
}

void TestDrive::voceSenzaTrueCrypt() {
    QFETCH(QString, voce);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    // The file exists but is not executable, so it does not count as present.
    MettiFile(amb, QStringLiteral("TrueCrypt.exe"), false);
    Frm_Principale& f = Avvia();
    f.findChild<QAction*>(voce)->trigger();
    // Each item shows just this one warning, titled Klavo, and asks for no file or folder, starts
    // nothing and does not end the program.
    QCOMPARE(p.TestiMessaggi(), QStringList{QStringLiteral("File richiesto mancante")});
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Klavo"));
    QVERIFY(p.richiesteFile.isEmpty());
    QVERIFY(p.richiesteCartella.isEmpty());
    QVERIFY(p.fileAperti.isEmpty());
    QVERIFY(!p.Terminato());
}

void TestDrive::apri() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    MettiTrueCrypt(amb);
    Frm_Principale& f = Avvia();
    // No answer is queued, so the file request ends without a file and nothing is started.
    f.MnuApriDrive->trigger();
    QCOMPARE(p.richiesteFile.size(), 1);
    QCOMPARE(p.richiesteFile[0].tipo, RichiestaFile::Tipo::Apri);
    QCOMPARE(p.richiesteFile[0].filtro, QStringLiteral("Drive virtuale criptato (*.kevd)"));
    QVERIFY(p.fileAperti.isEmpty());

    // The next file request gets this path, and the second trigger opens it.
    p.RispondiFile(QStringLiteral("/home/io/Drive personale.kevd"));
    f.MnuApriDrive->trigger();
    QCOMPARE(Parametri(amb), QStringLiteral("/v \"/home/io/Drive personale.kevd\" /a /q /e"));
    QVERIFY(p.messaggi.isEmpty());
}

void TestDrive::chiudi() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    MettiTrueCrypt(amb);
    Frm_Principale& f = Avvia();
    f.MnuChiudiDrive->trigger();
    QCOMPARE(p.richiesteCartella,
             QStringList{QStringLiteral("Selezionare il Drive Virtuale Criptato da chiudere:")});
    QVERIFY(p.fileAperti.isEmpty());

    const QString cartella = amb.windows(QStringLiteral("Documenti"));
    QVERIFY(QDir().mkpath(cartella));
    p.RispondiCartella(cartella);
    f.MnuChiudiDrive->trigger();
    // The expected line is built like the program's: the mount root, put in double quotes only
    // when it holds a blank.
    QString punto = QStorageInfo(cartella).rootPath();
    if (punto.contains(QLatin1Char(' ')))
        punto = QLatin1Char('"') + punto + QLatin1Char('"');
    QCOMPARE(Parametri(amb), QStringLiteral("/d ") + punto + QStringLiteral(" /q"));
}

void TestDrive::chiudiCartellaSparita() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    MettiTrueCrypt(amb);
    Frm_Principale& f = Avvia();
    // A folder that does not exist, then a file, are both passed over without a launch or a
    // message.
    p.RispondiCartella(amb.windows(QStringLiteral("non esiste")));
    f.MnuChiudiDrive->trigger();
    // A file is not a folder either.
    prova::Scrivi(amb.windows(QStringLiteral("file")), "x");
    p.RispondiCartella(amb.windows(QStringLiteral("file")));
    f.MnuChiudiDrive->trigger();
    QVERIFY(p.fileAperti.isEmpty());
    QVERIFY(p.messaggi.isEmpty());
}

void TestDrive::chiudiTuttiEAvvia() {
    prova::Ambiente amb;
    MettiTrueCrypt(amb);
    Frm_Principale& f = Avvia();
    f.MnuChiudiTutti->trigger();
    QCOMPARE(Parametri(amb), QStringLiteral("/d /q"));
    amb.piattaforma().fileAperti.clear();
    f.MnuAvviaTC->trigger();
    // Starting TrueCrypt alone passes it no parameters.
    QCOMPARE(Parametri(amb), QString());
}

void TestDrive::iconaNotifica() {
    prova::Ambiente amb;
    Frm_Principale* principale = AvviaInTraybar(amb);
    QVERIFY(principale);
    Frm_Principale& f = *principale;
    auto& p = amb.piattaforma();
    FrmTaskbar* t = finestre::SeCaricata<FrmTaskbar>();
    QVERIFY(t);
    // At startup with the option, both the tray window and the main window stay hidden and one
    // notification icon is registered for the tray window.
    QVERIFY(!t->isVisible());
    QVERIFY(!f.isVisible());
    QCOMPARE(t->windowTitle(), QStringLiteral("Klavo"));
    QCOMPARE(p.iconeNotifica.size(), 1);
    QCOMPARE(p.iconeNotifica[0].finestra, t);
    // The tooltip starts with a blank.
    QCOMPARE(p.iconeNotifica[0].suggerimento, QStringLiteral(" Klavo"));
    // Mouse moves and other buttons do nothing.
    for (int messaggio : {512, 513, 514, 517, 518})
        p.EventoIconaNotifica(messaggio);
    QCOMPARE(finestre::SeCaricata<FrmTaskbar>(), t);
    QVERIFY(!t->Nuovo->isVisible());
    QVERIFY(!f.isVisible());
}

void TestDrive::doppioClic() {
    prova::Ambiente amb;
    Frm_Principale* principale = AvviaInTraybar(amb);
    QVERIFY(principale);
    Frm_Principale& f = *principale;
    auto& p = amb.piattaforma();
    // A double click shows the main window, not minimized, removes the icon and unloads the tray
    // window, while the program keeps running.
    p.EventoIconaNotifica(FrmTaskbar::DoppioClic);
    QVERIFY(f.isVisible());
    QVERIFY(!f.isMinimized());
    QVERIFY(p.iconeNotifica.isEmpty());
    QVERIFY(!finestre::SeCaricata<FrmTaskbar>());
    QVERIFY(!p.Terminato());
}

void TestDrive::tastoDestro() {
    prova::Ambiente amb;
    QVERIFY(AvviaInTraybar(amb));
    auto& p = amb.piattaforma();
    FrmTaskbar& t = *finestre::SeCaricata<FrmTaskbar>();
    p.EventoIconaNotifica(FrmTaskbar::TastoDestro);
    // A right click shows the popup menu; the test waits until it is on screen before reading its
    // items.
    QVERIFY(QTest::qWaitForWindowExposed(t.Nuovo));
    QCOMPARE(t.Nuovo->defaultAction(), t.MnuKlavo);
    QStringList voci;
    // Separators are written "-", every other item as its object name, an equals sign and its
    // text, so order and texts are checked together.
    for (const QAction* a : t.Nuovo->actions())
        voci.append(a->isSeparator() ? QStringLiteral("-")
                                     : a->objectName() + QLatin1Char('=') + a->text());
    QCOMPARE(voci, (QStringList{QStringLiteral("MnuKlavo= < Klavo >"), QStringLiteral("-"),
                                QStringLiteral("MnuChiudi=Chiudi..."),
                                QStringLiteral("MnuChiudiTutti=Chiudi tutti i Drive aperti"),
                                QStringLiteral("MnuAnnulla=Annulla"), QStringLiteral("-"),
                                QStringLiteral("MnuEsci=Esci")}));
    QVERIFY(t.MnuKlavo->font().bold());
    // Closed so the popup does not stay open after the test ends.
    t.Nuovo->close();
}

// The tray items start TrueCrypt without checking it; "Annulla" does nothing.
void TestDrive::menuTraybar() {
    prova::Ambiente amb;
    Frm_Principale* principale = AvviaInTraybar(amb);
    QVERIFY(principale);
    Frm_Principale& f = *principale;
    auto& p = amb.piattaforma();
    // TrueCrypt.exe is removed after startup, so the launches below show that the tray items skip
    // the presence check.
    QFile::remove(amb.programma(QStringLiteral("tc/TrueCrypt.exe")));
    FrmTaskbar& t = *finestre::SeCaricata<FrmTaskbar>();

    t.MnuAnnulla->trigger();
    QVERIFY(p.fileAperti.isEmpty());
    t.MnuChiudiTutti->trigger();
    QCOMPARE(Parametri(amb), QStringLiteral("/d /q"));
    p.fileAperti.clear();

    const QString cartella = amb.windows(QStringLiteral("Drive"));
    QVERIFY(QDir().mkpath(cartella));
    p.RispondiCartella(cartella);
    t.MnuChiudi->trigger();
    // Only the start is fixed, since the mount root of the folder depends on the machine.
    QVERIFY(Parametri(amb).startsWith(QStringLiteral("/d /")));
    QVERIFY(p.messaggi.isEmpty());
    // Closing a drive leaves the tray window loaded and the main window hidden.
    QCOMPARE(finestre::SeCaricata<FrmTaskbar>(), &t);
    QVERIFY(!f.isVisible());

    // "< Klavo >" shows the main window and removes the icon.
    t.MnuKlavo->trigger();
    QVERIFY(f.isVisible());
    QVERIFY(p.iconeNotifica.isEmpty());
}

void TestDrive::esci() {
    prova::Ambiente amb;
    QVERIFY(AvviaInTraybar(amb));
    auto& p = amb.piattaforma();
    // The global is cleared before Esci is triggered.
    SalvaOpzioniUscita = false;
    finestre::SeCaricata<FrmTaskbar>()->MnuEsci->trigger();
    // Exiting from the tray unloads both windows, removes the icon and ends the program.
    QVERIFY(!finestre::SeCaricata<Frm_Principale>());
    QVERIFY(!finestre::SeCaricata<FrmTaskbar>());
    QVERIFY(p.iconeNotifica.isEmpty());
    QVERIFY(p.Terminato());
}

QTEST_MAIN(TestDrive)
#include "test_drive.moc"
