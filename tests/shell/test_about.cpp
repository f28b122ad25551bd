// The about box: its texts and version, the marquee, the two links, OK, and the
// system-information button with and without a tool on the search path.

#include "common/Finestre.h"
#include "platform/Versione.h"
#include "shell/Frm_Principale.h"
#include "shell/frmAbout.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace klavo;

namespace {

const QString MsgNonDisponibili =
    QStringLiteral("Le informazioni sul sistema non sono attualmente disponibili.\r\n\r\nPer "
                   "averle, installare uno dei pacchetti hardinfo, kinfocenter, "
                   "gnome-control-center, cpu-x, gnome-system-monitor (ad esempio con il "
                   "comando \"sudo apt install hardinfo\").");

// A search path holding stand-ins of the given tools, for as long as the object lives.
class Percorso {
public:
    // The old PATH is saved, then each named tool is written as an owner-executable script holding
    // only a shebang line. PATH is then replaced by the temporary folder alone, so only these
    // files can be found. The destructor body restores PATH before the folder member is destroyed.
    explicit Percorso(const QStringList& strumenti) : vecchio_(qgetenv("PATH")) {
        for (const QString& s : strumenti) {
            QFile f(cartella_.filePath(s));
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\n");
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", cartella_.path().toLocal8Bit());
    }
    ~Percorso() { qputenv("PATH", vecchio_); }
    // The full path that the about box is expected to launch for tool s.
    QString file(const QString& s) const { return cartella_.filePath(s); }

private:
    QTemporaryDir cartella_;
    QByteArray vecchio_;
};

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void testiEVersione();
    void marquee();
    void collegamenti();
    void informazioniSistema_data();
    void informazioniSistema();
    void fileDeiCollegamenti();
};

void TestAbout::testiEVersione() {
    prova::Ambiente amb;
    Frm_Principale principale;
    QVERIFY(principale.Mnu_Informazioni_SU->isEnabled());
    principale.Mnu_Informazioni_SU->trigger();
    frmAbout* f = finestre::SeCaricata<frmAbout>();
    QVERIFY(f);
    QVERIFY(f->isVisible());
    QVERIFY(!f->isModal());
    QCOMPARE(f->windowTitle(), QStringLiteral("Informazioni su Klavo"));
    QCOMPARE(f->lblTitle->text(), QStringLiteral("Klavo"));
    QCOMPARE(f->lblVersion->text(), QStringLiteral("Versione 2.3.0"));
    QCOMPARE(QLatin1String(VersioneKlavo), QLatin1String("2.3.0"));
    QCOMPARE(f->Label1->text(), QStringLiteral("Sviluppo: ORVANE"));
    QCOMPARE(f->LblLicenza->text(), QStringLiteral("Licenza: GNU GPL, versione 3 o successiva"));
    QCOMPARE(f->Frame1->title(), QStringLiteral("Descrizione"));
    const QString dieci(10, QLatin1Char(' '));
    // The six items are joined by ten spaces into one line, which the marquee scrolls as a single
    // label.
    QCOMPARE(f->lblDescription->text(), QStringLiteral("Cripta / Decripta file e cartelle") +
                                            dieci + QStringLiteral("Genera Password") + dieci +
                                            QStringLiteral("Archivia Password") + dieci +
                                            QStringLiteral("Protegge documenti in real-time") +
                                            dieci + QStringLiteral("Realizzato da orvane") + dieci +
                                            QStringLiteral("klavo@orvane.it"));
    QCOMPARE(f->LblSito->text(), QStringLiteral("Home page ORVANE"));
    QCOMPARE(f->LblMail->text(), QStringLiteral("Invia una mail a ORVANE"));
    QCOMPARE(f->Picture1->toolTip(), QStringLiteral("TrueCrypt"));
    QCOMPARE(f->Picture2->toolTip(), QStringLiteral("Autoit"));
    QVERIFY(!f->picIcon->pixmap().isNull());
    QCOMPARE(f->cmdOK->text(), QStringLiteral("OK"));
    QCOMPARE(f->cmdSysInfo->text(), QStringLiteral("&System Info..."));
    QCOMPARE(f->findChildren<QFrame*>(QStringLiteral("Line1")).size(), 2);
    // The marquee starts as soon as the window opens, with one step every 50 ms.
    QVERIFY(f->Timer1->isActive());
    QCOMPARE(f->Timer1->interval(), 50);

    // A second opening shows the same window; OK unloads it.
    principale.Mnu_Informazioni_SU->trigger();
    // Triggering the menu item again reuses the loaded window rather than making a second one.
    // Clicking OK unloads it, so the lookup then returns null.
    QCOMPARE(finestre::SeCaricata<frmAbout>(), f);
    QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    QVERIFY(!finestre::SeCaricata<frmAbout>());
}

void TestAbout::marquee() {
    prova::Ambiente amb;
    frmAbout& f = finestre::Finestra<frmAbout>();
    f.show();
    // Positions are kept in twips, 15 to a pixel, so the frame's pixel width times 15 is the right
    // edge in twips.
    const int larghezza = f.Frame1->width() * 15;
    // The label's pixel position follows its twips.
    f.ImpostaSinistraDescrizione(3000);
    f.Timer1_Timer();
    QCOMPARE(f.SinistraDescrizione(), 2970);
    QCOMPARE(f.lblDescription->x(), 2970 / 15);

    // At the limit it still moves on; once past it, it re-enters beyond the right edge.
    const int limite = f.Limite();
    QVERIFY(limite <= frmAbout::LimiteDescrizione);
    QVERIFY(limite <= -f.lblDescription->width() * 15);
    // Starting from limite + 30, one tick lands exactly on limite. The tick after that, from
    // limite, wraps to the right edge plus 700, and the next one steps on to plus 670.
    f.ImpostaSinistraDescrizione(limite + 30);
    f.Timer1_Timer();
    QCOMPARE(f.SinistraDescrizione(), limite);
    f.Timer1_Timer();
    QCOMPARE(f.SinistraDescrizione(), larghezza + 700);
    f.Timer1_Timer();
    QCOMPARE(f.SinistraDescrizione(), larghezza + 670);

    // The timer drives it: it keeps moving while the window is open.
    const int prima = f.SinistraDescrizione();
    // Sixty twips are two ticks, about 100 ms at 50 ms each, so the 2 s timeout leaves ample room.
    QTRY_VERIFY_WITH_TIMEOUT(f.SinistraDescrizione() <= prima - 60, 2000);
}

void TestAbout::collegamenti() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    frmAbout& f = finestre::Finestra<frmAbout>();
    f.show();
    QTest::mouseClick(f.LblSito, Qt::LeftButton);
    QTest::mouseClick(f.LblMail, Qt::LeftButton);
    QTest::mouseClick(f.picIcon, Qt::LeftButton);
    // The test platform records each open request instead of opening anything. The icon and the
    // home-page label open the same shortcut, and none of the three records carries parameters, a
    // folder, or a message.
    QCOMPARE(p.fileAperti.size(), 3);
    const QString attesi[] = {amb.programma(QStringLiteral("orvane.url")),
                              amb.programma(QStringLiteral("mail.url")),
                              amb.programma(QStringLiteral("orvane.url"))};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(p.fileAperti[i].file, attesi[i]);
        QVERIFY(p.fileAperti[i].parametri.isEmpty());
        QVERIFY(p.fileAperti[i].cartella.isEmpty());
    }
    QVERIFY(p.messaggi.isEmpty());
}

