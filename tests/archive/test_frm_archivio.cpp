// The archive window for real, headless: its controls and menus, the first opening, browsing at
// the ends, deleting, new records, typing against Cut and the write-back, the closing questions,
// Find and Find next, the clipboard, compaction, the access password, the recovery of a file left
// open, and a real program killed, and ended by a signal, with the archive open.

#include "archive/Archivio.h"
#include "archive/Frm_Archivio.h"
#include "archive/PasswordArchivio.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/ArchivioProva.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <signal.h>
#include <sqlite3.h>

using namespace klavo;
using namespace klavo::archivio;

class TestFrmArchivio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void controlliEMenu();
    void primaApertura();
    void archivioVuoto();
    void navigazioneAgliEstremi();
    void eliminazione_data();
    void eliminazione();
    void nuovaRegistrazione();
    void scritturaDiRitorno_data();
    void scritturaDiRitorno();
    void domandeDiChiusura_data();
    void domandeDiChiusura();
    void trova_data();
    void trova();
    void trovaSuccessivo();
    void appunti();
    void compattazione();
    void accessoConPassword();
    void archivioInUso();
    void recuperoDopoChiusuraAnomala();
    void programmaUcciso();
};

namespace {

const QString Vuoto = QStringLiteral("L'archivio è vuoto.");
const QString VuotoAllApertura =
    QStringLiteral("L'archivio è vuoto.\r\nPer inserire dati, fare clic su 'Nuovo'.");
const QString Recupero1 = QStringLiteral(
    "Archivio non riconosciuto.\r\nLa precedente chiusura anomala del programma ha causato danni "
    "all'archivio.\r\n\r\nProvo a recuperare i dati.");
const QString Recupero2 = QStringLiteral("Se al prossimo avvio comparirà lo stesso messaggio di "
                                         "errore, i dati non sono stati recuperati.");
const QString DomandaModifiche =
    QStringLiteral("Salvare le modifiche apportate alla registrazione corrente?");
const QString DomandaNuova = QStringLiteral("Salvare la nuova registrazione?");
const QString FineArchivio =
    QStringLiteral("Raggiunta la fine dell'archivio.\r\nTesto non trovato.");

Registrazione R(const QString& url, const QString& utente = QStringLiteral("utente"),
                const QString& password = QStringLiteral("pw"), const QString& info = {}) {
    return {url, utente, password, info};
}

// Records "uno", "due", "tre", ... by their URL, each with a user, a password and two lines of
// notes of its own.
QList<Registrazione> Serie(int quante) {
    static const char* const Nomi[] = {"uno", "due", "tre", "quattro", "cinque"};
    QList<Registrazione> r;
    for (int i = 0; i < quante; ++i) {
        const QString nome = QString::fromLatin1(Nomi[i]);
        r.append(R(nome, QStringLiteral("utente-") + nome, QStringLiteral("pw-") + nome,
                   QStringLiteral("note di ") + nome + QStringLiteral("\r\nseconda riga")));
    }
    return r;
}

QStringList Url(const QList<Registrazione>& registrazioni) {
    QStringList url;
    for (const Registrazione& r : registrazioni)
        url.append(r[CampoURL]);
    return url;
}

Frm_Archivio* Apri() {
    Frm_Archivio::Apri();
    auto* f = finestre::SeCaricata<Frm_Archivio>();
    if (f && f->isVisible()) {
        QApplication::setActiveWindow(f);
        f->Txt_URL->setFocus();
    }
    return f;
}

Frm_Archivio* ApriCon(const QList<Registrazione>& registrazioni) {
    prova::CreaArchivio(registrazioni);
    return Apri();
}

void Chiudi(Frm_Archivio* f) {
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The record on screen: URL, user, password, notes; the counter as "position/total".
QString Schermo(const Frm_Archivio* f) {
    return f->Txt_URL->text() + QLatin1Char('|') + f->Txt_UserID->text() + QLatin1Char('|') +
           f->Txt_Password->text() + QLatin1Char('|') + f->Txt_Info->toPlainText();
}

QString Contatore(const Frm_Archivio* f) {
    return f->Lbl_ID->text() + QLatin1Char('/') + f->Lbl_Registrazioni->text();
}

bool Bloccate(const Frm_Archivio* f) {
    return f->Txt_URL->isReadOnly() && f->Txt_UserID->isReadOnly() &&
           f->Txt_Password->isReadOnly() && f->Txt_Info->isReadOnly();
}

// Typed as the keyboard types, at the end of the box's text.
void Digita(QWidget* casella, const QString& testo) {
    casella->setFocus();
    if (auto* riga = qobject_cast<QLineEdit*>(casella))
        riga->end(false);
    QTest::keyClicks(casella, testo);
}

void SelezionaTutto(QLineEdit* casella) {
    casella->setFocus();
    casella->selectAll();
}

// The menu bar as "Menu > item [shortcut]" lines, separators as "-", disabled items marked.
QStringList Menu(const Frm_Archivio* f) {
    QStringList righe;
    for (QAction* menu : f->menuBar()->actions()) {
        righe.append(menu->text());
        for (QAction* voce : menu->menu()->actions()) {
            if (voce->isSeparator()) {
                righe.append(QStringLiteral("  -"));
                continue;
            }
            QString riga =
                QStringLiteral("  ") + voce->objectName() + QLatin1Char(' ') + voce->text();
            if (!voce->shortcut().isEmpty())
                riga += QStringLiteral(" [") + voce->shortcut().toString() + QLatin1Char(']');
            if (voce->isCheckable())
                riga += voce->isChecked() ? QStringLiteral(" (x)") : QStringLiteral(" ( )");
            righe.append(riga);
        }
    }
    return righe;
}

} // namespace

// The widgets belong to the windows' thread: the file work that runs on a worker must not touch
// them.
void TestFrmArchivio::init() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral("thread")));
}

