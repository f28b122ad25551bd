// The De Raduvadori wizard for real, headless: the main window's status and its two ways in, the
// pages of the first run and of edit mode, adding and removing paths, the list written in code
// page 1252, switching protection off, and activation with its missing files, its copies and the
// start of the starter.

#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "platform/LettoreAvi.h"
#include "protection/FrmVLProtection.h"
#include "protection/Motore.h"
#include "protection/Protezione.h"
#include "protection/StatoProtezione.h"
#include "shell/Frm_Principale.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace klavo;

// Each slot builds its own prova::Ambiente, whose PiattaformaProva records message boxes, queued
// file-dialog answers and started programs for the checks. init replaces the service query before
// every slot.
class TestFrmProtezione : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A service that guards every listed file, unless a test says otherwise.
    void init();
    void statoPrincipale();
    void primaEsecuzione();
    void aggiuntaEliminazione();
    void listaVuota();
    void modificaEAnnulla_data();
    void modificaEAnnulla();
    void chiusuraDallaCornice();
    void attivazioneSenzaFile_data();
    void attivazioneSenzaFile();
    void attivazione();
    void avviatoreInUso();
    void avvioNonRiuscito();
    void scritturaNonRiuscita();
    void avviatoreSenzaServizio_data();
    void avviatoreSenzaServizio();
    void statoSenzaServizio();
    void listaDanneggiata_data();
    void listaDanneggiata();
    void servizioOccupato();
    void statoDalServizio();
    void avviatoreNonRiuscito();
};

