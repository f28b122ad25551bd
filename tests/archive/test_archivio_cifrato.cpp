// The encrypted archive: the vectors of its format; every operation of the store on it with no
// record, password or URL in any file of the data folder, while open and after; wrong
// passwords, a damaged verifier or archive; turning it off and on again; a format change cut
// short; klavo-cli and the window killed at random moments; the window's item.

#include "archive/Archivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/Csv.h"
#include "archive/Frm_Archivio.h"
#include "archive/Frm_PasswordArchivio.h"
#include "archive/PasswordArchivio.h"
#include "archive/cli/StrumentoArchivio.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "common/TestoFile.h"
#include "tests/supporto/Ambiente.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>

using namespace klavo;
using namespace klavo::archivio;

class TestArchivioCifrato : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { cifratura::ImpostaParametri({1, 8}); }
    void vettori();
    void operazioni();
    void passwordEDanni_data();
    void passwordEDanni();
    void disattivaERiattiva();
    void cambioInterrotto();
    void rigaDiComando();
    void uccisoAlCaso();
    void finestra();
    void finestraUccisa();
};

namespace {

const QString Vettori = QStringLiteral(KLAVO_SORGENTI "/tests/vettori/archivio");
const QString Password = QStringLiteral("Gatto viola 2026");
// The plain archive's password, which Systm2.dll held in reversible form.
const QString Vecchia = QStringLiteral("Cane blu 2025");

// What must never be found in the data folder's bytes once the archive is encrypted.
const QList<QByteArray> Segreti{"banca.example", "mario.rossi", "Gatto-Viola",
                                "Gatto viola",   "segreto-",    "SQLite format"};

// Every file under the folder holding one of the secrets, as "file: secret".
QStringList InChiaro(const QString& cartella) {
    QStringList trovati;
    QDirIterator it(cartella, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QByteArray byte = prova::Leggi(file);
        for (const QByteArray& s : Segreti)
            if (byte.contains(s))
                trovati.append(file + QStringLiteral(": ") + QString::fromUtf8(s));
    }
    return trovati;
}

std::optional<Credenziali> Accedi(const QString& password = Password) {
    return VerificaPasswordArchivio(CartellaWindows, password);
}

QList<Registrazione> Contenuto(const QString& password = Password) {
    Archivio a(CartellaWindows);
    if (std::optional<Credenziali> c = Accedi(password))
        a.ImpostaCredenziali(std::move(*c));
    a.Apri();
    QList<Registrazione> tutte = a.Dati().Tutte();
    a.Chiudi();
    return tutte;
}

const QList<Registrazione> Iniziali{
    {"https://banca.example.it", "mario.rossi", "Gatto-Viola-2026!", "conto"},
    {"posta", "mario", "segreto-1", ""},
};

// A plain archive with the two records and the old password, then encrypted under the new one.
void CreaCifrato() {
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte(Iniziali);
        a.Chiudi();
    }
    ScriviPasswordArchivio(CartellaWindows, Vecchia);
    Archivio a(CartellaWindows);
    a.ImpostaCredenziali(*Accedi(Vecchia));
    a.Apri();
    a.Cifra(Password);
    a.Chiudi();
}

} // namespace

// The vectors in the repository: derivation, verifier line and sealing byte for byte, and the
// archive opened through the store.
void TestArchivioCifrato::vettori() {
    const QByteArray immagine = prova::Leggi(Vettori + QStringLiteral("/immagine.db"));
    const QByteArray sigillato = prova::Leggi(Vettori + QStringLiteral("/SysDat.dll"));
    QByteArray sale, nonce;
    for (int i = 0; i < cifratura::LunghezzaSale; ++i)
        sale.append(static_cast<char>(i));
    for (int i = 0; i < cifratura::LunghezzaNonce; ++i)
        nonce.append(static_cast<char>(0xA0 + i));
    const cifratura::Chiavi chiavi = cifratura::Deriva(Segreto::DaTesto(Password), sale, {1, 8});
    QCOMPARE(testo::UnisciRighe({cifratura::RigaVerificatore(chiavi)}),
             prova::Leggi(Vettori + QStringLiteral("/verificatore.txt")));
    QCOMPARE(cifratura::Sigilla(chiavi, immagine, nonce), sigillato);

    prova::Ambiente amb;
    prova::Scrivi(FileArchivio(CartellaWindows), sigillato);
    QCOMPARE(Accedi(QStringLiteral("gatto viola 2026")).has_value(), false);
    const QList<Registrazione> lette = Contenuto();
    QCOMPARE(lette.size(), 2);
    QCOMPARE(lette[1][CampoPassword], QStringLiteral("àèìòù €"));
    // The opening wrote the missing verifier.
    QCOMPARE(LeggiRimescolato(FilePassword(CartellaWindows), SemePasswordArchivio),
             prova::Leggi(Vettori + QStringLiteral("/verificatore.txt")));
}

