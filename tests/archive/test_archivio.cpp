// The archive store: the file's closed and open states byte for byte, the recovery after a
// program ended with the archive open, the record set's moves, deletions and Find, compaction,
// and one holder of the file at a time.

#include "archive/Archivio.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/ArchivioProva.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace klavo;
using namespace klavo::archivio;

class TestArchivio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void primaApertura();
    void statoChiusoByte();
    void recuperoDopoChiusuraAnomala();
    void recuperoConGiornaleInSospeso();
    void rimescolamentoInterrotto();
    void unSoloDetentore();
    void rigaComandoLasciaIlFileComeTrovato();
    void tabellaMancante();
    void navigazione();
    void archivioVuoto();
    void eliminazione_data();
    void eliminazione();
    void segnalibro();
    void trova_data();
    void trova();
    void trovaSuccessivo();
    void compattazione();
    void compattazioneInterrotta();
};

namespace {

Registrazione R(const QString& url, const QString& utente = QStringLiteral("utente"),
                const QString& password = QStringLiteral("pw"), const QString& info = {}) {
    return {url, utente, password, info};
}

QList<Registrazione> Serie(int quante) {
    QList<Registrazione> r;
    for (int i = 0; i < quante; ++i)
        r.append(R(QStringLiteral("https://sito%1.example.it/accesso").arg(i),
                   QStringLiteral("utente%1").arg(i), QStringLiteral("Pw-%1-%1").arg(i),
                   QStringLiteral("note %1\r\nseconda riga").arg(i)));
    return r;
}

QStringList Voci(const QString& cartella) {
    return QDir(cartella).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A plain SQLite database read by the engine alone, without the store.
class Database {
public:
    explicit Database(const QString& percorso) {
        sqlite3_open_v2(QFile::encodeName(percorso).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~Database() { sqlite3_close(db_); }
    sqlite3* db() const { return db_; }
    // The rows of a query, each as its columns joined by '|'; an engine error as "ERRORE n".
    QStringList Righe(const char* sql) const {
        sqlite3_stmt* st = nullptr;
        const int preparato = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        if (preparato != SQLITE_OK)
            return {QStringLiteral("ERRORE %1").arg(preparato)};
        QStringList righe;
        int passo;
        while ((passo = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList colonne;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                colonne.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
            righe.append(colonne.join(QLatin1Char('|')));
        }
        sqlite3_finalize(st);
        if (passo != SQLITE_DONE)
            righe.append(QStringLiteral("ERRORE %1").arg(passo));
        return righe;
    }

private:
    sqlite3* db_ = nullptr;
};

// The closed file unscrambled into a copy of its own.
QString CopiaInChiaro(const QTemporaryDir& cartella) {
    QByteArray byte = prova::Leggi(FileArchivio(CartellaWindows));
    RimescolaDatiRado(byte, SemeDatabaseArchivio);
    const QString copia = cartella.filePath(QStringLiteral("chiaro.db"));
    prova::Scrivi(copia, byte);
    return copia;
}

int Permessi(const QString& percorso) {
    struct stat st {};
    return stat(QFile::encodeName(percorso).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

CodiceArchivio CodiceDi(const std::function<void()>& passo) {
    try {
        passo();
    } catch (const ErroreArchivio& e) {
        return e.codice();
    }
    return CodiceArchivio{0};
}

} // namespace

// No SysDat.dll: the file is made owner-only with the empty table, and once closed the engine
// cannot open it, while its unscrambled bytes hold exactly the table Psw: four text fields in
// order, no key, no index. Nothing else is left in the folder.
void TestArchivio::primaApertura() {
    prova::Ambiente amb;
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Assente);
    {
        Archivio a(CartellaWindows);
        a.Prepara();
        QCOMPARE(Permessi(FileArchivio(CartellaWindows)), 0600);
        a.Apri();
        QCOMPARE(a.Dati().Conteggio(), 0);
        QVERIFY(a.Dati().InizioFile() && a.Dati().FineFile());
        QCOMPARE(a.Dati().PosizioneAssoluta(), -1);
        a.Chiudi();
    }
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});
    {
        Database chiuso(FileArchivio(CartellaWindows));
        QCOMPARE(chiuso.Righe("SELECT count(*) FROM sqlite_schema"), QStringList{"ERRORE 26"});
    }
    QTemporaryDir tmp;
    Database chiaro(CopiaInChiaro(tmp));
    QCOMPARE(chiaro.Righe("SELECT type, name FROM sqlite_schema"), QStringList{"table|Psw"});
    QCOMPARE(chiaro.Righe("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM "
                          "pragma_table_info('Psw')"),
             QStringList({"0|URL|TEXT|0||0", "1|UserID|TEXT|0||0", "2|Password|TEXT|0||0",
                          "3|Informazioni|TEXT|0||0"}));
    QCOMPARE(chiaro.Righe("SELECT count(*) FROM Psw"), QStringList{"0"});
}

// The closed file is the open one with RimescolaFileRado applied once; an opening and closing
// without commands leaves it byte for byte the same, twice over. Empty values are stored as
// zero-length texts, not nulls, and line breaks as they are.
void TestArchivio::statoChiusoByte() {
    prova::Ambiente amb;
    QByteArray aperto;
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().Aggiungi(R(QString(), QString(), QStringLiteral("solo la password")));
        a.Dati().Aggiungi(R(QStringLiteral("Città"), QStringLiteral("io"), QStringLiteral("p'w\"€"),
                            QStringLiteral("uno\r\ndue")));
        aperto = prova::Leggi(FileArchivio(CartellaWindows));
        a.Chiudi();
    }
    const QByteArray chiuso = prova::Leggi(FileArchivio(CartellaWindows));
    QByteArray atteso = aperto;
    RimescolaDatiRado(atteso, SemeDatabaseArchivio);
    QCOMPARE(chiuso, atteso);
    QVERIFY(!chiuso.startsWith("SQLite format 3"));

    for (int volta = 0; volta < 2; ++volta) {
        Archivio a(CartellaWindows);
        a.Apri();
        QCOMPARE(a.Dati().Conteggio(), 2);
        a.Chiudi();
        QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);
    }

    QTemporaryDir tmp;
    Database chiaro(CopiaInChiaro(tmp));
    QCOMPARE(chiaro.Righe("SELECT typeof(URL), typeof(UserID), typeof(Password), "
                          "typeof(Informazioni), length(URL), length(UserID) FROM Psw "
                          "ORDER BY rowid LIMIT 1"),
             QStringList{"text|text|text|text|0|0"});
    QCOMPARE(chiaro.Righe("SELECT URL, UserID, Password, hex(Informazioni) FROM Psw ORDER BY "
                          "rowid"),
             QStringList({"||solo la password|",
                          "Città|io|p'w\"€|" + QByteArray("uno\r\ndue").toHex().toUpper()}));
}

// A program killed with the archive open leaves the file in the open state. The next opening
// scrambles it, finds no database (3343), releases the file and leaves it in the closed state;
// the opening after that finds every record.
void TestArchivio::recuperoDopoChiusuraAnomala() {
    prova::Ambiente amb;
    const QList<Registrazione> registrazioni = Serie(50);
    prova::CreaArchivio(registrazioni);
    QByteArray aperto;
    {
        Archivio a(CartellaWindows);
        a.Apri();
        aperto = prova::Leggi(FileArchivio(CartellaWindows));
    }
    prova::Scrivi(FileArchivio(CartellaWindows), aperto); // as the killed program left it
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Aperto);

