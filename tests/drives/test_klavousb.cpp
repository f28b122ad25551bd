// The portable disk: the window FrmKlavoUSB and its command line, the package's reading of it,
// and the real package _KlavoUSB.exe run on a temporary target whose path holds blanks.

#include "common/Errore.h"
#include "common/Finestre.h"
#include "drives/klavousb/FrmKlavoUSB.h"
#include "drives/klavousb/PortatileUSB.h"
#include "platform/RigaComando.h"
#include "shell/Frm_Principale.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/Sanitizzatori.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace klavo;

namespace {

// Linux words where the original named Windows' drive letters.
const QString Disco =
    QStringLiteral("/media/%1/DISCO").arg(qEnvironmentVariable("USER", QStringLiteral("utente")));
const QString MsgRadice =
    QStringLiteral("Immettere la cartella radice del disco portatile (ad esempio '%1').")
        .arg(Disco);
const QString MsgPacchetto = QStringLiteral("Pacchetto di installazione non trovato!");
const QString Pacchetto = QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/_KlavoUSB.exe");

struct Esito {
    int codice = -1;
    QString uscita, errori;
};

// A program started as a user of this home would, with no desktop and no library path of its
// own but those given as NAME=value; from the home, or the folder given.
void Prepara(QProcess& p, const QString& casa, const QStringList& altro = {},
             const QString& cartella = {}) {
    QProcessEnvironment amb;
    amb.insert(QStringLiteral("HOME"), casa);
    amb.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    for (const QString& a : altro)
        amb.insert(a.section(QLatin1Char('='), 0, 0), a.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(amb);
    p.setWorkingDirectory(cartella.isEmpty() ? casa : cartella);
}

// Runs it to its end.
Esito Esegui(const QString& casa, const QString& programma, const QStringList& argomenti,
             const QStringList& altro = {}, const QString& cartella = {}) {
    QProcess p;
    Prepara(p, casa, altro, cartella);
    p.start(programma, argomenti);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The package started as the window starts it: its command line split by the Windows rules.
Esito Pacchetto_(const QString& casa, const QString& riga) {
    const QStringList parti = DividiRigaComando(riga);
    return Esegui(casa, parti.front(), parti.mid(1));
}

// The private copies of the handler under way in this home.
QStringList Copie(const QString& casa) {
    return QDir(casa + QStringLiteral("/.cache/KlavoUSB"))
        .entryList({QStringLiteral("avvio.*")}, QDir::Dirs | QDir::Hidden);
}

// A small portable folder installed on a disk with this user's handler, whose program says
// where it runs, what its folder holds, its working folder and environment, and changes its
// settings; started with "attendi FILE" it writes its settings, its process number into FILE
// and waits.
struct Portatile {
    QTemporaryDir casa;
    QString radice = casa.filePath(QStringLiteral("disco uno"));
    QString dati = casa.filePath(QStringLiteral(".local/share"));
    QString disco = radice + QStringLiteral("/KlavoUSB");
    QString avvio = usb::FileAvvioUtente(dati);
    QByteArray programma = "#!/bin/sh\n"
                           "d=$(dirname \"$0\")\n"
                           "if [ \"${1:-}\" = attendi ]; then\n"
                           "    echo fermate >\"$d/Setting.dat\"\n"
                           "    echo $$ >\"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n"
                           "    exec sleep 30\n"
                           "fi\n"
                           "echo \"$d\"\n"
                           "(cd \"$d\" && find . | sort | tr '\\n' ' '); echo\n"
                           "pwd\n"
                           "env\n"
                           "echo nuove >\"$d/Setting.dat\"\n"
                           "echo allarme >\"$d/alarm.jpg\"\n"
                           "rm -f \"$d/drv.dll\"\n"
                           "exit 3\n";
    Portatile() {
        const QString sorgente = casa.filePath(QStringLiteral("pacchetto"));
        QVERIFY(QDir().mkpath(sorgente + QStringLiteral("/lib")) && QDir().mkpath(radice));
        prova::Scrivi(sorgente + QStringLiteral("/klavo.exe"), programma);
        QFile::setPermissions(sorgente + QStringLiteral("/klavo.exe"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        prova::Scrivi(sorgente + QStringLiteral("/lib/libuno.so"), "libreria");
        // The action that earlier versions made for every volume goes.
        prova::Scrivi(usb::FileAzioneSolid(dati), "vecchia");
        usb::Installa(sorgente, {radice, usb::AvvioAutomatico::ListaMenu, false}, dati);
        QVERIFY(!QFileInfo::exists(usb::FileAzioneSolid(dati)));
    }
};

} // namespace

class TestKlavoUSB : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void finestra();
    void rigaComando_data();
    void rigaComando();
    void argomenti_data();
    void argomenti();
    void destinazioneNonValida();
    void listaNascosta();
    void pacchetto();
    void gestoreDischi();
    void gestoreSoloFilePropri();
    void gestoreFermato_data();
    void gestoreFermato();
    void discoPiantato();
};

void TestKlavoUSB::finestra() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Principale& principale = finestre::Finestra<Frm_Principale>();
    p.QuandoModale([&](QDialog& d) {
        auto& f = static_cast<FrmKlavoUSB&>(d);
        QCOMPARE(f.windowTitle(), QStringLiteral("KlavoUSB"));
        QCOMPARE(f.Frame1->title(), QStringLiteral("Leggimi"));
        QCOMPARE(f.Label1->text(), QStringLiteral("KlavoUSB"));
        QCOMPARE(f.Label2->text(), QStringLiteral("Versione portatile"));
        QCOMPARE(f.Label3->text(), QStringLiteral("Leggere prima dell'utilizzo"));
        QVERIFY(f.Label4->text().startsWith(
            QStringLiteral("KlavoUSB è la versione portatile di Klavo. Porta con sé Qt")));
        QVERIFY(!f.Label4->text().contains(QStringLiteral("Windows")));
        QVERIFY(f.Label5->text().endsWith(
            QStringLiteral("possono danneggiare i chip di archiviazione.")));
        QCOMPARE(f.Frame2->title(), QStringLiteral("Impostazioni"));
        QCOMPARE(f.Label6->text(), QStringLiteral("Crea il file su (ad es. %1)").arg(Disco));
        QCOMPARE(f.Check1->text(), QStringLiteral("Nascondi il file KlavoUSB.exe"));
        QCOMPARE(f.Frame3->title(), QStringLiteral("Avvio automatico "));
        QCOMPARE(f.Label7->text(), QStringLiteral("Dopo aver collegato il disco portatile:"));
        QCOMPARE(f.OptNothing->text(), QStringLiteral("Non fare nulla"));
        QCOMPARE(f.OptList->text(), QStringLiteral("Aggiungi KlavoUSB alla lista azioni"));
        QCOMPARE(f.OptListMenu->text(),
                 QStringLiteral("Aggiungi KlavoUSB alla lista azioni e crea un menu contestuale "
                                "al clic destro sul disco"));
        QCOMPARE(f.CmdCrea->text(), QStringLiteral("Crea KlavoUSB!"));
        QVERIFY(f.OptNothing->isChecked());
        QVERIFY(f.TxtPercorso->text().isEmpty());

        // The first frame until Avanti.
        QVERIFY(f.Frame1->isVisible());
        QVERIFY(!f.Frame2->isVisible());
        QVERIFY(f.CmdAvanti->isDefault());
        f.CmdAvanti->click();
        QVERIFY(f.Frame2->isVisible());
        QVERIFY(!f.CmdAvanti->isEnabled());
        QVERIFY(f.CmdCrea->isDefault());

        // No target; no package: each its message, nothing started.
        f.CmdCrea->click();
        QCOMPARE(p.TestiMessaggi(), QStringList{MsgRadice});
        QCOMPARE(p.messaggi.last().icona, Icona::Informazione);
        QTest::keyClicks(f.TxtPercorso, QStringLiteral("E:"));
        f.CmdCrea->click();
        QCOMPARE(p.TestiMessaggi(), (QStringList{MsgRadice, MsgPacchetto}));
        QCOMPARE(p.messaggi.last().icona, Icona::Errore);
        QVERIFY(p.programmiAvviati.isEmpty());

        // The package there. A start that fails says so, and the window stays.
        const QString pacchetto = amb.programma(QStringLiteral("_KlavoUSB.exe"));
        prova::Scrivi(pacchetto, "x");
        p.avviiRiusciti = false;
        f.CmdCrea->click();
        QCOMPARE(p.TestiMessaggi().last(),
                 QStringLiteral("Impossibile avviare il programma \"%1\".").arg(pacchetto));
        QVERIFY(f.isVisible());
        p.avviiRiusciti = true;
        // Started with the target as typed and the keyword, as a list; the window then closes
        // (the package says how it went) instead of sitting with "Avanti" greyed.
        const QList<std::pair<QRadioButton*, QStringList>> scelte{
            {f.OptNothing, {"auto_nothing"}},
            {f.OptListMenu, {"auto_listmenu", "/nascosto"}},
            {f.OptList, {"auto_list"}}};
        for (const auto& [scelta, coda] : scelte) {
            f.show();
            scelta->click();
            f.Check1->setChecked(coda.size() > 1);
            f.CmdCrea->click();
            QCOMPARE(p.programmiAvviati.last(),
                     QStringList({pacchetto, "=q%w85,!!~)", "E:"}) + coda);
            QVERIFY(!f.isVisible());
            QCOMPARE(f.result(), int(QDialog::Accepted));
        }
        // The disk's folder can be chosen; a cancelled choice keeps what was typed.
        f.show();
        p.RispondiCartella(QStringLiteral("/media/io/DISCO USB"));
        f.CmdSfoglia->click();
        QCOMPARE(f.TxtPercorso->text(), QStringLiteral("/media/io/DISCO USB"));
        f.CmdSfoglia->click();
        QCOMPARE(f.TxtPercorso->text(), QStringLiteral("/media/io/DISCO USB"));
        QCOMPARE(p.richiesteCartella.size(), 2);
        f.close();
    });
    principale.MnuKlavoUSB->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!finestre::SeCaricata<FrmKlavoUSB>());
    QCOMPARE(p.RispostePendenti(), 0);
}

void TestKlavoUSB::rigaComando_data() {
    QTest::addColumn<QString>("pacchetto");
    QTest::addColumn<QString>("destinazione");
    QTest::addColumn<int>("avvio");
    QTest::addColumn<bool>("nascondi");
    QTest::addColumn<QString>("riga");
    QTest::newRow("nulla") << QStringLiteral("/opt/k/_KlavoUSB.exe") << QStringLiteral("E:") << 0
                           << false
                           << QStringLiteral("/opt/k/_KlavoUSB.exe =q%w85,!!~) E: auto_nothing");
    QTest::newRow("lista") << QStringLiteral("/opt/k/_KlavoUSB.exe")
                           << QStringLiteral("/media/io/DISCO USB") << 1 << false
                           << QStringLiteral(
                                  "/opt/k/_KlavoUSB.exe =q%w85,!!~) /media/io/DISCO USB auto_list");
    QTest::newRow("menu nascosto")
        << QStringLiteral("/opt/k/_KlavoUSB.exe") << QStringLiteral("/media/x") << 2 << true
        << QStringLiteral("/opt/k/_KlavoUSB.exe =q%w85,!!~) /media/x auto_listmenu /nascosto");
    QTest::newRow("programma con spazi")
        << QStringLiteral("/opt/Programmi Klavo/_KlavoUSB.exe") << QStringLiteral("E:") << 0
        << false
        << QStringLiteral("\"/opt/Programmi Klavo/_KlavoUSB.exe\" =q%w85,!!~) E: auto_nothing");
}

void TestKlavoUSB::rigaComando() {
    QFETCH(QString, pacchetto);
    QFETCH(QString, destinazione);
    QFETCH(int, avvio);
    QFETCH(bool, nascondi);
    QFETCH(QString, riga);
    const auto scelta = static_cast<usb::AvvioAutomatico>(avvio);
    QCOMPARE(usb::RigaComando(pacchetto, destinazione, scelta, nascondi), riga);
    // What the package reads back from it, split as the system splits it.
    const QStringList parti = DividiRigaComando(riga);
    QCOMPARE(parti.front(), pacchetto);
    const std::optional<usb::Richiesta> r = usb::LeggiArgomenti(parti.mid(1));
    QVERIFY(r);
    QCOMPARE(r->destinazione, destinazione);
    QCOMPARE(r->avvio, scelta);
    QCOMPARE(r->nascondi, nascondi);
}

void TestKlavoUSB::argomenti_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<bool>("valido");
    QTest::newRow("giusto") << QStringList{usb::Token, QStringLiteral("/a"),
                                           QStringLiteral("auto_list")}
                            << true;
    QTest::newRow("altro token") << QStringList{QStringLiteral("=q%w85,!!~("), QStringLiteral("/a"),
                                                QStringLiteral("auto_list")}
                                 << false;
    QTest::newRow("nessun token") << QStringList{} << false;
    QTest::newRow("senza destinazione")
        << QStringList{usb::Token, QStringLiteral("auto_list")} << false;
    QTest::newRow("parola sconosciuta")
        << QStringList{usb::Token, QStringLiteral("/a"), QStringLiteral("auto_tutto")} << false;
    QTest::newRow("solo nascosto")
        << QStringList{usb::Token, QStringLiteral("/a"), QStringLiteral("/nascosto")} << false;
}

