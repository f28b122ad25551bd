// What every window gets from the platform: Qt's own texts in Italian, the program's icon on
// message boxes, input boxes, file dialogs and the help window, file dialogs that start where the
// user last chose a file (never in the program folder), and help buttons that open their
// window's own page.

#include "archive/Frm_Archivio.h"
#include "common/Attesa.h"
#include "common/Finestre.h"
#include "common/Frm_Avanzamento.h"
#include "encryption/Frm_Password2.h"
#include "generator/Frm_Crea_Password.h"
#include "platform/Collocazione.h"
#include "platform/FinestraGuida.h"
#include "platform/PiattaformaProva.h"
#include "platform/PiattaformaQt.h"
#include "platform/Scorrevole.h"
#include "shell/Frm_Estensioni.h"
#include "shell/Frm_Principale.h"
#include "shell/frmAbout.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace klavo;

namespace {

QImage Immagine(const QIcon& icona) {
    return icona.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool IconaDiKlavo(const QWidget* finestra) {
    return Immagine(finestra->windowIcon()) ==
           Immagine(QIcon(QStringLiteral(":/immagini/klavo.png")));
}

// Hands the next modal window of type T to the function as soon as it is up.
template <typename T> void QuandoAperta(std::function<void(T&)> azione) {
    auto* attesa = new QTimer;
    QObject::connect(attesa, &QTimer::timeout, [attesa, azione] {
        if (auto* finestra = qobject_cast<T*>(QApplication::activeModalWidget())) {
            attesa->stop();
            attesa->deleteLater();
            azione(*finestra);
        }
    });
    attesa->start(10);
}

// A file dialog as it came up.
struct Visto {
    QString cartella, nome, annulla;
    bool icona = false;
};

// Runs a real file dialog of the platform, answers it (empty: cancel) and tells what it showed.
QString Dialogo(PiattaformaQt& p, const RichiestaFile& richiesta, const QString& risposta,
                Visto& visto) {
    QuandoAperta<QFileDialog>([&](QFileDialog& d) {
        visto.cartella = d.directory().absolutePath();
        visto.nome = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        visto.annulla = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
        visto.icona = IconaDiKlavo(&d);
        if (risposta.isEmpty()) {
            d.reject();
        } else {
            d.selectFile(risposta);
            static_cast<QDialog&>(d).accept(); // QFileDialog's own checks run
        }
    });
    return p.ScegliFile(richiesta);
}

// HOME in a temporary folder, the working folder elsewhere, for the length of a test.
class Casa {
public:
    Casa() : vecchia_(qgetenv("HOME")), corrente_(QDir::currentPath()) {
        qputenv("HOME", casa_.path().toLocal8Bit());
        QDir::setCurrent(lavoro_.path());
    }
    ~Casa() {
        qputenv("HOME", vecchia_);
        QDir::setCurrent(corrente_);
    }
    QString percorso() const { return casa_.path(); }
    QString lavoro() const { return lavoro_.path(); }

private:
    QTemporaryDir casa_, lavoro_;
    QByteArray vecchia_;
    QString corrente_;
};

// The window whose help is asked for.
enum class Chiamante { Principale, Generatore, Password, Estensioni, Archivio };

// Whether a help window was blocked by a modal dialog.
class OsservaBlocco : public QObject {
public:
    bool bloccata = false;
    bool eventFilter(QObject* oggetto, QEvent* evento) override {
        if (qobject_cast<FinestraGuida*>(oggetto) && evento->type() == QEvent::WindowBlocked)
            bloccata = true;
        return false;
    }
};

} // namespace

class TestInterfaccia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PreparaInterfaccia(); }
    void dialoghiQt();
    void icona();
    void dialoghiDelleFinestre();
    void aiuto_data();
    void aiuto();
    void guidaDaModale();
    void esc_data();
    void esc();
    void collocazione_data();
    void collocazione();
    void scorrevole_data();
    void scorrevole();
    void messaggioSopraAttesa();
    void programmaConVirgolette();
};