    {
        Archivio a(CartellaWindows);
        a.Prepara();
        try {
            a.Apri();
            QFAIL("aperto un archivio rimasto nello stato aperto");
        } catch (const ErroreArchivio& e) {
            QCOMPARE(e.codice(), CodiceArchivio::NonRiconosciuto);
            QCOMPARE(e.messaggio(), "Archivio non riconosciuto.\r\nCodice errore: 3343");
        }
        QByteArray chiuso = aperto;
        RimescolaDatiRado(chiuso, SemeDatabaseArchivio);
        QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);
        // Released: nothing touches the file any more, not even the destructor.
        Archivio altro(CartellaWindows);
        altro.Prepara();
        altro.Chiudi();
        QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);
    }
    Archivio a(CartellaWindows);
    a.Apri();
    QCOMPARE(a.Dati().Tutte(), registrazioni);
    a.Chiudi();
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
}

// Killed in the middle of a write: the file is in the open state, partly rewritten, beside the
// rollback journal that undoes it. The recovery keeps the engine away from the scrambled file
// (it would play the journal back into scrambled pages); the opening after it plays the
// journal back into the restored file and finds the records as they were before the write.
void TestArchivio::recuperoConGiornaleInSospeso() {
    prova::Ambiente amb;
    const QList<Registrazione> registrazioni = Serie(400);
    prova::CreaArchivio(registrazioni);
    QTemporaryDir tmp;
    const QString chiaro = CopiaInChiaro(tmp);
    const QByteArray prima = prova::Leggi(chiaro);
    QByteArray file, giornale;
    {
        Database db(chiaro);
        // A cache too small for the write: changed pages reach the file before the commit.
        QCOMPARE(db.Righe("PRAGMA cache_size = 2"), QStringList());
        QCOMPARE(db.Righe("BEGIN"), QStringList());
        QCOMPARE(db.Righe("UPDATE Psw SET Informazioni = hex(randomblob(300))"), QStringList());
        file = prova::Leggi(chiaro);
        giornale = prova::Leggi(chiaro + QStringLiteral("-journal"));
        QCOMPARE(db.Righe("ROLLBACK"), QStringList());
    }
    QVERIFY(file != prima);
    QVERIFY(!giornale.isEmpty());
    prova::Scrivi(FileArchivio(CartellaWindows), file);
    prova::Scrivi(FileArchivio(CartellaWindows) + QStringLiteral("-journal"), giornale);

    QCOMPARE(CodiceDi([] {
                 Archivio a(CartellaWindows);
                 a.Apri();
             }),
             CodiceArchivio::NonRiconosciuto);
    // The journal, plain copies of pages, was played back before the file was closed again.
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});

    Archivio a(CartellaWindows);
    a.Apri();
    QCOMPARE(a.Dati().Tutte(), registrazioni);
    a.Chiudi();
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});
}