void TestKlavoUSB::argomenti() {
    QFETCH(QStringList, argomenti);
    QFETCH(bool, valido);
    QCOMPARE(usb::LeggiArgomenti(argomenti).has_value(), valido);
}

void TestKlavoUSB::destinazioneNonValida() {
    // A drive letter, or a folder that is not there: refused, naming it as typed.
    QTemporaryDir casa;
    for (const QString& d : {QStringLiteral("E:"), casa.filePath(QStringLiteral("manca"))}) {
        try {
            usb::Installa(casa.path(), {d, usb::AvvioAutomatico::Lista, false}, casa.path());
            QFAIL("accettata");
        } catch (const Errore& e) {
            QVERIFY2(
                e.messaggio().startsWith(QStringLiteral("La cartella \"%1\" non esiste").arg(d)),
                qPrintable(e.messaggio()));
        }
    }
    QVERIFY(QDir(casa.path()).isEmpty());
}

void TestKlavoUSB::listaNascosta() {
    // auto_list with the launcher hidden: the autorun files name the hidden launcher, and no
    // handler of the user's is made.
    QTemporaryDir casa;
    const QString sorgente = casa.filePath(QStringLiteral("pacchetto"));
    const QString radice = casa.filePath(QStringLiteral("disco"));
    const QString dati = casa.filePath(QStringLiteral("dati"));
    QVERIFY(QDir().mkpath(sorgente + QStringLiteral("/lib")) && QDir().mkpath(radice));
    prova::Scrivi(sorgente + QStringLiteral("/klavo.exe"), "programma");
    usb::Installa(sorgente, {radice, usb::AvvioAutomatico::Lista, true}, dati);
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/KlavoUSB/klavo.exe")), QByteArray("programma"));
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/.KlavoUSB.exe")), usb::Lanciatore());
    QVERIFY(!QFileInfo::exists(radice + QStringLiteral("/KlavoUSB.exe")));
    QVERIFY(
        prova::Leggi(radice + QStringLiteral("/autorun.inf")).contains("open=.KlavoUSB.exe\r\n"));
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/autorun.sh")),
             usb::AutorunSh(QStringLiteral(".KlavoUSB.exe")));
    QVERIFY(!QFileInfo::exists(dati));
}