// Every control with its caption or tooltip, the tool row's order, the menus with their
// shortcuts and separators, the boxes locked and the passwords in clear.
void TestFrmArchivio::controlliEMenu() {
    prova::Ambiente amb;
    amb.piattaforma().Rispondi(Risposta::OK);
    Frm_Archivio* f = Apri();
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QStringLiteral("KLAVO - Archivio Password"));
    const QList<std::pair<const char*, const char*>> suggerimenti{
        {"Txt_URL", "Indirizzo internet, nome account o informazioni sull'uso della password"},
        {"Txt_UserID", "User Name per l'accesso"},
        {"Txt_Password", "Digitare qui la password da memorizzare (obbligatorio)"},
        {"Txt_Info", "Altre informazioni sull'uso della Password o altro"},
        {"Cmd_New", "Nuova registrazione"},
        {"Chk_Modify", "Modifica dati"},
        {"Cmd_Del", "Elimina registrazione corrente"},
        {"Cmd_Find", "Trova"},
        {"Cmd_Save", "Salva"},
        {"Cmd_Password", "Protezione archivio"},
        {"Cmd_First", "Prima registrazione"},
        {"Cmd_Prev", "Precedente"},
        {"Cmd_Next", "Successiva"},
        {"Cmd_Last", "Ultima registrazione"}};
    for (const auto& [nome, suggerimento] : suggerimenti) {
        auto* w = f->findChild<QWidget*>(QString::fromLatin1(nome));
        QVERIFY2(w, nome);
        QCOMPARE(w->toolTip(), QString::fromUtf8(suggerimento));
    }
    const QList<std::pair<QLabel*, const char*>> etichette{
        {f->Label1, "URL del sito"},  {f->Label2, "User ID"},
        {f->Label3, "Password"},      {f->Label4, "Ulteriori informazioni"},
        {f->Label5, "Registrazione"}, {f->Label6, "di"}};
    for (const auto& [etichetta, testo] : etichette)
        QCOMPARE(etichetta->text(), QString::fromLatin1(testo));
    const QList<std::pair<QPushButton*, const char*>> frecce{
        {f->Cmd_First, "<<"}, {f->Cmd_Prev, "<"}, {f->Cmd_Next, ">"}, {f->Cmd_Last, ">>"}};
    for (const auto& [pulsante, testo] : frecce)
        QCOMPARE(pulsante->text(), QString::fromLatin1(testo));

    // The tool row left to right, above the record boxes; the counter left of the arrows.
    const QList<QWidget*> riga{f->Cmd_New,  f->Chk_Modify, f->Cmd_Del,
                               f->Cmd_Find, f->Cmd_Save,   f->Cmd_Password};
    for (qsizetype i = 1; i < riga.size(); ++i)
        QVERIFY(riga[i - 1]->x() < riga[i]->x());
    QVERIFY(f->Cmd_New->geometry().bottom() < f->Txt_URL->y());
    QVERIFY(f->Txt_URL->y() < f->Txt_UserID->y() && f->Txt_UserID->y() < f->Txt_Password->y() &&
            f->Txt_Password->y() < f->Txt_Info->y());
    QVERIFY(f->Txt_Info->height() >= 4 * f->Txt_Info->fontMetrics().lineSpacing());
    QVERIFY(f->Lbl_Registrazioni->x() < f->Cmd_First->x());
    QVERIFY(f->Chk_Modify->isCheckable() && !f->Chk_Modify->isChecked());
    QVERIFY(Bloccate(f));
    QCOMPARE(f->Txt_Password->echoMode(), QLineEdit::Normal);
    // Every character as wide as any other (fontconfig denies some fixed fonts fixedPitch).
    const QFontMetrics metrica(f->Txt_Password->font());
    QCOMPARE(metrica.horizontalAdvance(QStringLiteral("lI1.")),
             metrica.horizontalAdvance(QStringLiteral("WO0@")));
    QCOMPARE(QApplication::focusWidget(), f->Txt_URL);
    QCOMPARE(f->Txt_URL->nextInFocusChain(), f->Txt_UserID);
    QCOMPARE(f->Txt_UserID->nextInFocusChain(), f->Txt_Password);
    QCOMPARE(f->Txt_Password->nextInFocusChain(), f->Txt_Info);

    const QStringList menu{"&Archivio",
                           "  Mnu_Nuovo &Nuova registrazione [Ctrl+N]",
                           "  -",
                           "  Mnu_Salva &Salva [Ctrl+S]",
                           "  -",
                           "  MnuImposta Imposta stampante predefinita...",
                           "  MnuStampa1 Stampa schermata",
                           "  MnuStampa2 Stampa archivio",
                           "  -",
                           "  Mnu_Protezione &Protezione Archivio",
                           "  Mnu_Cifra C&ifra l'archivio ( )",
                           "  Mnu_Compatta &Compatta Archivio",
                           "  Mnu_ControlloPassword Contr&ollo password...",
                           "  -",
                           "  MnuImporta I&mporta...",
                           "  MnuEsporta Espor&ta...",
                           "  MnuRipristina &Ripristina da una copia...",
                           "  -",
                           "  Mnu_Esci &Esci",
                           "&Modifica",
                           "  Mnu_Taglia &Taglia [Ctrl+X]",
                           "  Mnu_Copia &Copia [Ctrl+C]",
                           "  Mnu_Incolla &Incolla",
                           "  -",
                           "  Mnu_Modifica_Dati &Modifica dati ( )",
                           "  Mnu_Protetti Dati &protetti (x)",
                           "  -",
                           "  Mnu_Elimina &Elimina",
                           "  -",
                           "  Mnu_Trova T&rova [Ctrl+F]",
                           "  Mnu_Successivo Trova &successivo [F3]",
                           "&Visualizza",
                           "  MnuVerticale Layout &verticale [Ctrl+F1] (x)",
                           "  MnuTabulare Layout &tabulare [Ctrl+F2] ( )",
                           "&?",
                           "  Mnu_Guida &Guida in linea [F1]"};
    QCOMPARE(Menu(f), menu);

    f->Mnu_Guida->trigger();
    QCOMPARE(amb.piattaforma().guideMostrate, QStringList{amb.programma("VLHLP.hlp")});
    QCOMPARE(guida::NomePagina(amb.piattaforma().pagineGuida.value(0)), QStringLiteral("archivio"));

    // One window: opening again shows the same one, without opening the store twice.
    Frm_Archivio::Apri();
    QCOMPARE(finestre::SeCaricata<Frm_Archivio>(), f);
    QCOMPARE(amb.piattaforma().messaggi.size(), 1);
    Chiudi(f);
}

