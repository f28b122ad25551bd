// The help file: its assembly from the pages at build time, its topics, the search, the help
// window opened on a window's page, and the platform's help call.

#include "platform/FinestraGuida.h"
#include "platform/Guida.h"
#include "platform/PiattaformaQt.h"
#include "tests/supporto/Ambiente.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace klavo;

namespace {

// Path of the help file that the build assembles, in the folder named by KLAVO_CARTELLA_PROGRAMMA.
QString GuidaDelProgramma() {
    return QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/VLHLP.hlp");
}

// Outcome of one assembly run: the exit code, or -1 when the process did not end normally or in
// time, and its standard error.
struct Esito {
    int codice;
    QByteArray errori;
};

// Runs the build's assembly step on a folder of pages.
Esito Assembla(const QString& pagine, const QString& guida) {
    // Runs cmake in script mode (-P) on the build's help script, passing the page folder and the
    // output file as PAGINE and GUIDA.
    QProcess cmake;
    cmake.start(QStringLiteral(KLAVO_CMAKE),
                {QStringLiteral("-DPAGINE=") + pagine, QStringLiteral("-DGUIDA=") + guida,
                 QStringLiteral("-P"), QStringLiteral(KLAVO_SCRIPT_GUIDA)});
    // A run longer than 60 seconds counts as failed rather than hanging the test.
    if (!cmake.waitForFinished(60000))
        return {-1, "cmake non terminato"};
    // The exit code means something only after a normal exit; a crash also gives -1.
    return {cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1,
            cmake.readAllStandardError()};
}

QStringList Titoli(const QList<guida::Argomento>& argomenti) {
    QStringList titoli;
    for (const guida::Argomento& a : argomenti)
        titoli.append(a.titolo);
    return titoli;
}

// The page shown: the topic chosen in the list.
QString TitoloMostrato(const FinestraGuida& f) {
    // No current item, as with an empty list, gives an empty title.
    const QListWidgetItem* voce = f.Lst_Argomenti->currentItem();
    return voce ? voce->text() : QString();
}

// Title of the topic whose pagina equals the page's name; empty when the help file cannot be
// opened or no topic matches, which is what pagineDelleFinestre checks for.
QString TitoloDellaPagina(guida::Pagina pagina) {
    const QList<guida::Argomento> argomenti =
        guida::ApriGuida(GuidaDelProgramma()).value_or(QList<guida::Argomento>());
    for (const guida::Argomento& a : argomenti) {
        if (a.pagina == guida::NomePagina(pagina))
            return a.titolo;
    }
    return {};
}

QStringList Voci(const QListWidget* lista) {
    QStringList voci;
    for (int i = 0; i < lista->count(); ++i)
        voci.append(lista->item(i)->text());
    return voci;
}

} // namespace

class TestGuida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void argomenti();
    void corrisponde_data();
    void corrisponde();
    void assemblaggio();
    void pagineErrate_data();
    void pagineErrate();
    void guidaDelProgramma();
    void pagineDelleFinestre_data();
    void pagineDelleFinestre();
    void finestra();
    void apertaSullaPagina();
    void escChiude();
    void finestraSenzaGuida();
    void chiamataDellaPiattaforma();
};

// Topics start at each h1 inside the body; the h1 after </body> gives none. The title has its
// entities decoded, the text is the plain words after the title, the html keeps the raw markup
// with line ends made LF, and pagina is the h1's id or empty.
void TestGuida::argomenti() {
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"it\">\n<head></head>\n"
                                        "<body>\n<h1>Primo &amp; unico</h1>\n"
                                        "<p>Testo <b>in</b> grassetto &laquo;x&raquo; &#232;</p>\n"
                                        "<h1 id=\"secondo\">Secondo</h1>\r\n<p>Altro</p>\n</body>\n"
                                        "<h1>Fuori</h1>\n</html>\n");
    const QList<guida::Argomento> a = guida::LeggiArgomenti(html);
    QCOMPARE(Titoli(a), (QStringList{QStringLiteral("Primo & unico"), QStringLiteral("Secondo")}));
    QCOMPARE(a[0].testo, QStringLiteral("Testo in grassetto «x» è"));
    QCOMPARE(a[0].html, QStringLiteral("<h1>Primo &amp; unico</h1>\n<p>Testo <b>in</b> grassetto "
                                       "&laquo;x&raquo; &#232;</p>"));
    QCOMPARE(a[1].html, QStringLiteral("<h1 id=\"secondo\">Secondo</h1>\n<p>Altro</p>"));
    QCOMPARE(a[0].pagina, QString());
    QCOMPARE(a[1].pagina, QStringLiteral("secondo"));
}