void TestKlavoUSB::pacchetto() {
    if (!QFileInfo::exists(Pacchetto))
        QSKIP("_KlavoUSB.exe non costruito");
    QTemporaryDir casa;
    const QString radice = casa.filePath(QStringLiteral("Disco USB di prova"));
    QVERIFY(QDir().mkpath(radice));

    // Another token: refused, nothing written.
    Esito e = Pacchetto_(casa.path(), Pacchetto + QStringLiteral(" =q%w85,!!~( ") + radice +
                                          QStringLiteral(" auto_list"));
    QCOMPARE(e.codice, 2);
    QVERIFY(e.errori.contains(QStringLiteral("Parametri non validi")));
    QVERIFY(QDir(radice).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // The portable edition with the disk's autorun files and this user's handlers.
    e = Pacchetto_(casa.path(),
                   usb::RigaComando(Pacchetto, radice, usb::AvvioAutomatico::ListaMenu, false));
    QVERIFY2(e.codice == 0, qPrintable(e.errori));
    const QString lanciatore = radice + QStringLiteral("/KlavoUSB.exe");
    QCOMPARE(prova::Leggi(lanciatore), usb::Lanciatore());
    QVERIFY(QFileInfo(lanciatore).isExecutable());
    for (const char* f : {"klavo.exe", "klavo-registro", "qt.conf", "portatile", "VLHLP.hlp",
                          "mail.url", "orvane.url", "tc/disk.ico", "lib/libQt6Core.so.6",
                          "plugins/platforms/libqxcb.so", "translations/qtbase_it.qm"})
        QVERIFY2(QFileInfo::exists(radice + QStringLiteral("/KlavoUSB/") + QLatin1String(f)), f);
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/autorun.inf")),
             QByteArray("[autorun]\r\nopen=KlavoUSB.exe\r\naction=Avvia KlavoUSB\r\nlabel="
                        "KlavoUSB\r\n"));
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/autorun.sh")),
             usb::AutorunSh(QStringLiteral("KlavoUSB.exe")));
    const QString dati = casa.filePath(QStringLiteral(".local/share"));
    const QString avvio = usb::FileAvvioUtente(dati);
    QVERIFY(QFileInfo(avvio).isExecutable());
    const QString gestore = QString::fromUtf8(prova::Leggi(usb::FileGestoreGio(dati)));
    QVERIFY(gestore.contains(
        QStringLiteral("MimeType=x-content/unix-software;x-content/win32-software;\n")));
    QVERIFY(gestore.contains(QStringLiteral("Exec=\"%1\" %f\n").arg(avvio)));
    // No action for every volume: only one naming this disk's UUID, when it has one.
    QVERIFY(!QFileInfo::exists(usb::FileAzioneSolid(dati)));
    for (const QFileInfo& azione :
         QDir(QFileInfo(usb::FileAzioneSolid(dati)).absolutePath()).entryInfoList(QDir::Files)) {
        const QString testo = QString::fromUtf8(prova::Leggi(azione.filePath()));
        QVERIFY(testo.contains(QStringLiteral("StorageVolume.uuid == '")));
        QVERIFY(testo.contains(QStringLiteral("Exec=\"%1\" %f\n").arg(avvio)));
    }

    // The portable Klavo starts from the disk with its own Qt, not the system's.
    e = Esegui(casa.path(), QStringLiteral("sh"), {lanciatore, QStringLiteral("--version")},
               {QStringLiteral("LD_DEBUG=libs")});
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita.trimmed(), QStringLiteral("Klavo 2.3.0"));
    const QRegularExpression caricata(QStringLiteral("calling init: (\\S.*)$"),
                                      QRegularExpression::MultilineOption);
    QStringList qt;
    for (auto it = caricata.globalMatch(e.errori); it.hasNext();) {
        const QString libreria = it.next().captured(1);
        if (libreria.contains(QStringLiteral("libQt6")))
            qt.append(libreria);
    }
    QVERIFY(qt.size() >= 4);
    for (const QString& l : std::as_const(qt))
        QVERIFY2(l.startsWith(radice + QStringLiteral("/KlavoUSB/lib/")), qPrintable(l));
    // Started the way a desktop's handler does: a checked private copy runs, with its libraries.
    e = Esegui(casa.path(), avvio, {radice, QStringLiteral("--version")},
               {QStringLiteral("LD_DEBUG=libs")});
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita.trimmed(), QStringLiteral("Klavo 2.3.0"));
    QVERIFY(e.errori.contains(casa.filePath(QStringLiteral(".cache/KlavoUSB/avvio."))));
    QVERIFY(!e.errori.contains(radice + QStringLiteral("/KlavoUSB/lib/")));

    // Again, hidden and with no automatic start: the launcher takes the hidden name, the autorun
    // files go, the settings the portable Klavo wrote into its folder stay.
    prova::Scrivi(radice + QStringLiteral("/KlavoUSB/Setting.dat"), "impostazioni\r\n");
    e = Pacchetto_(casa.path(),
                   usb::RigaComando(Pacchetto, radice, usb::AvvioAutomatico::Nulla, true));
    QVERIFY2(e.codice == 0, qPrintable(e.errori));
    QVERIFY(QFileInfo::exists(radice + QStringLiteral("/.KlavoUSB.exe")));
    QVERIFY(!QFileInfo::exists(lanciatore));
    QVERIFY(!QFileInfo::exists(radice + QStringLiteral("/autorun.inf")));
    QVERIFY(!QFileInfo::exists(radice + QStringLiteral("/autorun.sh")));
    QCOMPARE(prova::Leggi(radice + QStringLiteral("/KlavoUSB/Setting.dat")),
             QByteArray("impostazioni\r\n"));

    // A disk mounted without execution (as root, where a tmpfs can be mounted so): the launcher,
    // started with sh, runs Klavo from a copy in the user's cache.
    const QString noexec = casa.filePath(QStringLiteral("noexec"));
    QDir().mkpath(noexec);
    if (geteuid() != 0 ||
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("noexec,size=300m"), QStringLiteral("tmpfs"), noexec}) !=
            0)
        return;
    struct Smonta {
        QString cartella;
        ~Smonta() { QProcess::execute(QStringLiteral("umount"), {cartella}); }
    } smonta{noexec};
    e = Pacchetto_(casa.path(),
                   usb::RigaComando(Pacchetto, noexec, usb::AvvioAutomatico::Lista, false));
    QVERIFY2(e.codice == 0, qPrintable(e.errori));
    QCOMPARE(Esegui(casa.path(), noexec + QStringLiteral("/KlavoUSB/klavo.exe"),
                    {QStringLiteral("--version")})
                 .codice,
             -1);
    e = Esegui(casa.path(), QStringLiteral("sh"),
               {noexec + QStringLiteral("/KlavoUSB.exe"), QStringLiteral("--version")});
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita.trimmed(), QStringLiteral("Klavo 2.3.0"));
    QVERIFY(!QDir(casa.filePath(QStringLiteral(".cache/KlavoUSB")))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                 .isEmpty());
}