// No archive yet: it is created and said empty, both counters show 0, and once the window
// closes the file is in the closed state.
void TestFrmArchivio::primaApertura() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = Apri();
    QVERIFY(f && f->isVisible());
    QCOMPARE(p.TestiMessaggi(), QStringList{VuotoAllApertura});
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QCOMPARE(Contatore(f), QStringLiteral("0/0"));
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Aperto);
    QVERIFY(AccessoArchivio);
    Chiudi(f);
    QVERIFY(!finestre::SeCaricata<Frm_Archivio>());
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY(prova::ContenutoArchivio().isEmpty());
}

// On an empty archive the commands change nothing and say nothing; modify mode cannot be
// switched on.
void TestFrmArchivio::archivioVuoto() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = Apri();
    p.messaggi.clear();
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             f->Cmd_First, f->Cmd_Prev, f->Cmd_Next, f->Cmd_Last, f->Cmd_Del, f->Cmd_Find,
             f->Cmd_Save}) {
        b->click();
        QVERIFY2(p.messaggi.isEmpty(), qPrintable(b->objectName()));
        QCOMPARE(Contatore(f), QStringLiteral("0/0"));
    }
    f->Mnu_Successivo->trigger();
    f->Mnu_Elimina->trigger();
    QVERIFY(p.messaggi.isEmpty());
    QVERIFY(p.richiesteTesto.isEmpty());

    f->Chk_Modify->click();
    QVERIFY(!f->Chk_Modify->isChecked());
    QVERIFY(Bloccate(f));
    f->Mnu_Modifica_Dati->trigger();
    QVERIFY(!f->Chk_Modify->isChecked());
    QVERIFY(!f->Mnu_Modifica_Dati->isChecked() && f->Mnu_Protetti->isChecked());
    Chiudi(f);
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
}

// Previous on the first record and Next on the last keep the record and the counter.
void TestFrmArchivio::navigazioneAgliEstremi() {
    prova::Ambiente amb;
    Frm_Archivio* f = ApriCon(Serie(3));
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
    QCOMPARE(Contatore(f), QStringLiteral("1/3"));
    QCOMPARE(Schermo(f), QStringLiteral("uno|utente-uno|pw-uno|note di uno\nseconda riga"));
    const QList<std::tuple<QPushButton*, const char*, const char*>> passi{
        {f->Cmd_Prev, "1/3", "uno"}, {f->Cmd_Next, "2/3", "due"}, {f->Cmd_Next, "3/3", "tre"},
        {f->Cmd_Next, "3/3", "tre"}, {f->Cmd_Prev, "2/3", "due"}, {f->Cmd_First, "1/3", "uno"},
        {f->Cmd_Prev, "1/3", "uno"}, {f->Cmd_Last, "3/3", "tre"}, {f->Cmd_Next, "3/3", "tre"}};
    for (const auto& [pulsante, contatore, url] : passi) {
        pulsante->click();
        QCOMPARE(Contatore(f), QString::fromLatin1(contatore));
        QCOMPARE(f->Txt_URL->text(), QString::fromLatin1(url));
        QCOMPARE(QApplication::focusWidget(), f->Txt_URL);
    }
    Chiudi(f);
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
    QCOMPARE(prova::ContenutoArchivio(), Serie(3));
}

void TestFrmArchivio::eliminazione_data() {
    QTest::addColumn<int>("quante");
    QTest::addColumn<int>("posizione");
    QTest::addColumn<QString>("mostrata");
    QTest::addColumn<QString>("contatore");
    QTest::addColumn<QStringList>("restano");
    QTest::newRow("prima di tre") << 3 << 1 << "due"
                                  << "1/2" << QStringList{"due", "tre"};
    QTest::newRow("in mezzo di tre") << 3 << 2 << "tre"
                                     << "2/2" << QStringList{"uno", "tre"};
    QTest::newRow("ultima di tre") << 3 << 3 << "due"
                                   << "2/2" << QStringList{"uno", "due"};
    QTest::newRow("unica") << 1 << 1 << ""
                           << "0/0" << QStringList{};
}

// Deleting the record at a position; the window shows the record that takes its place, or the
// one before it when it was the last, or an empty archive. "No" keeps it.
void TestFrmArchivio::eliminazione() {
    QFETCH(int, quante);
    QFETCH(int, posizione);
    QFETCH(QString, mostrata);
    QFETCH(QString, contatore);
    QFETCH(QStringList, restano);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(quante));
    for (int i = 1; i < posizione; ++i)
        f->Cmd_Next->click();

    p.Rispondi(Risposta::No);
    f->Cmd_Del->click();
    QCOMPARE(f->Lbl_ID->text(), QString::number(posizione));
    QCOMPARE(f->Lbl_Registrazioni->text(), QString::number(quante));

    // A change typed before deleting goes with the record, into no other.
    f->Chk_Modify->click();
    Digita(f->Txt_UserID, QStringLiteral("-cambiato"));
    p.messaggi.clear();
    p.Rispondi(Risposta::Si);
    f->Mnu_Elimina->trigger();
    QStringList attesi{QStringLiteral("Eliminare la registrazione visualizzata?")};
    if (restano.isEmpty())
        attesi.append(Vuoto);
    QCOMPARE(p.TestiMessaggi(), attesi);
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::SiNo);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    QCOMPARE(f->Txt_URL->text(), mostrata);
    QCOMPARE(Contatore(f), contatore);
    if (restano.isEmpty()) {
        QCOMPARE(Schermo(f), QStringLiteral("|||"));
        QVERIFY(!f->Chk_Modify->isChecked() && Bloccate(f));
    } else {
        QCOMPARE(f->Txt_UserID->text(), QStringLiteral("utente-") + mostrata);
    }
    // Moving on writes back the record shown, as it was stored.
    f->Cmd_First->click();
    p.messaggi.clear();
    Chiudi(f);
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(Url(prova::ContenutoArchivio()), restano);
    for (const Registrazione& r : prova::ContenutoArchivio())
        QCOMPARE(r[CampoUserID], QStringLiteral("utente-") + r[CampoURL]);
}

