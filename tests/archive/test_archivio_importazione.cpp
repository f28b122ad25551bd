// Importing the exports of Firefox, Chrome, Bitwarden (CSV and JSON), KeePassXC and Klavo: the
// format recognised by the header, the exact records expected (titles, folders, TOTP and custom
// fields kept in Informazioni, rows without a password taken), duplicates skipped and counted;
// every export layout read back by the importer gives the same records.

#include "archive/Archivio.h"
#include "archive/Csv.h"
#include "archive/Esportazione.h"
#include "archive/Importazione.h"
#include "common/Errore.h"
#include "common/Globali.h"
#include "tests/supporto/Ambiente.h"

#include <QTest>

using namespace klavo;
using namespace klavo::archivio;

// Registering both enums lets them serve as QTest data columns.
Q_DECLARE_METATYPE(klavo::archivio::Formato)
Q_DECLARE_METATYPE(klavo::archivio::Tracciato)

class TestArchivioImportazione : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formati_data();
    void formati();
    void jsonRifiutati_data();
    void jsonRifiutati();
    void mappaturaCambiata();
    void doppieESenzaPassword();
    void andataERitorno_data();
    void andataERitorno();
};

namespace {

// The literals fill the fields in the order URL, UserID, Password, Informazioni.
Registrazione R(const char* url, const char* utente, const char* password, const char* info) {
    return {QString::fromUtf8(url), QString::fromUtf8(utente), QString::fromUtf8(password),
            QString::fromUtf8(info)};
}

// Written from each program's documented header: accents, commas, quotes, a note on two lines,
// a row without a password (a secure note), a TOTP.
const QByteArray Firefox =
    "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
    "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\r\n"
    "\"https://banca.example.it\",\"niccolò\",\"p,w\"\"1\",,\"https://banca.example.it\","
    "\"{a1}\",\"1700000000000\",\"1700000000000\",\"1700000000000\"\r\n"
    "\"https://posta.example.it\",\"anna\",\"\",,\"\",\"{a2}\",\"1\",\"2\",\"3\"\r\n";

// The second row's title equals the host of its URL. The expected record has no "Nome:" line for
// it, so such a title is not kept.
const QByteArray Chrome =
    "name,url,username,password,note\n"
    "Banca Città,https://banca.example.it/,mario,\"pw,2\",\"prima\nseconda\"\n"
    "posta.example.it,https://posta.example.it/,,x,\n";

// The rows cover: a folder, a TOTP, a custom field written as "PIN: 1234", quotes doubled inside a
// note, and a secure note with no login at all.
const QByteArray BitwardenCsv =
    "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
    "login_totp\n"
    "Lavoro,1,login,Banca,\"nota \"\"tra\"\" virgolette\",\"PIN: 1234\",0,https://banca.example.it,"
    "bob,pw3,JBFHX9CSUMMI2IFV\n"
    ",,note,Segreto,\"riga 1\nriga 2\",,0,,,,\n";

// The first URI becomes the URL and the next one a "URI:" line. folderId is resolved to the
// folder's name through the folders list. Each field becomes "name: value". The type 2 item has no
// login.
const QByteArray BitwardenJson = R"({
  "encrypted": false,
  "folders": [{"id": "f1", "name": "Lavoro"}],
  "items": [
    {"id": "i1", "folderId": "f1", "type": 1, "name": "Banca", "notes": "è una nota",
     "favorite": false,
     "fields": [{"name": "PIN", "value": "1234", "type": 0}],
     "login": {"uris": [{"match": null, "uri": "https://banca.example.it"},
                        {"uri": "https://app.banca.example.it"}],
               "username": "bob", "password": "pw3", "totp": "JBFHX9CSUMMI2IFV"}},
    {"id": "i2", "folderId": null, "type": 2, "name": "Segreto", "notes": "riga 1\nriga 2",
     "secureNote": {"type": 0}}
  ]
})";

// The group "Root/Banche" gives "Cartella: Banche", while a bare "Root" gives no folder line. The
// Icon and date columns are dropped.
const QByteArray KeePassXC =
    "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
    "\"Last Modified\",\"Created\"\n"
    "\"Root/Banche\",\"Banca\",\"zoë\",\"pw4\",\"https://banca.example.it\",\"n, 4\","
    "\"otpauth://totp/x?secret=AB\",\"0\",\"2024-01-01T00:00:00Z\",\"2024-01-01T00:00:00Z\"\n"
    "\"Root\",\"Nota\",\"\",\"\",\"\",\"solo testo\",\"\",\"0\",\"\",\"\"\n";

// Klavo's own layout keeps Informazioni exactly as written and adds no lines.
const QByteArray KlavoCsv = "URL,UserID,Password,Informazioni\r\n"
                            "https://banca.example.it,io,pw,\"Nome: x\r\nCartella: y\"\r\n";

} // namespace