// Every operation of the store, each followed by a look at every byte of the data folder.
void TestArchivioCifrato::operazioni() {
    prova::Ambiente amb;
    CreaCifrato();
    QCOMPARE(InChiaro(CartellaWindows), QStringList());
    QVERIFY(cifratura::Cifrato(prova::Leggi(FileArchivio(CartellaWindows))));
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    QVERIFY_THROWS_EXCEPTION(Errore, LeggiPasswordArchivio(CartellaWindows));

    Archivio a(CartellaWindows);
    a.ImpostaCredenziali(*Accedi());
    a.Apri();
    QVERIFY(a.Cifrato());
    Registrazioni& d = a.Dati();
    const QList<std::function<void()>> passi{
        [&] {
            d.Aggiungi({"https://banca.example.it/2", "mario.rossi2", "segreto-2", "x"});
        },
        [&] {
            d.PrimoRecord();
            d.Aggiorna({"https://banca.example.it/1", "mario.rossi", "segreto-3", "y"});
        },
        [&] {
            d.AggiungiTutte({{"a", "mario.rossi3", "segreto-4", ""}, {"b", "c", "d", "e"}});
        },
        [&] {
            QVERIFY(d.TrovaPrimo(CampoUserID, QStringLiteral("MARIO.ROSSI3")));
            d.Elimina();
        },
        [&] { a.Compatta(); },
    };
    for (const auto& passo : passi) {
        passo();
        QCOMPARE(InChiaro(CartellaWindows), QStringList());
    }
    a.Chiudi();
    QCOMPARE(InChiaro(CartellaWindows), QStringList());
    const QList<Registrazione> attese{
        {"https://banca.example.it/1", "mario.rossi", "segreto-3", "y"},
        {"posta", "mario", "segreto-1", ""},
        {"https://banca.example.it/2", "mario.rossi2", "segreto-2", "x"},
        {"b", "c", "d", "e"},
    };
    QCOMPARE(Contenuto(), attese);
}

void TestArchivioCifrato::passwordEDanni_data() {
    QTest::addColumn<QString>("danno");
    QTest::addColumn<bool>("accesso");
    QTest::addColumn<bool>("apertura");
    QTest::newRow("nessuno") << "" << true << true;
    QTest::newRow("valore del verificatore") << "verificatore" << true << true;
    QTest::newRow("Systm2.dll illeggibile") << "systm2" << true << true;
    QTest::newRow("Systm2.dll assente") << "senza systm2" << true << true;
    QTest::newRow("un byte dell'archivio") << "byte" << true << false;
    QTest::newRow("archivio troncato") << "troncato" << true << false;
    QTest::newRow("costo fuori misura") << "costo" << false << false;
}