// A new record: most commands off and the boxes empty and open; saving without a password is
// refused; with only the password (and notes) it is stored with empty texts and shown as the last
// record. The record shown before never receives the values typed for the new one.
void TestFrmArchivio::nuovaRegistrazione() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(2));
    f->Cmd_Next->click();
    f->Cmd_New->click();
    QVERIFY(f->NuovoInCorso());
    QCOMPARE(Schermo(f), QStringLiteral("|||"));
    QCOMPARE(QApplication::focusWidget(), f->Txt_URL);
    QVERIFY(!Bloccate(f));
    QVERIFY(f->Chk_Modify->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{f->Chk_Modify, f->Cmd_Del, f->Cmd_Find,
                                                      f->Cmd_Password, f->Cmd_First, f->Cmd_Prev,
                                                      f->Cmd_Next, f->Cmd_Last, f->Cmd_New})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    for (QAction* a : {f->Mnu_Nuovo, f->Mnu_Modifica_Dati, f->Mnu_Protetti, f->Mnu_Elimina,
                       f->Mnu_Trova, f->Mnu_Successivo, f->Mnu_Protezione, f->Mnu_Compatta})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(f->Cmd_Save->isEnabled() && f->Mnu_Salva->isEnabled());

    Digita(f->Txt_URL, QStringLiteral("nuovo sito"));
    f->Cmd_Save->click();
    QCOMPARE(p.TestiMessaggi(), QStringList{"Digitare la password."});
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    QCOMPARE(QApplication::focusWidget(), f->Txt_Password);
    QVERIFY(f->NuovoInCorso());

    f->Txt_URL->clear();
    Digita(f->Txt_Password, QStringLiteral("segreta"));
    Digita(f->Txt_Info, QStringLiteral("riga uno"));
    QTest::keyClick(f->Txt_Info, Qt::Key_Return);
    QTest::keyClicks(f->Txt_Info, QStringLiteral("riga due"));
    f->Mnu_Salva->trigger();
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY(!f->NuovoInCorso());
    QCOMPARE(Schermo(f), QStringLiteral("||segreta|riga uno\nriga due"));
    QCOMPARE(Contatore(f), QStringLiteral("3/3"));
    QVERIFY(!f->Chk_Modify->isChecked() && Bloccate(f));
    for (QWidget* w : std::initializer_list<QWidget*>{f->Chk_Modify, f->Cmd_Del, f->Cmd_Find,
                                                      f->Cmd_Password, f->Cmd_First, f->Cmd_New})
        QVERIFY(w->isEnabled());
    QVERIFY(f->Mnu_Compatta->isEnabled() && f->Mnu_Nuovo->isEnabled() &&
            f->Mnu_Protezione->isEnabled());
    Chiudi(f);
    QCOMPARE(p.messaggi.size(), 1);
    QList<Registrazione> atteso = Serie(2);
    atteso.append(R({}, {}, QStringLiteral("segreta"), QStringLiteral("riga uno\r\nriga due")));
    QCOMPARE(prova::ContenutoArchivio(), atteso);
}

void TestFrmArchivio::scritturaDiRitorno_data() {
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("conservata");
    // Typing in the editing state, then Next: kept without a question.
    QTest::newRow("digitato") << "digita" << true;
    // A Cut alone does not count as a change, but moving on writes the screen back.
    QTest::newRow("taglia") << "taglia" << true;
    // Pasting types the clipboard's text.
    QTest::newRow("incolla") << "incolla" << true;
    // Keys that type no character, in a locked box: nothing.
    QTest::newRow("bloccata") << "bloccata" << false;
}

// A change of the user box of the first record, then Next: what the archive keeps.
void TestFrmArchivio::scritturaDiRitorno() {
    QFETCH(QString, modo);
    QFETCH(bool, conservata);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(2));
    if (modo != QLatin1String("bloccata"))
        f->Mnu_Modifica_Dati->trigger();
    QCOMPARE(f->Chk_Modify->isChecked(), modo != QLatin1String("bloccata"));
    QCOMPARE(f->Mnu_Modifica_Dati->isChecked(), modo != QLatin1String("bloccata"));
    if (modo == QLatin1String("digita") || modo == QLatin1String("bloccata")) {
        Digita(f->Txt_UserID, QStringLiteral("XY"));
    } else if (modo == QLatin1String("taglia")) {
        f->Txt_UserID->setFocus();
        f->Txt_UserID->setSelection(0, 7);
        QTest::keyClick(f->Txt_UserID, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(p.appunti, QStringLiteral("utente-"));
    } else {
        p.appunti = QStringLiteral("XY");
        f->Txt_UserID->setFocus();
        f->Txt_UserID->end(false);
        f->Mnu_Incolla->trigger();
    }
    const QString cambiato =
        modo == QLatin1String("taglia") ? QStringLiteral("uno") : QStringLiteral("utente-unoXY");
    QCOMPARE(f->Txt_UserID->text(), conservata ? cambiato : QStringLiteral("utente-uno"));
    f->Cmd_Next->click();
    QCOMPARE(f->Txt_URL->text(), QStringLiteral("due"));
    Chiudi(f);
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(prova::ContenutoArchivio().value(0)[CampoUserID],
             conservata ? cambiato : QStringLiteral("utente-uno"));
}

void TestFrmArchivio::domandeDiChiusura_data() {
    QTest::addColumn<QString>("azione");
    QTest::addColumn<Risposta>("risposta");
    QTest::addColumn<QStringList>("messaggi");
    QTest::addColumn<QString>("utente");
    QTest::addColumn<int>("quante");
    QTest::newRow("modifica, sì") << "digita" << Risposta::Si << QStringList{DomandaModifiche}
                                  << "utente-unoXY" << 1;
    QTest::newRow("modifica, no") << "digita" << Risposta::No << QStringList{DomandaModifiche}
                                  << "utente-uno" << 1;
    QTest::newRow("modifica senza password, sì")
        << "svuota password" << Risposta::Si
        << QStringList{DomandaModifiche, "Non è stata digitata la password."} << "utente-uno" << 1;
    QTest::newRow("solo taglia") << "taglia" << Risposta::Si << QStringList{} << "utente-uno" << 1;
    QTest::newRow("nuova, sì") << "nuova" << Risposta::Si << QStringList{DomandaNuova}
                               << "utente-uno" << 2;
    QTest::newRow("nuova, no") << "nuova" << Risposta::No << QStringList{DomandaNuova}
                               << "utente-uno" << 1;
    QTest::newRow("nuova senza password, sì")
        << "nuova senza password" << Risposta::Si
        << QStringList{DomandaNuova, "Non è stata digitata la password!"} << "utente-uno" << 1;
}