// With several tools present the box picks by a fixed preference: hardinfo over all others, and
// both kinfocenter and gnome-control-center over gnome-system-monitor. With none present it starts
// nothing and shows a message.
void TestAbout::informazioniSistema_data() {
    QTest::addColumn<QStringList>("strumenti");
    QTest::addColumn<QString>("atteso");
    QTest::newRow("nessuno") << QStringList{} << QString();
    QTest::newRow("tutti") << QStringList{QStringLiteral("gnome-system-monitor"),
                                          QStringLiteral("cpu-x"),
                                          QStringLiteral("gnome-control-center"),
                                          QStringLiteral("kinfocenter"), QStringLiteral("hardinfo")}
                           << QStringLiteral("hardinfo");
    QTest::newRow("kde") << QStringList{QStringLiteral("gnome-system-monitor"),
                                        QStringLiteral("kinfocenter")}
                         << QStringLiteral("kinfocenter");
    QTest::newRow("gnome") << QStringList{QStringLiteral("gnome-system-monitor"),
                                          QStringLiteral("gnome-control-center")}
                           << QStringLiteral("gnome-control-center");
    QTest::newRow("ultimo") << QStringList{QStringLiteral("gnome-system-monitor")}
                            << QStringLiteral("gnome-system-monitor");
}

void TestAbout::informazioniSistema() {
    QFETCH(QStringList, strumenti);
    QFETCH(QString, atteso);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    const Percorso percorso(strumenti);
    frmAbout& f = finestre::Finestra<frmAbout>();
    f.show();
    QTest::mouseClick(f.cmdSysInfo, Qt::LeftButton);
    if (atteso.isEmpty()) {
        QVERIFY(p.comandiAvviati.isEmpty());
        // When no tool is found, exactly one message is shown, with no icon and the title Klavo.
        QCOMPARE(p.TestiMessaggi(), QStringList{MsgNonDisponibili});
        QCOMPARE(p.messaggi[0].icona, Icona::Nessuna);
        QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Klavo"));
        return;
    }
    QVERIFY(p.messaggi.isEmpty());
    // The command is the tool's full path in double quotes. Only gnome-control-center gets an
    // argument, " info-overview".
    const QString comando =
        QLatin1Char('"') + percorso.file(atteso) + QLatin1Char('"') +
        (atteso == QLatin1String("gnome-control-center") ? QStringLiteral(" info-overview")
                                                         : QString());
    QCOMPARE(p.comandiAvviati, QStringList{comando});
}

void TestAbout::fileDeiCollegamenti() {
    // The shortcut files of the program folder, as the build lays them beside the program.
    QCOMPARE(prova::Leggi(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/orvane.url")),
             QByteArray("[InternetShortcut]\r\nURL=https://www.orvane.it/klavo\r\n"));
    QCOMPARE(prova::Leggi(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/mail.url")),
             QByteArray("[InternetShortcut]\r\nURL=mailto:klavo@orvane.it\r\n"));
}

// QTEST_MAIN makes a full application object, which the widgets under test need.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
