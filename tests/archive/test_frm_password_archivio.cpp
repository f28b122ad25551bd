// The archive password dialog for real, headless: its three purposes, every message, the file
// on disk (scrambled, owner only, one line), and files that cannot be trusted or written.

#include "archive/Frm_Archivio.h"
#include "archive/Frm_PasswordArchivio.h"
#include "archive/PasswordArchivio.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/Montaggi.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace klavo;
using namespace klavo::archivio;

class TestFrmPasswordArchivio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statoIniziale();
    void impostazione_data();
    void impostazione();
    void cambio_data();
    void cambio();
    void eliminazione();
    void chiusuraSenzaEffetti();
    void fileInaffidabile_data();
    void fileInaffidabile();
    void scritturaImpossibile();
};

namespace {

const QString Titolo = QStringLiteral("Archivio");
const QString Domanda = QStringLiteral("Password già impostata. Cambiarla?");
const QString DomandaElimina =
    QStringLiteral("Attenzione: qualsiasi utente potrà visualizzare l'Archivio!\r\n\r\n"
                   "Rimuovere la protezione?");

Frm_PasswordArchivio* Dialogo() {
    return finestre::SeCaricata<Frm_PasswordArchivio>();
}

// Types into a box and presses Enter, as the user does.
void Invio(QLineEdit* casella, const QString& testo) {
    casella->clear();
    QTest::keyClicks(casella, testo);
    QTest::keyClick(casella, Qt::Key_Return);
}

// The dialog of Cmd_Password, with OK to the change question when a password is set.
Frm_PasswordArchivio* ApriProtezione(PiattaformaProva& p) {
    if (ArchivioProtetto(CartellaWindows))
        p.Rispondi(Risposta::OK);
    Frm_PasswordArchivio::GestisciProtezione();
    Frm_PasswordArchivio* d = Dialogo();
    if (d)
        QApplication::setActiveWindow(d);
    return d;
}

QByteArray Chiaro() {
    QByteArray dati = prova::Leggi(FilePassword(CartellaWindows));
    RimescolaDati(dati, SemePasswordArchivio);
    return dati;
}

void Rimuovi() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The access dialog as it first shows: one box for the password, shown as stars, the second box
// and its label disabled and grey, no removal button.
void TestFrmPasswordArchivio::statoIniziale() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("x"));
    p.QuandoModale([](QDialog& dialogo) {
        auto& d = static_cast<Frm_PasswordArchivio&>(dialogo);
        QCOMPARE(d.windowTitle(), QStringLiteral("Accesso"));
        QCOMPARE(d.Label1->text(), QStringLiteral("Password archivio:"));
        QCOMPARE(d.Label2->text(), QStringLiteral("Conferma:"));
        QVERIFY(!d.Label2->isEnabled() && !d.Txt_Conferma->isEnabled());
        QCOMPARE(d.Txt_Conferma->palette().color(QPalette::Disabled, QPalette::Base),
                 d.style()->standardPalette().color(QPalette::Button));
        QCOMPARE(d.Txt_Conferma->toolTip(), QStringLiteral("Invio per OK"));
        QCOMPARE(d.Txt_Password->echoMode(), QLineEdit::Password);
        QVERIFY(d.Cmd_Elimina->isHidden());
        QCOMPARE(d.Cmd_Elimina->text(), QStringLiteral("Elimina password"));
        QCOMPARE(d.Cmd_Elimina->toolTip(), QStringLiteral("Elimina la protezione all'Archivio"));
        QCOMPARE(d.focusWidget(), d.Txt_Password);
        // Escape is not a way out: only the close box cancels.
        QTest::keyClick(d.Txt_Password, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        d.close();
    });
    QVERIFY(!Frm_PasswordArchivio::VerificaAccesso());
    QCOMPARE(p.RispostePendenti(), 0);
    QVERIFY(p.messaggi.isEmpty());
}