// Closing the window with a change or a new record pending: its question, its answer, and what
// the archive keeps. The window closes in every case.
void TestFrmArchivio::domandeDiChiusura() {
    QFETCH(QString, azione);
    QFETCH(Risposta, risposta);
    QFETCH(QStringList, messaggi);
    QFETCH(QString, utente);
    QFETCH(int, quante);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(1));
    if (azione.startsWith(QLatin1String("nuova"))) {
        f->Mnu_Nuovo->trigger();
        // Only the password, or everything but it.
        if (azione == QLatin1String("nuova"))
            Digita(f->Txt_Password, QStringLiteral("nuova password"));
        else
            Digita(f->Txt_UserID, QStringLiteral("nuovo utente"));
    } else {
        f->Chk_Modify->click();
        if (azione == QLatin1String("taglia")) {
            SelezionaTutto(f->Txt_UserID);
            f->Mnu_Taglia->trigger();
            QVERIFY(f->Txt_UserID->text().isEmpty());
        } else {
            Digita(f->Txt_UserID, QStringLiteral("XY"));
            if (azione == QLatin1String("svuota password")) {
                SelezionaTutto(f->Txt_Password);
                QTest::keyClick(f->Txt_Password, Qt::Key_Backspace);
            }
        }
    }
    p.Rispondi(risposta);
    Chiudi(f);
    QVERIFY(!finestre::SeCaricata<Frm_Archivio>());
    QCOMPARE(p.TestiMessaggi(), messaggi);
    if (!messaggi.isEmpty()) {
        QCOMPARE(p.messaggi[0].icona, Icona::Domanda);
        QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::SiNo);
        QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    }
    if (messaggi.size() > 1)
        QCOMPARE(p.messaggi[1].icona,
                 azione == QLatin1String("svuota password") ? Icona::Errore : Icona::Informazione);
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    const QList<Registrazione> contenuto = prova::ContenutoArchivio();
    QCOMPARE(contenuto.size(), quante);
    QCOMPARE(contenuto[0], R(QStringLiteral("uno"), utente, QStringLiteral("pw-uno"),
                             QStringLiteral("note di uno\r\nseconda riga")));
    if (quante == 2)
        QCOMPARE(contenuto[1], R({}, {}, QStringLiteral("nuova password")));
}

void TestFrmArchivio::trova_data() {
    QTest::addColumn<QString>("casella");
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("trovata");
    QTest::newRow("URL, altre maiuscole") << "Txt_URL"
                                          << "CITTÀ Di Roma"
                                          << "città di roma";
    QTest::newRow("URL, parte del valore") << "Txt_URL"
                                           << "città"
                                           << "";
    QTest::newRow("utente") << "Txt_UserID"
                            << "MARIO"
                            << "città di roma";
    QTest::newRow("password con apostrofo") << "Txt_Password"
                                            << "l'ape"
                                            << "torino";
    QTest::newRow("note su due righe") << "Txt_Info"
                                       << "PRIMA\r\nseconda"
                                       << "torino";
    QTest::newRow("URL non cercato nell'utente") << "Txt_UserID"
                                                 << "città di roma"
                                                 << "";
}

// Find looks in the field of the box that had the focus last, for the whole value with letter
// case ignored, from the first record; no match keeps the record shown.
void TestFrmArchivio::trova() {
    QFETCH(QString, casella);
    QFETCH(QString, testo);
    QFETCH(QString, trovata);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon({R(QStringLiteral("milano"), QStringLiteral("anna")),
                               R(QStringLiteral("città di roma"), QStringLiteral("mario")),
                               R(QStringLiteral("torino"), QStringLiteral("luca"),
                                 QStringLiteral("L'APE"), QStringLiteral("prima\r\nseconda"))});
    f->findChild<QWidget*>(casella)->setFocus();
    QCOMPARE(f->CampoRicerca(), casella);
    const QString campo =
        casella.mid(4) == QLatin1String("Info") ? QStringLiteral("Informazioni") : casella.mid(4);
    p.RispondiTesto(testo);
    f->Cmd_Find->click();
    QCOMPARE(p.richiesteTesto.size(), 1);
    QCOMPARE(p.richiesteTesto[0].titolo, QStringLiteral("Cerca per ") + campo);
    QCOMPARE(p.richiesteTesto[0].prompt,
             QStringLiteral("Inserire il testo (cerca per ") + campo + QStringLiteral("):"));
    QVERIFY(p.richiesteTesto[0].predefinito.isEmpty());
    if (trovata.isEmpty()) {
        QCOMPARE(p.TestiMessaggi(), QStringList{QStringLiteral("Testo non trovato in ") + campo});
        QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Klavo"));
        QCOMPARE(f->Txt_URL->text(), QStringLiteral("milano"));
        QCOMPARE(Contatore(f), QStringLiteral("1/3"));
    } else {
        QVERIFY(p.messaggi.isEmpty());
        QCOMPARE(f->Txt_URL->text(), trovata);
        QCOMPARE(f->Lbl_ID->text(),
                 trovata == QLatin1String("torino") ? QStringLiteral("3") : QStringLiteral("2"));
    }
    // A cancelled box does nothing.
    p.messaggi.clear();
    const QString prima = Schermo(f);
    f->Mnu_Trova->trigger();
    QCOMPARE(Schermo(f), prima);
    QVERIFY(p.messaggi.isEmpty());
    Chiudi(f);
}