// A scrambling of the archive cut short by a kill, here before its first block was written: the
// next opening finishes it before it reads the file's state. Cut short while restoring, the
// archive is in the open state: klavo-cli, holding it, finishes the recovery (every record read,
// the file closed again), the window takes its own recovery path. Cut short while closing, it
// opens as usual. No journal left.
void TestArchivio::rimescolamentoInterrotto() {
    prova::Ambiente amb;
    const QList<Registrazione> registrazioni = Serie(300);
    prova::CreaArchivio(registrazioni);
    const QString file = FileArchivio(CartellaWindows);
    const QString giornale = CartellaWindows + QStringLiteral("/.SysDat.dll.rimescola");
    const QByteArray chiuso = prova::Leggi(file);
    QByteArray aperto = chiuso;
    RimescolaDatiRado(aperto, SemeDatabaseArchivio);

    // While restoring.
    prova::Scrivi(giornale,
                  prova::GiornaleRimescolamento(SemeDatabaseArchivio, 100, chiuso.size(), chiuso));
    {
        Archivio a(CartellaWindows, Archivio::Uso::RigaComando);
        a.Apri();
        QCOMPARE(a.Dati().Tutte(), registrazioni);
        a.Chiudi();
    }
    QVERIFY(prova::Leggi(file) == chiuso);
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});
    prova::Scrivi(file, aperto);
    QCOMPARE(CodiceDi([] {
                 Archivio a(CartellaWindows);
                 a.Apri();
             }),
             CodiceArchivio::NonRiconosciuto);
    QVERIFY(prova::Leggi(file) == chiuso);

    // While closing.
    prova::Scrivi(file, aperto);
    prova::Scrivi(giornale,
                  prova::GiornaleRimescolamento(SemeDatabaseArchivio, 100, aperto.size(), aperto));
    Archivio a(CartellaWindows, Archivio::Uso::RigaComando);
    a.Apri();
    QCOMPARE(a.Dati().Tutte(), registrazioni);
    a.Chiudi();
    QVERIFY(prova::Leggi(file) == chiuso);
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});
}