void TestArchivioImportazione::formati_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<QList<Registrazione>>("attese");
    // The second Firefox row has an empty password and is still taken.
    QTest::newRow("Firefox") << Firefox << Formato::Firefox
                             << QList<Registrazione>{
                                    R("https://banca.example.it", "niccolò", "p,w\"1", ""),
                                    R("https://posta.example.it", "anna", "", "")};
    // The trailing slash of Chrome's URLs is kept.
    QTest::newRow("Chrome") << Chrome << Formato::Chrome
                            << QList<Registrazione>{R("https://banca.example.it/", "mario", "pw,2",
                                                      "prima\nseconda\r\nNome: Banca Città"),
                                                    R("https://posta.example.it/", "", "x", "")};
    // The lines follow the order note, Nome, Cartella, TOTP, then the custom fields, all joined by
    // CR LF. The note row with no login gives three empty fields.
    QTest::newRow("Bitwarden CSV")
        << BitwardenCsv << Formato::Bitwarden
        << QList<Registrazione>{R("https://banca.example.it", "bob", "pw3",
                                  "nota \"tra\" virgolette\r\nNome: Banca\r\nCartella: Lavoro\r\n"
                                  "TOTP: JBFHX9CSUMMI2IFV\r\nPIN: 1234"),
                                R("", "", "", "riga 1\nriga 2\r\nNome: Segreto")};
    // The JSON export is told apart from the CSV one, and it adds the second URI after the TOTP.
    QTest::newRow("Bitwarden JSON")
        << BitwardenJson << Formato::BitwardenJson
        << QList<Registrazione>{R("https://banca.example.it", "bob", "pw3",
                                  "è una nota\r\nNome: Banca\r\nCartella: Lavoro\r\n"
                                  "TOTP: JBFHX9CSUMMI2IFV\r\nURI: https://app.banca.example.it"
                                  "\r\nPIN: 1234"),
                                R("", "", "", "riga 1\nriga 2\r\nNome: Segreto")};
    QTest::newRow("KeePassXC") << KeePassXC << Formato::KeePassXC
                               << QList<Registrazione>{
                                      R("https://banca.example.it", "zoë", "pw4",
                                        "n, 4\r\nNome: Banca\r\nCartella: Banche\r\n"
                                        "TOTP: otpauth://totp/x?secret=AB"),
                                      R("", "", "", "solo testo\r\nNome: Nota")};
    QTest::newRow("Klavo") << KlavoCsv << Formato::Klavo
                           << QList<Registrazione>{R("https://banca.example.it", "io", "pw",
                                                     "Nome: x\r\nCartella: y")};
}

void TestArchivioImportazione::formati() {
    QFETCH(QByteArray, file);
    QFETCH(Formato, formato);
    QFETCH(QList<Registrazione>, attese);
    // The format is recognised from the content alone, then Converti turns the rows into records
    // through the mapping.
    const Importazione imp = LeggiImportazione(file);
    QCOMPARE(imp.formato, formato);
    QCOMPARE(Converti(imp), attese);
}

void TestArchivioImportazione::jsonRifiutati_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("cifrato") << QByteArray(R"({"encrypted": true, "items": []})")
                             << "L'esportazione di Bitwarden è cifrata: esportare di nuovo in "
                                "JSON non cifrato, oppure in CSV.";
    QTest::newRow("altro JSON")
        << QByteArray(R"({"entries": []})")
        << "Il file JSON non è un'esportazione di Bitwarden: manca l'elenco \"items\".";
    // JSON cut off after 120 bytes gets the same message as JSON with no "items" list.
    QTest::newRow("troncato") << BitwardenJson.left(120)
                              << "Il file JSON non è un'esportazione di Bitwarden: manca "
                                 "l'elenco \"items\".";
}

void TestArchivioImportazione::jsonRifiutati() {
    QFETCH(QByteArray, file);
    QFETCH(QString, messaggio);
    // Only Errore is caught; any other exception fails the row.
    try {
        LeggiImportazione(file);
        QFAIL("file accettato");
    } catch (const Errore& e) {
        QCOMPARE(e.messaggio(), messaggio);
    }
}

// A column moved to another field leaves the one it had; the column left without a field goes
// to Informazioni under its name.
void TestArchivioImportazione::mappaturaCambiata() {
    // An unknown header gives Formato::Altro and no column mapped to any field. Each column then
    // goes to Informazioni as "name: value", in column order, joined by CR LF.
    Importazione imp = LeggiImportazione("sito,utente,chiave,commento\r\na,b,c,d\r\n");
    QCOMPARE(imp.formato, Formato::Altro);
    // The array is indexed by field (URL, UserID, Password, Informazioni), and each entry holds a
    // column index, or -1 for none.
    QCOMPARE(imp.mappatura, (std::array<qsizetype, NumeroCampi>{-1, -1, -1, -1}));
    QCOMPARE(Converti(imp), QList<Registrazione>{R("", "", "",
                                                   "sito: a\r\nutente: b\r\nchiave: "
                                                   "c\r\ncommento: d")});
    imp.mappatura = {0, 1, 2, 3};
    QCOMPARE(Converti(imp), QList<Registrazione>{R("a", "b", "c", "d")});
    // Columns 1 and 3 lose their fields and go to Informazioni under their names, while Password
    // keeps column 2.
    imp.mappatura = {0, -1, 2, -1};
    QCOMPARE(Converti(imp), QList<Registrazione>{R("a", "", "c", "utente: b\r\ncommento: d")});
    // LeggiCsv reads only a header with a password column, so this one is refused, unlike the
    // importer above.
    QVERIFY_THROWS_EXCEPTION(Errore, LeggiCsv("sito,utente\r\na,b\r\n"));
}