// Find next goes on from the record shown with the criterion of the last Find, whatever box has
// the focus; past the last match it says so and keeps the match on screen. Before any Find it is
// Find.
void TestFrmArchivio::trovaSuccessivo() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f =
        ApriCon({R(QStringLiteral("posta")), R(QStringLiteral("banca")), R(QStringLiteral("POSTA")),
                 R(QStringLiteral("Posta"), QStringLiteral("posta")), R(QStringLiteral("banca"))});
    p.RispondiTesto(QStringLiteral("posta"));
    QTest::keyClick(f, Qt::Key_F3);
    QCOMPARE(p.richiesteTesto.size(), 1);
    QCOMPARE(p.richiesteTesto[0].titolo, QStringLiteral("Cerca per URL"));
    QCOMPARE(Contatore(f), QStringLiteral("1/5"));

    f->Txt_UserID->setFocus();
    f->Mnu_Successivo->trigger();
    QCOMPARE(Contatore(f), QStringLiteral("3/5"));
    QCOMPARE(f->Txt_URL->text(), QStringLiteral("POSTA"));
    f->Mnu_Successivo->trigger();
    QCOMPARE(Contatore(f), QStringLiteral("4/5"));
    QVERIFY(p.messaggi.isEmpty());
    f->Mnu_Successivo->trigger();
    QCOMPARE(p.TestiMessaggi(), QStringList{FineArchivio});
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QCOMPARE(Contatore(f), QStringLiteral("4/5"));
    QCOMPARE(f->Txt_URL->text(), QStringLiteral("Posta"));
    QCOMPARE(p.richiesteTesto.size(), 1);
    Chiudi(f);
}

// Copy works in both states; Cut only in the editing state; Paste types into an open box only,
// with every character of the clipboard as itself; a control that is not a record box takes
// none of them.
void TestFrmArchivio::appunti() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(1));
    p.appunti = QStringLiteral("prima");
    f->Txt_Password->setFocus();
    f->Txt_Password->setSelection(3, 3);
    f->Mnu_Copia->trigger();
    QCOMPARE(p.appunti, QStringLiteral("uno"));
    f->Mnu_Taglia->trigger();
    QCOMPARE(f->Txt_Password->text(), QStringLiteral("pw-uno"));
    p.appunti = QStringLiteral("+^%~()[]{}");
    f->Mnu_Incolla->trigger();
    QCOMPARE(f->Txt_Password->text(), QStringLiteral("pw-uno"));

    f->Chk_Modify->click();
    SelezionaTutto(f->Txt_URL);
    f->Mnu_Incolla->trigger();
    QCOMPARE(f->Txt_URL->text(), QStringLiteral("+^%~()[]{}"));
    QVERIFY(f->Modificato());
    // Lines pasted into a one-line box run on; into the notes they stay lines.
    p.appunti = QStringLiteral("a\r\nb");
    f->Txt_UserID->setFocus();
    f->Txt_UserID->setCursorPosition(0);
    f->Mnu_Incolla->trigger();
    QCOMPARE(f->Txt_UserID->text(), QStringLiteral("abutente-uno"));
    f->Txt_Info->setFocus();
    f->Txt_Info->moveCursor(QTextCursor::End);
    f->Mnu_Incolla->trigger();
    QCOMPARE(f->Txt_Info->toPlainText(), QStringLiteral("note di uno\nseconda rigaa\nb"));

    f->Cmd_First->setFocus();
    p.appunti = QStringLiteral("resta");
    f->Mnu_Copia->trigger();
    f->Mnu_Taglia->trigger();
    f->Mnu_Incolla->trigger();
    QCOMPARE(p.appunti, QStringLiteral("resta"));

    p.Rispondi(Risposta::Si);
    Chiudi(f);
    QCOMPARE(p.TestiMessaggi(), QStringList{DomandaModifiche});
    QCOMPARE(prova::ContenutoArchivio()[0],
             R(QStringLiteral("+^%~()[]{}"), QStringLiteral("abutente-uno"),
               QStringLiteral("pw-uno"), QStringLiteral("note di uno\r\nseconda rigaa\r\nb")));
}

// Compaction asks first, keeps every record, and shows the first one; the record on screen is
// copied nowhere.
void TestFrmArchivio::compattazione() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    Frm_Archivio* f = ApriCon(Serie(5));
    f->Cmd_Last->click();
    f->Cmd_Del->click();
    p.messaggi.clear();
    f->Cmd_Prev->click();
    p.Rispondi(Risposta::Annulla);
    f->Mnu_Compatta->trigger();
    QCOMPARE(p.TestiMessaggi(), QStringList{"Ridurre lo spazio occupato dall'archivio su disco?"});
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::OKAnnulla);
    QCOMPARE(p.messaggi[0].icona, Icona::Domanda);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    QCOMPARE(Contatore(f), QStringLiteral("3/4"));

    p.Rispondi(Risposta::OK);
    f->Mnu_Compatta->trigger();
    QCOMPARE(p.messaggi.size(), 2);
    QCOMPARE(Contatore(f), QStringLiteral("1/4"));
    QCOMPARE(Schermo(f), QStringLiteral("uno|utente-uno|pw-uno|note di uno\nseconda riga"));
    QVERIFY(!QFileInfo::exists(FileCompattazione(CartellaWindows)));
    Chiudi(f);
    QCOMPARE(p.messaggi.size(), 2);
    QCOMPARE(prova::ContenutoArchivio(), Serie(4));
}

// With an archive password the window asks for it in the access dialog, modal: a wrong password
// is refused and may be typed again; closing the dialog closes the window and leaves the file in
// the closed state; the right password opens it.
void TestFrmArchivio::accessoConPassword() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    prova::CreaArchivio(Serie(2));
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("Chiave"));
    const QByteArray chiuso = prova::Leggi(FileArchivio(CartellaWindows));

    p.QuandoModale([](QDialog& d) {
        auto* password = d.findChild<QLineEdit*>(QStringLiteral("Txt_Password"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Accesso"));
        QVERIFY(d.isModal());
        QTest::keyClicks(password, QStringLiteral("chiave"));
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(d.isVisible());
        d.close();
    });
    Frm_Archivio::Apri();
    QVERIFY(!finestre::SeCaricata<Frm_Archivio>());
    QVERIFY(!AccessoArchivio);
    QCOMPARE(p.modaliMostrati, QStringList{"Frm_PasswordArchivio"});
    QCOMPARE(p.TestiMessaggi(), QStringList{"Password non valida."});
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);

    p.messaggi.clear();
    p.QuandoModale([](QDialog& d) {
        auto* password = d.findChild<QLineEdit*>(QStringLiteral("Txt_Password"));
        QTest::keyClicks(password, QStringLiteral("Chiave"));
        QTest::keyClick(password, Qt::Key_Return);
    });
    Frm_Archivio* f = Apri();
    QVERIFY(f && f->isVisible());
    QVERIFY(AccessoArchivio);
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(Contatore(f), QStringLiteral("1/2"));
    Chiudi(f);
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);
}

