// The password check-up on a small archive: exactly its weak, reused and user-equal records are
// found, each line names its record and reason, and no line holds a password.

#include "archive/Archivio.h"
#include "archive/ControlloPassword.h"
#include "archive/Frm_Archivio.h"
#include "archive/Frm_ControlloPassword.h"
#include "archive/cli/StrumentoArchivio.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "generator/cli/StrumentoPassword.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace klavo;
using namespace klavo::archivio;

namespace {

// Five records: one sound, one weak (a club), two sharing a strong password, one equal to its
// User ID, one holding its site's name.
const QList<Registrazione> Prova = {
    {QStringLiteral("https://banca.example.it"), QStringLiteral("mrossi"),
     QStringLiteral("Xk9#vP2q!Lm7"), QString()},
    {QStringLiteral("posta.example.it"), QStringLiteral("mario"), QStringLiteral("juventus"),
     QString()},
    {QStringLiteral("forum.example.org"), QStringLiteral("mario.rossi"),
     QStringLiteral("Tq7$wE1r@Zp4"), QString()},
    {QStringLiteral("negozio.example.com"), QStringLiteral("mario.rossi"),
     QStringLiteral("Tq7$wE1r@Zp4"), QStringLiteral("la stessa del forum")},
    {QStringLiteral("giochi.example.it"), QStringLiteral("RossiMario82"),
     QStringLiteral("rossimario82"), QString()},
    {QStringLiteral("https://www.fotografie.example.it/accesso"), QString(),
     QStringLiteral("Fotografie!Mare#2026x"), QString()},
};

// A scripted console for the command-line tools. LeggiPassword hands out the given lines in order,
// and Scrivi and Segnala keep standard output and warnings in separate lists, so each test can
// check each stream apart.
class Console final : public cli::Console {
public:
    explicit Console(QStringList righe = {}) : righe_(std::move(righe)) {}
    bool Interattiva() const override { return false; }
    // The prompt is ignored. Each call takes the next scripted line, and once the list is empty it
    // returns std::nullopt, which ends the input after the last line.
    std::optional<QString> LeggiPassword(const QString&) override {
        if (righe_.isEmpty())
            return std::nullopt;
        return righe_.takeFirst();
    }
    void Scrivi(const QString& riga) override { uscita.append(riga); }
    void Segnala(const QString& riga) override { errori.append(riga); }
    QStringList uscita, errori;

private:
    QStringList righe_;
};

} // namespace

class TestControlloPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // s.posizione is a zero-based index into Prova, so position 1 prints as "Registrazione 2". The
    // first record gives no line. Record 5 gives two lines, weak and equal to its User ID, so one
    // record can be reported for several reasons, each on its own line.
    void trovaEsattamente() {
        const QList<Segnalazione> trovate = ControllaPassword(Prova);
        QStringList righe;
        for (const Segnalazione& s : trovate)
            righe.append(TestoSegnalazione(s, Prova[s.posizione]));
        const QStringList attese = {
            QStringLiteral("Registrazione 2 (posta.example.it, mario): password debole (nome di "
                           "una squadra)"),
            QStringLiteral("Registrazione 3 (forum.example.org, mario.rossi): password usata "
                           "anche in un'altra registrazione"),
            QStringLiteral("Registrazione 4 (negozio.example.com, mario.rossi): password usata "
                           "anche in un'altra registrazione"),
            QStringLiteral("Registrazione 5 (giochi.example.it, RossiMario82): password debole "
                           "(nome utente o del sito)"),
            QStringLiteral("Registrazione 5 (giochi.example.it, RossiMario82): password uguale "
                           "allo User ID"),
            QStringLiteral("Registrazione 6 (https://www.fotografie.example.it/accesso): la "
                           "password contiene il nome del sito"),
        };
        // Joining both lists with a newline compares order as well as content, and a failure shows
        // the whole text.
        QCOMPARE(righe.join(QLatin1Char(10)), attese.join(QLatin1Char(10)));
        // No line may contain any record's password, ignoring case. The one exception is a
        // password equal to its User ID, like record 5's "rossimario82", because the line names
        // the User ID and so holds it anyway.
        for (const QString& riga : righe)
            for (const Registrazione& r : Prova)
                QVERIFY2(!riga.contains(r[CampoPassword], Qt::CaseInsensitive) ||
                             r[CampoPassword].compare(r[CampoUserID], Qt::CaseInsensitive) == 0,
                         qPrintable(riga));
    }

    // From the Archivio menu: the same lines, and a double click shows the record.
    void finestra() {
        prova::Ambiente amb;
        {
            archivio::Archivio a(CartellaWindows);
            a.Apri();
            a.Dati().AggiungiTutte(Prova);
            a.Chiudi();
        }
        Frm_Archivio::Apri();
        Frm_Archivio* f = finestre::SeCaricata<Frm_Archivio>();
        QVERIFY(f && f->isVisible());
        f->Mnu_ControlloPassword->trigger();
        auto* c = f->findChild<Frm_ControlloPassword*>();
        QVERIFY(c && c->isVisible());
        // Six lines but "5 su 6" in the summary: the summary counts records, and record 5 has two
        // lines.
        QCOMPARE(c->Lst_Risultati->count(), 6);
        QCOMPARE(c->Lbl_Sommario->text(),
                 QStringLiteral("Registrazioni da rivedere: 5 su 6. Doppio clic su una riga per "
                                "mostrarla."));
        // Row 3 is zero-based, so it is the fourth line, record 5's first. The double click moves
        // the archive window there, which Lbl_ID "5" and its User ID confirm.
        c->Lst_Risultati->setCurrentRow(3);
        c->Lst_Risultati_DblClick();
        QCOMPARE(f->Lbl_ID->text(), QStringLiteral("5"));
        QCOMPARE(f->Txt_UserID->text(), QStringLiteral("RossiMario82"));
        f->close();
        // Deferred deletions run now, so the scan below sees the data folder after the closed
        // window has been destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing of a password reached a file of the data folder but the archive itself.
        for (QDirIterator i(CartellaWindows, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
             i.hasNext();) {
            const QString file = i.next();
            // SysDat.dll is the archive file, which holds the passwords by design, so it is the
            // one file skipped.
            if (file.endsWith(QLatin1String("SysDat.dll")))
                continue;
            QVERIFY2(!prova::Leggi(file).contains("juventus"), qPrintable(file));
        }
    }

    // klavo-cli archivio controlla: the same lines on standard output.
    void rigaDiComando() {
        prova::Ambiente amb;
        {
            archivio::Archivio a(CartellaWindows);
            a.Apri();
            a.Dati().AggiungiTutte(Prova);
            a.Chiudi();
        }
        Console console;
        // Exit code 0, and one output line per report: six, starting with record 2, as in
        // trovaEsattamente.
        QCOMPARE(cli::EseguiArchivio({QStringLiteral("controlla")}, console), 0);
        QCOMPARE(console.uscita.size(), 6);
        QVERIFY(console.uscita[0].startsWith(QStringLiteral("Registrazione 2 (posta")));
        for (const QString& riga : console.uscita)
            QVERIFY(!riga.contains(QStringLiteral("juventus")));
    }

    // klavo-cli password valuta: one line out for each line in, never the password.
    void valuta() {
        // The second line ends in a carriage return, as from a CRLF file, yet it is rated like
        // plain "juventus". Each output line has tab-separated fields, the last being the reason
        // or "-" when there is none.
        Console console({QStringLiteral("password"), QStringLiteral("juventus\r"),
                         QStringLiteral("Xk9#vP2q!Lm7")});
        QCOMPARE(cli::EseguiPassword({QStringLiteral("valuta")}, console), 0);
        QCOMPARE(console.uscita, QStringList({QStringLiteral("0\t0.0\tparola comune"),
                                              QStringLiteral("0\t1.0\tnome di una squadra"),
                                              QStringLiteral("4\t76.1\t-")}));
        Console sbagliata;
        // An unknown subcommand such as "stima" returns 2.
        QCOMPARE(cli::EseguiPassword({QStringLiteral("stima")}, sbagliata), 2);
        // Setting a weak password from standard input: a warning, no question.
        Console avviso;
        // The warning goes through Segnala to the error list, exactly one line, and does not
        // repeat the password.
        cli::AvvisaSeDebole(QStringLiteral("juventus"), avviso);
        QCOMPARE(avviso.errori.size(), 1);
        QVERIFY(!avviso.errori[0].contains(QStringLiteral("juventus")));
    }

    void nienteDaSegnalare() {
        // A single sound record has nothing to report, and an empty list gives an empty result
        // rather than failing.
        QVERIFY(ControllaPassword({Prova[0]}).isEmpty());
        QVERIFY(ControllaPassword({}).isEmpty());
    }
};

QTEST_MAIN(TestControlloPassword)
#include "test_controllo_password.moc"