// The real dialogs: Italian buttons, the program's icon, and their starting folder: the home
// folder first (not the working folder), then the folder of the last file chosen, unless the
// request names a folder of its own.
void TestInterfaccia::dialoghiQt() {
    Casa casa;
    QTemporaryDir a, b;
    const QString uno = a.filePath(QStringLiteral("uno.txt"));
    prova::Scrivi(uno, "1");
    PiattaformaQt p;
    const RichiestaFile apri{RichiestaFile::Tipo::Apri, QStringLiteral("Apri"),
                             QStringLiteral("Tutti i file (*.*)"), QString()};
    Visto v;

    QCOMPARE(Dialogo(p, apri, uno, v), uno);
    QCOMPARE(v.cartella, casa.percorso());
    QCOMPARE(v.annulla, QStringLiteral("Annulla"));
    QVERIFY(v.icona);

    RichiestaFile salva{RichiestaFile::Tipo::Salva, QStringLiteral("Salva con nome"),
                        QStringLiteral("Documento di testo (*.txt)"), QStringLiteral("PassList")};
    QCOMPARE(Dialogo(p, salva, QString(), v), QString());
    QCOMPARE(v.cartella, a.path());
    QCOMPARE(v.nome, QStringLiteral("PassList"));
    QCOMPARE(v.annulla, QStringLiteral("Annulla"));

    // A path with a folder that exists starts there; cancelling changes nothing.
    RichiestaFile conFile = apri;
    conFile.iniziale = b.filePath(QStringLiteral("due.bin"));
    QCOMPARE(Dialogo(p, conFile, QString(), v), QString());
    QCOMPARE(v.cartella, b.path());
    QCOMPARE(v.nome, QStringLiteral("due.bin"));
    conFile.iniziale = casa.lavoro() + QStringLiteral("/manca/tre.bin");
    QCOMPARE(Dialogo(p, conFile, QString(), v), QString());
    QCOMPARE(v.cartella, a.path());
    QCOMPARE(v.nome, QStringLiteral("tre.bin"));

    // The folder remembered is gone: home again.
    QVERIFY(a.remove());
    QCOMPARE(Dialogo(p, apri, QString(), v), QString());
    QCOMPARE(v.cartella, casa.percorso());
}

// Message boxes, input boxes and the help window carry the program's icon.
void TestInterfaccia::icona() {
    PiattaformaQt p;
    bool vista = false;
    QuandoAperta<QMessageBox>([&](QMessageBox& m) {
        vista = IconaDiKlavo(&m);
        m.buttons().front()->click();
    });
    p.MostraMessaggio({QStringLiteral("Testo"), QStringLiteral("Klavo"), Icona::Informazione});
    QVERIFY(vista);

    vista = false;
    QuandoAperta<QInputDialog>([&](QInputDialog& d) {
        vista = IconaDiKlavo(&d);
        d.reject();
    });
    p.ChiediTesto({QStringLiteral("Nome:"), QStringLiteral("Klavo"), QString()});
    QVERIFY(vista);

    p.MostraGuida(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/VLHLP.hlp"), guida::Pagina::Principale);
    FinestraGuida* guida = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* g = qobject_cast<FinestraGuida*>(w))
            guida = g;
    }
    QVERIFY(guida);
    QVERIFY(IconaDiKlavo(guida));
    guida->close();
}

// Through the windows: the generator's save dialog starts in the home folder with its name, and
// the main window's open dialog then starts where the list was saved.
void TestInterfaccia::dialoghiDelleFinestre() {
    Casa casa;
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    QTemporaryDir a;
    auto& generatore = finestre::Finestra<Frm_Crea_Password>();
    generatore.show();
    generatore.List_Psw->addItem(QStringLiteral("aB3&"));
    p.RispondiFile(a.filePath(QStringLiteral("lista.txt")));
    generatore.Cmd_Salva->click();
    auto& principale = finestre::Finestra<Frm_Principale>();
    principale.show();
    p.RispondiFile(QString());
    principale.Cmd_Cripta_File->click();
    QCOMPARE(p.percorsiIniziali,
             (QStringList{casa.percorso() + QStringLiteral("/PassList"), a.path()}));
}