// Blank searches match everything; matching ignores case and accents both ways (perche finds
// perché, città finds citta), every word must occur, and a word may be part of a longer one.
void TestGuida::corrisponde_data() {
    QTest::addColumn<QString>("ricerca");
    QTest::addColumn<bool>("trovato");
    QTest::newRow("vuota") << "" << true;
    QTest::newRow("spazi") << "   " << true;
    QTest::newRow("nel titolo") << "drive" << true;
    QTest::newRow("maiuscole") << "MONTAGGIO" << true;
    QTest::newRow("senza accento") << "perche" << true;
    QTest::newRow("con accento") << "città" << true;
    QTest::newRow("due parole") << "punto montaggio" << true;
    QTest::newRow("una parola manca") << "punto archivio" << false;
    QTest::newRow("parte di parola") << "monta" << true;
    QTest::newRow("assente") << "stampante" << false;
}

void TestGuida::corrisponde() {
    QFETCH(QString, ricerca);
    QFETCH(bool, trovato);
    // "drive" occurs only in the title; every other word searched occurs only in the sentence.
    const guida::Argomento a{QStringLiteral("Drive virtuali"), QString(),
                             QStringLiteral("Il punto di montaggio, perché la citta è lontana.")};
    QCOMPARE(guida::Corrisponde(a, ricerca), trovato);
}

// The pages in the order of their names, line ends made LF, blank lines at their end dropped,
// each title with the page's name as its id.
void TestGuida::assemblaggio() {
    QTemporaryDir cartella;
    const QString pagine = cartella.filePath(QStringLiteral("pagine"));
    QVERIFY(QDir().mkpath(pagine));
    // CRLF line ends and a trailing blank line, plus a semicolon and a backslash, characters CMake
    // treats specially, which must come through unchanged.
    prova::Scrivi(pagine + QStringLiteral("/20_secondo.html"),
                  "<h1>Secondo</h1>\r\n<p>Due; tre \\ quattro</p>\r\n\r\n");
    prova::Scrivi(pagine + QStringLiteral("/10_primo.html"), "<h1>Primo</h1>\n<p>Uno</p>");
    // Not an .html file, so not a page.
    prova::Scrivi(pagine + QStringLiteral("/LEGGIMI.txt"), "non una pagina");
    const QString guida = cartella.filePath(QStringLiteral("VLHLP.hlp"));
    const Esito esito = Assembla(pagine, guida);
    QCOMPARE(esito.codice, 0);
    // 10_primo comes before 20_secondo whatever the order written, and 10_primo.html gives the id
    // primo.
    QCOMPARE(prova::Leggi(guida),
             QByteArray("<!DOCTYPE html>\n<html lang=\"it\">\n"
                        "<head><meta charset=\"utf-8\"><title>Guida di Klavo</title></head>\n"
                        "<body>\n"
                        "<h1 id=\"primo\">Primo</h1>\n<p>Uno</p>\n"
                        "<h1 id=\"secondo\">Secondo</h1>\n<p>Due; tre \\ quattro</p>\n"
                        "</body>\n</html>\n"));
    // Assembly succeeded, so the file opens and is dereferenced directly.
    const QList<guida::Argomento> argomenti = *guida::ApriGuida(guida);
    QCOMPARE(Titoli(argomenti), (QStringList{QStringLiteral("Primo"), QStringLiteral("Secondo")}));
    QCOMPARE(argomenti[1].pagina, QStringLiteral("secondo"));
}

void TestGuida::pagineErrate_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QByteArray>("pagina");
    // Each row is one bad page: the title must be the page's first line, plain text and the only
    // h1, and the page may not close the body.
    const QString errata = QStringLiteral("20_errata.html");
    QTest::newRow("senza titolo") << errata << QByteArray("<p>Testo</p>\n");
    QTest::newRow("titolo non in prima riga") << errata << QByteArray("\n<h1>Titolo</h1>\n");
    QTest::newRow("titolo con markup") << errata << QByteArray("<h1>Titolo <b>forte</b></h1>\n");
    QTest::newRow("secondo titolo")
        << errata << QByteArray("<h1>Uno</h1>\n<p>x</p>\n<h1 id=\"due\">Due</h1>\n");
    QTest::newRow("fine del corpo") << errata << QByteArray("<h1>Uno</h1>\n</body>\n<p>x</p>\n");
    // The page's name is the id of its title: one per page, and fit for an id.
    QTest::newRow("nome di un'altra pagina") << "30_buona.html" << QByteArray("<h1>Due</h1>\n");
    // Like 30_buona.html above, which repeats the id buona of the 10_buona.html that pagineErrate
    // writes, a name with a space or a dot is refused.
    QTest::newRow("nome con spazio") << "30_una pagina.html" << QByteArray("<h1>Due</h1>\n");
    QTest::newRow("nome con punto") << "30_una.pagina.html" << QByteArray("<h1>Due</h1>\n");
}

