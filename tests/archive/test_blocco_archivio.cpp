// The privacy settings and what they do to the password archive: the "Sicurezza..." dialog and
// its file, a password copied from the archive leaving the clipboard marked, and the archive
// closing when the screen locks (a session bus of the test's own, the signal sent by dbus-send)
// or after the idle minutes, with what was typed saved and the password asked again.

#include "archive/Archivio.h"
#include "archive/BloccoArchivio.h"
#include "archive/Frm_Archivio.h"
#include "archive/Frm_PasswordArchivio.h"
#include "archive/PasswordArchivio.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Sicurezza.h"
#include "shell/Frm_Principale.h"
#include "shell/Frm_Sicurezza.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace klavo;
using namespace klavo::archivio;

class TestBloccoArchivio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void dialogoSicurezza();
    void fileSicurezza_data();
    void fileSicurezza();
    void copiaDallArchivio();
    void bloccoConLoSchermo();
    void bloccoDopoProtezione_data();
    void bloccoDopoProtezione();
    void bloccoPerInattivita();

private:
    QProcess bus_;
};

namespace {

const QString Password = QStringLiteral("Chiave di casa");

// Opens the archive window, typing the archive password when it is asked.
Frm_Archivio* Apri(PiattaformaProva& p) {
    if (ArchivioProtetto(CartellaWindows))
        p.QuandoModale([](QDialog& d) {
            auto& a = static_cast<Frm_PasswordArchivio&>(d);
            a.Txt_Password->setText(Password);
            QTest::keyClick(a.Txt_Password, Qt::Key_Return);
        });
    Frm_Archivio::Apri();
    return finestre::SeCaricata<Frm_Archivio>();
}

QStringList Url() {
    Archivio a(CartellaWindows);
    a.Apri();
    QStringList url;
    for (const Registrazione& r : a.Dati().Tutte())
        url.append(r[CampoURL]);
    a.Chiudi();
    return url;
}

void SchermoBloccato() {
    QCOMPARE(QProcess::execute(QStringLiteral("dbus-send"),
                               {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                QStringLiteral("/org/freedesktop/ScreenSaver"),
                                QStringLiteral("org.freedesktop.ScreenSaver.ActiveChanged"),
                                QStringLiteral("boolean:true")}),
             0);
}

} // namespace

void TestBloccoArchivio::initTestCase() {
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address")});
    QVERIFY(bus_.waitForReadyRead(5000));
    const QByteArray indirizzo = bus_.readLine().trimmed();
    QVERIFY(!indirizzo.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", indirizzo);
}

void TestBloccoArchivio::cleanupTestCase() {
    bus_.kill();
    bus_.waitForFinished();
}

// Opzioni > Sicurezza...: the defaults, each box named for a screen reader by its label, OK
// writing Sicurezza.dat byte for byte (Setting.dat untouched), Annulla nothing.
void TestBloccoArchivio::dialogoSicurezza() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    auto& principale = finestre::Finestra<Frm_Principale>();
    QCOMPARE(principale.Mnu_Sicurezza->text(), QStringLiteral("Sic&urezza..."));
    p.QuandoModale([](QDialog& d) {
        auto& s = static_cast<Frm_Sicurezza&>(d);
        QCOMPARE(s.windowTitle(), QStringLiteral("Sicurezza"));
        QCOMPARE(s.Spn_Appunti->value(), 20);
        QVERIFY(s.Chk_Schermo->isChecked());
        QCOMPARE(s.Spn_Inattivita->value(), 0);
        QCOMPARE(s.Spn_Inattivita->text(), QStringLiteral("mai"));
        QCOMPARE(s.Lbl_Appunti->buddy(), s.Spn_Appunti);
        QCOMPARE(s.Lbl_Inattivita->buddy(), s.Spn_Inattivita);
        QCOMPARE(s.Spn_Copie->value(), 10);
        QCOMPARE(s.Lbl_Copie->buddy(), s.Spn_Copie);
        s.Spn_Appunti->setValue(45);
        s.Chk_Schermo->setChecked(false);
        s.Spn_Inattivita->setValue(10);
        s.Spn_Copie->setValue(3);
        s.Cmd_OK->click();
    });
    principale.Mnu_Sicurezza->trigger();
    QCOMPARE(prova::Leggi(FileSicurezza()),
             QByteArray("SecondiAppunti=45\r\nBloccaConSchermo=False\r\nMinutiInattivita=10\r\n"
                        "CopieArchivio=3\r\n"));
    QVERIFY(!QFileInfo::exists(amb.programma(QStringLiteral("Setting.dat"))));

    p.QuandoModale([](QDialog& d) {
        auto& s = static_cast<Frm_Sicurezza&>(d);
        QCOMPARE(s.Spn_Appunti->value(), 45);
        QVERIFY(!s.Chk_Schermo->isChecked());
        s.Spn_Appunti->setValue(1);
        s.Cmd_Annulla->click();
    });
    principale.Mnu_Sicurezza->trigger();
    QCOMPARE(LeggiSicurezza().secondiAppunti, 45);
    QVERIFY(!finestre::SeCaricata<Frm_Sicurezza>());
}