void TestInterfaccia::aiuto_data() {
    QTest::addColumn<Chiamante>("finestra");
    QTest::addColumn<guida::Pagina>("pagina");
    QTest::newRow("principale") << Chiamante::Principale << guida::Pagina::Principale;
    QTest::newRow("generatore") << Chiamante::Generatore << guida::Pagina::Generatore;
    QTest::newRow("password") << Chiamante::Password << guida::Pagina::Cifratura;
    QTest::newRow("estensioni") << Chiamante::Estensioni << guida::Pagina::Estensioni;
    QTest::newRow("archivio") << Chiamante::Archivio << guida::Pagina::Archivio;
}

// Each window's help opens the program's help file on that window's page, a page of the built
// help file that names the window by its title.
void TestInterfaccia::aiuto() {
    QFETCH(Chiamante, finestra);
    QFETCH(guida::Pagina, pagina);
    prova::Ambiente amb;
    auto& principale = finestre::Finestra<Frm_Principale>();
    principale.show();
    QString titolo;
    switch (finestra) {
    case Chiamante::Principale:
        principale.Mnu_Guida->trigger();
        titolo = QStringLiteral("finestra principale");
        break;
    case Chiamante::Generatore: {
        auto& f = finestre::Finestra<Frm_Crea_Password>();
        f.show();
        f.Cmd_Help->click();
        titolo = f.windowTitle();
        break;
    }
    case Chiamante::Password: {
        const QString file = amb.windows(QStringLiteral("lettera.txt"));
        prova::Scrivi(file, "Caro Mario");
        auto& f = Frm_Password2::Apri(Frm_Password2::Modo::CriptaFile, file);
        f.Cmd_Help->click();
        titolo = f.windowTitle();
        break;
    }
    case Chiamante::Estensioni:
        amb.piattaforma().QuandoModale([&titolo](QDialog& d) {
            static_cast<Frm_Estensioni&>(d).Cmd_Help->click();
            titolo = d.windowTitle();
        });
        principale.Mnu_Estensioni->trigger();
        break;
    case Chiamante::Archivio: {
        Frm_Archivio::Apri();
        auto* f = finestre::SeCaricata<Frm_Archivio>();
        QVERIFY(f);
        f->Mnu_Guida->trigger();
        titolo = f->windowTitle();
        break;
    }
    }
    QCOMPARE(amb.piattaforma().guideMostrate,
             QStringList{amb.programma(QStringLiteral("VLHLP.hlp"))});
    QCOMPARE(amb.piattaforma().pagineGuida, QList<guida::Pagina>{pagina});
    const auto argomenti = guida::ApriGuida(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/VLHLP.hlp"));
    QVERIFY(argomenti);
    const auto argomento =
        std::find_if(argomenti->begin(), argomenti->end(), [&](const guida::Argomento& a) {
            return a.pagina == guida::NomePagina(pagina);
        });
    QVERIFY(argomento != argomenti->end());
    QVERIFY2(argomento->testo.contains(titolo), qPrintable(titolo));
}

// A modal dialog blocks every other window, but not the help asked for from it; the help stays
// once the dialog is gone.
void TestInterfaccia::guidaDaModale() {
    PiattaformaQt p;
    QDialog modale;
    modale.setWindowTitle(QStringLiteral("Estensione file criptati"));
    QPointer<FinestraGuida> guida;
    // Qt tells a window that a modal dialog blocks it.
    OsservaBlocco osserva;
    qApp->installEventFilter(&osserva);
    QTimer::singleShot(0, &modale, [&] {
        p.MostraGuida(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/VLHLP.hlp"),
                      guida::Pagina::Estensioni);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* g = qobject_cast<FinestraGuida*>(w))
                guida = g;
        }
        QVERIFY(guida);
        QVERIFY(guida->isVisible());
        modale.accept();
    });
    modale.exec();
    qApp->removeEventFilter(&osserva);
    QVERIFY(guida);
    QVERIFY(!osserva.bloccata);
    QVERIFY(guida->isVisible());
    QVERIFY(!guida->parentWidget());
    QVERIFY(guida->Pagina->toPlainText().startsWith(QStringLiteral("Estensione file criptati")));
    delete guida;
}