// A wrong password is refused; a damaged or missing verifier leaves the archive to decide (and
// the opening writes it anew); a damaged archive opens for nobody.
void TestArchivioCifrato::passwordEDanni() {
    QFETCH(QString, danno);
    QFETCH(bool, accesso);
    QFETCH(bool, apertura);
    prova::Ambiente amb;
    CreaCifrato();
    const QString archivio = FileArchivio(CartellaWindows);
    QByteArray byte = prova::Leggi(archivio);
    QByteArray riga = LeggiRimescolato(FilePassword(CartellaWindows), SemePasswordArchivio);
    if (danno == QLatin1String("verificatore")) {
        riga[riga.size() - 5] = riga[riga.size() - 5] == '0' ? '1' : '0';
        ScriviRimescolato(FilePassword(CartellaWindows), riga, SemePasswordArchivio);
    } else if (danno == QLatin1String("systm2")) {
        prova::Scrivi(FilePassword(CartellaWindows), "\x01\x02 rotto");
    } else if (danno == QLatin1String("senza systm2")) {
        QFile::remove(FilePassword(CartellaWindows));
    } else if (danno == QLatin1String("byte")) {
        byte[byte.size() / 2] = static_cast<char>(byte[byte.size() / 2] ^ 1);
    } else if (danno == QLatin1String("troncato")) {
        byte.chop(1);
    } else if (danno == QLatin1String("costo")) {
        byte[10] = static_cast<char>(200); // 200 passes
    }
    prova::Scrivi(archivio, byte);
    QVERIFY(ArchivioProtetto(CartellaWindows));
    if (danno == QLatin1String("costo")) {
        // Refused before any derivation at that cost.
        QVERIFY_THROWS_EXCEPTION(ErroreArchivio, Accedi());
        return;
    }
    QVERIFY(!Accedi(QStringLiteral("Gatto viola 2025")));

    std::optional<Credenziali> c = Accedi();
    QCOMPARE(c.has_value(), accesso);
    Archivio a(CartellaWindows);
    if (c)
        a.ImpostaCredenziali(std::move(*c));
    else
        a.ImpostaCredenziali(Credenziali{Segreto::DaTesto(Password), std::nullopt});
    if (!apertura) {
        try {
            a.Apri();
            QFAIL("aperto");
        } catch (const ErroreArchivio& e) {
            QCOMPARE(e.codice(), CodiceArchivio::Danneggiato);
        }
        return;
    }
    a.Apri();
    QCOMPARE(a.Dati().Tutte(), Iniziali);
    a.Chiudi();
    // The opening wrote the verifier anew.
    const std::optional<cifratura::Verificatore> v = VerificatoreMemorizzato(CartellaWindows);
    QVERIFY(v);
    QVERIFY(cifratura::Corrisponde(*Accedi()->chiavi, *v));
}

// Off gives back the plain formats byte for byte (the password as ScriviPasswordArchivio writes
// it, the archive scrambled); on again keeps every record.
void TestArchivioCifrato::disattivaERiattiva() {
    prova::Ambiente amb;
    CreaCifrato();
    {
        Archivio a(CartellaWindows);
        a.ImpostaCredenziali(*Accedi());
        a.Apri();
        a.Dati().UltimoRecord();
        a.Decifra();
        // The current record is kept.
        QCOMPARE(a.Dati().Valori(), Iniziali[1]);
        QVERIFY(!a.Cifrato());
        QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Aperto);
        a.Chiudi();
    }
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), Password);
    QTemporaryDir altrove;
    ScriviPasswordArchivio(altrove.path(), Password);
    QCOMPARE(prova::Leggi(FilePassword(CartellaWindows)),
             prova::Leggi(FilePassword(altrove.path())));
    QCOMPARE(Contenuto(), Iniziali);
    QCOMPARE(Accedi()->chiavi.has_value(), false);

    // On again: never with the password that Systm2.dll now holds in reversible form.
    const QString altra = QStringLiteral("Volpe rossa 2027");
    Archivio a(CartellaWindows);
    a.ImpostaCredenziali(*Accedi());
    a.Apri();
    QVERIFY_THROWS_EXCEPTION(Errore, a.Cifra(Password));
    QVERIFY(!a.Cifrato());
    a.Cifra(altra);
    a.Chiudi();
    QCOMPARE(InChiaro(CartellaWindows), QStringList());
    QVERIFY(!Accedi());
    QCOMPARE(Contenuto(altra), Iniziali);
}