// An archive held by another Klavo or klavo-cli: the failure in the message form of the store,
// the window open without an archive, its commands inert, and the file left to its holder.
void TestFrmArchivio::archivioInUso() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    prova::CreaArchivio(Serie(2));
    Archivio altro(CartellaWindows, Archivio::Uso::RigaComando);
    altro.Apri();
    const QByteArray aperto = prova::Leggi(FileArchivio(CartellaWindows));

    Frm_Archivio* f = Apri();
    QVERIFY(f && f->isVisible());
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY(p.messaggi[0].testo.endsWith(QStringLiteral("\r\nCodice errore: 3045")));
    QCOMPARE(p.messaggi[0].icona, Icona::Nessuna);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Klavo"));
    QCOMPARE(Contatore(f), QStringLiteral("0/0"));
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             f->Cmd_New, f->Chk_Modify, f->Cmd_Next, f->Cmd_Del, f->Cmd_Find, f->Cmd_Save})
        b->click();
    f->Mnu_Compatta->trigger();
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY(p.richiesteTesto.isEmpty());
    QCOMPARE(Schermo(f), QStringLiteral("|||"));
    QVERIFY(Bloccate(f));
    Chiudi(f);
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), aperto);
    QCOMPARE(altro.Dati().Conteggio(), 2);
    altro.Chiudi();
    QCOMPARE(prova::ContenutoArchivio(), Serie(2));
}

// A file left in the open state by a program that ended with the archive open: the two
// messages, the end of the program with the file back in the closed state and untouched
// afterwards; the next opening finds every record.
void TestFrmArchivio::recuperoDopoChiusuraAnomala() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    prova::CreaArchivio(Serie(3));
    RimescolaFileRado(FileArchivio(CartellaWindows), SemeDatabaseArchivio);
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Aperto);
    const QByteArray aperto = prova::Leggi(FileArchivio(CartellaWindows));

    Frm_Archivio::Apri();
    QCOMPARE(p.TestiMessaggi(), QStringList({Recupero1, Recupero2}));
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Archivio"));
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
    QCOMPARE(p.messaggi[1].titolo, QStringLiteral("Klavo"));
    QCOMPARE(p.messaggi[1].icona, Icona::Informazione);
    QVERIFY(p.Terminato());
    auto* f = finestre::SeCaricata<Frm_Archivio>();
    QVERIFY(f && !f->isVisible());
    QByteArray chiuso = aperto;
    RimescolaDatiRado(chiuso, SemeDatabaseArchivio);
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);
    // The program has ended: whatever happens to its windows now leaves the file alone.
    finestre::ScaricaTutte();
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);

    p.messaggi.clear();
    f = Apri();
    QVERIFY(f && f->isVisible());
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(Contatore(f), QStringLiteral("1/3"));
    Chiudi(f);
    QCOMPARE(prova::ContenutoArchivio(), Serie(3));
}

namespace {

// A display of its own (Xvfb) on which a real Klavo runs, driven from the keyboard with xdotool
// as a user drives it.
class SchermoVirtuale {
public:
    SchermoVirtuale() {
        // A display number of its own, away from those of desktops and other runs.
        for (int n = 100 + static_cast<int>(QCoreApplication::applicationPid() % 400), prove = 0;
             prove < 20 && display_.isEmpty(); ++n, ++prove) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            const QString numero = QStringLiteral(":%1").arg(n);
            server_.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                          // -noreset: the server stays up when its last client, a Klavo
                          // killed, goes.
                          {numero, QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset")});
            server_.waitForStarted();
            display_ = numero;
            // Ready once a client gets through; a server that ends found the number taken.
            if (QTest::qWaitFor(
                    [this] {
                        return server_.state() != QProcess::Running ||
                               !XdoTool({QStringLiteral("getdisplaygeometry")}).isEmpty();
                    },
                    10000) &&
                server_.state() == QProcess::Running)
                break;
            display_.clear();
            server_.kill();
            server_.waitForFinished();
        }
    }
    ~SchermoVirtuale() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    const QString& display() const { return display_; }

    // The ids of the windows whose title is exactly this one.
    QStringList Finestre(const QString& titolo) const {
        return XdoTool(
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"),
                    QStringLiteral("^") + QRegularExpression::escape(titolo) + QStringLiteral("$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The one window with this title that is not among those, once it has appeared.
    QString Attendi(const QString& titolo, const QStringList& escluse = {}) const {
        QString trovata;
        // Empty text tells the time out.
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& id : Finestre(titolo))
                    if (!escluse.contains(id))
                        trovata = id;
                return !trovata.isEmpty();
            },
            20000);
        return trovata;
    }
    // Keys pressed in the window, as the keyboard presses them.
    void Tasti(const QString& finestra, const QStringList& tasti) const {
        XdoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), finestra});
        XdoTool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
            tasti);
    }
    void Scrivi(const QString& finestra, const QString& testo) const {
        XdoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), finestra});
        XdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), testo});
    }

private:
    QString XdoTool(const QStringList& argomenti) const {
        QProcess xdotool;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("DISPLAY"), display_);
        xdotool.setProcessEnvironment(ambiente);
        xdotool.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), argomenti);
        xdotool.waitForFinished(10000);
        return QString::fromLocal8Bit(xdotool.readAllStandardOutput());
    }

    QProcess server_;
    QString display_;
};

// The records of a file in the open state, read by the engine alone; -1 when it cannot.
int Conta(const QString& file) {
    sqlite3* db = nullptr;
    int quante = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Psw", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            quante = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return quante;
}