void TestFrmPasswordArchivio::impostazione_data() {
    QTest::addColumn<QString>("prima");
    QTest::addColumn<QString>("seconda");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<QString>("fuoco");
    QTest::newRow("tre lettere") << "abc"
                                 << "abc"
                                 << "L'archivio è protetto con password 'abc'."
                                 << "";
    QTest::newRow("diverse per una lettera") << "abcd"
                                             << "abce"
                                             << "Le due password sono diverse!"
                                             << "Txt_Conferma";
    QTest::newRow("diverse per le maiuscole") << "abc"
                                              << "aBc"
                                              << "Le due password sono diverse!"
                                              << "Txt_Conferma";
    QTest::newRow("prima vuota") << ""
                                 << "abc"
                                 << "Digitare la password dell'Archivio."
                                 << "Txt_Password";
    QTest::newRow("seconda vuota") << "abc"
                                   << ""
                                   << "Confermare la password per l'Archivio."
                                   << "Txt_Conferma";
}

// A first password: written only when both boxes hold the same text; Enter in the first box
// only moves on to the second. The file is the password and CR LF, scrambled, owner only; the
// next opening of the archive asks for it.
void TestFrmPasswordArchivio::impostazione() {
    QFETCH(QString, prima);
    QFETCH(QString, seconda);
    QFETCH(QString, messaggio);
    QFETCH(QString, fuoco);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_PasswordArchivio* d = ApriProtezione(p);
    QVERIFY(d && d->isVisible() && !d->isModal());
    QCOMPARE(d->windowTitle(), QStringLiteral("Password Archivio"));
    QCOMPARE(d->Label2->text(), QStringLiteral("Conferma:"));
    QVERIFY(d->Txt_Conferma->isEnabled() && d->Label2->isEnabled());
    QVERIFY(d->Cmd_Elimina->isHidden());

    Invio(d->Txt_Password, prima);
    QCOMPARE(QApplication::focusWidget(), d->Txt_Conferma);
    QVERIFY(p.messaggi.isEmpty());
    Invio(d->Txt_Conferma, seconda);
    QCOMPARE(p.TestiMessaggi(), QStringList{messaggio});
    QCOMPARE(p.messaggi[0].titolo, Titolo);
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);

    if (!fuoco.isEmpty()) {
        QVERIFY(!ArchivioProtetto(CartellaWindows));
        QCOMPARE(Dialogo(), d);
        QCOMPARE(QApplication::focusWidget()->objectName(), fuoco);
        return;
    }
    QCOMPARE(Chiaro(), QByteArray("abc\r\n"));
    QVERIFY(prova::Leggi(FilePassword(CartellaWindows)) != QByteArray("abc\r\n"));
    // Nobody but its owner may read it.
    QCOMPARE(QFileInfo(FilePassword(CartellaWindows)).permissions() & 0x00FF, 0);
    QVERIFY(!Dialogo());
    Rimuovi();

    // The next opening asks for it.
    p.QuandoModale([](QDialog& dialogo) {
        auto& a = static_cast<Frm_PasswordArchivio&>(dialogo);
        QCOMPARE(a.windowTitle(), QStringLiteral("Accesso"));
        Invio(a.Txt_Password, QStringLiteral("abc"));
    });
    Frm_Archivio::Apri();
    QCOMPARE(p.modaliMostrati, QStringList{"Frm_PasswordArchivio"});
    QVERIFY(AccessoArchivio);
    QVERIFY(finestre::SeCaricata<Frm_Archivio>());
}

void TestFrmPasswordArchivio::cambio_data() {
    QTest::addColumn<QString>("vecchia");
    QTest::addColumn<QString>("nuova");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<QString>("titolo");
    QTest::addColumn<QString>("memorizzata");
    QTest::newRow("giusta") << "Vecchia"
                            << "Nuova"
                            << "La nuova password dell'Archivio è 'Nuova'."
                            << "Archivio"
                            << "Nuova";
    QTest::newRow("vecchia sbagliata") << "vecchia"
                                       << "Nuova"
                                       << "Password non valida."
                                       << "Klavo"
                                       << "Vecchia";
    QTest::newRow("nuova vuota") << "Vecchia"
                                 << ""
                                 << "Digitare la nuova password."
                                 << "Archivio"
                                 << "Vecchia";
    QTest::newRow("vecchia vuota") << ""
                                   << "Nuova"
                                   << "Digitare la password dell'Archivio."
                                   << "Archivio"
                                   << "Vecchia";
}