// Into a real archive, in one transaction: records already there (same URL, UserID and
// Password, whatever the notes) and repeats inside the file are skipped and counted.
void TestArchivioImportazione::doppieESenzaPassword() {
    prova::Ambiente amb;
    Archivio a(CartellaWindows);
    a.Apri();
    // The stored record matches Firefox's second row on URL, UserID and an empty Password, but has
    // different notes.
    a.Dati().Aggiungi(R("https://posta.example.it", "anna", "", "vecchia"));
    // Firefox.indexOf('\n') + 1 skips the header line, so the file holds the two Firefox rows
    // twice: four records.
    const QList<Registrazione> file =
        Converti(LeggiImportazione(Firefox + Firefox.mid(Firefox.indexOf('\n') + 1)));
    QCOMPARE(file.size(), 4);
    const EsitoImportazione esito = Importa(a.Dati(), file);
    // One addition (banca, first copy). Three duplicates: the posta row that matches the stored
    // record, and the second copies of both rows. The skipped posta row, which has no password, is
    // not counted as passwordless.
    QCOMPARE(esito.aggiunte, 1);
    QCOMPARE(esito.doppie, 3);
    QCOMPARE(esito.senzaPassword, 0);
    QCOMPARE(a.Dati().Conteggio(), 2);
    QCOMPARE(DescriviImportazione(esito),
             "1 registrazione importata; 3 già presenti nell'archivio (stessi URL, UserID e "
             "Password), saltate.");
    // Both Bitwarden rows are new. The secure note has no password and is counted in
    // senzaPassword.
    const EsitoImportazione note = Importa(a.Dati(), Converti(LeggiImportazione(BitwardenCsv)));
    QCOMPARE(note.aggiunte, 2);
    QCOMPARE(note.senzaPassword, 1);
    QCOMPARE(DescriviImportazione(note),
             "2 registrazioni importate, di cui 1 senza password (per salvarle dopo una "
             "modifica bisognerà digitarla).");
    a.Chiudi();
}

void TestArchivioImportazione::andataERitorno_data() {
    QTest::addColumn<Tracciato>("tracciato");
    QTest::addColumn<bool>("note");
    // There is one row per layout, and only Firefox is marked as having no notes.
    for (const Tracciato t : Tracciati)
        QTest::newRow(qPrintable(NomeTracciato(t))) << t << (t != Tracciato::Firefox);
}

// What each layout writes, the importer reads back as the same records; Firefox has no notes.
void TestArchivioImportazione::andataERitorno() {
    QFETCH(Tracciato, tracciato);
    QFETCH(bool, note);
    // The records cover quotes and commas, all-empty fields, a URL that is not an address, and
    // note lines that look like the importer's own "Nome:", "Cartella:" and "TOTP:" lines, one of
    // them placed before ordinary text.
    QList<Registrazione> registrazioni = {
        R("https://banca.example.it", "niccolò", "p,w\"1", "una\r\ndue"),
        R("https://posta.example.it/", "", "", ""),
        R("non un indirizzo", "x", "€",
          "nota\r\nNome: Conto, città\r\nCartella: Lavoro\r\nTOTP: AB"),
        R("", "", "solo", "Nome: Titolo"),
        R("https://x.it", "u", "p", "Cartella: in mezzo\r\nnota dopo"),
    };
    // The Firefox layout has no notes column, so the notes are cleared in the input and, through
    // the copy below, in the expected records.
    if (!note) {
        for (Registrazione& r : registrazioni)
            r[CampoInformazioni].clear();
    }
    QList<Registrazione> attese = registrazioni;
    if (tracciato == Tracciato::Chrome) {
        // No folder nor TOTP column: those lines stay in the notes, as they were.
        attese[2][CampoInformazioni] = registrazioni[2][CampoInformazioni];
    }
    // The export is read back with no format given, so the importer must recognise each layout by
    // its header alone.
    const QByteArray csv = Esporta(registrazioni, tracciato);
    QCOMPARE(Converti(LeggiImportazione(csv)), attese);
}

// The test runs with a core application only, with no GUI.
QTEST_GUILESS_MAIN(TestArchivioImportazione)
#include "test_archivio_importazione.moc"