void TestKlavoUSB::gestoreDischi() {
    // The desktop's handler for attached disks, with a small portable folder.
    Portatile p;
    const QString& casa = p.casa.path();
    const QString& disco = p.disco;
    const QString segno = p.casa.filePath(QStringLiteral("eseguito"));

    // The portable Klavo's files: one it changes, one it removes, and a link that it must not
    // write through.
    prova::Scrivi(disco + QStringLiteral("/Setting.dat"), "vecchie");
    prova::Scrivi(disco + QStringLiteral("/drv.dll"), "x");
    const QString fuori = p.casa.filePath(QStringLiteral("fuori"));
    prova::Scrivi(fuori, "intatto");
    QVERIFY(QFile::link(fuori, disco + QStringLiteral("/alarm.jpg")));
    Esito e = Esegui(casa, p.avvio, {p.radice});
    QCOMPARE(e.codice, 3);
    QVERIFY2(e.uscita.startsWith(p.casa.filePath(QStringLiteral(".cache/KlavoUSB/avvio."))),
             qPrintable(e.uscita));
    QVERIFY(!QFileInfo::exists(e.uscita.section(QLatin1Char('\n'), 0, 0)));
    QCOMPARE(prova::Leggi(disco + QStringLiteral("/Setting.dat")), QByteArray("nuove\n"));
    QVERIFY(!QFileInfo::exists(disco + QStringLiteral("/drv.dll")));
    QVERIFY(!QFileInfo(disco + QStringLiteral("/alarm.jpg")).isSymLink());
    QCOMPARE(prova::Leggi(disco + QStringLiteral("/alarm.jpg")), QByteArray("allarme\n"));
    QCOMPARE(prova::Leggi(fuori), QByteArray("intatto"));

    // Disks it did not make: refused, nothing of theirs run.
    const QByteArray intruso = "#!/bin/sh\ntouch '" + segno.toUtf8() + "'\n";
    const auto rifiutato = [&](const QString& disco_) {
        const Esito r = Esegui(casa, p.avvio, {disco_});
        QCOMPARE(r.codice, 1);
        QVERIFY2(r.errori.contains(QStringLiteral("non viene avviato")) ||
                     r.errori.contains(QStringLiteral("non c'è KlavoUSB")),
                 qPrintable(r.errori));
        QVERIFY(!QFileInfo::exists(segno));
    };
    // A program changed by one byte, or a library replaced.
    prova::Scrivi(disco + QStringLiteral("/klavo.exe"), p.programma + intruso);
    rifiutato(p.radice);
    prova::Scrivi(disco + QStringLiteral("/klavo.exe"), p.programma);
    prova::Scrivi(disco + QStringLiteral("/lib/libuno.so"), "librerie");
    rifiutato(p.radice);
    QFile::remove(disco + QStringLiteral("/lib/libuno.so"));
    rifiutato(p.radice);
    // A link to the right content elsewhere is read as its content; a pipe is not read at all.
    prova::Scrivi(p.casa.filePath(QStringLiteral("libuno")), "libreria");
    QVERIFY(QFile::link(p.casa.filePath(QStringLiteral("libuno")),
                        disco + QStringLiteral("/lib/libuno.so")));
    QCOMPARE(Esegui(casa, p.avvio, {p.radice}).codice, 3);
    QFile::remove(disco + QStringLiteral("/lib/libuno.so"));
    QVERIFY(mkfifo(QFile::encodeName(disco + QStringLiteral("/lib/libuno.so")).constData(), 0600) ==
            0);
    rifiutato(p.radice);
    // Another disk whose launchers and program are someone else's.
    const QString altro = p.casa.filePath(QStringLiteral("altro"));
    QVERIFY(QDir().mkpath(altro + QStringLiteral("/KlavoUSB")));
    for (const char* f : {"/KlavoUSB.exe", "/.KlavoUSB.exe", "/KlavoUSB/klavo.exe"}) {
        prova::Scrivi(altro + QLatin1String(f), intruso);
        QFile::setPermissions(altro + QLatin1String(f), QFile::ReadOwner | QFile::ExeOwner);
    }
    rifiutato(altro);
    rifiutato(p.casa.filePath(QStringLiteral("nessuno")));
    // Nothing of the refused runs is left in the cache.
    QCOMPARE(Copie(casa), QStringList());
}