// Each file of a change of format or password cut short between its two writes: the password
// that opens the archive opens it, and the opening brings both files back in step, encrypted.
void TestArchivioCifrato::cambioInterrotto() {
    prova::Ambiente amb;
    CreaCifrato();
    const QByteArray cifrato = prova::Leggi(FileArchivio(CartellaWindows));
    const QByteArray verificatore = prova::Leggi(FilePassword(CartellaWindows));
    // Encrypting cut short: the archive sealed, Systm2.dll still the plain password.
    ScriviPasswordArchivio(CartellaWindows, Password);
    QCOMPARE(Contenuto(), Iniziali);
    QVERIFY(VerificatoreMemorizzato(CartellaWindows));

    // A change of password cut short: the archive sealed under the new one, the old verifier.
    {
        Archivio a(CartellaWindows);
        a.ImpostaCredenziali(*Accedi());
        a.Apri();
        a.CambiaPassword(QStringLiteral("Nuova"));
        a.Chiudi();
    }
    prova::Scrivi(FilePassword(CartellaWindows), verificatore);
    QVERIFY(!Accedi());
    QCOMPARE(Contenuto(QStringLiteral("Nuova")), Iniziali);
    QVERIFY(Accedi(QStringLiteral("Nuova"))->chiavi.has_value());

    // Decrypting cut short: Systm2.dll back to the password, the archive still sealed.
    prova::Scrivi(FileArchivio(CartellaWindows), cifrato);
    ScriviPasswordArchivio(CartellaWindows, Password);
    QCOMPARE(Contenuto(), Iniziali);
    QVERIFY(cifratura::Cifrato(prova::Leggi(FileArchivio(CartellaWindows))));
    QVERIFY(VerificatoreMemorizzato(CartellaWindows));
}

namespace {

class ConsoleProva : public cli::Console {
public:
    explicit ConsoleProva(QStringList righe) : righe_(std::move(righe)) {}
    bool Interattiva() const override { return false; }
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

int Cli(const QStringList& argomenti, QStringList righe, ConsoleProva** console = nullptr) {
    static ConsoleProva* ultima = nullptr;
    delete ultima;
    ultima = new ConsoleProva(std::move(righe));
    if (console)
        *console = ultima;
    return cli::EseguiArchivio(argomenti, *ultima);
}

} // namespace

// klavo-cli archivio cifra and decifra, and every command of it on the encrypted archive.
// cifra asks the archive's password, then a new one that Systm2.dll never held; afterwards the
// old one opens nothing. decifra warns first that the password goes back into Systm2.dll.
void TestArchivioCifrato::rigaDiComando() {
    prova::Ambiente amb;
    ConsoleProva* c = nullptr;
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte(Iniziali);
        a.Chiudi();
    }
    ScriviPasswordArchivio(CartellaWindows, Vecchia);
    QCOMPARE(Cli({"cifra"}, {QStringLiteral("sbagliata"), Password}, &c), 1);
    QCOMPARE(c->errori, QStringList{QStringLiteral("Password non valida.")});
    QCOMPARE(Cli({"cifra"}, {Vecchia, Vecchia}, &c), 1);
    QVERIFY(c->errori.first().startsWith(
        QStringLiteral("La nuova password deve essere diversa da quella attuale")));
    QCOMPARE(Cli({"cifra"}, {Vecchia, QString()}, &c), 1);
    QCOMPARE(c->errori, QStringList{QStringLiteral("Digitare la nuova password.")});
    QCOMPARE(Cli({"cifra"}, {Vecchia}, &c), 1);
    QCOMPARE(c->errori, QStringList{QStringLiteral("Nessuna password letta.")});
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    QVERIFY(!ArchivioCifrato(CartellaWindows));
    QCOMPARE(Cli({"cifra"}, {Vecchia, Password}, &c), 0);
    QCOMPARE(c->uscita, QStringList{QStringLiteral("Archivio cifrato: 2 registrazioni.")});
    QVERIFY(!Accedi(Vecchia));
    QCOMPARE(Cli({"elenca"}, {Vecchia}, &c), 1);
    QCOMPARE(c->errori, QStringList{QStringLiteral("Password non valida.")});
    QCOMPARE(Cli({"cifra"}, {Password}, &c), 0);
    QCOMPARE(c->uscita, QStringList{QStringLiteral("L'archivio era già cifrato.")});