void TestInterfaccia::esc_data() {
    QTest::addColumn<bool>("about");
    QTest::newRow("generatore") << false;
    QTest::newRow("informazioni") << true;
}

// Escape closes the generator and the about box, as it closes a dialog.
void TestInterfaccia::esc() {
    QFETCH(bool, about);
    prova::Ambiente amb;
    QWidget* f = about ? static_cast<QWidget*>(&finestre::Finestra<frmAbout>())
                       : &finestre::Finestra<Frm_Crea_Password>();
    f->show();
    QApplication::setActiveWindow(f);
    QVERIFY(QTest::qWaitForWindowActive(f));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f, Qt::Key_Escape);
    // A button's shortcut clicks it a moment later, as the mouse would.
    QTRY_VERIFY(about ? !finestre::SeCaricata<frmAbout>()
                      : !finestre::SeCaricata<Frm_Crea_Password>());
}

void TestInterfaccia::collocazione_data() {
    QTest::addColumn<QRect>("origine");
    QTest::addColumn<QSize>("dimensione");
    // Whether there is room to centre it.
    QTest::addColumn<bool>("centrata");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("sopra") << QRect(area.topLeft() + QPoint(100, 80), QSize(400, 300))
                           << QSize(200, 120) << true;
    QTest::newRow("al bordo") << QRect(area.bottomRight() - QPoint(150, 100), QSize(150, 100))
                              << QSize(300, 200) << false;
    QTest::newRow("più grande dello schermo")
        << QRect(area.topLeft() + QPoint(50, 50), QSize(300, 200)) << area.size() * 2 << false;
    QTest::newRow("senza origine") << QRect() << QSize(300, 200) << true;
}

// A new window appears centred over the one it comes from (over the screen without one), whole
// within the screen's available area, never larger than it.
void TestInterfaccia::collocazione() {
    QFETCH(QRect, origine);
    QFETCH(QSize, dimensione);
    QFETCH(bool, centrata);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget da;
    if (origine.isValid()) {
        da.setGeometry(origine);
        da.show();
        QVERIFY(QTest::qWaitForWindowExposed(&da));
    }
    QWidget finestra;
    finestra.resize(dimensione);
    Colloca(finestra, origine.isValid() ? &da : nullptr);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finestra));
    const QRect vista = finestra.frameGeometry();
    QVERIFY(area.contains(vista));
    if (centrata) {
        // Within the frame that is guessed before a window's first showing.
        const QPoint scarto =
            vista.center() - (origine.isValid() ? da.frameGeometry() : area).center();
        QVERIFY(scarto.manhattanLength() <= 24);
    }
}

void TestInterfaccia::scorrevole_data() {
    QTest::addColumn<int>("righe");
    QTest::newRow("entra") << 3;
    QTest::newRow("più alta dello schermo") << 200;
}

// A window laid on scrolling contents takes their size where the screen has room, stays whole
// within the screen where it has not, and a control reached with Tab comes into view.
void TestInterfaccia::scorrevole() {
    QFETCH(int, righe);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget finestra;
    QWidget* contenuto = ContenutoScorrevole(finestra);
    auto* colonna = new QVBoxLayout(contenuto);
    for (int i = 0; i < righe; ++i)
        colonna->addWidget(new QPushButton(QStringLiteral("Pulsante %1").arg(i), contenuto));
    auto* testo = new QLabel(QStringLiteral("breve"), contenuto);
    colonna->addWidget(testo);
    Colloca(finestra, nullptr);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finestra));
    QVERIFY(area.contains(finestra.frameGeometry()));
    auto* scorre = finestra.findChild<QScrollArea*>();
    const bool entra = contenuto->sizeHint().height() <= area.height() - 40;
    QCOMPARE(scorre->verticalScrollBar()->isVisible(), !entra);
    if (entra)
        QCOMPARE(finestra.size(), contenuto->sizeHint());

    auto* ultimo = contenuto->findChildren<QPushButton*>().constLast();
    QApplication::setActiveWindow(&finestra);
    QVERIFY(QTest::qWaitForWindowActive(&finestra));
    contenuto->findChildren<QPushButton*>().constFirst()->setFocus();
    for (int i = 1; i < righe; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ultimo);
    QTRY_VERIFY(
        finestra.rect().contains(QRect(ultimo->mapTo(&finestra, QPoint()), ultimo->size())));

    // Longer contents widen the window with them, as far as the screen allows.
    const int prima = finestra.width();
    testo->setText(QString(60, QLatin1Char('m')));
    QTRY_VERIFY(finestra.width() > prima);
    QVERIFY(finestra.width() <= area.width());
}

