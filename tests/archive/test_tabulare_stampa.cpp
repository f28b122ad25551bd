// The archive window's tabular layout and printing, for real and headless: paging by ten with
// the two labels, the menus it switches, and printouts made on a PDF printer whose words and
// their positions are read back with pdftotext -bbox.

#include "archive/Archivio.h"
#include "archive/Frm_Archivio.h"
#include "archive/StampaArchivio.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace klavo;
using namespace klavo::archivio;

class TestTabulareStampa : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formattaDati();
    void pagine();
    void dieciRegistrazioni();
    void archivioVuoto();
    void nuovaRegistrazioneInCorso();
    void stampaDueRegistrazioni();
    void stampaLunga();
    void stampaSchermata();
    void senzaStampante();
};

namespace {

const QString Nessuna = QStringLiteral("Nessuna registrazione.");
const QString DomandaArchivio = QStringLiteral("Stampare l'archivio delle password?");

// Records "sito-0", "sito-1", ... each with its user, password and notes.
QList<Registrazione> Serie(int quante, const QString& note = QStringLiteral("nota")) {
    QList<Registrazione> r;
    for (int i = 0; i < quante; ++i)
        r.append({QStringLiteral("sito-%1").arg(i), QStringLiteral("utente-%1").arg(i),
                  QStringLiteral("pw-%1").arg(i), note});
    return r;
}

Frm_Archivio* ApriCon(const QList<Registrazione>& registrazioni) {
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte(registrazioni);
        a.Chiudi();
    }
    Frm_Archivio::Apri();
    auto* f = finestre::SeCaricata<Frm_Archivio>();
    if (f)
        QApplication::setActiveWindow(f);
    return f;
}

// The positions shown, row by row; "-" for an empty row.
QString Righe(const Frm_Archivio* f) {
    QStringList righe;
    for (int i = 0; i < Frm_Archivio::RigheTabella; ++i) {
        const std::optional<qsizetype> p = f->PosizioneRiga(i);
        righe.append(p ? QString::number(*p) : QStringLiteral("-"));
    }
    return righe.join(QLatin1Char(' '));
}

// Each row's URL matches its position, and an empty row shows nothing, tooltips included.
bool RigheCoerenti(const Frm_Archivio* f) {
    for (int i = 0; i < Frm_Archivio::RigheTabella; ++i) {
        const std::optional<qsizetype> p = f->PosizioneRiga(i);
        const QString atteso = p ? QStringLiteral("sito-%1").arg(*p) : QString();
        for (QLineEdit* t : {f->TxtURL[i], f->TxtUserID[i], f->TxtPassword[i], f->TxtInfo[i]}) {
            if (!t->isReadOnly() || (!p && (!t->text().isEmpty() || !t->toolTip().isEmpty())))
                return false;
        }
        if (f->TxtURL[i]->text() != atteso || f->TxtURL[i]->toolTip() != atteso)
            return false;
    }
    return true;
}

// The first record current underneath, as the record layout shows it.
bool PrimoCorrente(const Frm_Archivio* f) {
    return f->Lbl_ID->text() == QLatin1String("1") && f->Txt_URL->text() == QLatin1String("sito-0");
}

void Clic(QLabel* etichetta) {
    QTest::mouseClick(etichetta, Qt::LeftButton);
}

// A word of a printout: its text, page and box in points from the page's top left.
struct Parola {
    QString testo;
    int pagina;
    qreal x, y, destra;
};

QList<Parola> Parole(const QString& pdf) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        qFatal("pdftotext (poppler-utils) non è disponibile o non legge %s", qPrintable(pdf));
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    static const QRegularExpression pagina(QStringLiteral("<page |<word xMin=\"([0-9.]+)\" "
                                                          "yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                                          "yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<Parola> parole;
    int numero = 0;
    for (const QRegularExpressionMatch& m : pagina.globalMatch(html)) {
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++numero;
            continue;
        }
        parole.append({m.captured(4), numero, m.captured(1).toDouble(), m.captured(2).toDouble(),
                       m.captured(3).toDouble()});
    }
    return parole;
}