// While one Archivio holds the file, another (here, or in another process) is refused and
// leaves it alone, and its closing scrambles nothing.
void TestArchivio::unSoloDetentore() {
    prova::Ambiente amb;
    prova::CreaArchivio(Serie(3));
    Archivio primo(CartellaWindows);
    primo.Apri();
    const QByteArray aperto = prova::Leggi(FileArchivio(CartellaWindows));
    for (const Archivio::Uso uso : {Archivio::Uso::Finestra, Archivio::Uso::RigaComando}) {
        Archivio secondo(CartellaWindows, uso);
        try {
            secondo.Prepara();
            QFAIL("due detentori dell'archivio");
        } catch (const ErroreArchivio& e) {
            QCOMPARE(e.codice(), CodiceArchivio::InUso);
            QVERIFY(e.messaggio().endsWith("\r\nCodice errore: 3045"));
        }
        secondo.Chiudi();
        QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), aperto);
    }
    QCOMPARE(primo.Dati().Conteggio(), 3);
    primo.Chiudi();
    Archivio terzo(CartellaWindows);
    terzo.Apri();
    QCOMPARE(terzo.Dati().Conteggio(), 3);
}

// klavo-cli never takes the window's recovery path: a file left in the open state, once held,
// is read and closed again (scrambled), and a closed file that is no database once restored is
// scrambled back as it was found.
void TestArchivio::rigaComandoLasciaIlFileComeTrovato() {
    prova::Ambiente amb;
    const QList<Registrazione> registrazioni = Serie(2);
    prova::CreaArchivio(registrazioni);
    const QByteArray chiuso = prova::Leggi(FileArchivio(CartellaWindows));
    QByteArray aperto = chiuso;
    RimescolaDatiRado(aperto, SemeDatabaseArchivio);
    prova::Scrivi(FileArchivio(CartellaWindows), aperto);
    {
        Archivio a(CartellaWindows, Archivio::Uso::RigaComando);
        a.Apri();
        QCOMPARE(a.Dati().Tutte(), registrazioni);
        a.Chiudi();
    }
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);

    const QByteArray danneggiato = QByteArray(5000, 'x');
    prova::Scrivi(FileArchivio(CartellaWindows), danneggiato);
    Archivio a(CartellaWindows, Archivio::Uso::RigaComando);
    QCOMPARE(CodiceDi([&] { a.Apri(); }), CodiceArchivio::NonRiconosciuto);
    a.Chiudi();
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), danneggiato);
}

// A database without the table Psw: the message form with its code; the window stays without
// an open archive and its closing puts the file back in the closed state.
void TestArchivio::tabellaMancante() {
    prova::Ambiente amb;
    QTemporaryDir tmp;
    const QString altro = tmp.filePath(QStringLiteral("altro.db"));
    {
        Database db(altro);
        QCOMPARE(db.Righe("CREATE TABLE Conti (Nome TEXT)"), QStringList());
    }
    QByteArray chiuso = prova::Leggi(altro);
    RimescolaDatiRado(chiuso, SemeDatabaseArchivio);
    prova::Scrivi(FileArchivio(CartellaWindows), chiuso);
    Archivio a(CartellaWindows);
    try {
        a.Apri();
        QFAIL("aperto un archivio senza tabella Psw");
    } catch (const ErroreArchivio& e) {
        QCOMPARE(e.codice(), CodiceArchivio::TabellaMancante);
        QCOMPARE(e.messaggio(), "Nell'archivio manca la tabella Psw con i campi URL, UserID, "
                                "Password e Informazioni.\r\nCodice errore: 3078");
    }
    QVERIFY(!a.Aperto());
    a.Chiudi();
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), chiuso);
}

