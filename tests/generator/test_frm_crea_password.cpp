// The generator window for real, headless: its controls as it opens, the two modes with their
// messages and questions, the list, copy, save byte for byte and help.

#include "common/Finestre.h"
#include "common/Sicurezza.h"
#include "generator/Frm_Crea_Password.h"
#include "tests/supporto/Ambiente.h"

#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <sys/stat.h>

using namespace klavo;
using generatore::Quote;

namespace {

// The question asked before a run whose total or minimum length is above 20, in both modes; the
// \r\n is part of the compared text.
const QString DomandaLunghe = QStringLiteral(
    "Le Password molto lunghe possono essere dimenticate facilmente!\r\nContinuare?");
// Shown in the at-least mode when the maximum is empty, is not a number or is below the computed
// minimum.
const QString MassimoMinore =
    QStringLiteral("La lunghezza massima non può essere minore di quella minima!");

// Finestra gives back the same window while it lives, so every call here reaches the one open
// window and shows it.
Frm_Crea_Password& Apri() {
    auto& f = finestre::Finestra<Frm_Crea_Password>();
    f.show();
    return f;
}

void Scegli(const std::array<QComboBox*, 4>& liste, const Quote& quote) {
    // The combo boxes hold 0 to 20 in order, so index equals count; the quote positions follow the
    // tooltips: lowercase, uppercase, digits, special characters.
    for (std::size_t i = 0; i < liste.size(); ++i)
        liste[i]->setCurrentIndex(quote[i]);
}

// The window in the exact mode with these counts and number of passwords.
Frm_Crea_Password& Esatta(const Quote& quote, int numero = 1) {
    auto& f = Apri();
    // The mode's radio button is clicked first so that its combo boxes and button are enabled, as
    // a user would find them.
    f.OptEsatta->click();
    Scegli(f.Combo1, quote);
    // Cmb_Num lists 1 to 200, so a number n sits at index n - 1.
    f.Cmb_Num->setCurrentIndex(numero - 1);
    return f;
}

Frm_Crea_Password& Almeno(const Quote& quote, const QString& massimo, int numero = 1) {
    auto& f = Apri();
    f.OptAlmeno->click();
    Scegli(f.Combo2, quote);
    // The maximum is typed as text, so tests can also pass empty or non-numeric values.
    f.TxtLungMax->setText(massimo);
    f.Cmb_Num2->setCurrentIndex(numero - 1);
    return f;
}

QStringList Lista(const Frm_Crea_Password& f) {
    QStringList l;
    for (int i = 0; i < f.List_Psw->count(); ++i)
        l.append(f.List_Psw->item(i)->text());
    return l;
}

// Fills the list directly, without generating, so a test can tell whether a run replaced the list
// or kept it.
void MettiLista(Frm_Crea_Password& f, const QStringList& password) {
    f.List_Psw->clear();
    f.List_Psw->addItems(password);
}

int Conta(const QString& p, char da, char a) {
    int n = 0;
    // Counts the characters inside the closed range da..a; the bool adds 0 or 1. For "aB3z" with
    // 'a'..'z' the result is 2.
    for (const QChar c : p)
        n += c >= QLatin1Char(da) && c <= QLatin1Char(a);
    return n;
}

bool Speciale(QChar c) {
    // The ASCII punctuation from '!' to '/', the range the special characters are checked against.
    return c.unicode() >= 33 && c.unicode() <= 47;
}

QColor Colore(const QWidget* w, QPalette::ColorRole ruolo) {
    return w->palette().color(ruolo);
}

mode_t Modo(const QString& file) {
    // Zero-initialised, so nothing is read from an unfilled struct.
    struct stat st {};
    // A failed stat yields 0, which never equals the 0600 or 0644 the tests expect.
    if (stat(QFile::encodeName(file).constData(), &st) != 0)
        return 0;
    // Keeps the permission bits plus set-user-ID, set-group-ID and sticky, dropping the file-type
    // bits.
    return st.st_mode & 07777;
}

// A font in which every character is as wide as any other, as in the fixed-width fonts that draw
// l, I and 1 or O and 0 apart. (QFontInfo::fixedPitch is no help: fontconfig denies it to some.)
bool LarghezzaFissa(const QFont& font) {
    const QFontMetrics m(font);
    return m.horizontalAdvance(QStringLiteral("lIi1.")) ==
           m.horizontalAdvance(QStringLiteral("WOM0@"));
}

} // namespace

// Each private slot is one test, run by QTEST_MAIN in declaration order; almenoControlli_data
// feeds almenoControlli one row at a time.
class TestFrmCreaPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void apertura();
    void unaSolaFinestra();
    void modi();
    void totaleEMinimo();
    void esattaConteggi();
    void esattaTotali();
    void almenoControlli_data();
    void almenoControlli();
    void almenoSpecialiPoiLettereECifre();
    void duecentoDaOttanta();
    void etichettaConEcommerciale();
    void passwordLungaIntera();
    void doppioClic();
    void copia();
    void appuntiCheDimenticano();
    void salvaByte();
    void salvaSovrascrittura();
    void salvaErrore();
    void guida();
    void nomiDelleListe();
    void focusDelleLunghezze();
};