void TestKlavoUSB::gestoreSoloFilePropri() {
    // A disk that passes the manifest, with what Qt or the loader would take up planted beside
    // the program: none of it reaches the copy, only the portable Klavo's own files by name.
    Portatile p;
    const QString& disco = p.disco;
    QVERIFY(QDir().mkpath(disco + QStringLiteral("/plugins/platforms")));
    for (const char* f : {"qt.conf", "qt6.conf", "libz.so.1", "libQt6Core.so.6", ".qt.conf",
                          "klavo.exe.conf", "plugins/platforms/libqxcb.so", "lib/libdue.so"})
        prova::Scrivi(disco + QLatin1Char('/') + QLatin1String(f),
                      "[Paths]\nPlugins=" + QFile::encodeName(disco) + "/plugins\n");
    prova::Scrivi(disco + QStringLiteral("/Setting.dat"), "impostazioni");
    QVERIFY(mkfifo(QFile::encodeName(disco + QStringLiteral("/drv.dll")).constData(), 0600) == 0);
    // And from outside, every variable that would make Qt or the loader look elsewhere.
    QStringList ambiente;
    for (const QString& v : usb::VariabiliCaricamento)
        ambiente.append(v + QStringLiteral("=") + disco + QStringLiteral("/plugins"));
    const Esito e = Esegui(p.casa.path(), p.avvio, {p.radice}, ambiente, p.radice);
    QCOMPARE(e.codice, 3);
    const QStringList righe = e.uscita.split(QLatin1Char('\n'));
    QVERIFY(righe.size() > 3);
    QCOMPARE(righe[1], QStringLiteral(". ./Setting.dat ./klavo.exe ./lib ./lib/libuno.so "));
    // Started from the home, not from the disk, with none of those variables.
    QCOMPARE(righe[2], p.casa.path());
    for (const QString& v : usb::VariabiliCaricamento)
        QVERIFY2(!e.uscita.contains(QLatin1Char('\n') + v + QLatin1Char('=')), qPrintable(v));
    QCOMPARE(prova::Leggi(disco + QStringLiteral("/Setting.dat")), QByteArray("nuove\n"));
    // What the program did not write stays as it was.
    QCOMPARE(prova::Leggi(disco + QStringLiteral("/qt6.conf")).left(8), QByteArray("[Paths]\n"));
}

