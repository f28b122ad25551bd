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

#include <unistd.h>

using namespace klavo;

namespace {

const QString MsgRadice =
    QStringLiteral("Immettere la cartella radice del disco portatile (ad esempio 'E:').");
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
};

void TestKlavoUSB::finestra() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Principale& principale = finestre::Finestra<Frm_Principale>();
    p.QuandoModale([&](QDialog& d) {
        auto& f = static_cast<FrmKlavoUSB&>(d);
        QCOMPARE(f.windowTitle(), QStringLiteral("KlavoUSB"));
        QCOMPARE(f.Frame1->title(), QStringLiteral("Readme1!"));
        QCOMPARE(f.Label1->text(), QStringLiteral("KlavoUSB"));
        QCOMPARE(f.Label2->text(), QStringLiteral("Driverless version"));
        QCOMPARE(f.Label3->text(), QStringLiteral("Leggere prima dell'utilizzo"));
        QVERIFY(f.Label4->text().startsWith(
            QStringLiteral("KlavoUSB è la versione di Klavo completamente driverless.")));
        QVERIFY(f.Label5->text().endsWith(
            QStringLiteral("possono danneggiare i chip di archiviazione.")));
        QCOMPARE(f.Frame2->title(), QStringLiteral("Impostazioni"));
        QCOMPARE(f.Label6->text(), QStringLiteral("Crea il file su (ad es. E:)"));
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

        // The package there: started with the target as typed and the keyword, as a list.
        const QString pacchetto = amb.programma(QStringLiteral("_KlavoUSB.exe"));
        prova::Scrivi(pacchetto, "x");
        f.CmdCrea->click();
        QCOMPARE(p.programmiAvviati,
                 (QList<QStringList>{{pacchetto, "=q%w85,!!~)", "E:", "auto_nothing"}}));
        f.OptListMenu->click();
        f.Check1->click();
        f.CmdCrea->click();
        QCOMPARE(p.programmiAvviati.last(),
                 QStringList({pacchetto, "=q%w85,!!~)", "E:", "auto_listmenu", "/nascosto"}));
        f.OptList->click();
        f.Check1->click();
        f.CmdCrea->click();
        QCOMPARE(p.programmiAvviati.last(),
                 QStringList({pacchetto, "=q%w85,!!~)", "E:", "auto_list"}));
        // A start that fails says so.
        p.avviiRiusciti = false;
        f.CmdCrea->click();
        QCOMPARE(p.TestiMessaggi().last(),
                 QStringLiteral("Impossibile avviare il programma \"%1\".").arg(pacchetto));
        p.avviiRiusciti = true;
        // The window stays open.
        QVERIFY(f.isVisible());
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
    for (const char* f : {"klavo.exe", "klavo-registro", "qt.conf", "VLHLP.hlp", "mail.url",
                          "orvane.url", "tc/disk.ico", "lib/libQt6Core.so.6",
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
    const QString solid = QString::fromUtf8(prova::Leggi(usb::FileAzioneSolid(dati)));
    QVERIFY(solid.contains(QStringLiteral("X-KDE-Solid-Predicate=")));
    QVERIFY(solid.contains(QStringLiteral("Exec=\"%1\" %f\n").arg(avvio)));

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
    // Started the way a desktop's handler does.
    e = Esegui(casa.path(), avvio, {radice, QStringLiteral("--version")});
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita.trimmed(), QStringLiteral("Klavo 2.3.0"));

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

QTEST_MAIN(TestKlavoUSB)
#include "test_klavousb.moc"