void TestFrmCreaPassword::apertura() {
    // Each test builds its own Ambiente; its piattaforma() is where the tests read the messages,
    // clipboard, file dialogs and help pages the window asked for.
    prova::Ambiente amb;
    auto& f = Apri();
    QCOMPARE(f.windowTitle(), QStringLiteral("KLAVO - Generatore random"));
    // A dialog to the window manager and to screen readers.
    QCOMPARE(f.windowType(), Qt::Dialog);
    // Checked apart from the window type, since assistive tools read the role from the accessible
    // interface.
    QCOMPARE(QAccessible::queryAccessibleInterface(&f)->role(), QAccessible::Dialog);
    QVERIFY(!f.OptEsatta->isChecked());
    QVERIFY(!f.OptAlmeno->isChecked());
    QCOMPARE(f.OptEsatta->text(), QStringLiteral("La password deve contenere esattamente..."));
    QCOMPARE(f.OptAlmeno->text(), QStringLiteral("La password deve contenere almeno..."));
    // Tabbing moves from the exact-mode button straight to the at-least one.
    QCOMPARE(f.OptEsatta->nextInFocusChain(), f.OptAlmeno);
    QStringList zeroVenti, unoDuecento;
    // The items the count lists (0 to 20) and the number lists (1 to 200) must hold.
    for (int i = 0; i <= 20; ++i)
        zeroVenti.append(QString::number(i));
    for (int i = 1; i <= 200; ++i)
        unoDuecento.append(QString::number(i));
    const QStringList suggerimenti{"Lettere minuscole", "Lettere maiuscole", "Numeri",
                                   "Caratteri speciali"};
    for (std::size_t i = 0; i < 4; ++i) {
        // The same category in both modes shares one tooltip, picked by index i.
        for (QComboBox* c : {f.Combo1[i], f.Combo2[i]}) {
            QStringList voci;
            for (int v = 0; v < c->count(); ++v)
                voci.append(c->itemText(v));
            QCOMPARE(voci, zeroVenti);
            QCOMPARE(c->currentText(), QStringLiteral("0"));
            QVERIFY(!c->isEditable());
            QVERIFY(!c->isEnabled());
            QCOMPARE(c->toolTip(), suggerimenti[static_cast<qsizetype>(i)]);
        }
    }
    // Array members are named with their index in parentheses, so a lookup by object name finds
    // the fourth exact-mode combo box.
    QCOMPARE(f.findChild<QComboBox*>(QStringLiteral("Combo1(3)")), f.Combo1[3]);
    for (QComboBox* c : {f.Cmb_Num, f.Cmb_Num2}) {
        QStringList voci;
        for (int v = 0; v < c->count(); ++v)
            voci.append(c->itemText(v));
        QCOMPARE(voci, unoDuecento);
        QCOMPARE(c->currentText(), QStringLiteral("1"));
        QVERIFY(!c->isEnabled());
    }
    // With no mode chosen, neither mode's length boxes nor Crea buttons accept input.
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.TxtLungMin, f.TxtLungMax, f.Cmd_Crea, f.Cmd_Crea2})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(f.Lbl_TOT->text(), QStringLiteral("0"));
    QCOMPARE(f.TxtLungMin->text(), QStringLiteral("0"));
    QCOMPARE(f.TxtLungMax->text(), QStringLiteral("0"));
    // The minimum is computed from the counts, so the box only shows it.
    QVERIFY(f.TxtLungMin->isReadOnly());
    QCOMPARE(f.TxtLungMin->toolTip(), QStringLiteral("Lunghezza minima"));
    QCOMPARE(f.TxtLungMax->toolTip(), QStringLiteral("Lunghezza massima"));
    QCOMPARE(f.List_Psw->count(), 0);
    QCOMPARE(f.List_Psw->toolTip(),
             QStringLiteral(" Doppio clic per visualizzare la password in un messaggio "));
    QCOMPARE(f.Lbl_BigPsw->text(), QString());
    QCOMPARE(f.Lbl_BigPsw->toolTip(), QStringLiteral("Password selezionata"));
    QCOMPARE(f.Lbl_BigPsw->font().pointSize(), 12);
    // Both the list and the big label must draw look-alike characters apart.
    QVERIFY(LarghezzaFissa(f.Lbl_BigPsw->font()));
    QVERIFY(LarghezzaFissa(f.List_Psw->font()));
    QCOMPARE(Colore(f.Lbl_BigPsw, QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(f.Cmd_Copia->text(), QStringLiteral("Copia"));
    QCOMPARE(f.Cmd_Copia->toolTip(), QStringLiteral("Copia la Password selezionata negli appunti"));
    QCOMPARE(f.Cmd_Salva->text(), QStringLiteral("Salva"));
    QCOMPARE(f.Cmd_Salva->toolTip(), QStringLiteral("Salva le Password su disco"));
    QCOMPARE(f.Cmd_Help->text(), QStringLiteral("?"));
    QCOMPARE(f.Cmd_Help->toolTip(), QStringLiteral("Apre la guida in linea"));
    QCOMPARE(f.Cmd_Crea->text(), QStringLiteral("Crea"));
    QCOMPARE(f.Cmd_Crea2->text(), QStringLiteral("Crea"));
    // Opening the window asks and reports nothing.
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
}

void TestFrmCreaPassword::unaSolaFinestra() {
    prova::Ambiente amb;
    auto& f = Esatta({3, 0, 0, 0});
    f.Cmd_Crea->click();
    // While open, asking again gives the same window and the generated list survives.
    QCOMPARE(&Apri(), &f);
    QCOMPARE(f.List_Psw->count(), 1);
    // Closed, it unloads: the next opening is a new window with no mode chosen and no list.
    QPointer<Frm_Crea_Password> chiusa(&f);
    f.close();
    // close leads to a deferred delete; flushing DeferredDelete events runs it now, and without
    // this the QPointer would still hold the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(chiusa.isNull());
    auto& nuova = Apri();
    QCOMPARE(nuova.List_Psw->count(), 0);
    QVERIFY(!nuova.Cmd_Crea->isEnabled());
}

void TestFrmCreaPassword::modi() {
    prova::Ambiente amb;
    auto& f = Apri();
    // The controls each radio button enables; the other mode's set must be disabled at the same
    // moment.
    const QList<QWidget*> esatta{f.Combo1[0], f.Combo1[1], f.Combo1[2],
                                 f.Combo1[3], f.Cmb_Num,   f.Cmd_Crea};
    const QList<QWidget*> almeno{f.Combo2[0],  f.Combo2[1],  f.Combo2[2], f.Combo2[3],
                                 f.TxtLungMin, f.TxtLungMax, f.Cmb_Num2,  f.Cmd_Crea2};
    f.OptEsatta->click();
    for (QWidget* w : esatta)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    for (QWidget* w : almeno)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // Choosing a mode moves focus to its Crea button.
    QCOMPARE(f.focusWidget(), f.Cmd_Crea);
    f.OptAlmeno->click();
    QVERIFY(!f.OptEsatta->isChecked());
    for (QWidget* w : esatta)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    for (QWidget* w : almeno)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(f.focusWidget(), f.Cmd_Crea2);
    // Switching back restores the first set, so enabling works both ways.
    f.OptEsatta->click();
    QVERIFY(f.Cmd_Crea->isEnabled());
    QVERIFY(!f.Cmd_Crea2->isEnabled());
}

void TestFrmCreaPassword::totaleEMinimo() {
    prova::Ambiente amb;
    auto& f = Esatta({2, 0, 3, 1});
    // 2 + 0 + 3 + 1 = 6.
    QCOMPARE(f.Lbl_TOT->text(), QStringLiteral("6"));
    Scegli(f.Combo1, {20, 0, 0, 0});
    QCOMPARE(f.Lbl_TOT->text(), QStringLiteral("20"));
    // Totals up to 20 show blue and 21 shows red; lowering lowercase to 19 then gives 19 + 1 = 20,
    // blue again.
    QCOMPARE(Colore(f.Lbl_TOT, QPalette::WindowText), QColor(Qt::blue));
    f.Combo1[3]->setCurrentIndex(1);
    QCOMPARE(f.Lbl_TOT->text(), QStringLiteral("21"));
    QCOMPARE(Colore(f.Lbl_TOT, QPalette::WindowText), QColor(Qt::red));
    f.Combo1[0]->setCurrentIndex(19);
    QCOMPARE(Colore(f.Lbl_TOT, QPalette::WindowText), QColor(Qt::blue));

    f.OptAlmeno->click();
    Scegli(f.Combo2, {5, 5, 5, 5});
    // In the at-least mode the minimum is the sum: 4 × 5 = 20 is blue, 4 × 20 = 80 is red.
    QCOMPARE(f.TxtLungMin->text(), QStringLiteral("20"));
    QCOMPARE(Colore(f.TxtLungMin, QPalette::Text), QColor(Qt::blue));
    Scegli(f.Combo2, {20, 20, 20, 20});
    QCOMPARE(f.TxtLungMin->text(), QStringLiteral("80"));
    QCOMPARE(Colore(f.TxtLungMin, QPalette::Text), QColor(Qt::red));
    QCOMPARE(f.Lbl_TOT->text(), QStringLiteral("20")); // each group keeps its own figure
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
}

void TestFrmCreaPassword::esattaConteggi() {
    prova::Ambiente amb;
    // 200 passwords of 2 lowercase letters, 3 digits and 1 special character each, with no
    // uppercase.
    auto& f = Esatta({2, 0, 3, 1}, 200);
    f.Cmd_Crea->click();
    const QStringList lista = Lista(f);
    QCOMPARE(lista.size(), 200);
    for (const QString& p : lista) {
        QCOMPARE(p.size(), 6);
        QCOMPARE(Conta(p, 'a', 'z'), 2);
        QCOMPARE(Conta(p, 'A', 'Z'), 0);
        QCOMPARE(Conta(p, '0', '9'), 3);
        QCOMPARE(std::count_if(p.begin(), p.end(), Speciale), 1);
    }
    // Random draws may collide, so at least 191 distinct passwords out of 200 are asked for rather
    // than all.
    QCOMPARE(QSet<QString>(lista.begin(), lista.end()).size() > 190, true);
    // After a run the focus moves to the list.
    QCOMPARE(f.focusWidget(), f.List_Psw);
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
    // A new run replaces the list.
    f.Cmb_Num->setCurrentIndex(2);
    f.Cmd_Crea->click();
    QCOMPARE(f.List_Psw->count(), 3);
}

void TestFrmCreaPassword::esattaTotali() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    auto& f = Esatta({0, 0, 0, 0});
    MettiLista(f, {QStringLiteral("vecchia")});
    f.Cmd_Crea->click(); // total 0: nothing at all, not even a cleared list
    QCOMPARE(Lista(f), QStringList{"vecchia"});
    QVERIFY(p.messaggi.isEmpty());

    // 5 × 4 = 20 is the highest total that needs no question.
    Scegli(f.Combo1, {5, 5, 5, 5});
    f.Cmd_Crea->click(); // 20: no question
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(Lista(f).size(), 1);
    QCOMPARE(Lista(f).front().size(), 20);

    MettiLista(f, {QStringLiteral("vecchia")});
    // Index 6 makes 6 + 5 + 5 + 5 = 21.
    f.Combo1[0]->setCurrentIndex(6);
    // The answer is set before the click that asks the question.
    p.Rispondi(Risposta::No);
    f.Cmd_Crea->click(); // 21: the question; No keeps the old list
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(p.messaggi[0].testo, DomandaLunghe);
    QCOMPARE(p.messaggi[0].icona, Icona::Domanda);
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::SiNo);
    QCOMPARE(p.messaggi[0].titolo, QStringLiteral("Klavo"));
    QCOMPARE(Lista(f), QStringList{"vecchia"});

    // Yes makes the 21-character password; the count reaches 2 because the question is asked
    // again.
    p.Rispondi(Risposta::Si);
    f.Cmd_Crea->click();
    QCOMPARE(p.messaggi.size(), 2);
    QCOMPARE(Lista(f).size(), 1);
    QCOMPARE(Lista(f).front().size(), 21);
}

