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

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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
    void pulsantiCopia();
};

namespace {

Registrazione R(const char* url, const char* utente, const char* password, const char* info) {
    return {QString::fromUtf8(url), QString::fromUtf8(utente), QString::fromUtf8(password),
            QString::fromUtf8(info)};
}

void Crea(const QList<Registrazione>& registrazioni) {
    Archivio a(CartellaWindows);
    a.Apri();
    a.Dati().AggiungiTutte(registrazioni);
    a.Chiudi();
}

QList<Registrazione> Contenuto() {
    Archivio a(CartellaWindows);
    a.Apri();
    QList<Registrazione> r = a.Dati().Tutte();
    a.Chiudi();
    return r;
}

Frm_Archivio* ApriCon(const QList<Registrazione>& registrazioni) {
    Crea(registrazioni);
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
    QCOMPARE(Contenuto(),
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
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 1);
    amb.piattaforma().adesso = amb.piattaforma().adesso.addSecs(60);
    f->Cmd_Last_Click();
    amb.piattaforma().Rispondi(Risposta::Si);
    f->Cmd_Del_Click();
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 1);
    Chiudi(f);
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 2);
    QCOMPARE(Contenuto().size(), 1);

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
    f->MnuRipristina_Click();
    QCOMPARE(elencate.size(), 2);
    QVERIFY2(elencate[0].endsWith("1 registrazioni"), qPrintable(elencate[0]));
    QVERIFY2(elencate[1].endsWith("2 registrazioni"), qPrintable(elencate[1]));
    QTRY_VERIFY(finestre::SeCaricata<Frm_Archivio>() && finestre::SeCaricata<Frm_Archivio>() != f);
    f = finestre::SeCaricata<Frm_Archivio>();
    QCOMPARE(f->Lbl_Registrazioni->text(), QStringLiteral("2"));
    Chiudi(f);
    QCOMPARE(Contenuto(), Campione.mid(0, 2));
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
