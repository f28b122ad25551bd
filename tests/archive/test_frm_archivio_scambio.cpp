// The archive window's exchanges, for real and headless: import through the preview with a
// mapping changed, export in clear (owner-only) and straight into Forte with no clear file,
// copies made after changes at most once every five minutes and restored from the menu,
// search as you type, and the copy buttons.

#include "archive/Archivio.h"
#include "archive/Copie.h"
#include "archive/Csv.h"
#include "archive/Frm_Archivio.h"
#include "archive/Frm_Importa.h"
#include "common/File.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "encryption/Forte.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/ArchivioProva.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::archivio;

class TestFrmArchivioScambio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { forte::ImpostaParametri({1, 8}); }
    void cleanup() { finestre::ScaricaTutte(); }
    void importa();
    void esporta_data();
    void esporta();
    void copieERipristino();
    void filtro_data();
    void filtro();
    void filtroTabulareENavigazione();
    void pulsantiCopia();
};

namespace {

Registrazione R(const char* url, const char* utente, const char* password, const char* info) {
    return {QString::fromUtf8(url), QString::fromUtf8(utente), QString::fromUtf8(password),
            QString::fromUtf8(info)};
}

Frm_Archivio* ApriCon(const QList<Registrazione>& registrazioni) {
    prova::CreaArchivio(registrazioni);
    Frm_Archivio::Apri();
    return finestre::SeCaricata<Frm_Archivio>();
}

void Chiudi(Frm_Archivio* f) {
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int Permessi(const QString& percorso) {
    struct stat st {};
    return stat(QFile::encodeName(percorso).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const QList<Registrazione> Campione = {R("https://banca.example.it", "Niccolò", "pw1", ""),
                                       R("https://posta.example.it", "anna", "pw2", "Città"),
                                       R("nota", "", "pw3", "CONTO corrente")};

} // namespace

// The preview shows the format and the first rows; the notes column is moved from Informazioni
// to nothing, so it comes back as a labelled line; a row without a password is imported, one
// already there skipped, and the message says both.
void TestFrmArchivioScambio::importa() {
    prova::Ambiente amb;
    QTemporaryDir tmp;
    const QString file = tmp.filePath("chrome.csv");
    prova::Scrivi(file, "name,url,username,password,note\n"
                        "Banca,https://banca.example.it,Niccolò,pw1,nota 1\n"
                        "Posta,https://posta.example.it/,anna,,\"due\nrighe\"\n");
    Frm_Archivio* f = ApriCon({Campione[0]});
    amb.piattaforma().RispondiFile(file);
    QString formato;
    int righe = -1;
    amb.piattaforma().QuandoModale([&](QDialog& d) {
        auto* imp = dynamic_cast<Frm_Importa*>(&d);
        QVERIFY(imp);
        formato = imp->Lbl_Formato->text();
        righe = imp->Tbl_Anteprima->rowCount();
        QCOMPARE(imp->Cmb_Campo[CampoInformazioni]->currentText(), QStringLiteral("note"));
        imp->Cmb_Campo[CampoInformazioni]->setCurrentIndex(0);
        d.accept();
    });
    f->MnuImporta_Click();
    QCOMPARE(formato,
             QStringLiteral("Formato riconosciuto: Chrome, Chromium o Edge (CSV), 2 righe."));
    QCOMPARE(righe, 2);
    QCOMPARE(amb.piattaforma().messaggi.last().testo,
             QStringLiteral("1 registrazione importata, di cui 1 senza password (per salvarle "
                            "dopo una modifica bisognerà digitarla); 1 già presenti "
                            "nell'archivio (stessi URL, UserID e Password), saltate."));
    QCOMPARE(f->Lbl_Registrazioni->text(), QStringLiteral("2"));
    Chiudi(f);
    QCOMPARE(prova::ContenutoArchivio(),
             (QList<Registrazione>{Campione[0], R("https://posta.example.it/", "anna", "",
                                                  "Nome: Posta\r\nNote: due\nrighe")}));
}

void TestFrmArchivioScambio::esporta_data() {
    QTest::addColumn<bool>("cifrato");
    QTest::newRow("in chiaro") << false;
    QTest::newRow("Forte") << true;
}

// In clear: owner-only, Klavo's CSV. With Forte: only the .Fft.### file, which decrypts to the
// same CSV; no clear file was ever made.
void TestFrmArchivioScambio::esporta() {
    QFETCH(bool, cifrato);
    prova::Ambiente amb;
    QTemporaryDir tmp;
    const QString file = tmp.filePath("uscita.csv");
    Frm_Archivio* f = ApriCon(Campione);
    amb.piattaforma().QuandoModale([cifrato](QDialog& d) {
        d.findChild<QCheckBox*>("Chk_Cifra")->setChecked(cifrato);
        d.accept();
    });
    amb.piattaforma().RispondiFile(file);
    if (cifrato) {
        amb.piattaforma().RispondiTesto("segreta lunga");
        amb.piattaforma().RispondiTesto("segreta lunga");
    }
    f->MnuEsporta_Click();
    Chiudi(f);
    const QStringList presenti = QDir(tmp.path()).entryList(QDir::Files);
    if (!cifrato) {
        QCOMPARE(presenti, QStringList{"uscita.csv"});
        QCOMPARE(Permessi(file), 0600);
        QCOMPARE(LeggiCsv(LeggiFile(file)), Campione);
        return;
    }
    QCOMPARE(presenti, QStringList{"uscita.csv.Fft.###"});
    const QString cifratoFile = tmp.filePath("uscita.csv.Fft.###");
    QCOMPARE(Permessi(cifratoFile), 0600);
    const int fd = open(QFile::encodeName(cifratoFile).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    fstat(fd, &st);
    const QString chiaro = tmp.filePath("decifrato.csv");
    FileNuovo uscita(chiaro, 0600);
    QVERIFY(uscita.Apri());
    forte::Corsa corsa;
    QCOMPARE(forte::Decripta(fd, st.st_size, uscita, "segreta lunga", corsa, {}).risultato,
             forte::Risultato::Fatto);
    close(fd);
    QCOMPARE(uscita.Conferma(false, false), FileNuovo::Esito::Fatto);
    QCOMPARE(LeggiCsv(LeggiFile(chiaro)), Campione);
}

// The first change makes a copy; the next ones within five minutes wait and the closing makes
// the one due; the copy restored from the menu brings the records back, the current archive
// kept as a copy too.
void TestFrmArchivioScambio::copieERipristino() {
    prova::Ambiente amb;
    amb.piattaforma().adesso = QDateTime(QDate(2025, 3, 14), QTime(10, 0, 0));
    Frm_Archivio* f = ApriCon(Campione);
    QVERIFY(ElencoCopie(CartellaWindows).isEmpty());
    f->Cmd_Last_Click();
    amb.piattaforma().Rispondi(Risposta::Si);
    f->Cmd_Del_Click();
    // Written by a worker: the window goes on meanwhile.
    QTRY_COMPARE(ElencoCopie(CartellaWindows).size(), 1);
    amb.piattaforma().adesso = amb.piattaforma().adesso.addSecs(60);
    f->Cmd_Last_Click();
    amb.piattaforma().Rispondi(Risposta::Si);
    f->Cmd_Del_Click();
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 1);
    Chiudi(f);
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 2);
    QCOMPARE(prova::ContenutoArchivio().size(), 1);

    Frm_Archivio::Apri();
    f = finestre::SeCaricata<Frm_Archivio>();
    amb.piattaforma().adesso = amb.piattaforma().adesso.addSecs(60);
    QStringList elencate;
    amb.piattaforma().QuandoModale([&elencate](QDialog& d) {
        auto* lista = d.findChild<QListWidget*>("Lst_Copie");
        for (int i = 0; i < lista->count(); ++i)
            elencate.append(lista->item(i)->text());
        lista->setCurrentRow(1);
        d.accept();
    });
    amb.piattaforma().Rispondi(Risposta::Si);
    // The new window may take the old one's address.
    const QPointer<Frm_Archivio> vecchia(f);
    f->MnuRipristina_Click();
    QCOMPARE(elencate.size(), 2);
    QVERIFY2(elencate[0].endsWith("1 registrazioni"), qPrintable(elencate[0]));
    QVERIFY2(elencate[1].endsWith("2 registrazioni"), qPrintable(elencate[1]));
    QTRY_VERIFY(finestre::SeCaricata<Frm_Archivio>() && !vecchia);
    f = finestre::SeCaricata<Frm_Archivio>();
    QCOMPARE(f->Lbl_Registrazioni->text(), QStringLiteral("2"));
    Chiudi(f);
    QCOMPARE(prova::ContenutoArchivio(), Campione.mid(0, 2));
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 3);
}

void TestFrmArchivioScambio::filtro_data() {
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QStringList>("trovate");
    QTest::newRow("parte di un URL")
        << "banca" << QStringList{"https://banca.example.it  —  Niccolò"};
    QTest::newRow("senza accenti")
        << "niccolo" << QStringList{"https://banca.example.it  —  Niccolò"};
    QTest::newRow("maiuscole e accento nelle note")
        << "CITTA" << QStringList{"https://posta.example.it  —  anna"};
    QTest::newRow("informazioni") << "conto" << QStringList{"nota  —  "};
    QTest::newRow("password esclusa") << "pw1" << QStringList{};
    QTest::newRow("in più campi") << "example"
                                  << QStringList{"https://banca.example.it  —  Niccolò",
                                                 "https://posta.example.it  —  anna"};
}

// Enter goes to the first match.
void TestFrmArchivioScambio::filtro() {
    QFETCH(QString, testo);
    QFETCH(QStringList, trovate);
    prova::Ambiente amb;
    Frm_Archivio* f = ApriCon(Campione);
    f->Txt_Filtro->setText(testo);
    QStringList elencate;
    for (int i = 0; i < f->Lst_Filtro->count(); ++i)
        elencate.append(f->Lst_Filtro->item(i)->text());
    QCOMPARE(elencate, trovate);
    QTest::keyClick(f->Txt_Filtro, Qt::Key_Return);
    if (!trovate.isEmpty())
        QCOMPARE(f->Txt_URL->text() + "  —  " + f->Txt_UserID->text(), trovate.first());
    Chiudi(f);
}

namespace {

// The positions shown by the tabular layout's rows, "-" for an empty one.
QString Righe(const Frm_Archivio* f) {
    QStringList righe;
    for (int r = 0; r < Frm_Archivio::RigheTabella; ++r) {
        const std::optional<qsizetype> p = f->PosizioneRiga(r);
        righe.append(p ? QString::number(*p) : QStringLiteral("-"));
    }
    return righe.join(QLatin1Char(' '));
}

} // namespace

// Twenty-five records, the even ones a "banca" written with capitals or a cedilla: while the box
// holds a text the record layout's moves step through the matches only, deleting one goes to
// the next match, the tabular layout pages through the matches and follows each keystroke, and
// clearing the box gives every record back.
void TestFrmArchivioScambio::filtroTabulareENavigazione() {
    prova::Ambiente amb;
    QList<Registrazione> serie;
    for (int i = 0; i < 25; ++i) {
        const QString sito = i % 2 != 0   ? QStringLiteral("posta")
                             : i % 4 == 0 ? QStringLiteral("Banca")
                                          : QStringLiteral("BANÇA");
        serie.append({QStringLiteral("https://%1%2.it").arg(sito).arg(i),
                      QStringLiteral("utente-%1").arg(i),
                      QStringLiteral("pw-%1").arg(i),
                      {}});
    }
    Frm_Archivio* f = ApriCon(serie);
    f->Txt_Filtro->setText(QStringLiteral("bancà"));
    QCOMPARE(f->Lbl_Filtro->text(), QStringLiteral("13 trovate"));
    // Typing moves nothing; the moves start from the record shown.
    QCOMPARE(f->Lbl_ID->text(), QStringLiteral("1"));
    const auto numeri = [f](const std::function<void()>& mossa) {
        mossa();
        return f->Lbl_ID->text() + QLatin1Char(' ') + f->Txt_URL->text();
    };
    QCOMPARE(numeri([f] { f->Cmd_Next->click(); }), QStringLiteral("3 https://BANÇA2.it"));
    QCOMPARE(numeri([f] { f->Cmd_Next->click(); }), QStringLiteral("5 https://Banca4.it"));
    QCOMPARE(numeri([f] { f->Cmd_Prev->click(); }), QStringLiteral("3 https://BANÇA2.it"));
    QCOMPARE(numeri([f] { f->Cmd_Last->click(); }), QStringLiteral("25 https://Banca24.it"));
    QCOMPARE(numeri([f] { f->Cmd_Next->click(); }), QStringLiteral("25 https://Banca24.it"));
    QCOMPARE(numeri([f] { f->Cmd_First->click(); }), QStringLiteral("1 https://Banca0.it"));
    QCOMPARE(numeri([f] { f->Cmd_Prev->click(); }), QStringLiteral("1 https://Banca0.it"));
    f->Cmd_Next->click();
    amb.piattaforma().Rispondi(Risposta::Si);
    QCOMPARE(numeri([f] { f->Cmd_Del_Click(); }), QStringLiteral("4 https://Banca4.it"));
    QCOMPARE(f->Lbl_Filtro->text(), QStringLiteral("12 trovate"));
    QCOMPARE(f->Lbl_Registrazioni->text(), QStringLiteral("24"));

    f->MnuTabulare->trigger();
    QVERIFY(f->Picture1->isVisible() && f->Txt_Filtro->isVisible());
    QCOMPARE(Righe(f), QStringLiteral("0 3 5 7 9 11 13 15 17 19"));
    QTest::mouseClick(f->Label11, Qt::LeftButton);
    QCOMPARE(Righe(f), QStringLiteral("21 23 - - - - - - - -"));
    QTest::mouseClick(f->Label11, Qt::LeftButton);
    QCOMPARE(Righe(f), QStringLiteral("21 23 - - - - - - - -"));
    QTest::mouseClick(f->Label12, Qt::LeftButton);
    QCOMPARE(Righe(f), QStringLiteral("0 3 5 7 9 11 13 15 17 19"));
    // Each keystroke shows the matches from the first, which becomes current.
    f->Txt_Filtro->clear();
    QTest::keyClicks(f->Txt_Filtro, QStringLiteral("POSTA1"));
    QCOMPARE(Righe(f), QStringLiteral("1 10 12 14 16 18 - - - -"));
    QCOMPARE(f->TxtURL[1]->text(), QStringLiteral("https://posta11.it"));
    QCOMPARE(f->Lbl_Filtro->text(), QStringLiteral("6 trovate"));
    QCOMPARE(f->Lbl_ID->text(), QStringLiteral("2"));
    QTest::keyClicks(f->Txt_Filtro, QStringLiteral("x"));
    QCOMPARE(Righe(f), QStringLiteral("- - - - - - - - - -"));
    QCOMPARE(f->Lbl_Filtro->text(), QStringLiteral("nessuna"));
    f->Txt_Filtro->clear();
    QCOMPARE(Righe(f), QStringLiteral("0 1 2 3 4 5 6 7 8 9"));
    QCOMPARE(f->Lbl_Filtro->text(), QString());
    QCOMPARE(f->Lbl_ID->text(), QStringLiteral("1"));

    f->MnuVerticale->trigger();
    QVERIFY(f->Txt_Filtro->isVisible() && !f->Picture1->isVisible());
    QCOMPARE(numeri([f] { f->Cmd_Last->click(); }), QStringLiteral("24 https://Banca24.it"));
    QCOMPARE(amb.piattaforma().messaggi.size(), 1);
    Chiudi(f);
    QCOMPARE(prova::ContenutoArchivio().size(), 24);
}

void TestFrmArchivioScambio::pulsantiCopia() {
    prova::Ambiente amb;
    Frm_Archivio* f = ApriCon(Campione);
    f->Cmd_CopiaUserID->click();
    QCOMPARE(amb.piattaforma().appunti, QStringLiteral("Niccolò"));
    QVERIFY(!amb.piattaforma().appuntiPassword);
    f->Cmd_CopiaPassword->click();
    QCOMPARE(amb.piattaforma().appunti, QStringLiteral("pw1"));
    QVERIFY(amb.piattaforma().appuntiPassword);
    QVERIFY(!f->Cmd_CopiaPassword->accessibleName().isEmpty());
    Chiudi(f);
}

QTEST_MAIN(TestFrmArchivioScambio)
#include "test_frm_archivio_scambio.moc"