void TestFrmCreaPassword::almenoControlli_data() {
    QTest::addColumn<Quote>("quote");
    QTest::addColumn<QString>("massimo");
    QTest::addColumn<QStringList>("messaggi");
    QTest::addColumn<int>("lunghezza"); // of the new passwords; 0: the old list stays
    // Minimum 1 + 1 + 1 + 2 = 5 for the rows named 5.
    const Quote cinque{1, 1, 1, 2};
    const QString limite = QStringLiteral("La lunghezza massima consentita è 80");
    QTest::newRow("5-5") << cinque << "5" << QStringList() << 5;
    // A maximum of 4 is below the minimum of 5.
    QTest::newRow("5-4") << cinque << "4" << QStringList{MassimoMinore} << 0;
    // 80 is the largest accepted maximum; 81 gets the limit message.
    QTest::newRow("5-81") << cinque << "81" << QStringList{limite} << 0;
    QTest::newRow("5-80") << cinque << "80" << QStringList() << 80;
    // All counts zero with a valid number: nothing happens and no message shows, though 81 is over
    // the limit, so the zero total is checked before the limit.
    QTest::newRow("0-81") << Quote{} << "81" << QStringList() << 0;
    QTest::newRow("5-vuoto") << cinque << "" << QStringList{MassimoMinore} << 0;
    QTest::newRow("5-lettere") << cinque << "dieci" << QStringList{MassimoMinore} << 0;
    // An empty maximum is refused even with all counts zero, so the number check comes before the
    // zero-total one.
    QTest::newRow("0-vuoto") << Quote{} << "" << QStringList{MassimoMinore} << 0;
    // Minimum 21 brings the question; the row expects 30-character passwords after it.
    QTest::newRow("21-30") << Quote{20, 0, 0, 1} << "30" << QStringList{DomandaLunghe} << 30;
    // With 81 only the limit message comes, not the question, so the limit is checked first.
    QTest::newRow("21-81") << Quote{20, 0, 0, 1} << "81" << QStringList{limite} << 0;
}