void TestKlavoUSB::gestoreFermato_data() {
    QTest::addColumn<int>("segnale");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void TestKlavoUSB::gestoreFermato() {
    // The handler stopped while its program runs: the program is asked to end, what it wrote
    // goes back to the disk and the private copy goes. Killed outright, it leaves the copy,
    // which the next start removes once its program has ended too.
    QFETCH(int, segnale);
    Portatile p;
    const QString casa = p.casa.path();
    const QString numero = p.casa.filePath(QStringLiteral("numero"));
    QProcess gestore;
    Prepara(gestore, casa);
    gestore.start(p.avvio, {p.radice, QStringLiteral("attendi"), numero});
    QVERIFY(gestore.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(numero); }, 20000));
    const pid_t programma = prova::Leggi(numero).trimmed().toInt();
    QVERIFY(programma > 0);
    const auto fine = qScopeGuard([programma] { kill(programma, SIGKILL); });
    QCOMPARE(Copie(casa).size(), 1);
    kill(static_cast<pid_t>(gestore.processId()), segnale);
    QVERIFY(gestore.waitForFinished(10000));
    if (segnale != SIGKILL) {
        QCOMPARE(gestore.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gestore.exitCode(), 128 + segnale);
        QVERIFY(kill(programma, 0) != 0);
        QCOMPARE(Copie(casa), QStringList());
        QCOMPARE(prova::Leggi(p.disco + QStringLiteral("/Setting.dat")), QByteArray("fermate\n"));
        return;
    }
    QCOMPARE(Copie(casa).size(), 1);
    // While its program runs, the copy stays; once it has ended, the next start removes it.
    QCOMPARE(Esegui(casa, p.avvio, {p.radice}).codice, 3);
    QCOMPARE(Copie(casa).size(), 1);
    kill(programma, SIGKILL);
    QVERIFY(QTest::qWaitFor([programma] { return kill(programma, 0) != 0; }, 5000));
    QCOMPARE(Esegui(casa, p.avvio, {p.radice}).codice, 3);
    QCOMPARE(Copie(casa), QStringList());
}