// Moves at both ends: past the last record is EOF and back again, before the first is BOF;
// positions follow; an appended record leaves the current one and is the last.
void TestArchivio::navigazione() {
    prova::Ambiente amb;
    prova::CreaArchivio(Serie(3));
    Archivio a(CartellaWindows);
    a.Apri();
    Registrazioni& d = a.Dati();
    QCOMPARE(d.PosizioneAssoluta(), 0);
    QCOMPARE(d.Campo(CampoUserID), "utente0");
    d.UltimoRecord();
    QCOMPARE(d.PosizioneAssoluta(), 2);
    d.Successivo();
    QVERIFY(d.FineFile() && !d.InizioFile());
    QCOMPARE(d.PosizioneAssoluta(), -1);
    QCOMPARE(CodiceDi([&] { d.Campo(0); }), CodiceArchivio::NessunaCorrente);
    d.Precedente();
    QCOMPARE(d.PosizioneAssoluta(), 2);
    d.PrimoRecord();
    d.Precedente();
    QVERIFY(d.InizioFile() && !d.FineFile());
    d.Successivo();
    QCOMPARE(d.PosizioneAssoluta(), 0);
    d.Successivo();
    d.Aggiungi(R(QStringLiteral("nuovo")));
    QCOMPARE(d.Conteggio(), 4);
    QCOMPARE(d.PosizioneAssoluta(), 1);
    d.UltimoRecord();
    QCOMPARE(d.PosizioneAssoluta(), 3);
    QCOMPARE(d.Campo(CampoURL), "nuovo");
    d.Aggiorna(R(QStringLiteral("cambiato"), QString(), QStringLiteral("x")));
    QCOMPARE(d.Valori(), R(QStringLiteral("cambiato"), QString(), QStringLiteral("x")));
    a.Chiudi();
    Archivio b(CartellaWindows);
    b.Apri();
    b.Dati().UltimoRecord();
    QCOMPARE(b.Dati().Campo(CampoURL), "cambiato");
}

// On an empty set moves change nothing; the first record appended becomes current, also after
// the only record was deleted.
void TestArchivio::archivioVuoto() {
    prova::Ambiente amb;
    Archivio a(CartellaWindows);
    a.Apri();
    Registrazioni& d = a.Dati();
    d.UltimoRecord();
    d.Successivo();
    QVERIFY(d.InizioFile() && d.FineFile());
    QCOMPARE(CodiceDi([&] { d.Elimina(); }), CodiceArchivio::NessunaCorrente);
    for (const char* url : {"primo", "secondo"}) {
        d.Aggiungi(R(QString::fromLatin1(url)));
        QCOMPARE(d.Conteggio(), 1);
        QCOMPARE(d.PosizioneAssoluta(), 0);
        QCOMPARE(d.Campo(CampoURL), url);
        d.Elimina();
        QCOMPARE(d.Conteggio(), 0);
        QVERIFY(d.InizioFile() && d.FineFile());
    }
}

// Deleting leaves no current record; the next move reaches the record after (or before) the
// deleted one, as the window's deletion relies on.
void TestArchivio::eliminazione_data() {
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("dimensione");
    QTest::addColumn<bool>("successivo");
    QTest::addColumn<QString>("dopo"); // URL of the record reached, empty for an end
    QTest::addColumn<int>("posizione");
    QTest::newRow("primo, poi successivo")
        << 0 << 3 << true << "https://sito1.example.it/accesso" << 0;
    QTest::newRow("centrale, poi successivo")
        << 1 << 3 << true << "https://sito2.example.it/accesso" << 1;
    QTest::newRow("ultimo, poi precedente")
        << 2 << 3 << false << "https://sito1.example.it/accesso" << 1;
    QTest::newRow("ultimo, poi successivo") << 2 << 3 << true << QString() << -1;
    QTest::newRow("primo, poi precedente") << 0 << 3 << false << QString() << -1;
    QTest::newRow("unico") << 0 << 1 << true << QString() << -1;
}

void TestArchivio::eliminazione() {
    QFETCH(int, record);
    QFETCH(int, dimensione);
    QFETCH(bool, successivo);
    QFETCH(QString, dopo);
    QFETCH(int, posizione);
    prova::Ambiente amb;
    prova::CreaArchivio(Serie(dimensione));
    Archivio a(CartellaWindows);
    a.Apri();
    Registrazioni& d = a.Dati();
    for (int i = 0; i < record; ++i)
        d.Successivo();
    d.Elimina();
    QCOMPARE(d.Conteggio(), dimensione - 1);
    QCOMPARE(d.PosizioneAssoluta(), -1);
    QCOMPARE(CodiceDi([&] { d.Valori(); }), CodiceArchivio::NessunaCorrente);
    if (successivo)
        d.Successivo();
    else
        d.Precedente();
    QCOMPARE(d.PosizioneAssoluta(), posizione);
    if (!dopo.isEmpty())
        QCOMPARE(d.Campo(CampoURL), dopo);
    a.Chiudi();
    Archivio b(CartellaWindows);
    b.Apri();
    QList<Registrazione> attese = Serie(dimensione);
    attese.removeAt(record);
    QCOMPARE(b.Dati().Tutte(), attese);
}