void TestFrmCreaPassword::almenoControlli() {
    QFETCH(Quote, quote);
    QFETCH(QString, massimo);
    QFETCH(QStringList, messaggi);
    QFETCH(int, lunghezza);
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    // Four passwords per run, index 3 of Cmb_Num2.
    auto& f = Almeno(quote, massimo, 4);
    MettiLista(f, {QStringLiteral("vecchia")});
    f.Cmd_Crea2->click();
    QCOMPARE(p.TestiMessaggi(), messaggi);
    for (const Messaggio& m : p.messaggi) {
        QCOMPARE(m.titolo, QStringLiteral("Klavo"));
        // Only the long-password question uses the question icon; every other message is
        // informational.
        QCOMPARE(m.icona, m.testo == DomandaLunghe ? Icona::Domanda : Icona::Informazione);
    }
    if (lunghezza == 0) {
        QCOMPARE(Lista(f), QStringList{"vecchia"});
        // A refused maximum takes the focus back to its box.
        QCOMPARE(f.focusWidget(),
                 messaggi.isEmpty() ? static_cast<QWidget*>(f.List_Psw) : f.TxtLungMax);
        return;
    }
    const QStringList lista = Lista(f);
    QCOMPARE(lista.size(), 4);
    for (const QString& pw : lista) {
        QCOMPARE(pw.size(), lunghezza);
        // The counted characters come first: for {1, 1, 1, 2} and maximum 80 the first 5 hold one
        // lowercase, one uppercase and one digit, while specials are counted over all 80 because
        // the fill adds none.
        const int minimo = generatore::Somma(quote);
        QCOMPARE(Conta(pw.left(minimo), 'a', 'z'), quote[0]);
        QCOMPARE(Conta(pw.left(minimo), 'A', 'Z'), quote[1]);
        QCOMPARE(Conta(pw.left(minimo), '0', '9'), quote[2]);
        QCOMPARE(std::count_if(pw.begin(), pw.end(), Speciale), quote[3]);
    }
}