// Klavo started as a user starts it, with a home of its own, on the display given.
class Klavo {
public:
    Klavo(const QString& casa, const QString& display) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove(QStringLiteral("WAYLAND_DISPLAY"));
        ambiente.insert(QStringLiteral("HOME"), casa);
        ambiente.insert(QStringLiteral("XDG_DATA_HOME"), casa + QStringLiteral("/dati"));
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), casa + QStringLiteral("/config"));
        ambiente.insert(QStringLiteral("DISPLAY"), display);
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Under AddressSanitizer: libxkbcommon-x11, which the display connection loads, hands
        // strndup a counted buffer without a terminator, which strict string checks take for an
        // overflow.
        // Its D-Bus library leaves a buffer behind at exit.
        QString asan = ambiente.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.isEmpty()) {
            ambiente.insert(QStringLiteral("ASAN_OPTIONS"),
                            asan.replace(QStringLiteral("strict_string_checks=1"),
                                         QStringLiteral("strict_string_checks=0")));
            const QString soppressioni = casa + QStringLiteral("/lsan.supp");
            prova::Scrivi(soppressioni, "leak:libdbus-1.so\n");
            ambiente.insert(QStringLiteral("LSAN_OPTIONS"),
                            QStringLiteral("suppressions=") + soppressioni);
        }
        processo_.setProcessEnvironment(ambiente);
        processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo"),
                        QStringList{});
        processo_.waitForStarted();
    }
    ~Klavo() {
        if (processo_.state() != QProcess::NotRunning) {
            processo_.kill();
            processo_.waitForFinished();
        }
    }
    void Uccidi() {
        ::kill(static_cast<pid_t>(processo_.processId()), SIGKILL);
        processo_.waitForFinished();
    }
    bool Terminato(int attesa) { return processo_.waitForFinished(attesa); }
    QProcess& processo() { return processo_; }

private:
    QProcess processo_;
};

} // namespace

// A real Klavo killed with SIGKILL while its archive window is open, with a record typed and
// saved a moment before: the next start gives the two messages on opening the archive and ends
// by itself, the file back in its closed state; the start after that opens the archive with every
// record, and ended by SIGTERM (a logout) with the archive open, leaves the file closed.
void TestFrmArchivio::programmaUcciso() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Servono Xvfb e xdotool (tools/prepara.sh li installa)");
    const SchermoVirtuale schermo;
    QVERIFY2(!schermo.display().isEmpty(), "Xvfb non è partito");
    QTemporaryDir casa;
    const QString cartella = casa.filePath(QStringLiteral("dati/Klavo/Klavo"));
    QVERIFY(QDir().mkpath(cartella));
    {
        Archivio a(cartella);
        a.Apri();
        a.Dati().AggiungiTutte(Serie(3));
        a.Chiudi();
    }
    const QString titolo = QStringLiteral("KLAVO - Archivio Password");
    // The archive through the main window's Strumenti menu, from the keyboard.
    auto apriArchivio = [&schermo] {
        const QString principale = schermo.Attendi(QStringLiteral("Klavo"));
        QTest::qWait(500);
        schermo.Tasti(principale, {QStringLiteral("alt+s"), QStringLiteral("a")});
        return principale;
    };

    {
        Klavo klavo(casa.path(), schermo.display());
        apriArchivio();
        const QString archivio = schermo.Attendi(titolo);
        QVERIFY(!archivio.isEmpty());
        QCOMPARE(StatoArchivio(cartella), StatoFile::Aperto);
        schermo.Tasti(archivio, {QStringLiteral("ctrl+n")});
        schermo.Scrivi(archivio, QStringLiteral("sito nuovo"));
        schermo.Tasti(archivio, {QStringLiteral("Tab"), QStringLiteral("Tab")});
        schermo.Scrivi(archivio, QStringLiteral("segreta"));
        schermo.Tasti(archivio, {QStringLiteral("ctrl+s")});
        // Killed once the record is in the file.
        QVERIFY(QTest::qWaitFor([&] { return Conta(FileArchivio(cartella)) == 4; }, 20000));
        klavo.Uccidi();
    }
    QCOMPARE(StatoArchivio(cartella), StatoFile::Aperto);

    {
        Klavo klavo(casa.path(), schermo.display());
        const QString principale = apriArchivio();
        const QString errore = schermo.Attendi(QStringLiteral("Archivio"));
        QVERIFY2(!errore.isEmpty(), "manca \"Archivio non riconosciuto.\"");
        QVERIFY(schermo.Finestre(titolo).isEmpty());
        schermo.Tasti(errore, {QStringLiteral("Return")});
        // The second message carries the program's title, as the main window does.
        const QString avviso = schermo.Attendi(QStringLiteral("Klavo"), {principale});
        QVERIFY2(!avviso.isEmpty(), "manca il secondo messaggio");
        QCOMPARE(StatoArchivio(cartella), StatoFile::Chiuso);
        schermo.Tasti(avviso, {QStringLiteral("Return")});
        QVERIFY2(klavo.Terminato(20000), "il programma non è terminato");
        QCOMPARE(klavo.processo().exitStatus(), QProcess::NormalExit);
        QCOMPARE(klavo.processo().exitCode(), 0);
    }
    QCOMPARE(StatoArchivio(cartella), StatoFile::Chiuso);

    {
        Klavo klavo(casa.path(), schermo.display());
        apriArchivio();
        const QString archivio = schermo.Attendi(titolo);
        QVERIFY(!archivio.isEmpty());
        QVERIFY(schermo.Finestre(QStringLiteral("Archivio")).isEmpty());
        QCOMPARE(StatoArchivio(cartella), StatoFile::Aperto);
        // Ended as a logout ends it, with the archive open: the file is closed first.
        klavo.processo().terminate();
        QVERIFY(klavo.Terminato(20000));
        QCOMPARE(klavo.processo().exitStatus(), QProcess::CrashExit);
    }
    QCOMPARE(StatoArchivio(cartella), StatoFile::Chiuso);
    Archivio a(cartella);
    a.Apri();
    QList<Registrazione> attese = Serie(3);
    attese.append(R(QStringLiteral("sito nuovo"), {}, QStringLiteral("segreta")));
    QCOMPARE(a.Dati().Tutte(), attese);
    a.Chiudi();
}

QTEST_MAIN(TestFrmArchivio)
#include "test_frm_archivio.moc"