void TestArchivio::segnalibro() {
    prova::Ambiente amb;
    prova::CreaArchivio(Serie(5));
    Archivio a(CartellaWindows);
    a.Apri();
    Registrazioni& d = a.Dati();
    d.Successivo();
    d.Successivo();
    const Segnalibro s = d.LeggiSegnalibro();
    d.UltimoRecord();
    d.VaiA(s);
    QCOMPARE(d.PosizioneAssoluta(), 2);
    d.Elimina();
    d.PrimoRecord();
    QCOMPARE(CodiceDi([&] { d.VaiA(s); }), CodiceArchivio::Eliminata);
    QCOMPARE(d.PosizioneAssoluta(), 0);
}

// Find: the whole value, letter case ignored for the letters of code page 1252 only; the text
// is a value, never part of the query.
void TestArchivio::trova_data() {
    QTest::addColumn<QString>("memorizzato");
    QTest::addColumn<QString>("cercato");
    QTest::addColumn<bool>("trovato");
    QTest::newRow("ASCII") << "Posta.Example.IT"
                           << "posta.example.it" << true;
    QTest::newRow("à À") << "CITTÀ"
                         << "città" << true;
    QTest::newRow("é É") << "PERCHÉ"
                         << "Perché" << true;
    QTest::newRow("Ÿ ÿ, Œ œ") << "ŸŒ"
                              << "ÿœ" << true;
    QTest::newRow("Š š, Ž ž") << "šž"
                              << "ŠŽ" << true;
    QTest::newRow("Þ þ, Ø ø") << "ÞØ"
                              << "þø" << true;
    QTest::newRow("ß non è ss") << "ß"
                                << "ss" << false;
    QTest::newRow("× non è ÷") << "×"
                               << "÷" << false;
    QTest::newRow("accenti distinti") << "citta"
                                      << "città" << false;
    QTest::newRow("solo una parte") << "posta.example.it"
                                    << "posta" << false;
    QTest::newRow("spazio in più") << "posta"
                                   << "posta " << false;
    QTest::newRow("apostrofo") << "L'AMICO"
                               << "l'amico" << true;
    QTest::newRow("virgolette") << "a\"b"
                                << "A\"B" << true;
    QTest::newRow("nessuna iniezione") << "altro"
                                       << "x' OR '1'='1" << false;
    QTest::newRow("% non è un jolly") << "abc"
                                      << "%" << false;
    QTest::newRow("_ non è un jolly") << "a"
                                      << "_" << false;
    QTest::newRow("fuori da 1252: esatto") << "ΩМ"
                                           << "ΩМ" << true;
    QTest::newRow("fuori da 1252: maiuscole distinte") << "ΩМ"
                                                       << "ωм" << false;
    QTest::newRow("vuoto") << ""
                           << "" << true;
}

void TestArchivio::trova() {
    QFETCH(QString, memorizzato);
    QFETCH(QString, cercato);
    QFETCH(bool, trovato);
    prova::Ambiente amb;
    QList<Registrazione> r = Serie(3);
    r.append(R(QStringLiteral("url"), QStringLiteral("utente"), QStringLiteral("pw"), memorizzato));
    r.append(Serie(2));
    prova::CreaArchivio(r);
    Archivio a(CartellaWindows);
    a.Apri();
    Registrazioni& d = a.Dati();
    d.Successivo();
    QCOMPARE(d.TrovaPrimo(CampoInformazioni, cercato), trovato);
    QCOMPARE(d.NessunaCorrispondenza(), !trovato);
    QCOMPARE(d.PosizioneAssoluta(), trovato ? 3 : 1);
}