    QCOMPARE(Cli({"aggiungi", "--url", "https://banca.example.it/3"}, {Password, "segreto-5"}), 0);
    const QString csv = CartellaWindows + QStringLiteral("/../uscita.csv");
    QCOMPARE(Cli({"esporta", csv}, {Password}), 0);
    QCOMPARE(Cli({"importa", csv}, {Password}, &c), 0);
    QCOMPARE(c->uscita, QStringList{QStringLiteral("0 registrazioni importate: 3 nell'archivio.")});
    QCOMPARE(c->errori, QStringList{QStringLiteral("3 già presenti nell'archivio (stessi URL, "
                                                   "UserID e Password), saltate.")});
    // Under other user names they are new.
    QList<Registrazione> esportate = LeggiCsv(prova::Leggi(csv));
    for (Registrazione& r : esportate)
        r[CampoUserID] += QStringLiteral("-2");
    prova::Scrivi(csv, ScriviCsv(esportate));
    QCOMPARE(Cli({"importa", csv}, {Password}, &c), 0);
    QCOMPARE(c->uscita, QStringList{QStringLiteral("3 registrazioni importate: 6 nell'archivio.")});
    QFile::remove(csv);
    QCOMPARE(Cli({"cerca", "password", "SEGRETO-5"}, {Password}, &c), 0);
    QCOMPARE(c->uscita.first().count(QLatin1Char('\n')), 1);
    QCOMPARE(Cli({"elenca"}, {Password}, &c), 0);
    QCOMPARE(c->uscita.first().count(QLatin1Char('\n')), 5);
    QCOMPARE(InChiaro(CartellaWindows), QStringList());

    QCOMPARE(Cli({"decifra"}, {Password}, &c), 0);
    QCOMPARE(c->uscita, QStringList{QStringLiteral("Archivio decifrato: 6 registrazioni.")});
    QCOMPARE(c->errori.size(), 1);
    QVERIFY(c->errori.first().startsWith(
        QStringLiteral("Attenzione: l'archivio torna ai formati non cifrati.")));
    QVERIFY(c->errori.first().contains(QStringLiteral("forma recuperabile nel file Systm2.dll")));
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), Password);
    QCOMPARE(Contenuto().size(), 6);
    QCOMPARE(Cli({"decifra"}, {}, &c), 0);
    QCOMPARE(c->uscita, QStringList{QStringLiteral("L'archivio non era cifrato.")});

    // An archive without a password: cifra asks a new one all the same.
    prova::Ambiente senza;
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte(Iniziali);
        a.Chiudi();
    }
    QCOMPARE(Cli({"cifra"}, {Password}, &c), 0);
    QCOMPARE(c->uscita, QStringList{QStringLiteral("Archivio cifrato: 2 registrazioni.")});
    QCOMPARE(Contenuto(), Iniziali);
    QCOMPARE(InChiaro(CartellaWindows), QStringList());
}