// Writes one bad page beside a good one: the build must fail, name the bad file in its errors and
// leave no help file behind.
void TestGuida::pagineErrate() {
    QFETCH(QString, nome);
    QFETCH(QByteArray, pagina);
    QTemporaryDir cartella;
    prova::Scrivi(cartella.filePath(QStringLiteral("10_buona.html")), "<h1>Buona</h1>\n");
    prova::Scrivi(cartella.filePath(nome), pagina);
    const QString guida = cartella.filePath(QStringLiteral("VLHLP.hlp"));
    const Esito esito = Assembla(cartella.path(), guida);
    QVERIFY(esito.codice != 0);
    // On failure the message shows cmake's standard error.
    QVERIFY2(esito.errori.contains(nome.toUtf8()), esito.errori.constData());
    QVERIFY(!QFile::exists(guida));
}

// Every page of resources/guida is a topic of the built help file, in the order of the names.
void TestGuida::guidaDelProgramma() {
    // The expected titles come from the first line of each page, in name order.
    const QDir pagine(QStringLiteral(KLAVO_PAGINE_GUIDA));
    QStringList attesi;
    for (const QString& nome :
         pagine.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        const QByteArray prima = prova::Leggi(pagine.filePath(nome)).split('\n').front().trimmed();
        // Trimmed, the line is <h1>title</h1>: 4 bytes open and 5 close, so <h1>Opzioni</h1>, 16
        // bytes, gives mid(4, 7), "Opzioni".
        attesi.append(QString::fromUtf8(prima.mid(4, prima.size() - 9)));
    }
    const std::optional<QList<guida::Argomento>> argomenti = guida::ApriGuida(GuidaDelProgramma());
    QVERIFY(argomenti);
    QCOMPARE(Titoli(*argomenti), attesi);
    // A few known titles, so that an empty folder of pages cannot pass.
    for (const QString& titolo :
         {QStringLiteral("Avvio e password di avvio"), QStringLiteral("Accessi non autorizzati"),
          QStringLiteral("La finestra principale"), QStringLiteral("Opzioni"),
          QStringLiteral("Criptare e decriptare file e cartelle"),
          QStringLiteral("Drive virtuali criptati")})
        QVERIFY2(attesi.contains(titolo), qPrintable(titolo));
}

// Every page that a window opens is a page of the built help file.
void TestGuida::pagineDelleFinestre_data() {
    QTest::addColumn<guida::Pagina>("pagina");
    QTest::newRow("principale") << guida::Pagina::Principale;
    QTest::newRow("cifratura") << guida::Pagina::Cifratura;
    QTest::newRow("generatore") << guida::Pagina::Generatore;
    QTest::newRow("archivio") << guida::Pagina::Archivio;
    QTest::newRow("passwordarchivio") << guida::Pagina::PasswordArchivio;
    QTest::newRow("estensioni") << guida::Pagina::Estensioni;
    QTest::newRow("accessi") << guida::Pagina::Accessi;
    QTest::newRow("opzioni") << guida::Pagina::Opzioni;
    QTest::newRow("klavousb") << guida::Pagina::KlavoUSB;
}

void TestGuida::pagineDelleFinestre() {
    QFETCH(guida::Pagina, pagina);
    // The failure message names the page.
    QVERIFY2(!TitoloDellaPagina(pagina).isEmpty(), qPrintable(guida::NomePagina(pagina)));
}

// Opened on no page: every topic listed and the first one shown.
void TestGuida::finestra() {
    FinestraGuida f;
    QVERIFY(f.Apri(GuidaDelProgramma(), QString()));
    const QStringList tutti = Voci(f.Lst_Argomenti);
    QCOMPARE(tutti, Titoli(*guida::ApriGuida(GuidaDelProgramma())));
    QCOMPARE(f.Lst_Argomenti->currentRow(), 0);

    // Typed as keys: the filter narrows to one topic, its page is shown, the matches are marked as
    // extra selections and the label counts them.
    QTest::keyClicks(f.Txt_Cerca, QStringLiteral("punti di montaggio"));
    QCOMPARE(Voci(f.Lst_Argomenti), QStringList{QStringLiteral("Drive virtuali criptati")});
    QVERIFY(f.Pagina->toPlainText().contains(QStringLiteral("/d E /q")));
    QVERIFY(!f.Pagina->extraSelections().isEmpty());
    QCOMPARE(f.Lbl_Trovati->text(), QStringLiteral("Argomenti trovati: 1"));

    // No match: an empty list and a message in place of a page.
    f.Txt_Cerca->setText(QStringLiteral("nessunaparolacosì"));
    QCOMPARE(f.Lst_Argomenti->count(), 0);
    QVERIFY(f.Pagina->toPlainText().contains(QStringLiteral("Nessun argomento")));

    // Clearing the search restores every topic; choosing row 1 shows that topic, whose text starts
    // with its title.
    f.Txt_Cerca->clear();
    QCOMPARE(Voci(f.Lst_Argomenti), tutti);
    f.Lst_Argomenti->setCurrentRow(1);
    QVERIFY(f.Pagina->toPlainText().startsWith(tutti[1]));
}