void TestFrmCreaPassword::almenoSpecialiPoiLettereECifre() {
    prova::Ambiente amb;
    // Two specials and maximum 10: the 8 characters after them must be letters or digits only.
    auto& f = Almeno({0, 0, 0, 2}, QStringLiteral("10"), 200);
    f.Cmd_Crea2->click();
    const QStringList lista = Lista(f);
    QCOMPARE(lista.size(), 200);
    for (const QString& p : lista) {
        QCOMPARE(p.size(), 10);
        // The specials lead the password, in its first two positions.
        QVERIFY(Speciale(p[0]) && Speciale(p[1]));
        for (const QChar c : p.mid(2))
            QVERIFY2((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                         (c >= u'0' && c <= u'9'),
                     qPrintable(p));
    }
    QVERIFY(amb.piattaforma().messaggi.isEmpty());
}

void TestFrmCreaPassword::duecentoDaOttanta() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    auto& f = Esatta({20, 20, 20, 20}, 200);
    // 80 characters in exact mode exceed 20, so Yes is set beforehand.
    p.Rispondi(Risposta::Si);
    f.Cmd_Crea->click();
    QCOMPARE(f.List_Psw->count(), 200);
    for (const QString& pw : Lista(f))
        QCOMPARE(pw.size(), 80);

    // Almeno reopens the same window, so g is f switched to the at-least mode; a minimum of 1 with
    // maximum 80 asks nothing.
    auto& g = Almeno({1, 0, 0, 0}, QStringLiteral("80"), 200);
    g.Cmd_Crea2->click();
    QCOMPARE(g.List_Psw->count(), 200);
    for (const QString& pw : Lista(g)) {
        QCOMPARE(pw.size(), 80);
        QCOMPARE(std::count_if(pw.begin(), pw.end(), Speciale), 0);
    }
    QCOMPARE(p.messaggi.size(), 1); // only the exact mode's question, for a total of 80
}