// Words grouped into lines: the words of one page sharing their top.
struct Riga {
    QString testo;
    int pagina;
    qreal x, y;
};

QList<Riga> RigheStampate(const QList<Parola>& parole) {
    QList<Riga> righe;
    for (const Parola& p : parole) {
        if (!righe.isEmpty() && righe.last().pagina == p.pagina &&
            qAbs(righe.last().y - p.y) < 0.5) {
            righe.last().testo += QLatin1Char(' ') + p.testo;
            continue;
        }
        righe.append({p.testo, p.pagina, p.x, p.y});
    }
    return righe;
}

// The test printer's margin, in points (PiattaformaProva's PDF printer).
constexpr qreal Margine = 36;

// The printer chosen in the printer dialog writes to this file.
void ScegliPdf(Frm_Archivio* f, PiattaformaProva& p, const QString& pdf) {
    p.QuandoStampante([pdf](QPrinter& stampante) {
        stampante.setOutputFileName(pdf);
        return true;
    });
    f->MnuImposta->trigger();
}

} // namespace

void TestTabulareStampa::formattaDati() {
    QCOMPARE(FormattaDati(QStringLiteral("a\r\nb\rc\nd  e")), QStringLiteral("a  b c d  e"));
}

// Twenty-five records: pages at 0, 10 and 20, the last one with five empty rows; past either end
// nothing changes. The first record stays current underneath; the modify mode goes off when
// paging; the two top menus are off until the record layout comes back.
void TestTabulareStampa::pagine() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(25));
    f->Cmd_Last->click();
    f->MnuTabulare->trigger();
    QVERIFY(f->Picture1->isVisible());
    QVERIFY(f->MnuTabulare->isChecked() && !f->MnuVerticale->isChecked());
    QVERIFY(!f->Mnu_Archivio->isEnabled() && !f->Mnu_Modifica->isEnabled());
    QCOMPARE(Righe(f), QStringLiteral("0 1 2 3 4 5 6 7 8 9"));
    QVERIFY(RigheCoerenti(f));
    QVERIFY(PrimoCorrente(f));
    QCOMPARE(f->TxtPassword[3]->text(), QStringLiteral("pw-3"));
    QCOMPARE(f->TxtUserID[3]->toolTip(), QStringLiteral("utente-3"));

    // The disabled menus' shortcuts are off too.
    QTest::keyClick(f, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(!f->NuovoInCorso());

    f->Chk_Modify->setChecked(true);
    Clic(f->Label11);
    QVERIFY(!f->Chk_Modify->isChecked());
    QCOMPARE(Righe(f), QStringLiteral("10 11 12 13 14 15 16 17 18 19"));
    Clic(f->Label11);
    QCOMPARE(Righe(f), QStringLiteral("20 21 22 23 24 - - - - -"));
    QVERIFY(RigheCoerenti(f));
    Clic(f->Label11);
    QCOMPARE(Righe(f), QStringLiteral("20 21 22 23 24 - - - - -"));
    QVERIFY(PrimoCorrente(f));
    Clic(f->Label12);
    QCOMPARE(Righe(f), QStringLiteral("10 11 12 13 14 15 16 17 18 19"));
    QVERIFY(RigheCoerenti(f));
    Clic(f->Label12);
    Clic(f->Label12);
    QCOMPARE(Righe(f), QStringLiteral("0 1 2 3 4 5 6 7 8 9"));
    QVERIFY(PrimoCorrente(f));

    f->MnuVerticale->trigger();
    QVERIFY(!f->Picture1->isVisible());
    QVERIFY(!f->MnuTabulare->isChecked() && f->MnuVerticale->isChecked());
    QVERIFY(f->Mnu_Archivio->isEnabled() && f->Mnu_Modifica->isEnabled());
    QVERIFY(PrimoCorrente(f));
    QCOMPARE(f->Lbl_Registrazioni->text(), QStringLiteral("25"));
    QVERIFY(p.messaggi.isEmpty());
}