// The real klavo-cli adding records to an encrypted archive, killed at random moments: after
// each kill no file of the data folder holds a record in clear, and the archive opens with
// every record whose adding was reported.
void TestArchivioCifrato::uccisoAlCaso() {
    QTemporaryDir casa;
    const QString dati = casa.filePath(QStringLiteral("dati"));
    const QString cartella = dati + QStringLiteral("/Klavo/Klavo");
    QVERIFY(QDir().mkpath(cartella));
    prova::Ambiente amb;
    CartellaWindows = cartella;
    // At the full cost, as a person's klavo-cli derives.
    cifratura::ImpostaParametri(cifratura::Predefiniti);
    const auto ripristina = qScopeGuard([] { cifratura::ImpostaParametri({1, 8}); });
    CreaCifrato();

    qsizetype riuscite = 0;
    for (int giro = 0; giro < 8; ++giro) {
        QProcess cli;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("HOME"), casa.path());
        ambiente.insert(QStringLiteral("XDG_DATA_HOME"), dati);
        cli.setProcessEnvironment(ambiente);
        cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"),
                  {QStringLiteral("archivio"), QStringLiteral("aggiungi"), QStringLiteral("--url"),
                   QStringLiteral("https://banca.example.it/%1").arg(giro)});
        QVERIFY(cli.waitForStarted());
        cli.write((Password + QStringLiteral("\nsegreto-%1\n").arg(giro)).toUtf8());
        // Handed over now: the sleep below runs no event loop that would do it.
        QVERIFY(cli.waitForBytesWritten(10000));
        cli.closeWriteChannel();
        QTest::qSleep(static_cast<int>(QRandomGenerator::global()->bounded(100, 1500)));
        ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
        QVERIFY(cli.waitForFinished(60000));
        if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0)
            ++riuscite;
        QCOMPARE(InChiaro(casa.path()), QStringList());
    }
    const QList<Registrazione> lette = Contenuto();
    QVERIFY2(lette.size() >= Iniziali.size() + riuscite, qPrintable(QString::number(riuscite)));
    QVERIFY(lette.size() <= Iniziali.size() + 8);
}

// The window's item: enabled while the archive is open, its question, then a new password typed
// twice (the old one refused, its reason said), the archive encrypted with the window open and
// the record on screen still the current one; the old password opens nothing afterwards.
void TestArchivioCifrato::finestra() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte(Iniziali);
        a.Chiudi();
    }
    ScriviPasswordArchivio(CartellaWindows, Vecchia);
    p.QuandoModale([](QDialog& dialogo) {
        auto& d = static_cast<Frm_PasswordArchivio&>(dialogo);
        d.Txt_Password->setText(Vecchia);
        d.Txt_Password_Invio();
    });
    Frm_Archivio::Apri();
    auto* f = finestre::SeCaricata<Frm_Archivio>();
    QVERIFY(f);
    QVERIFY(f->Mnu_Cifra->isEnabled());
    QVERIFY(!f->Mnu_Cifra->isChecked());
    f->Cmd_Next_Click();
    // Cancelled at the new password: nothing changes.
    p.Rispondi(Risposta::OK);
    p.QuandoModale([](QDialog& dialogo) { dialogo.close(); });
    f->Mnu_Cifra->trigger();
    QVERIFY(!f->Mnu_Cifra->isChecked());
    QVERIFY(!ArchivioCifrato(CartellaWindows));

    p.messaggi.clear();
    p.Rispondi(Risposta::OK);
    p.QuandoModale([&p](QDialog& dialogo) {
        auto& d = static_cast<Frm_PasswordArchivio&>(dialogo);
        QCOMPARE(d.windowTitle(), QStringLiteral("Cifra l'archivio"));
        QCOMPARE(d.Label1->text(), QStringLiteral("Nuova password:"));
        QCOMPARE(d.Label2->text(), QStringLiteral("Conferma:"));
        QVERIFY(d.Txt_Conferma->isEnabled() && d.Cmd_Elimina->isHidden());
        const auto invio = [&d](const QString& prima, const QString& seconda) {
            d.Txt_Password->setText(prima);
            d.Txt_Conferma->setText(seconda);
            d.Txt_Conferma_Invio();
        };
        invio(Password, QStringLiteral("Gatto viola"));
        QCOMPARE(p.messaggi.last().testo, QStringLiteral("Le due password sono diverse!"));
        invio(Vecchia, Vecchia);
        QVERIFY(p.messaggi.last().testo.startsWith(
            QStringLiteral("La nuova password deve essere diversa da quella attuale")));
        QVERIFY(d.isVisible());
        invio(Password, Password);
        QVERIFY(!d.isVisible());
    });
    f->Mnu_Cifra->trigger();
    QVERIFY(p.messaggi.first().testo.startsWith(
        QStringLiteral("Cifrare l'archivio con una nuova password?")));
    QVERIFY(f->Mnu_Cifra->isChecked());
    QCOMPARE(p.messaggi.last().testo,
             QStringLiteral("L'archivio è cifrato con la nuova password."));
    QCOMPARE(InChiaro(CartellaWindows), QStringList());
    // Typed into the second record, saved into it, sealed at once.
    f->Chk_Modify->click();
    f->Txt_Info->setPlainText(QStringLiteral("nota nuova"));
    f->Cmd_Save_Click();
    QCOMPARE(InChiaro(CartellaWindows), QStringList());

    // Unticking warns that the password goes back into Systm2.dll; Annulla keeps it encrypted.
    p.Rispondi(Risposta::Annulla);
    f->Mnu_Cifra->trigger();
    QVERIFY(p.messaggi.last().testo.contains(QStringLiteral("forma recuperabile")));
    QCOMPARE(p.messaggi.last().icona, Icona::Esclamazione);
    QCOMPARE(p.messaggi.last().predefinito, std::optional(Risposta::Annulla));
    QVERIFY(f->Mnu_Cifra->isChecked());
    f->close();
    QVERIFY(!Accedi(Vecchia));
    QCOMPARE(Contenuto()[1][CampoInformazioni], QStringLiteral("nota nuova"));
    QCOMPARE(Contenuto()[0], Iniziali[0]);
}