// Opened on a page: that topic shown, every topic listed, the search box ready.
void TestGuida::apertaSullaPagina() {
    FinestraGuida f;
    // Shown and active, so that the focus check below can hold.
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    const QString titolo = TitoloDellaPagina(guida::Pagina::Generatore);
    QVERIFY(f.Apri(GuidaDelProgramma(), guida::NomePagina(guida::Pagina::Generatore)));
    QCOMPARE(TitoloMostrato(f), titolo);
    QVERIFY(f.Pagina->toPlainText().startsWith(titolo));
    QCOMPARE(f.Lst_Argomenti->count(), guida::ApriGuida(GuidaDelProgramma())->size());
    QCOMPARE(QApplication::focusWidget(), f.Txt_Cerca);
    // A page that is not there: the first topic.
    QVERIFY(f.Apri(GuidaDelProgramma(), QStringLiteral("nessuna")));
    QCOMPARE(f.Lst_Argomenti->currentRow(), 0);
}

// Escape closes the window from any of its controls.
void TestGuida::escChiude() {
    // For each control in turn: show, focus it, put text in the search, press Escape on whatever
    // has focus; the window must hide even with text in the search box, and the search is cleared
    // for the next round.
    FinestraGuida f;
    QVERIFY(f.Apri(GuidaDelProgramma(), QString()));
    for (QWidget* controllo :
         std::initializer_list<QWidget*>{f.Txt_Cerca, f.Lst_Argomenti, f.Pagina}) {
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        controllo->setFocus();
        f.Txt_Cerca->setText(QStringLiteral("password"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY2(!f.isVisible(), controllo->objectName().toUtf8().constData());
        f.Txt_Cerca->clear();
    }
}

// A missing file: Apri fails, the list is empty and the page says the help is not available.
void TestGuida::finestraSenzaGuida() {
    QTemporaryDir cartella;
    FinestraGuida f;
    QVERIFY(!f.Apri(cartella.filePath(QStringLiteral("VLHLP.hlp")), QString()));
    QCOMPARE(f.Lst_Argomenti->count(), 0);
    QVERIFY(f.Pagina->toPlainText().contains(QStringLiteral("non è disponibile")));
    // A file that holds no topic is no help file either.
    prova::Scrivi(cartella.filePath(QStringLiteral("vuota.hlp")), "<html><body></body></html>");
    QVERIFY(!f.Apri(cartella.filePath(QStringLiteral("vuota.hlp")), QString()));
}

void TestGuida::chiamataDellaPiattaforma() {
    // MostraGuida opens a top-level FinestraGuida, found here among the application's windows.
    PiattaformaQt piattaforma;
    piattaforma.MostraGuida(GuidaDelProgramma(), guida::Pagina::Cifratura);
    FinestraGuida* aperta = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* g = qobject_cast<FinestraGuida*>(w))
            aperta = g;
    }
    QVERIFY(aperta);
    QVERIFY(aperta->isVisible());
    QCOMPARE(TitoloMostrato(*aperta), TitoloDellaPagina(guida::Pagina::Cifratura));
    // Asked again from another window, the same window opens on that window's page.
    aperta->Txt_Cerca->setText(QStringLiteral("drive"));
    piattaforma.MostraGuida(GuidaDelProgramma(), guida::Pagina::Generatore);
    // A second call reuses that window: still one, its search emptied and the new page shown.
    int finestre = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        finestre += qobject_cast<FinestraGuida*>(w) != nullptr;
    QCOMPARE(finestre, 1);
    QCOMPARE(aperta->Txt_Cerca->text(), QString());
    QCOMPARE(TitoloMostrato(*aperta), TitoloDellaPagina(guida::Pagina::Generatore));
    aperta->close();
}

QTEST_MAIN(TestGuida)
#include "test_guida.moc"