// A change: the question first (Cancel opens nothing), then the old and the new password, which
// are not compared with each other; a wrong old password keeps the stored one.
void TestFrmPasswordArchivio::cambio() {
    QFETCH(QString, vecchia);
    QFETCH(QString, nuova);
    QFETCH(QString, messaggio);
    QFETCH(QString, titolo);
    QFETCH(QString, memorizzata);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("Vecchia"));

    p.Rispondi(Risposta::Annulla);
    Frm_PasswordArchivio::GestisciProtezione();
    QVERIFY(!Dialogo());
    QCOMPARE(p.TestiMessaggi(), QStringList{Domanda});
    QCOMPARE(p.messaggi[0].titolo, Titolo);
    QCOMPARE(p.messaggi[0].icona, Icona::Domanda);
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::OKAnnulla);
    p.messaggi.clear();

    Frm_PasswordArchivio* d = ApriProtezione(p);
    QVERIFY(d && d->isVisible() && !d->isModal());
    QCOMPARE(d->windowTitle(), QStringLiteral("Cambia password Archivio"));
    QCOMPARE(d->Label2->text(), QStringLiteral("Nuova Password:"));
    QVERIFY(d->Txt_Conferma->isEnabled() && d->Cmd_Elimina->isVisible());
    p.messaggi.clear();

    d->Txt_Password->setText(vecchia);
    Invio(d->Txt_Conferma, nuova);
    QCOMPARE(p.TestiMessaggi(), QStringList{messaggio});
    QCOMPARE(p.messaggi[0].titolo, titolo);
    QCOMPARE(p.messaggi[0].icona,
             messaggio.startsWith("Password non") ? Icona::Errore : Icona::Informazione);
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), std::optional<QString>(memorizzata));
    QCOMPARE(!Dialogo(), memorizzata == "Nuova");
}

// Removal: the password first, then a question; No keeps the protection, Yes deletes the file and
// the archive opens without asking.
void TestFrmPasswordArchivio::eliminazione() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("Chiave"));
    Frm_PasswordArchivio* d = ApriProtezione(p);
    QVERIFY(d);
    p.messaggi.clear();

    d->Cmd_Elimina->click();
    d->Txt_Password->setText(QStringLiteral("chiave"));
    d->Cmd_Elimina->click();
    d->Txt_Password->setText(QStringLiteral("Chiave"));
    p.Rispondi(Risposta::No);
    d->Cmd_Elimina->click();
    QCOMPARE(p.TestiMessaggi(), (QStringList{"Digitare la password dell'archivio.",
                                             "Password non valida.", DomandaElimina}));
    QCOMPARE(p.messaggi[1].titolo, Titolo);
    QCOMPARE(p.messaggi[1].icona, Icona::Errore);
    QCOMPARE(p.messaggi[2].icona, Icona::Esclamazione);
    QCOMPARE(p.messaggi[2].pulsanti, Pulsanti::SiNo);
    QVERIFY(ArchivioProtetto(CartellaWindows));
    QCOMPARE(Dialogo(), d);

    p.Rispondi(Risposta::Si);
    d->Cmd_Elimina->click();
    QVERIFY(!ArchivioProtetto(CartellaWindows));
    QVERIFY(!Dialogo());
    Rimuovi();

    p.messaggi.clear();
    Frm_Archivio::Apri();
    QVERIFY(p.modaliMostrati.isEmpty());
    QVERIFY(AccessoArchivio);
}

// The close box cancels: in the set and change purposes nothing is written; in the access check
// the archive stays closed. Reading the file, however often, leaves its bytes as they were.
void TestFrmPasswordArchivio::chiusuraSenzaEffetti() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_PasswordArchivio* d = ApriProtezione(p);
    d->Txt_Password->setText(QStringLiteral("abc"));
    d->Txt_Conferma->setText(QStringLiteral("abc"));
    d->close();
    QVERIFY(!Dialogo());
    QVERIFY(!ArchivioProtetto(CartellaWindows));
    Rimuovi();

    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("Chiave"));
    const QByteArray prima = prova::Leggi(FilePassword(CartellaWindows));
    d = ApriProtezione(p);
    d->Txt_Password->setText(QStringLiteral("Chiave"));
    d->Txt_Conferma->setText(QStringLiteral("Altra"));
    d->close();
    QVERIFY(!Dialogo());
    Rimuovi();

    for (const char* digitata : {"Chiave", "Chiave"}) {
        p.QuandoModale([digitata](QDialog& dialogo) {
            Invio(static_cast<Frm_PasswordArchivio&>(dialogo).Txt_Password,
                  QString::fromLatin1(digitata));
        });
        QVERIFY(Frm_PasswordArchivio::VerificaAccesso());
        Rimuovi();
    }
    QCOMPARE(prova::Leggi(FilePassword(CartellaWindows)), prima);
    QVERIFY(p.messaggi.size() == 1); // the change question only
}