// Ten records fill one page: neither label moves it. Notes on two lines show on one, the line
// break as two blanks, in the box and its tooltip.
void TestTabulareStampa::dieciRegistrazioni() {
    prova::Ambiente amb;
    Frm_Archivio* f = ApriCon(Serie(10, QStringLiteral("prima riga\r\nseconda riga")));
    f->MnuTabulare->trigger();
    QCOMPARE(Righe(f), QStringLiteral("0 1 2 3 4 5 6 7 8 9"));
    Clic(f->Label11);
    QCOMPARE(Righe(f), QStringLiteral("0 1 2 3 4 5 6 7 8 9"));
    Clic(f->Label12);
    QCOMPARE(Righe(f), QStringLiteral("0 1 2 3 4 5 6 7 8 9"));
    QCOMPARE(f->TxtInfo[9]->text(), QStringLiteral("prima riga  seconda riga"));
    QCOMPARE(f->TxtInfo[9]->toolTip(), QStringLiteral("prima riga  seconda riga"));
}

// An empty archive: a message, the record layout stays, and printing prints nothing.
void TestTabulareStampa::archivioVuoto() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    const QString pdf = cartella.filePath(QStringLiteral("archivio.pdf"));
    Frm_Archivio* f = ApriCon({});
    ScegliPdf(f, p, pdf);
    p.messaggi.clear();
    f->MnuTabulare->trigger();
    QCOMPARE(p.TestiMessaggi(), QStringList{Nessuna});
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QCOMPARE(p.messaggi[0].titolo, TitoloProgramma);
    QVERIFY(!f->Picture1->isVisible() && f->MnuVerticale->isChecked());
    QVERIFY(f->Mnu_Archivio->isEnabled());

    p.messaggi.clear();
    p.Rispondi(Risposta::Si);
    f->MnuStampa2->trigger();
    QCOMPARE(p.TestiMessaggi(), (QStringList{DomandaArchivio, Nessuna}));
    QVERIFY(!QFileInfo::exists(pdf));
}

// While a new record is typed, the commands that go to the first record are refused, so the
// typed values are never written into another record.
void TestTabulareStampa::nuovaRegistrazioneInCorso() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    p.fileStampantePredefinita = QDir::temp().filePath(QStringLiteral("non-stampato.pdf"));
    Frm_Archivio* f = ApriCon(Serie(3));
    f->Cmd_Next->click();
    f->Cmd_New->click();
    QTest::keyClicks(f->Txt_URL, QStringLiteral("nuovo"));
    f->MnuTabulare->trigger();
    f->MnuStampa2->trigger();
    const QString rifiuto = QStringLiteral("Salvare prima la nuova registrazione.");
    QCOMPARE(p.TestiMessaggi(), (QStringList{rifiuto, rifiuto}));
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    QVERIFY(!f->Picture1->isVisible());
    QVERIFY(!QFileInfo::exists(p.fileStampantePredefinita));
    QCOMPARE(f->Txt_URL->text(), QStringLiteral("nuovo"));
    QVERIFY(f->NuovoInCorso());
    f->Cmd_Save->click(); // no password: refused, nothing stored
    f->close();
    Archivio a(CartellaWindows);
    a.Apri();
    QCOMPARE(a.Dati().Tutte(), Serie(3));
    a.Chiudi();
}