void TestFrmCreaPassword::etichettaConEcommerciale() {
    prova::Ambiente amb;
    auto& f = Apri();
    MettiLista(f, {QStringLiteral("x&y&&z"), QStringLiteral("ab")});
    // Item rectangles and mouse clicks need the window laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QRect primo = f.List_Psw->visualItemRect(f.List_Psw->item(0));
    QTest::mouseClick(f.List_Psw->viewport(), Qt::LeftButton, {}, primo.center());
    // One left click shows the item in the big label with its & characters intact.
    QCOMPARE(f.Lbl_BigPsw->text(), QStringLiteral("x&y&&z"));
    // Each "&" is seen: the label is as wide as the same text where a letter stands for it.
    QLabel riferimento(QStringLiteral("xmymmz"));
    riferimento.setFont(f.Lbl_BigPsw->font());
    QLabel senza(QStringLiteral("xyz"));
    senza.setFont(f.Lbl_BigPsw->font());
    // Being wider than "xyz" shows the & characters are drawn rather than taken as mnemonic
    // markers.
    QVERIFY(f.Lbl_BigPsw->sizeHint().width() > senza.sizeHint().width());
    QVERIFY(f.Lbl_BigPsw->buddy() == nullptr);
    // No buddy and plain text, so & never becomes a shortcut or markup.
    QCOMPARE(f.Lbl_BigPsw->textFormat(), Qt::PlainText);

    // Only the left button shows a password.
    const QRect secondo = f.List_Psw->visualItemRect(f.List_Psw->item(1));
    // A right click leaves the label as it was.
    QTest::mouseClick(f.List_Psw->viewport(), Qt::RightButton, {}, secondo.center());
    QCOMPARE(f.Lbl_BigPsw->text(), QStringLiteral("x&y&&z"));
    QTest::mouseClick(f.List_Psw->viewport(), Qt::LeftButton, {}, secondo.center());
    QCOMPARE(f.Lbl_BigPsw->text(), QStringLiteral("ab"));
    // A new run keeps the label until the next click.
    f.OptEsatta->click();
    Scegli(f.Combo1, {1, 0, 0, 0});
    f.Cmd_Crea->click();
    QCOMPARE(f.Lbl_BigPsw->text(), QStringLiteral("ab"));
}

// In the fixed-width font a clicked 80-character password shows whole in the label, the window
// growing to hold it, with its buttons still inside.
void TestFrmCreaPassword::passwordLungaIntera() {
    prova::Ambiente amb;
    // Minimum 4 and maximum 80: every password is 80 characters long.
    auto& f = Almeno({1, 1, 1, 1}, QStringLiteral("80"), 200);
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Cmd_Crea2->click();
    QCOMPARE(f.List_Psw->count(), 200);
    const QRect riga = f.List_Psw->visualItemRect(f.List_Psw->item(0));
    QTest::mouseClick(f.List_Psw->viewport(), Qt::LeftButton, {}, riga.center());
    const QString password = f.List_Psw->item(0)->text();
    QCOMPARE(f.Lbl_BigPsw->text(), password);
    const int larghezza = QFontMetrics(f.Lbl_BigPsw->font()).horizontalAdvance(password);
    // Layout and resizing can settle later, so QTRY polls until the label is wide enough or the
    // wait times out.
    QTRY_VERIFY(f.Lbl_BigPsw->contentsRect().width() >= larghezza);
    // The grown window must still hold the label and the three buttons.
    QVERIFY(f.rect().contains(f.Lbl_BigPsw->geometry()));
    for (QWidget* w : std::initializer_list<QWidget*>{f.Cmd_Copia, f.Cmd_Salva, f.Cmd_Help})
        QVERIFY2(f.rect().contains(w->geometry()), qPrintable(w->objectName()));
}

void TestFrmCreaPassword::doppioClic() {
    prova::Ambiente amb;
    auto& f = Apri();
    MettiLista(f, {QStringLiteral("uno"), QStringLiteral("d&e")});
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QRect secondo = f.List_Psw->visualItemRect(f.List_Psw->item(1));
    // A real double click: press and release, then the second press as a double click.
    QTest::mouseClick(f.List_Psw->viewport(), Qt::LeftButton, {}, secondo.center());
    // mouseClick then mouseDClick reproduces the press, release and double press that a real
    // double click sends.
    QTest::mouseDClick(f.List_Psw->viewport(), Qt::LeftButton, {}, secondo.center());
    QCOMPARE(amb.piattaforma().messaggi.size(), 1);
    // The message shows the raw text, & included, with an OK button.
    QCOMPARE(amb.piattaforma().messaggi[0].testo, QStringLiteral("d&e"));
    QCOMPARE(amb.piattaforma().messaggi[0].icona, Icona::Informazione);
    QCOMPARE(amb.piattaforma().messaggi[0].pulsanti, Pulsanti::OK);
}

// A copied password leaves the clipboard after the delay of Sicurezza.dat, unless another text
// took its place meanwhile.
void TestFrmCreaPassword::appuntiCheDimenticano() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    // The first field is the delay; 1 makes the copy expire well within the 3000 ms wait below.
    ScriviSicurezza({1, true, 0});
    auto& f = Apri();
    MettiLista(f, {QStringLiteral("uno"), QStringLiteral("due")});
    f.List_Psw->setCurrentRow(0);
    f.Cmd_Copia->click();
    QCOMPARE(p.appunti, QStringLiteral("uno"));
    // Polls the recorded clipboard until it empties or 3000 ms pass.
    QTRY_COMPARE_WITH_TIMEOUT(p.appunti, QString(), 3000);

    f.Cmd_Copia->click();
    // Another text replaces the copy before the delay ends; after 1500 ms, past the delay, that
    // text is still there.
    p.ImpostaTestoAppunti(QStringLiteral("scritto da un altro programma"));
    QTest::qWait(1500);
    QCOMPARE(p.appunti, QStringLiteral("scritto da un altro programma"));

    // 0: never cleared.
    ScriviSicurezza({0, true, 0});
    f.Cmd_Copia->click();
    QTest::qWait(1500);
    QCOMPARE(p.appunti, QStringLiteral("uno"));
}