void TestBloccoArchivio::fileSicurezza_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("secondi");
    QTest::addColumn<bool>("schermo");
    QTest::addColumn<int>("minuti");
    QTest::newRow("nessun file") << QByteArray() << 20 << true << 0;
    QTest::newRow("valori") << QByteArray("SecondiAppunti=0\r\nBloccaConSchermo=False\r\n"
                                          "MinutiInattivita=5\r\n")
                            << 0 << false << 5;
    QTest::newRow("fuori misura") << QByteArray("SecondiAppunti=-4\nMinutiInattivita=99999\n") << 0
                                  << true << MassimoMinutiInattivita;
    QTest::newRow("illeggibile") << QByteArray("SecondiAppunti=venti\r\n\xff\xfe=\r\n") << 20
                                 << true << 0;
}

void TestBloccoArchivio::fileSicurezza() {
    QFETCH(QByteArray, file);
    QFETCH(int, secondi);
    QFETCH(bool, schermo);
    QFETCH(int, minuti);
    prova::Ambiente amb;
    if (!file.isEmpty())
        prova::Scrivi(FileSicurezza(), file);
    QCOMPARE(LeggiSicurezza(), (ImpostazioniSicurezza{secondi, schermo, minuti}));
}

// Copia from the archive's password box puts a marked password; from another box plain text.
void TestBloccoArchivio::copiaDallArchivio() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte({{QStringLiteral("banca.example.it"), QStringLiteral("mario"),
                                 QStringLiteral("Gatto-Viola"), QString()}});
        a.Chiudi();
    }
    Frm_Archivio* f = Apri(p);
    QVERIFY(f);
    f->Txt_Password->setFocus();
    f->Txt_Password->selectAll();
    f->Mnu_Copia_Click();
    QCOMPARE(p.appunti, QStringLiteral("Gatto-Viola"));
    QVERIFY(p.appuntiPassword);
    f->Txt_URL->setFocus();
    f->Txt_URL->selectAll();
    f->Mnu_Copia_Click();
    QCOMPARE(p.appunti, QStringLiteral("banca.example.it"));
    QVERIFY(!p.appuntiPassword);
    f->close();
}

// The screen locks while a new record is being typed: it is saved without a question, the
// archive is closed and the window goes; the next opening asks the password.
void TestBloccoArchivio::bloccoConLoSchermo() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    ScriviPasswordArchivio(CartellaWindows, Password);
    Frm_Archivio* f = Apri(p);
    QVERIFY(f);
    QCOMPARE(p.modaliMostrati, QStringList{"Frm_PasswordArchivio"});
    p.messaggi.clear();
    f->Cmd_New->click();
    f->Txt_URL->setText(QStringLiteral("posta.example.it"));
    f->Txt_Password->setText(QStringLiteral("Rosso-2026"));
    SchermoBloccato();
    QTRY_VERIFY_WITH_TIMEOUT(!finestre::SeCaricata<Frm_Archivio>(), 5000);
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(Url(), QStringList{"posta.example.it"});

    // Without a password nothing closes by itself: there is nothing to ask again.
    EliminaPasswordArchivio(CartellaWindows);
    f = Apri(p);
    QVERIFY(f);
    SchermoBloccato();
    QTest::qWait(300);
    QCOMPARE(finestre::SeCaricata<Frm_Archivio>(), f);
    f->close();
}