// Two records on the chosen printer: from the top, the four label and value lines of each record
// and two empty lines after it; labels 150 twips (7.5 points) and values 300 twips (15 points)
// from the printable area's left edge; the notes' lines each on a line of their own.
void TestTabulareStampa::stampaDueRegistrazioni() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    const QString pdf = cartella.filePath(QStringLiteral("archivio.pdf"));
    Frm_Archivio* f = ApriCon({{QStringLiteral("posta.example.it"), QStringLiteral("mario"),
                                QStringLiteral("Segreta1"), QString()},
                               {QStringLiteral("banca.example.it"), QStringLiteral("rossi"),
                                QStringLiteral("Altra2"), QStringLiteral("conto\r\nfiliale 7")}});
    // A cancelled printer dialog keeps the default printer (here: none).
    f->MnuImposta->trigger();
    ScegliPdf(f, p, pdf);
    QCOMPARE(p.dialoghiStampante, 2);
    f->Cmd_Next->click();
    p.Rispondi(Risposta::No);
    f->MnuStampa2->trigger();
    QVERIFY(!QFileInfo::exists(pdf));
    p.Rispondi(Risposta::Si);
    f->MnuStampa2->trigger();
    QCOMPARE(p.TestiMessaggi(), (QStringList{DomandaArchivio, DomandaArchivio}));
    QCOMPARE(p.messaggi[1].icona, Icona::Domanda);
    QCOMPARE(p.messaggi[1].pulsanti, Pulsanti::SiNo);
    QCOMPARE(f->Lbl_ID->text(), QStringLiteral("1"));

    const QList<Riga> righe = RigheStampate(Parole(pdf));
    const QStringList attese{"URL del sito:",
                             "posta.example.it",
                             "User ID:",
                             "mario",
                             "Password:",
                             "Segreta1",
                             "Ulteriori informazioni:",
                             "URL del sito:",
                             "banca.example.it",
                             "User ID:",
                             "rossi",
                             "Password:",
                             "Altra2",
                             "Ulteriori informazioni:",
                             "conto",
                             "filiale 7"};
    QStringList testi;
    for (const Riga& r : righe)
        testi.append(r.testo);
    QCOMPARE(testi, attese);
    for (const Riga& r : righe) {
        QCOMPARE(r.pagina, 1);
        const bool etichetta = r.testo.endsWith(QLatin1Char(':'));
        QVERIFY2(qAbs(r.x - (Margine + (etichetta ? 7.5 : 15))) < 0.6,
                 qPrintable(QStringLiteral("%1 a x=%2").arg(r.testo).arg(r.x)));
    }
    // One line apart each, the empty notes of the first record counting as a line, and three
    // lines (the empty notes aside) between the two records.
    const qreal passo = righe[1].y - righe[0].y;
    QVERIFY(passo > 9 && passo < 14);
    QVERIFY(qAbs(righe[0].y - (Margine + 7.5)) < 3);
    for (int i = 1; i < righe.size(); ++i) {
        const int linee = i == 7 ? 4 : 1;
        QVERIFY2(qAbs(righe[i].y - righe[i - 1].y - linee * passo) < 0.3,
                 qPrintable(righe[i].testo));
    }
}

// A value wider than the page wraps inside it; an archive longer than a page goes on to the next
// pages, each started at the same top.
void TestTabulareStampa::stampaLunga() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    const QString pdf = cartella.filePath(QStringLiteral("lunga.pdf"));
    QList<Registrazione> registrazioni = Serie(40);
    registrazioni[0][CampoInformazioni] = QStringLiteral("parola ").repeated(80).trimmed();
    registrazioni[1][CampoURL] = QStringLiteral("x").repeated(300);
    Frm_Archivio* f = ApriCon(registrazioni);
    ScegliPdf(f, p, pdf);
    p.Rispondi(Risposta::Si);
    f->MnuStampa2->trigger();
    QCOMPARE(p.messaggi.size(), 1);

    const QList<Parola> parole = Parole(pdf);
    const qreal larghezzaA4 = 595.3;
    int parolaParole = 0, pagine = 0;
    QString lunga;
    for (const Parola& w : parole) {
        QVERIFY2(w.destra <= larghezzaA4 - Margine + 0.5, qPrintable(w.testo));
        if (w.testo == QLatin1String("parola"))
            ++parolaParole;
        if (w.testo.startsWith(QLatin1Char('x')))
            lunga += w.testo;
        pagine = std::max(pagine, w.pagina);
    }
    QCOMPARE(parolaParole, 80);
    QCOMPARE(lunga, QStringLiteral("x").repeated(300));
    const QList<Riga> righe = RigheStampate(parole);
    int etichetteUrl = 0;
    for (int i = 0; i < righe.size(); ++i) {
        if (righe[i].testo == QLatin1String("URL del sito:"))
            ++etichetteUrl;
        if (i > 0 && righe[i].pagina != righe[i - 1].pagina)
            QVERIFY(qAbs(righe[i].y - righe[0].y) < 0.3);
    }
    QCOMPARE(etichetteUrl, 40);
    QVERIFY(pagine >= 3);
}