void TestFrmCreaPassword::copia() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    p.appunti = QStringLiteral("prima");
    auto& f = Apri();
    // Copying from an empty list neither warns nor touches the clipboard.
    f.Cmd_Copia->click(); // empty list: nothing
    QVERIFY(p.messaggi.isEmpty());
    QCOMPARE(p.appunti, QStringLiteral("prima"));

    MettiLista(f, {QStringLiteral("uno"), QStringLiteral("due")});
    // Items but no current row: a message asks for a selection and the clipboard keeps its text.
    f.Cmd_Copia->click();
    QCOMPARE(p.TestiMessaggi(), QStringList{"Selezionare una Password da copiare"});
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QCOMPARE(p.appunti, QStringLiteral("prima"));

    f.List_Psw->setCurrentRow(1);
    f.Cmd_Copia->click();
    QCOMPARE(p.appunti, QStringLiteral("due"));
    // Marked for clipboard managers.
    QVERIFY(p.appuntiPassword);
    // The successful copy adds no message.
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(f.focusWidget(), f.List_Psw);
}

void TestFrmCreaPassword::salvaByte() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    // A fixed clock, so the header's timestamp line can be compared exactly.
    p.adesso = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4));
    auto& f = Apri();
    // An empty list does not even open the save dialog.
    f.Cmd_Salva->click(); // empty list: not even the dialog
    QVERIFY(p.richiesteFile.isEmpty());

    MettiLista(f, {QStringLiteral("aB3&"), QStringLiteral("%x/9")});
    // No path is set to answer with, so the dialog returns nothing and nothing is written.
    f.Cmd_Salva->click(); // cancelled: nothing
    QCOMPARE(p.richiesteFile.size(), 1);
    QCOMPARE(p.richiesteFile[0].tipo, RichiestaFile::Tipo::Salva);
    QCOMPARE(p.richiesteFile[0].iniziale, QStringLiteral("PassList"));
    QCOMPARE(p.richiesteFile[0].filtro, QStringLiteral("Documento di testo (*.txt)"));
    QVERIFY(p.messaggi.isEmpty());

    const QString percorso = amb.windows(QStringLiteral("PassList"));
    // The next save dialog answers with this path.
    p.RispondiFile(percorso);
    f.Cmd_Salva->click();
    // The path does not exist yet, so there is no overwrite question.
    QVERIFY(p.messaggi.isEmpty()); // a new file: no question
    // The header lines, two blank lines, then each password numbered from 1 with "  -  " between
    // number and password.
    QCOMPARE(
        prova::Leggi(percorso),
        prova::Righe({"      KLAVO - ORVANE", "https://www.orvane.it/klavo", "",
                      "     Generatore random     ", "", "File creato il: 07/03/2026 alle 09:05:04",
                      "", "", "1  -  aB3&", "2  -  %x/9"}));
    QCOMPARE(Modo(percorso), mode_t(0600)); // passwords: for the owner's eyes only
}

void TestFrmCreaPassword::salvaSovrascrittura() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    p.adesso = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4));
    const QString percorso = amb.windows(QStringLiteral("lista.txt"));
    prova::Scrivi(percorso, "vecchio");
    // Readable by others, so the change to 0600 below can be seen.
    QVERIFY(chmod(QFile::encodeName(percorso).constData(), 0644) == 0);
    auto& f = Apri();
    MettiLista(f, {QStringLiteral("abc")});

    p.RispondiFile(percorso);
    // No keeps both the old content and the old permission bits.
    p.Rispondi(Risposta::No);
    f.Cmd_Salva->click();
    QCOMPARE(p.TestiMessaggi(), QStringList{"Il file specificato esiste già.\r\nSovrascriverlo?"});
    QCOMPARE(p.messaggi[0].icona, Icona::Esclamazione);
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::SiNo);
    QCOMPARE(prova::Leggi(percorso), QByteArray("vecchio"));
    QCOMPARE(Modo(percorso), mode_t(0644));

    // Replaced, a file that others could read becomes its owner's alone.
    p.RispondiFile(percorso);
    p.Rispondi(Risposta::Si);
    f.Cmd_Salva->click();
    // The second message is the same overwrite question, answered Yes.
    QCOMPARE(p.messaggi.size(), 2);
    QCOMPARE(prova::Leggi(percorso),
             prova::Righe({"      KLAVO - ORVANE", "https://www.orvane.it/klavo", "",
                           "     Generatore random     ", "",
                           "File creato il: 07/03/2026 alle 09:05:04", "", "", "1  -  abc"}));
    QCOMPARE(Modo(percorso), mode_t(0600));
}