// Find next searches forward from the current record; at the end nothing changes; the field
// of the search is the one given, whatever else matches elsewhere.
void TestArchivio::trovaSuccessivo() {
    prova::Ambiente amb;
    prova::CreaArchivio({R(QStringLiteral("a"), QStringLiteral("x")), R(QStringLiteral("x")),
                         R(QStringLiteral("b"), QStringLiteral("X")),
                         R(QStringLiteral("c"), QStringLiteral("x"))});
    Archivio a(CartellaWindows);
    a.Apri();
    Registrazioni& d = a.Dati();
    QList<qsizetype> posizioni;
    for (bool t = d.TrovaPrimo(CampoUserID, QStringLiteral("x")); t;
         t = d.TrovaSuccessivo(CampoUserID, QStringLiteral("x")))
        posizioni.append(d.PosizioneAssoluta());
    QCOMPARE(posizioni, QList<qsizetype>({0, 2, 3}));
    QVERIFY(d.NessunaCorrispondenza());
    QCOMPARE(d.PosizioneAssoluta(), 3);
    // From a deleted record's place the search starts at the record that took it.
    d.TrovaPrimo(CampoUserID, QStringLiteral("x"));
    d.Elimina();
    QVERIFY(d.TrovaSuccessivo(CampoURL, QStringLiteral("X")));
    QCOMPARE(d.PosizioneAssoluta(), 0);
}

// Compaction keeps every record and its values in order, leaves a smaller owner-only file and
// no SysDa2.dll, and shows the first record. The result closes like any other archive.
void TestArchivio::compattazione() {
    prova::Ambiente amb;
    const QList<Registrazione> tutte = Serie(300);
    prova::CreaArchivio(tutte);
    Archivio a(CartellaWindows);
    a.Apri();
    Registrazioni& d = a.Dati();
    for (int i = 0; i < 150; ++i)
        d.Elimina(), d.Successivo(), d.Successivo();
    QList<Registrazione> rimaste = d.Tutte();
    QCOMPARE(rimaste.size(), 150);
    d.UltimoRecord();
    const qint64 prima = QFileInfo(FileArchivio(CartellaWindows)).size();
    a.Compatta();
    QCOMPARE(a.Dati().PosizioneAssoluta(), 0);
    QCOMPARE(a.Dati().Tutte(), rimaste);
    QVERIFY(QFileInfo(FileArchivio(CartellaWindows)).size() < prima);
    QCOMPARE(Permessi(FileArchivio(CartellaWindows)), 0600);
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});
    a.Dati().Aggiungi(R(QStringLiteral("dopo")));
    rimaste.append(R(QStringLiteral("dopo")));
    a.Chiudi();
    QCOMPARE(StatoArchivio(CartellaWindows), StatoFile::Chiuso);
    Archivio b(CartellaWindows);
    b.Apri();
    QCOMPARE(b.Dati().Tutte(), rimaste);
}

// A compaction that fails while writing the copy (here the file size limit) leaves SysDat.dll
// byte for byte as it was, no SysDa2.dll, and the archive open on the same records.
void TestArchivio::compattazioneInterrotta() {
    prova::Ambiente amb;
    const QList<Registrazione> tutte = Serie(2000);
    prova::CreaArchivio(tutte);
    Archivio a(CartellaWindows);
    a.Apri();
    const QByteArray prima = prova::Leggi(FileArchivio(CartellaWindows));
    QVERIFY(prima.size() > 65536);

    rlimit vecchio{};
    getrlimit(RLIMIT_FSIZE, &vecchio);
    rlimit limite = vecchio;
    limite.rlim_cur = 32768;
    const auto gestore = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limite);
    const CodiceArchivio codice = CodiceDi([&] { a.Compatta(); });
    setrlimit(RLIMIT_FSIZE, &vecchio);
    std::signal(SIGXFSZ, gestore);

    QVERIFY(codice == CodiceArchivio::ErroreFile || codice == CodiceArchivio::DiscoPieno);

    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), prima);
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});
    QVERIFY(a.Aperto());
    QCOMPARE(a.Dati().Tutte(), tutte);
    a.Chiudi();
    // A kill during the copy leaves the copy and the engine's journal of it: the next holder
    // removes both.
    prova::Scrivi(FileCompattazione(CartellaWindows), "copia");
    prova::Scrivi(FileCompattazione(CartellaWindows) + QStringLiteral("-journal"), "pagine");
    Archivio b(CartellaWindows);
    b.Apri();
    QCOMPARE(b.Dati().Conteggio(), 2000);
    QCOMPARE(Voci(CartellaWindows), QStringList{"SysDat.dll"});
}

QTEST_GUILESS_MAIN(TestArchivio)
#include "test_archivio.moc"