void TestKlavoUSB::discoPiantato() {
#ifdef KLAVO_SANITIZZATO
    QSKIP("Con AddressSanitizer un programma rifiuta una libreria in LD_PRELOAD: il caso si esegue "
          "nella compilazione ordinaria.");
#endif
    // The real package's portable Klavo, on a disk that holds beside it a stranger's platform
    // plugin with a qt6.conf pointing Qt at it (read before qt.conf), the library Qt's own need
    // (beside the program, at the disk's root, which is the working folder, and for
    // LD_LIBRARY_PATH), and an environment naming them and a library to preload: the genuine
    // program runs, and nothing of the disk's; stopped, the handler leaves no copy.
    if (!QFileInfo::exists(Pacchetto))
        QSKIP("_KlavoUSB.exe non costruito");
    QTemporaryDir casa_;
    const QString casa = casa_.path();
    const QString radice = casa_.filePath(QStringLiteral("Disco"));
    QVERIFY(QDir().mkpath(radice));
    Esito e = Pacchetto_(
        casa, usb::RigaComando(Pacchetto, radice, usb::AvvioAutomatico::ListaMenu, false));
    QVERIFY2(e.codice == 0, qPrintable(e.errori));
    const QString disco = radice + QStringLiteral("/KlavoUSB");
    const QString estranei = disco + QStringLiteral("/estranei");
    QVERIFY(QDir().mkpath(estranei + QStringLiteral("/platforms")));
    QVERIFY(QFile::copy(QStringLiteral(KLAVO_ESTRANEO),
                        estranei + QStringLiteral("/platforms/libqoffscreen.so")));
    for (const QString& f :
         {estranei + QStringLiteral("/libz.so.1"), disco + QStringLiteral("/libz.so.1"),
          radice + QStringLiteral("/libz.so.1"), casa + QStringLiteral("/fuori/libestraneo.so")}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QVERIFY(QFile::copy(QStringLiteral(KLAVO_SEGNO), f));
    }
    prova::Scrivi(disco + QStringLiteral("/qt6.conf"),
                  "[Paths]\nPrefix=" + QFile::encodeName(disco) + "\nPlugins=estranei\n");

    QProcess gestore;
    Prepara(
        gestore, casa,
        {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
         QStringLiteral("LD_PRELOAD=") + casa + QStringLiteral("/fuori/libestraneo.so"),
         QStringLiteral("LD_LIBRARY_PATH=") + estranei,
         QStringLiteral("QT_PLUGIN_PATH=") + estranei,
         QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH=") + estranei + QStringLiteral("/platforms")},
        radice);
    gestore.start(usb::FileAvvioUtente(casa + QStringLiteral("/.local/share")), {radice});
    QVERIFY(gestore.waitForStarted());
    // The genuine program, started, writes its settings into its folder.
    const QString cache = casa + QStringLiteral("/.cache/KlavoUSB/");
    const bool avviato = QTest::qWaitFor(
        [&] {
            const QStringList c = Copie(casa);
            return gestore.state() != QProcess::Running ||
                   (c.size() == 1 &&
                    QFileInfo::exists(cache + c.front() + QStringLiteral("/KlavoUSB/Setting.dat")));
        },
        60000);
    const QString errori = QString::fromUtf8(gestore.readAllStandardError());
    QVERIFY2(avviato && gestore.state() == QProcess::Running, qPrintable(errori));
    kill(static_cast<pid_t>(gestore.processId()), SIGTERM);
    QVERIFY(gestore.waitForFinished(30000));
    QCOMPARE(gestore.exitCode(), 128 + SIGTERM);
    QVERIFY(QFileInfo::exists(disco + QStringLiteral("/Setting.dat")));
    QCOMPARE(Copie(casa), QStringList());
    // The handler's own tools took the preloaded library, which nothing can spare them; the
    // program did not, and nothing of the disk's was loaded at all.
    const QString segni = QString::fromUtf8(prova::Leggi(casa + QStringLiteral("/estraneo")));
    for (const QString& riga : segni.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(!riga.startsWith(cache) && !riga.contains(radice), qPrintable(riga));
}

QTEST_MAIN(TestKlavoUSB)
#include "test_klavousb.moc"