void TestFrmCreaPassword::salvaErrore() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    const QString file = amb.windows(QStringLiteral("file"));
    prova::Scrivi(file, "x");
    auto& f = Apri();
    MettiLista(f, {QStringLiteral("abc")});
    // The parent of the chosen path is a regular file: the file cannot be made.
    p.RispondiFile(file + QStringLiteral("/PassList"));
    f.Cmd_Salva->click();
    QCOMPARE(p.messaggi.size(), 1);
    QVERIFY2(p.messaggi[0].testo.startsWith(QStringLiteral("Impossibile scrivere il file")),
             qPrintable(p.messaggi[0].testo));
    QCOMPARE(p.messaggi[0].pulsanti, Pulsanti::OK);
    QCOMPARE(p.messaggi[0].icona, Icona::Errore);
    // The existing file in the way is left untouched.
    QCOMPARE(prova::Leggi(file), QByteArray("x"));
}

void TestFrmCreaPassword::guida() {
    prova::Ambiente amb;
    auto& f = Apri();
    f.Cmd_Help->click();
    // Help opens the help file from the program's folder, and focus returns to the list.
    QCOMPARE(amb.piattaforma().guideMostrate, QStringList{amb.programma("VLHLP.hlp")});
    QCOMPARE(f.focusWidget(), f.List_Psw);
}

// Every list is named for a screen reader by its label: the name it is given, and the label that
// the accessibility bus reports as labelling it (on Linux Qt reads a combo box's current item as
// its name, the label through that relation).
void TestFrmCreaPassword::nomiDelleListe() {
    prova::Ambiente amb;
    // Not shown: names and relations are checked without displaying the window.
    auto& f = finestre::Finestra<Frm_Crea_Password>();
    const QList<QComboBox*> liste = f.findChildren<QComboBox*>();
    // Four counts per mode plus the two number lists make 10.
    QVERIFY(liste.size() >= 10);
    for (QComboBox* c : liste) {
        QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        QVERIFY(a);
        bool etichetta = false;
        // Any QLabel among the interfaces labelling this combo box is enough.
        for (const auto& [altra, relazione] : a->relations(QAccessible::Label))
            etichetta = etichetta || qobject_cast<QLabel*>(altra->object());
        QVERIFY2(etichetta, qPrintable(c->objectName()));
    }
    QCOMPARE(f.Cmb_Num->accessibleName(), QStringLiteral("Numero di password da generare"));
}

void TestFrmCreaPassword::focusDelleLunghezze() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    auto& f = Almeno({1, 0, 0, 0}, QStringLiteral("abc"));
    f.activateWindow();
    // Focus-out checks need an active window, so the test waits for activation.
    QVERIFY(QTest::qWaitForWindowActive(&f));

    f.TxtLungMax->setFocus(Qt::MouseFocusReason);
    // Leaving "abc" by tab shows a message and the focus goes back to the maximum.
    f.Cmd_Crea2->setFocus(Qt::TabFocusReason); // leaving a maximum that is not a number
    QCOMPARE(p.TestiMessaggi(), QStringList{"Numero non valido"});
    QCOMPARE(p.messaggi[0].icona, Icona::Informazione);
    QCOMPARE(QApplication::focusWidget(), f.TxtLungMax);

    // A leading space still parses as 12, so the focus may leave.
    f.TxtLungMax->setText(QStringLiteral(" 12"));
    f.Cmd_Crea2->setFocus(Qt::TabFocusReason);
    QCOMPARE(p.messaggi.size(), 1);
    QCOMPARE(QApplication::focusWidget(), f.Cmd_Crea2);

    f.TxtLungMax->setText(QString());
    f.TxtLungMax->setFocus(Qt::MouseFocusReason);
    // The read-only minimum takes focus by mouse; the empty maximum wins, focus goes back, and the
    // minimum's own notice does not show.
    f.TxtLungMin->setFocus(Qt::MouseFocusReason);
    QCOMPARE(p.TestiMessaggi(),
             (QStringList{"Numero non valido", "Numero non valido"})); // empty is not a number
    QCOMPARE(QApplication::focusWidget(), f.TxtLungMax);

    f.TxtLungMax->setText(QStringLiteral("8"));
    // With a valid maximum, entering the minimum box shows the notice that it is computed.
    f.TxtLungMin->setFocus(Qt::TabFocusReason);
    QCOMPARE(p.messaggi.size(), 3);
    QCOMPARE(p.messaggi[2].testo,
             QStringLiteral("La lunghezza minima della password è calcolata automaticamente."));
    QCOMPARE(p.messaggi[2].icona, Icona::Informazione);
    // The window losing and regaining the activation (as around a message box) shows nothing.
    QWidget altra;
    altra.show();
    altra.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&altra));
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // Activation changes alone add no message.
    QCOMPARE(p.messaggi.size(), 3);
}

QTEST_MAIN(TestFrmCreaPassword)
#include "test_frm_crea_password.moc"