namespace {

// Texts the tests expect: the restart notice after a successful write or activation, the shield's
// two tooltips, and the menu entry's label while protection is off and while a list exists.
const QString Riavviare = QStringLiteral("Riavviare il pc per rendere effettive le modifiche.");
const QString Attivata = QStringLiteral("De Raduvadori attivata");
const QString NonAttiva = QStringLiteral("De Raduvadori non attiva");
const QString VoceSpenta = QStringLiteral("&De Raduvadori...");
const QString VoceAccesa = QStringLiteral("&Modifica De Raduvadori...");

// The main window is shown so that later checks can see it hide while the wizard is open and
// reappear when the wizard closes.
Frm_Principale& Principale() {
    Frm_Principale& p = finestre::Finestra<Frm_Principale>();
    p.show();
    return p;
}

// Null when the wizard is not loaded. Tests call Scarica first so that a wizard deleted with
// deleteLater is really gone.
FrmVLProtection* Procedura() {
    return finestre::SeCaricata<FrmVLProtection>();
}

// The wizard opened from the Strumenti menu.
FrmVLProtection& Apri(Frm_Principale& p) {
    // Opening goes through the menu action, the same way as the picture click in statoPrincipale.
    // Q_ASSERT checks only in debug builds.
    p.MnuProtection->trigger();
    FrmVLProtection* f = Procedura();
    Q_ASSERT(f);
    return *f;
}

// The wizard on its last page, with the list of /doc/a written.
FrmVLProtection& ListaPronta(Frm_Principale& p, PiattaformaProva& piattaforma) {
    // Page 0 to 1, one queued dialog answer "/doc/a", one add, then page 1 to 2. Leaving page 1
    // writes mpvl.dll, as primaEsecuzione checks.
    FrmVLProtection& f = Apri(p);
    f.CmdAvanti1->click();
    piattaforma.RispondiFile(QStringLiteral("/doc/a"));
    f.CmdAggiungi->click();
    f.CmdAvanti2->click();
    return f;
}

void Scarica() {
    // Delivers the pending deferred deletes, so windows closed with deleteLater are destroyed
    // before Procedura() is asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList Voci(const QListWidget* lista) {
    QStringList voci;
    for (int i = 0; i < lista->count(); ++i)
        voci.append(lista->item(i)->text());
    return voci;
}

bool StatoAcceso(const Frm_Principale& p) {
    // "On" needs all three to agree: the tooltip, the menu label, and the shield's image compared
    // pixel by pixel with the hidden reference picture PicAccesa.
    return p.VornalixProtection->toolTip() == Attivata && p.MnuProtection->text() == VoceAccesa &&
           p.VornalixProtection->pixmap().toImage() == p.PicAccesa->pixmap().toImage();
}

bool StatoSpento(const Frm_Principale& p) {
    return p.VornalixProtection->toolTip() == NonAttiva && p.MnuProtection->text() == VoceSpenta &&
           p.VornalixProtection->pixmap().toImage() == p.PicSpenta->pixmap().toImage();
}

// A stand-in for an engine program: a script that runs.
void Programma(const QString& percorso, const QByteArray& contenuto) {
    // Owner-only read, write and execute, so the script can be run by the code that copies and
    // starts it.
    prova::Scrivi(percorso, contenuto);
    QFile::setPermissions(percorso,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool Immutabile(const QString& percorso, bool acceso) {
    // O_RDONLY also opens a folder, so the same helper works on CartellaWindows in
    // scritturaNonRiuscita.
    const int fd = open(QFile::encodeName(percorso).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int attributi = 0;
    bool fatto = ioctl(fd, FS_IOC_GETFLAGS, &attributi) == 0;
    // The flag is written whatever its current state. The result is false when reading or writing
    // fails, for example on a file system without the attribute; callers then skip.
    attributi = acceso ? attributi | FS_IMMUTABLE_FL : attributi & ~FS_IMMUTABLE_FL;
    fatto = fatto && ioctl(fd, FS_IOC_SETFLAGS, &attributi) == 0;
    close(fd);
    return fatto;
}

} // namespace

void TestFrmProtezione::init() {
    // Stands in for the service: it answers every path read from the list as "protetto". A list
    // that throws Errore gives an empty answer.
    ImpostaInterrogazione([](QObject* contesto, RispostaServizio risposta) {
        QList<guardia::StatoFile> stato;
        try {
            for (const QString& percorso : protezione::LeggiLista())
                stato.append({percorso, QStringLiteral("protetto")});
        } catch (const Errore&) {
        }
        // The answer is posted to contesto's event loop rather than given at once, so the main
        // window sees it arrive later, as a real reply would. QTRY_ checks wait for it.
        QTimer::singleShot(0, contesto, [risposta, stato] { risposta(stato); });
    });
}

void TestFrmProtezione::statoPrincipale() {
    // The inner block's main window is unloaded before the list is written. The next Principale()
    // then loads a fresh window that reads the list.
    prova::Ambiente amb;
    {
        Frm_Principale& p = Principale();
        QVERIFY(StatoSpento(p));
        QVERIFY(p.MnuProtection->isEnabled());
        // The two reference pictures stay hidden and must differ, or the image comparisons in
        // StatoAcceso and StatoSpento could not tell on from off.
        QVERIFY(!p.PicAccesa->isVisible() && !p.PicSpenta->isVisible());
        QVERIFY(p.PicAccesa->pixmap().toImage() != p.PicSpenta->pixmap().toImage());
        // A click on the picture opens the wizard as the menu does.
        QTest::mouseClick(p.VornalixProtection, Qt::LeftButton);
        QVERIFY(Procedura() && Procedura()->isVisible());
        // The main window hides while the wizard is open and shows again when the wizard closes.
        QVERIFY(!p.isVisible());
        QCOMPARE(Procedura()->PaginaCorrente(), 0);
        Procedura()->close();
        Scarica();
        QVERIFY(!Procedura());
        QVERIFY(p.isVisible());
        finestre::Scarica(&p);
        Scarica();
    }
    // The list read when the window loads.
    prova::Scrivi(amb.windows(QStringLiteral("mpvl.dll")), prova::Righe({"/a"}));
    // QTRY is needed because the "on" state arrives through the posted service answer, not while
    // the window loads.
    QTRY_VERIFY(StatoAcceso(Principale()));
}

void TestFrmProtezione::primaEsecuzione() {
    prova::Ambiente amb;
    Frm_Principale& p = Principale();
    FrmVLProtection& f = Apri(p);
    QCOMPARE(f.windowTitle(), QStringLiteral("De Raduvadori"));
    QCOMPARE(f.PaginaCorrente(), 0);
    QCOMPARE(f.CmdAvanti1->text(), QStringLiteral("Avanti >>"));
    QCOMPARE(f.LblSelezione->toolTip(), QStringLiteral(" File selezionato "));
    QCOMPARE(f.CmdAggiungi->toolTip(), QStringLiteral(" Aggiunge un file alla lista "));
    QCOMPARE(f.CmdElimina->toolTip(), QStringLiteral(" Elimina dalla lista il file selezionato "));
    // The clip of the activation page plays.
    QVERIFY(f.Animation1->NumeroFotogrammi() == 0 || f.Animation1->InRiproduzione());

    f.CmdAvanti1->click();
    QCOMPARE(f.PaginaCorrente(), 1);
    QCOMPARE(f.CmdAvanti2->text(), QStringLiteral("Avanti >>"));
    const QString accentato = QStringLiteral("/home/utente/Documenti/Perché è così.txt");
    // Two answers are queued and the two clicks use them in order.
    for (const QString& percorso : {QStringLiteral("/b"), accentato})
        amb.piattaforma().RispondiFile(percorso);
    f.CmdAggiungi->click();
    f.CmdAggiungi->click();
    QCOMPARE(amb.piattaforma().richiesteFile.at(0).filtro, QStringLiteral("Tutti i file (*)"));
    f.CmdAvanti2->click();
    QCOMPARE(f.PaginaCorrente(), 2);
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
    // The list is written in code page 1252 with CRLF line ends: "é" becomes the single byte 0xE9
    // instead of two UTF-8 bytes, "è" becomes 0xE8 and "ì" becomes 0xEC.
    QCOMPARE(prova::Leggi(amb.windows(QStringLiteral("mpvl.dll"))),
             QByteArray("/b\r\n/home/utente/Documenti/Perch\xe9 \xe8 cos\xec.txt\r\n"));
    QCOMPARE(f.CmdAttiva->text(), QStringLiteral("Attiva!"));
    QCOMPARE(f.CmdAnnulla[2]->text(), QStringLiteral("Annulla protezione"));
}

void TestFrmProtezione::aggiuntaEliminazione() {
    prova::Ambiente amb;
    PiattaformaProva& pp = amb.piattaforma();
    FrmVLProtection& f = Apri(Principale());
    f.CmdAvanti1->click();
    for (const char* percorso : {"/doc/a.txt", "/doc/b.txt", "/doc/a.txt"})
        pp.RispondiFile(QString::fromLatin1(percorso));
    // Three queued answers fill three entries, including a duplicate path. The fourth click below
    // finds no queued answer and counts as a cancelled dialog.
    for (int i = 0; i < 3; ++i)
        f.CmdAggiungi->click();
    // Cancelled: nothing is added.
    f.CmdAggiungi->click();
    // A name that code page 1252 cannot hold is refused, so the list can always be written.
    pp.RispondiFile(QStringLiteral("/doc/\u0142\u00f3d\u017a.txt"));
    // "ł" and "ź" have no byte in code page 1252, while "ó" does. The name is refused with one
    // error message, and the list keeps its three entries.
    f.CmdAggiungi->click();
    QCOMPARE(pp.messaggi.size(), 1);
    QCOMPARE(pp.messaggi.at(0).icona, Icona::Errore);
    QCOMPARE(Voci(f.ListaFile), QStringList({"/doc/a.txt", "/doc/b.txt", "/doc/a.txt"}));

    // Nothing selected: no question.
    f.CmdElimina->click();
    // Still one message: with no selection, delete asks nothing.
    QCOMPARE(pp.messaggi.size(), 1);

    // Row 2 is the second "/doc/a.txt", and the label shows the selected path.
    f.ListaFile->setCurrentRow(2);
    QCOMPARE(f.LblSelezione->text(), QStringLiteral("/doc/a.txt"));
    // A queued "No" keeps the entry. The question is the path with a full stop, two CRLFs, and
    // then the question text.
    pp.Rispondi(Risposta::No);
    f.CmdElimina->click();
    QCOMPARE(pp.messaggi.last().testo,
             QStringLiteral("/doc/a.txt.\r\n\r\nEliminare la protezione per questo file?"));
    QCOMPARE(pp.messaggi.last().icona, Icona::Esclamazione);
    QCOMPARE(pp.messaggi.last().pulsanti, Pulsanti::SiNo);
    QCOMPARE(f.ListaFile->count(), 3);
    // With "Yes", every entry equal to the selected path goes, not only row 2: 3 entries become 1.
    pp.Rispondi(Risposta::Si);
    f.CmdElimina->click();
    // Every entry of that path goes.
    QCOMPARE(Voci(f.ListaFile), QStringList({"/doc/b.txt"}));
    QCOMPARE(f.LblSelezione->text(), QString());
    // Focus can be checked only when the wizard is the active window, which a headless run may not
    // give.
    QVERIFY(f.ListaFile->hasFocus() || !f.isActiveWindow());
    // Every queued answer was used, so no question was skipped.
    QCOMPARE(pp.RispostePendenti(), 0);
}

void TestFrmProtezione::listaVuota() {
    prova::Ambiente amb;
    // An existing list opens the wizard straight on page 1, its edit mode.
    prova::Scrivi(amb.windows(QStringLiteral("mpvl.dll")), prova::Righe({"/x"}));
    Frm_Principale& p = Principale();
    FrmVLProtection& f = Apri(p);
    QCOMPARE(f.PaginaCorrente(), 1);
    f.ListaFile->setCurrentRow(0);
    amb.piattaforma().Rispondi(Risposta::Si);
    f.CmdElimina->click();
    // Going on with an empty list gives an information message, deletes the list file and closes
    // the wizard.
    f.CmdAvanti2->click();
    QCOMPARE(amb.piattaforma().messaggi.last().testo,
             QStringLiteral("Nessun programma inserito, De Raduvadori disattivata."));
    QCOMPARE(amb.piattaforma().messaggi.last().icona, Icona::Informazione);
    QVERIFY(!QFileInfo::exists(amb.windows(QStringLiteral("mpvl.dll"))));
    Scarica();
    QVERIFY(!Procedura());
    QVERIFY(p.isVisible());
    QVERIFY(StatoSpento(p));
}

void TestFrmProtezione::modificaEAnnulla_data() {
    QTest::addColumn<bool>("annulla");
    QTest::newRow("OK riscrive la lista") << false;
    QTest::newRow("Annulla protezione la elimina") << true;
}

void TestFrmProtezione::modificaEAnnulla() {
    QFETCH(bool, annulla);
    prova::Ambiente amb;
    const QString lista = amb.windows(QStringLiteral("mpvl.dll"));
    // Read-only, with an accented path and a path twice.
    prova::Scrivi(lista, QByteArray("/doc/citt\xe0.txt\r\n/doc/b\r\n/doc/b\r\n"));
    // A read-only list can still be deleted by the Annulla branch, because removal depends on the
    // folder's permissions. The OK branch makes it writable first.
    QFile::setPermissions(lista, QFileDevice::ReadOwner);
    Frm_Principale& p = Principale();
    QTRY_VERIFY(StatoAcceso(p));
    FrmVLProtection& f = Apri(p);
    QCOMPARE(f.PaginaCorrente(), 1);
    QCOMPARE(f.CmdAvanti2->text(), QStringLiteral("OK"));
    QCOMPARE(Voci(f.ListaFile),
             QStringList({QStringLiteral("/doc/città.txt"), "/doc/b", "/doc/b"}));
    if (annulla) {
        // CmdAnnulla has one button per page; index 1 is the files page.
        f.CmdAnnulla[1]->click();
        QVERIFY(amb.piattaforma().messaggi.isEmpty());
        QVERIFY(!QFileInfo::exists(lista));
        QVERIFY(StatoSpento(p));
    } else {
        QFile::setPermissions(lista, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        amb.piattaforma().RispondiFile(QStringLiteral("/doc/nuovo"));
        f.CmdAggiungi->click();
        f.CmdAvanti2->click();
        QCOMPARE(amb.piattaforma().TestiMessaggi(), QStringList{Riavviare});
        QCOMPARE(amb.piattaforma().messaggi.last().icona, Icona::Informazione);
        QCOMPARE(prova::Leggi(lista),
                 QByteArray("/doc/citt\xe0.txt\r\n/doc/b\r\n/doc/b\r\n/doc/nuovo\r\n"));
        // The user's alone.
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(lista).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QTRY_VERIFY(StatoAcceso(p));
    }
    Scarica();
    QVERIFY(!Procedura());
    QVERIFY(p.isVisible());
    // Editing never starts a program, whichever way it ends.
    QVERIFY(amb.piattaforma().programmiAvviati.isEmpty());
}

void TestFrmProtezione::chiusuraDallaCornice() {
    prova::Ambiente amb;
    const QString lista = amb.windows(QStringLiteral("mpvl.dll"));
    prova::Scrivi(lista, prova::Righe({"/a"}));
    Frm_Principale& p = Principale();
    FrmVLProtection& f = Apri(p);
    // Emptying the list and then closing from the window frame writes nothing. The file keeps "/a"
    // and protection stays on.
    f.ListaFile->clear();
    f.close();
    Scarica();
    QVERIFY(!Procedura());
    QVERIFY(p.isVisible());
    QCOMPARE(prova::Leggi(lista), prova::Righe({"/a"}));
    QTRY_VERIFY(StatoAcceso(p));
}

void TestFrmProtezione::attivazioneSenzaFile_data() {
    QTest::addColumn<QString>("presente");
    QTest::addColumn<QString>("messaggio");
    // presente names the only engine file that exists. An empty value means neither exists, so
    // Library.dll is reported; with Library.dll present, the missing Scan.exe is reported.
    QTest::newRow("Library.dll")
        << QString()
        << QStringLiteral(
               "Impossibile attivare De Raduvadori! Libreria non trovata.\r\n\r\nPer risolvere il "
               "problema, reinstallare il programma.");
    QTest::newRow("Scan.exe")
        << QStringLiteral("Library.dll")
        << QStringLiteral(
               "Impossibile attivare De Raduvadori! Programma di libreria non trovato.\r\n\r\nPer "
               "risolvere il problema, reinstallare il programma.");
}

void TestFrmProtezione::attivazioneSenzaFile() {
    QFETCH(QString, presente);
    QFETCH(QString, messaggio);
    prova::Ambiente amb;
    if (!presente.isEmpty())
        Programma(amb.programma(presente), "#!/bin/sh\n");
    Frm_Principale& p = Principale();
    FrmVLProtection& f = ListaPronta(p, amb.piattaforma());
    // The list is already on disk before Attiva, because leaving the files page wrote it.
    QVERIFY(QFileInfo::exists(amb.windows(QStringLiteral("mpvl.dll"))));
    f.CmdAttiva->click();
    QCOMPARE(amb.piattaforma().TestiMessaggi(), QStringList{messaggio});
    QCOMPARE(amb.piattaforma().messaggi.last().icona, Icona::Errore);
    // The list written on the files page is gone: protection stays off.
    QVERIFY(!QFileInfo::exists(amb.windows(QStringLiteral("mpvl.dll"))));
    QVERIFY(!QFileInfo::exists(amb.windows(QStringLiteral("SysScan.exe"))));
    QVERIFY(amb.piattaforma().programmiAvviati.isEmpty());
    Scarica();
    QVERIFY(!Procedura());
    QVERIFY(p.isVisible());
    QVERIFY(StatoSpento(p));
}

void TestFrmProtezione::attivazione() {
    prova::Ambiente amb;
    // The two scripts differ in content, so each copy can be matched to its source: Library.dll
    // becomes SysScan.exe and Scan.exe becomes Systemscan.exe in the data folder.
    Programma(amb.programma(QStringLiteral("Library.dll")), "#!/bin/sh\necho avviatore\n");
    Programma(amb.programma(QStringLiteral("Scan.exe")), "#!/bin/sh\necho stato\n");
    // Older copies are replaced.
    prova::Scrivi(amb.windows(QStringLiteral("SysScan.exe")), "vecchio");
    Frm_Principale& p = Principale();
    FrmVLProtection& f = ListaPronta(p, amb.piattaforma());
    f.CmdAttiva->click();
    QCOMPARE(amb.piattaforma().TestiMessaggi(), QStringList{Riavviare});
    QCOMPARE(prova::Leggi(amb.windows(QStringLiteral("SysScan.exe"))),
             QByteArray("#!/bin/sh\necho avviatore\n"));
    QCOMPARE(prova::Leggi(amb.windows(QStringLiteral("Systemscan.exe"))),
             QByteArray("#!/bin/sh\necho stato\n"));
    for (const char* copia : {"SysScan.exe", "Systemscan.exe"})
        QVERIFY(QFileInfo(amb.windows(QString::fromLatin1(copia))).isExecutable());
    // The starter by its full path, told the program folder.
    QCOMPARE(amb.piattaforma().programmiAvviati,
             (QList<QStringList>{{amb.windows(QStringLiteral("SysScan.exe")),
                                  amb.piattaforma().CartellaProgramma()}}));
    // Activation leaves the list as the files page wrote it: one CRLF line, "/doc/a".
    QCOMPARE(prova::Leggi(amb.windows(QStringLiteral("mpvl.dll"))), prova::Righe({"/doc/a"}));
    Scarica();
    QVERIFY(!Procedura());
    QVERIFY(p.isVisible());
    // Shown as on from the main window's next loading only.
    QVERIFY(StatoSpento(p));
}

void TestFrmProtezione::avviatoreInUso() {
    prova::Ambiente amb;
    Programma(amb.programma(QStringLiteral("Library.dll")), "#!/bin/sh\n");
    Programma(amb.programma(QStringLiteral("Scan.exe")), "#!/bin/sh\necho stato\n");
    // A copy that cannot be replaced is skipped and the rest goes on.
    const QString avviatore = amb.windows(QStringLiteral("SysScan.exe"));
    prova::Scrivi(avviatore, "in uso");
    // An immutable old copy cannot be replaced. Without the flag the case cannot be built, so the
    // test skips.
    if (!Immutabile(avviatore, true))
        QSKIP("The file system here cannot make a file immutable (or this user may not).");
    Frm_Principale& p = Principale();
    FrmVLProtection& f = ListaPronta(p, amb.piattaforma());
    f.CmdAttiva->click();
    const QStringList messaggi = amb.piattaforma().TestiMessaggi();
    // The flag is lifted before any comparison, because a failing QCOMPARE returns at once and
    // would leave an immutable file behind.
    QVERIFY(Immutabile(avviatore, false));
    QCOMPARE(messaggi, QStringList{Riavviare});
    QCOMPARE(prova::Leggi(avviatore), QByteArray("in uso"));
    QCOMPARE(prova::Leggi(amb.windows(QStringLiteral("Systemscan.exe"))),
             QByteArray("#!/bin/sh\necho stato\n"));
    // The starter is still started once, from the old copy that stayed.
    QCOMPARE(amb.piattaforma().programmiAvviati.size(), 1);
}

void TestFrmProtezione::avvioNonRiuscito() {
    prova::Ambiente amb;
    Programma(amb.programma(QStringLiteral("Library.dll")), "#!/bin/sh\n");
    Programma(amb.programma(QStringLiteral("Scan.exe")), "#!/bin/sh\n");
    // The fake platform then reports every program start as failed.
    amb.piattaforma().avviiRiusciti = false;
    Frm_Principale& p = Principale();
    FrmVLProtection& f = ListaPronta(p, amb.piattaforma());
    f.CmdAttiva->click();
    // Not told to restart: the failure is said, and the wizard stays open.
    QCOMPARE(amb.piattaforma().TestiMessaggi(),
             QStringList{QStringLiteral("Impossibile avviare il programma \"%1\".")
                             .arg(amb.windows(QStringLiteral("SysScan.exe")))});
    QCOMPARE(amb.piattaforma().messaggi.last().icona, Icona::Errore);
    // The same wizard object is still loaded and still on its last page.
    QCOMPARE(Procedura(), &f);
    QCOMPARE(f.PaginaCorrente(), 2);
}

void TestFrmProtezione::scritturaNonRiuscita() {
    prova::Ambiente amb;
    FrmVLProtection& f = Apri(Principale());
    f.CmdAvanti1->click();
    amb.piattaforma().RispondiFile(QStringLiteral("/doc/a"));
    f.CmdAggiungi->click();
    // No file can be created in the data folder.
    if (!Immutabile(CartellaWindows, true))
        QSKIP("The file system here cannot make a folder immutable (or this user may not).");
    // Creating mpvl.dll in the immutable folder fails: one error naming the file, the wizard stays
    // on page 1, and no list exists.
    f.CmdAvanti2->click();
    // The flag is lifted before the checks, for the same reason as in avviatoreInUso.
    QVERIFY(Immutabile(CartellaWindows, false));
    QCOMPARE(amb.piattaforma().messaggi.size(), 1);
    QCOMPARE(amb.piattaforma().messaggi.at(0).icona, Icona::Errore);
    QVERIFY(amb.piattaforma().messaggi.at(0).testo.contains(QStringLiteral("mpvl.dll")));
    QCOMPARE(f.PaginaCorrente(), 1);
    QVERIFY(!QFileInfo::exists(amb.windows(QStringLiteral("mpvl.dll"))));
}

void TestFrmProtezione::avviatoreSenzaServizio_data() {
    QTest::addColumn<bool>("servizio");
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<bool>("pkexec");
    // Rows: service program present or not, the answer to the installation question, and whether
    // starting pkexec succeeds.
    QTest::newRow("installato con pkexec") << true << Risposta::OK << true;
    QTest::newRow("pkexec mancante") << true << Risposta::OK << false;
    QTest::newRow("installazione rifiutata") << true << Risposta::Annulla << true;
    QTest::newRow("programma del servizio mancante") << false << Risposta::OK << true;
}

void TestFrmProtezione::avviatoreSenzaServizio() {
    QFETCH(bool, servizio);
    QFETCH(Risposta, risposta);
    QFETCH(bool, pkexec);
    prova::Ambiente amb;
    PiattaformaProva& pp = amb.piattaforma();
    const QString programma = amb.programma(QStringLiteral("klavo-guardia"));
    if (servizio) {
        Programma(programma, "#!/bin/sh\n");
        // The queued answer is for the question about an administrator's installation.
        pp.Rispondi(risposta);
    }
    // A missing pkexec is simulated by making the start of the command fail.
    if (!pkexec)
        pp.avviiRiusciti = false;
    // No service answers at this socket.
    const QString presa = amb.windows(QStringLiteral("presa"));
    // No listener exists at presa. The result is 0 only when the installation command was started.
    const int esito = protezione::AvviaGuardia(CartellaWindows, pp.CartellaProgramma(), presa);
    // The command the starter must run: pkexec with the service program, --installa and the data
    // folder.
    const QStringList comando{"pkexec", programma, "--installa", CartellaWindows};
    if (!servizio) {
        QCOMPARE(esito, 1);
        QCOMPARE(pp.messaggi.size(), 1);
        QCOMPARE(pp.messaggi.at(0).icona, Icona::Errore);
        QVERIFY(pp.programmiAvviati.isEmpty());
        return;
    }
    QCOMPARE(pp.messaggi.at(0).icona, Icona::Domanda);
    QCOMPARE(pp.messaggi.at(0).pulsanti, Pulsanti::OKAnnulla);
    QVERIFY(pp.messaggi.at(0).testo.contains(QStringLiteral("amministratore")));
    if (risposta == Risposta::Annulla) {
        QCOMPARE(esito, 1);
        QVERIFY(pp.programmiAvviati.isEmpty());
        // Refusing shows a second message after the question, and nothing is started.
        QCOMPARE(pp.messaggi.size(), 2);
        return;
    }
    QCOMPARE(pp.programmiAvviati, QList<QStringList>{comando});
    QCOMPARE(esito, pkexec ? 0 : 1);
    // When the start fails, a second message names the --installa command, and the result is 1.
    QCOMPARE(pp.messaggi.size(), pkexec ? 1 : 2);
    if (!pkexec)
        QVERIFY(pp.messaggi.at(1).testo.contains(QStringLiteral("--installa")));
}

void TestFrmProtezione::statoSenzaServizio() {
    prova::Ambiente amb;
    const QString presa = amb.windows(QStringLiteral("presa"));
    // With no listener at presa, the state text says the service is not running. An absent list
    // reads as no files.
    QCOMPARE(
        protezione::TestoStato(protezione::LeggiStato(CartellaWindows, presa)),
        QStringLiteral("Servizio di protezione: non in esecuzione\nNessun file nella lista.\n"));
    // The byte 0xE0 is decoded as code page 1252, as the listed path in the expected text shows.
    prova::Scrivi(amb.windows(QStringLiteral("mpvl.dll")), QByteArray("/doc/citt\xe0\r\n"));
    QCOMPARE(protezione::TestoStato(protezione::LeggiStato(CartellaWindows, presa)),
             QStringLiteral("Servizio di protezione: non in esecuzione\nnon protetto (servizio "
                            "non in esecuzione): /doc/città\n"));
}

void TestFrmProtezione::listaDanneggiata_data() {
    QTest::addColumn<QByteArray>("contenuto");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("byte a caso") << QByteArray("\x7F"
                                               "ELF\x02\x01\x01\0\0\0\r\n/a\r\n",
                                               16)
                                 << "(riga 1 non è il percorso completo di un file)";
    QTest::newRow("percorso relativo")
        << QByteArray("/doc/a\r\ndoc/b\r\n") << "(riga 2 non è il percorso completo di un file)";
    // An empty value stands for the folder row: a folder is created where the list should be.
    QTest::newRow("cartella") << QByteArray() << "Il percorso indica una cartella, non un file.";
}

// A list that is a folder, or holds what no path is: the shield is off and says why, the menu
// still opens the list to edit, and the wizard says what is wrong instead of showing it as file
// names or as an empty list.
void TestFrmProtezione::listaDanneggiata() {
    QFETCH(QByteArray, contenuto);
    QFETCH(QString, messaggio);
    prova::Ambiente amb;
    const QString lista = amb.windows(QStringLiteral("mpvl.dll"));
    if (contenuto.isEmpty())
        QVERIFY(QDir().mkpath(lista));
    else
        prova::Scrivi(lista, contenuto);
    Frm_Principale& p = Principale();
    // The menu goes by the list's presence alone, so it reads as edit while the shield shows off
    // with a reason after ": ".
    QCOMPARE(p.MnuProtection->text(), VoceAccesa);
    QVERIFY(p.VornalixProtection->toolTip().startsWith(NonAttiva + QStringLiteral(": ")));
    QVERIFY(p.VornalixProtection->pixmap().toImage() == p.PicSpenta->pixmap().toImage());
    FrmVLProtection& f = Apri(p);
    QCOMPARE(amb.piattaforma().messaggi.size(), 1);
    QVERIFY2(amb.piattaforma().messaggi[0].testo.contains(messaggio),
             qPrintable(amb.piattaforma().messaggi[0].testo));
    QVERIFY(amb.piattaforma().messaggi[0].testo.contains(lista));
    QCOMPARE(amb.piattaforma().messaggi[0].icona, Icona::Errore);
    QCOMPARE(f.PaginaCorrente(), 1);
    // The broken list is not shown as names or as entries: page 1 with 0 entries, after one error
    // message that names the list's path.
    QCOMPARE(f.ListaFile->count(), 0);
    f.close();
    Scarica();
}

// A service that listens but is too busy to answer is not a missing one: the user is told to
// try again, and no administrator's password is asked for an installation.
void TestFrmProtezione::servizioOccupato() {
    prova::Ambiente amb;
    PiattaformaProva& pp = amb.piattaforma();
    const QString programma = amb.programma(QStringLiteral("klavo-guardia"));
    Programma(programma, "#!/bin/sh\n");
    const QByteArray presa = QFile::encodeName(amb.windows(QStringLiteral("presa")));
    // A real listening socket at presa with a backlog of 4, so connections succeed even though
    // nothing answers.
    const int ascolto = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    std::memcpy(indirizzo.sun_path, presa.constData(), std::size_t(presa.size()));
    QCOMPARE(bind(ascolto, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo), 0);
    QCOMPARE(listen(ascolto, 4), 0);
    // Each connection closed at once, as a service at its limit does.
    std::thread servizio([ascolto] {
        for (int i = 0; i < 2; ++i) {
            const int c = accept(ascolto, nullptr, nullptr);
            if (c >= 0)
                close(c);
        }
    });
    const int esito =
        protezione::AvviaGuardia(CartellaWindows, pp.CartellaProgramma(), QFile::decodeName(presa));
    servizio.join();
    close(ascolto);
    // A service that accepts and then closes counts as busy: result 1, one message asking to
    // retry, and no pkexec start.
    QCOMPARE(esito, 1);
    QCOMPARE(pp.TestiMessaggi(), QStringList{QStringLiteral(
                                     "Il servizio di protezione di De Raduvadori è in esecuzione "
                                     "ma non ha risposto: è occupato. Riprovare fra qualche "
                                     "istante.")});
    QVERIFY(pp.programmiAvviati.isEmpty());
}

// The picture says "on" only when the service answers that it guards every listed file, and
// otherwise why not; the menu follows the list alone.
void TestFrmProtezione::statoDalServizio() {
    prova::Ambiente amb;
    prova::Scrivi(amb.windows(QStringLiteral("mpvl.dll")), prova::Righe({"/doc/a", "/doc/b"}));
    // Three service answers: none, meaning not running; one of two paths protected, giving "1 file
    // protetti su 2"; and all protected, giving Attivata.
    const struct {
        std::optional<QList<guardia::StatoFile>> risposta;
        QString suggerimento;
    } casi[] = {
        {std::nullopt,
         QStringLiteral("De Raduvadori non attiva: il servizio di protezione non è in esecuzione")},
        {QList<guardia::StatoFile>{{"/doc/a", "protetto"}, {"/doc/b", "file non trovato"}},
         QStringLiteral("De Raduvadori non attiva: 1 file protetti su 2")},
        {QList<guardia::StatoFile>{{"/doc/a", "protetto"}, {"/doc/b", "protetto"}}, Attivata},
    };
    for (const auto& caso : casi) {
        // Each case replaces the query before a fresh main window is loaded. The reference to caso
        // stays valid because the array outlives the loop.
        ImpostaInterrogazione([&caso](QObject* contesto, RispostaServizio risposta) {
            QTimer::singleShot(0, contesto, [&caso, risposta] { risposta(caso.risposta); });
        });
        Frm_Principale& p = Principale();
        QCOMPARE(p.MnuProtection->text(), VoceAccesa);
        QTRY_COMPARE(p.VornalixProtection->toolTip(), caso.suggerimento);
        QCOMPARE(p.VornalixProtection->pixmap().toImage(),
                 (caso.suggerimento == Attivata ? p.PicAccesa : p.PicSpenta)->pixmap().toImage());
        // Every window is unloaded so the next case's Principale() loads again and queries the new
        // answer.
        finestre::ScaricaTutte();
    }
}

// The starter ran and failed (it said why itself: no service, a refused password): no restart is
// promised, the wizard closes and the list stays for a later activation.
void TestFrmProtezione::avviatoreNonRiuscito() {
    prova::Ambiente amb;
    Programma(amb.programma(QStringLiteral("Library.dll")), "#!/bin/sh\n");
    Programma(amb.programma(QStringLiteral("Scan.exe")), "#!/bin/sh\n");
    // Started programs now report exit status 1, as a starter that failed on its own would.
    amb.piattaforma().esitoProgrammi = 1;
    Frm_Principale& p = Principale();
    FrmVLProtection& f = ListaPronta(p, amb.piattaforma());
    f.CmdAttiva->click();
    // The starter reported its failure itself, so the wizard adds no message and no restart
    // notice.
    QVERIFY(amb.piattaforma().TestiMessaggi().isEmpty());
    QCOMPARE(amb.piattaforma().programmiAvviati.size(), 1);
    Scarica();
    QVERIFY(!Procedura());
    // The wizard closes, but the list stays as written, ready for a later activation.
    QCOMPARE(prova::Leggi(amb.windows(QStringLiteral("mpvl.dll"))), prova::Righe({"/doc/a"}));
}

QTEST_MAIN(TestFrmProtezione)
#include "test_frm_protezione.moc"
