// The portable disk: the window FrmKlavoUSB and its command line, the package's reading of it,
// and the real package _KlavoUSB.exe run on a temporary target whose path holds blanks.

#include "common/Errore.h"
#include "common/Finestre.h"
#include "drives/klavousb/FrmKlavoUSB.h"
#include "drives/klavousb/PortatileUSB.h"
#include "platform/RigaComando.h"
#include "shell/Frm_Principale.h"
#include "tests/supporto/Ambiente.h"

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
#include <QTemporaryDir>
#include <QTest>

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

// Runs a program as a user of this home would, with no desktop and no library path of its own.
Esito Esegui(const QString& casa, const QString& programma, const QStringList& argomenti,
             const QStringList& altro = {}) {
    QProcess p;
    QProcessEnvironment amb;
    amb.insert(QStringLiteral("HOME"), casa);
    amb.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    for (const QString& a : altro)
        amb.insert(a.section(QLatin1Char('='), 0, 0), a.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(amb);
    p.setWorkingDirectory(casa);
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
    // The desktop's handler for attached disks, with a small portable folder whose program says
    // where it runs and changes its settings.
    QTemporaryDir casa;
    const QString sorgente = casa.filePath(QStringLiteral("pacchetto"));
    const QString radice = casa.filePath(QStringLiteral("disco uno"));
    const QString dati = casa.filePath(QStringLiteral(".local/share"));
    const QString segno = casa.filePath(QStringLiteral("eseguito"));
    QVERIFY(QDir().mkpath(sorgente + QStringLiteral("/lib")) && QDir().mkpath(radice));
    const QByteArray programma = "#!/bin/sh\n"
                                 "d=$(dirname \"$0\")\n"
                                 "echo \"$d\"\n"
                                 "echo nuove >\"$d/Setting.dat\"\n"
                                 "echo allarme >\"$d/alarm.jpg\"\n"
                                 "rm -f \"$d/vecchio.dll\"\n"
                                 "exit 3\n";
    prova::Scrivi(sorgente + QStringLiteral("/klavo.exe"), programma);
    QFile::setPermissions(sorgente + QStringLiteral("/klavo.exe"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    prova::Scrivi(sorgente + QStringLiteral("/lib/libuno.so"), "libreria");
    // The action that earlier versions made for every volume goes.
    prova::Scrivi(usb::FileAzioneSolid(dati), "vecchia");
    usb::Installa(sorgente, {radice, usb::AvvioAutomatico::ListaMenu, false}, dati);
    QVERIFY(!QFileInfo::exists(usb::FileAzioneSolid(dati)));
    const QString avvio = usb::FileAvvioUtente(dati);
    const QString disco = radice + QStringLiteral("/KlavoUSB");

    // The portable Klavo's files: one it changes, one it removes, and a link that it must not
    // write through.
    prova::Scrivi(disco + QStringLiteral("/Setting.dat"), "vecchie");
    prova::Scrivi(disco + QStringLiteral("/vecchio.dll"), "x");
    const QString fuori = casa.filePath(QStringLiteral("fuori"));
    prova::Scrivi(fuori, "intatto");
    QVERIFY(QFile::link(fuori, disco + QStringLiteral("/alarm.jpg")));
    Esito e = Esegui(casa.path(), avvio, {radice});
    QCOMPARE(e.codice, 3);
    QVERIFY2(e.uscita.startsWith(casa.filePath(QStringLiteral(".cache/KlavoUSB/avvio."))),
             qPrintable(e.uscita));
    QVERIFY(!QFileInfo::exists(e.uscita.trimmed()));
    QCOMPARE(prova::Leggi(disco + QStringLiteral("/Setting.dat")), QByteArray("nuove\n"));
    QVERIFY(!QFileInfo::exists(disco + QStringLiteral("/vecchio.dll")));
    QVERIFY(!QFileInfo(disco + QStringLiteral("/alarm.jpg")).isSymLink());
    QCOMPARE(prova::Leggi(disco + QStringLiteral("/alarm.jpg")), QByteArray("allarme\n"));
    QCOMPARE(prova::Leggi(fuori), QByteArray("intatto"));

    // Disks it did not make: refused, nothing of theirs run.
    const QByteArray intruso = "#!/bin/sh\ntouch '" + segno.toUtf8() + "'\n";
    const auto rifiutato = [&](const QString& disco_) {
        const Esito r = Esegui(casa.path(), avvio, {disco_});
        QCOMPARE(r.codice, 1);
        QVERIFY2(r.errori.contains(QStringLiteral("non viene avviato")) ||
                     r.errori.contains(QStringLiteral("non c'è KlavoUSB")),
                 qPrintable(r.errori));
        QVERIFY(!QFileInfo::exists(segno));
    };
    // A program changed by one byte, or a library replaced.
    prova::Scrivi(disco + QStringLiteral("/klavo.exe"), programma + intruso);
    rifiutato(radice);
    prova::Scrivi(disco + QStringLiteral("/klavo.exe"), programma);
    prova::Scrivi(disco + QStringLiteral("/lib/libuno.so"), "librerie");
    rifiutato(radice);
    QFile::remove(disco + QStringLiteral("/lib/libuno.so"));
    rifiutato(radice);
    // A link to the right content elsewhere is read as its content; a pipe is not read at all.
    prova::Scrivi(casa.filePath(QStringLiteral("libuno")), "libreria");
    QVERIFY(QFile::link(casa.filePath(QStringLiteral("libuno")),
                        disco + QStringLiteral("/lib/libuno.so")));
    QCOMPARE(Esegui(casa.path(), avvio, {radice}).codice, 3);
    QFile::remove(disco + QStringLiteral("/lib/libuno.so"));
    QVERIFY(mkfifo(QFile::encodeName(disco + QStringLiteral("/lib/libuno.so")).constData(), 0600) ==
            0);
    rifiutato(radice);
    // Another disk whose launchers and program are someone else's.
    const QString altro = casa.filePath(QStringLiteral("altro"));
    QVERIFY(QDir().mkpath(altro + QStringLiteral("/KlavoUSB")));
    for (const char* f : {"/KlavoUSB.exe", "/.KlavoUSB.exe", "/KlavoUSB/klavo.exe"}) {
        prova::Scrivi(altro + QLatin1String(f), intruso);
        QFile::setPermissions(altro + QLatin1String(f), QFile::ReadOwner | QFile::ExeOwner);
    }
    rifiutato(altro);
    rifiutato(casa.filePath(QStringLiteral("nessuno")));
    // Nothing of the refused runs is left in the cache.
    QCOMPARE(QDir(casa.filePath(QStringLiteral(".cache/KlavoUSB")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_MAIN(TestKlavoUSB)
#include "test_klavousb.moc"