namespace {

// The child of finestraUccisa: the archive window over the folder given, adding records through
// its own controls until it is killed, each one reported on standard output once saved.
int FinestraDaUccidere(const QString& cartella) {
    prova::Ambiente amb;
    CartellaWindows = cartella;
    amb.piattaforma().QuandoModale([](QDialog& dialogo) {
        auto& d = static_cast<Frm_PasswordArchivio&>(dialogo);
        d.Txt_Password->setText(Password);
        d.Txt_Password_Invio();
    });
    Frm_Archivio::Apri();
    auto* f = finestre::SeCaricata<Frm_Archivio>();
    if (!f || !f->Mnu_Cifra->isChecked())
        return 1;
    QFile uscita;
    if (!uscita.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    for (int i = 0;; ++i) {
        f->Cmd_New_Click();
        f->Txt_URL->setText(QStringLiteral("https://banca.example.it/f%1").arg(i));
        f->Txt_UserID->setText(QStringLiteral("mario.rossi"));
        f->Txt_Password->setText(QStringLiteral("segreto-f%1").arg(i));
        f->Cmd_Save_Click();
        uscita.write("salvata\n");
    }
}

} // namespace

// The archive window in a process of its own, adding records to an encrypted archive, killed at
// random moments: no file of the data folder ever holds a record in clear, and every record it
// reported saved is there.
void TestArchivioCifrato::finestraUccisa() {
    prova::Ambiente amb;
    CreaCifrato();
    qsizetype salvate = 0;
    for (int giro = 0; giro < 5; ++giro) {
        QProcess figlio;
        figlio.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--finestra-da-uccidere"), CartellaWindows});
        QVERIFY(figlio.waitForStarted());
        // Killed while it saves: once its first record is in, however slow its start was.
        QVERIFY(figlio.waitForReadyRead(60000));
        QTest::qSleep(static_cast<int>(QRandomGenerator::global()->bounded(0, 800)));
        ::kill(static_cast<pid_t>(figlio.processId()), SIGKILL);
        QVERIFY(figlio.waitForFinished(60000));
        QCOMPARE(figlio.exitStatus(), QProcess::CrashExit);
        salvate += figlio.readAllStandardOutput().count("salvata\n");
        QCOMPARE(InChiaro(CartellaWindows), QStringList());
    }
    const QList<Registrazione> lette = Contenuto();
    qInfo("%lld registrazioni salvate dalla finestra, %lld nell'archivio", qint64(salvate),
          qint64(lette.size() - Iniziali.size()));
    QVERIFY(lette.size() >= Iniziali.size() + salvate);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--finestra-da-uccidere") == 0)
        return FinestraDaUccidere(QString::fromLocal8Bit(argv[2]));
    TestArchivioCifrato prova;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prova, argc, argv);
}
#include "test_archivio_cifrato.moc"