// The window's picture on one page, as large as it is on screen.
void TestTabulareStampa::stampaSchermata() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir cartella;
    const QString pdf = cartella.filePath(QStringLiteral("schermata.pdf"));
    Frm_Archivio* f = ApriCon(Serie(12));
    f->MnuTabulare->trigger();
    p.fileStampantePredefinita = pdf;
    p.Rispondi(Risposta::No);
    f->MnuStampa1->trigger();
    QVERIFY(!QFileInfo::exists(pdf));
    p.Rispondi(Risposta::Si);
    f->MnuStampa1->trigger();
    QCOMPARE(p.TestiMessaggi(), (QStringList{"Stampare ora la schermata corrente?",
                                             "Stampare ora la schermata corrente?"}));
    QCOMPARE(p.messaggi[0].titolo, TitoloProgramma);

    QProcess pdfimages;
    pdfimages.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(pdfimages.waitForFinished(30000));
    const QStringList righe = QString::fromUtf8(pdfimages.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A header of two lines, then the image (a mask may follow it).
    QVERIFY(righe.size() >= 3);
    const QStringList campi = righe[2].simplified().split(QLatin1Char(' '));
    QCOMPARE(campi[0], QStringLiteral("1"));
    const QImage immagine = f->grab().toImage();
    QCOMPARE(campi[3].toInt(), immagine.width());
    QCOMPARE(campi[4].toInt(), immagine.height());
    // Printed at the screen's resolution, whatever the printer's.
    QCOMPARE(campi[12].toInt(), f->logicalDpiX());
}

// No printer: a message that says so, and nothing else. A printer that cannot print: a message
// naming it.
void TestTabulareStampa::senzaStampante() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(2));
    p.Rispondi(Risposta::Si);
    f->MnuStampa2->trigger();
    p.Rispondi(Risposta::Si);
    f->MnuStampa1->trigger();
    const QString nessuna = QStringLiteral(
        "Nessuna stampante disponibile.\r\nInstallare una stampante, oppure sceglierne una con "
        "\"Imposta stampante predefinita...\" nel menu Archivio.");
    QCOMPARE(p.TestiMessaggi(), (QStringList{DomandaArchivio, nessuna,
                                             "Stampare ora la schermata corrente?", nessuna}));
    QCOMPARE(p.messaggi[1].icona, Icona::Esclamazione);

    const QString irraggiungibile = QStringLiteral("/cartella/che/non/esiste/archivio.pdf");
    ScegliPdf(f, p, irraggiungibile);
    p.messaggi.clear();
    p.Rispondi(Risposta::Si);
    f->MnuStampa2->trigger();
    QCOMPARE(p.messaggi.size(), 2);
    QCOMPARE(p.messaggi[1].testo,
             QStringLiteral("La stampa su \"%1\" non è riuscita: controllare che la stampante sia "
                            "accesa e pronta, oppure sceglierne un'altra con \"Imposta stampante "
                            "predefinita...\".")
                 .arg(irraggiungibile));
    QCOMPARE(p.messaggi[1].icona, Icona::Errore);
    QVERIFY(PrimoCorrente(f));
}

QTEST_MAIN(TestTabulareStampa)
#include "test_tabulare_stampa.moc"