// The test double, but with Qt's real message boxes.
class ConMessaggiVeri : public PiattaformaProva {
public:
    Risposta MostraMessaggio(const Messaggio& messaggio) override {
        return qt_.MostraMessaggio(messaggio);
    }

private:
    PiattaformaQt qt_;
};

// A save that fails shows its message over the wait window, which stays until the message is
// answered: unloading itself on its timer, it used to free the message box under the user.
void TestInterfaccia::messaggioSopraAttesa() {
    prova::Ambiente amb;
    ConMessaggiVeri p;
    const auto ripristina = qScopeGuard([&amb] { Piattaforma::imposta(&amb.piattaforma()); });
    // Nothing can be written there.
    QDir().mkpath(p.CartellaProgramma() + QStringLiteral("/Setting.dat"));
    auto& principale = finestre::Finestra<Frm_Principale>();
    principale.show();
    QString testo;
    bool apertaDopoLaPausa = false;
    QuandoAperta<QMessageBox>([&](QMessageBox& m) {
        testo = m.text();
        // Well past the wait window's pause of 1.5 s.
        QTimer::singleShot(2500, &m, [&apertaDopoLaPausa, &m] {
            apertaDopoLaPausa = m.isVisible();
            m.buttons().front()->click();
        });
    });
    principale.Mnu_Salva_Adesso->trigger();
    QVERIFY(apertaDopoLaPausa);
    QVERIFY(testo.startsWith(QStringLiteral("Impossibile scrivere il file")));
    QTRY_VERIFY(!finestre::SeCaricata<Frm_Avanzamento>());
    QVERIFY(principale.isEnabled());
}

// A program in a folder whose name holds a double quote and blanks starts, and gets its
// arguments exactly as given.
void TestInterfaccia::programmaConVirgolette() {
    QTemporaryDir tmp;
    const QString cartella = tmp.filePath(QStringLiteral("Klavo \"prova\" 2"));
    QVERIFY(QDir().mkpath(cartella));
    const QString programma = cartella + QStringLiteral("/registro");
    const QString uscita = tmp.filePath(QStringLiteral("argomenti"));
    prova::Scrivi(programma, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                            "done > '%1.tmp' && mv '%1.tmp' '%1'\n")
                                 .arg(uscita)
                                 .toUtf8());
    QFile::setPermissions(programma, QFile::ReadOwner | QFile::ExeOwner);
    PiattaformaQt p;
    const QStringList argomenti{QStringLiteral("/a b/c\"d.dat"), QStringLiteral("%1 \\ '")};
    QVERIFY(p.AvviaProgramma(programma, argomenti));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(uscita), 10000);
    QCOMPARE(prova::Leggi(uscita),
             (argomenti.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Run and waited for as the wizard runs its starter, from the long-work thread.
    QFile::remove(uscita);
    int esito = -1;
    attesa::Esegui([&] { esito = p.EseguiProgramma(programma, argomenti); });
    QCOMPARE(esito, 0);
    QCOMPARE(prova::Leggi(uscita),
             (argomenti.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    QCOMPARE(p.EseguiProgramma(tmp.filePath(QStringLiteral("assente")), {}), -1);
}

QTEST_MAIN(TestInterfaccia)
#include "test_interfaccia.moc"