void TestBloccoArchivio::bloccoDopoProtezione_data() {
    QTest::addColumn<QString>("come");
    QTest::addColumn<bool>("chiude");
    QTest::newRow("password impostata") << "password" << true;
    QTest::newRow("archivio cifrato") << "cifra" << true;
    QTest::newRow("password eliminata") << "elimina" << false;
}

// A password set, or the archive encrypted, while the window is open: from then on the screen's
// lock closes it, as it does an archive opened with a password; a password removed meanwhile
// leaves nothing to ask again, and nothing closes.
void TestBloccoArchivio::bloccoDopoProtezione() {
    QFETCH(QString, come);
    QFETCH(bool, chiude);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte({{QStringLiteral("banca.example.it"), QStringLiteral("mario"),
                                 QStringLiteral("Gatto-Viola"), QString()}});
        a.Chiudi();
    }
    if (come == QLatin1String("elimina"))
        ScriviPasswordArchivio(CartellaWindows, Password);
    Frm_Archivio* f = Apri(p);
    QVERIFY(f);
    if (come == QLatin1String("cifra")) {
        p.Rispondi(Risposta::OK);
        p.QuandoModale([](QDialog& d) {
            auto& a = static_cast<Frm_PasswordArchivio&>(d);
            a.Txt_Password->setText(Password);
            a.Txt_Conferma->setText(Password);
            QTest::keyClick(a.Txt_Conferma, Qt::Key_Return);
        });
        f->Mnu_Cifra->trigger();
        QVERIFY(f->Mnu_Cifra->isChecked());
    } else {
        if (come == QLatin1String("elimina"))
            p.Rispondi(Risposta::OK); // "Password già impostata. Cambiarla?"
        f->Cmd_Password->click();
        auto* d = finestre::SeCaricata<Frm_PasswordArchivio>();
        QVERIFY(d);
        d->Txt_Password->setText(Password);
        if (come == QLatin1String("elimina")) {
            p.Rispondi(Risposta::Si);
            d->Cmd_Elimina->click();
        } else {
            d->Txt_Conferma->setText(Password);
            QTest::keyClick(d->Txt_Conferma, Qt::Key_Return);
        }
        QCOMPARE(ArchivioProtetto(CartellaWindows), chiude);
    }
    SchermoBloccato();
    if (chiude) {
        QTRY_VERIFY_WITH_TIMEOUT(!finestre::SeCaricata<Frm_Archivio>(), 5000);
        // The next opening asks the password.
        p.modaliMostrati.clear();
        f = Apri(p);
        QVERIFY(f);
        QCOMPARE(p.modaliMostrati, QStringList{"Frm_PasswordArchivio"});
        QCOMPARE(f->Txt_Password->text(), QStringLiteral("Gatto-Viola"));
    } else {
        QTest::qWait(300);
        QCOMPARE(finestre::SeCaricata<Frm_Archivio>(), f);
    }
    f->close();
}

void TestBloccoArchivio::bloccoPerInattivita() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    ScriviPasswordArchivio(CartellaWindows, Password);
    ScriviSicurezza({20, false, 1});
    Frm_Archivio* f = Apri(p);
    QVERIFY(f);
    // The screen's lock is not asked for: nothing happens on it.
    SchermoBloccato();
    QTest::qWait(300);
    QVERIFY(finestre::SeCaricata<Frm_Archivio>());
    // A minute without input, of 50 ms here: a key starts the count again at that length.
    BloccoArchivio::ImpostaMinuto(std::chrono::milliseconds(50));
    QTest::keyClick(f, Qt::Key_Shift);
    QTRY_VERIFY_WITH_TIMEOUT(!finestre::SeCaricata<Frm_Archivio>(), 65000);
    BloccoArchivio::ImpostaMinuto(std::chrono::minutes(1));
}

QTEST_MAIN(TestBloccoArchivio)
#include "test_blocco_archivio.moc"