void TestFrmPasswordArchivio::fileInaffidabile_data() {
    QTest::addColumn<QByteArray>("chiaro");
    QTest::addColumn<QString>("digitata");
    QTest::newRow("vuoto") << QByteArray() << "";
    QTest::newRow("password vuota") << QByteArray("\r\n") << "";
    QTest::newRow("prima riga vuota") << QByteArray("\r\nChiave\r\n") << "";
    QTest::newRow("solo un a capo") << QByteArray("\n") << "";
    // Where the first line could be typed, it is.
    QTest::newRow("un byte") << QByteArray("x") << "x";
    QTest::newRow("senza fine riga") << QByteArray("Chiave") << "Chiave";
    QTest::newRow("NUL") << QByteArray("Chi\0ave\r\n", 9) << "Chi";
    QTest::newRow("20 MB") << QByteArray(20 << 20, 'a') + "\r\n"
                           << "a";
    QByteArray casuale(4096, '\0');
    quint32 stato = 12345;
    for (char& b : casuale) {
        stato = stato * 1103515245u + 12345u;
        b = static_cast<char>(stato >> 24);
    }
    QTest::newRow("casuale") << casuale << "x";
}

// A password file emptied or damaged by hand never grants access: the message names the file and
// says how to remove the protection.
void TestFrmPasswordArchivio::fileInaffidabile() {
    QFETCH(QByteArray, chiaro);
    QFETCH(QString, digitata);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    RimescolaDati(chiaro, SemePasswordArchivio);
    prova::Scrivi(FilePassword(CartellaWindows), chiaro);

    p.QuandoModale([digitata](QDialog& dialogo) {
        auto& d = static_cast<Frm_PasswordArchivio&>(dialogo);
        Invio(d.Txt_Password, digitata);
        QVERIFY(d.isVisible());
        QCOMPARE(d.focusWidget(), d.Txt_Password);
        d.close();
    });
    QVERIFY(!Frm_PasswordArchivio::VerificaAccesso());
    QCOMPARE(p.messaggi.size(), 1);
    const QString file = FilePassword(CartellaWindows);
    QCOMPARE(p.messaggi[0].testo,
             QStringLiteral("Il file della password dell'Archivio \"%1\" è vuoto o danneggiato: "
                            "impossibile verificare la password.\r\nPer togliere la protezione "
                            "all'Archivio cancellare il file \"%1\".")
                 .arg(file));
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
}

// A full disk: the message names the file and its cause, nothing is written and the dialog stays.
void TestFrmPasswordArchivio::scritturaImpossibile() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    prova::DiscoPieno disco(CartellaWindows);
    if (!disco.Montato())
        QSKIP("serve root per montare un tmpfs");
    disco.Riempi();
    Frm_PasswordArchivio* d = ApriProtezione(p);
    d->Txt_Password->setText(QStringLiteral("abc"));
    Invio(d->Txt_Conferma, QStringLiteral("abc"));
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY2(p.messaggi[0].testo.contains(FilePassword(CartellaWindows)),
             qPrintable(p.messaggi[0].testo));
    QVERIFY(p.messaggi[0].testo.contains(QStringLiteral("Spazio su disco esaurito.")));
    QVERIFY(!ArchivioProtetto(CartellaWindows));
    QCOMPARE(Dialogo(), d);
    d->close();
    Rimuovi();
}

QTEST_MAIN(TestFrmPasswordArchivio)
#include "test_frm_password_archivio.moc"
