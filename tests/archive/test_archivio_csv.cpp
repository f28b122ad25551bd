// The archive's CSV, byte for byte and read back, the exports of other programs read by their
// column names, every refusal with its line; and the archive password file.

#include "archive/Csv.h"
#include "archive/PasswordArchivio.h"
#include "common/Errore.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace klavo;
using namespace klavo::archivio;

// Registering the list type lets it serve as a QTest data column, which addColumn and QFETCH
// require.
Q_DECLARE_METATYPE(QList<klavo::archivio::Registrazione>)

class TestArchivioCsv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteScritti();
    void andataERitorno();
    void esportazioniAltrui_data();
    void esportazioniAltrui();
    void rifiuti_data();
    void rifiuti();
    void passwordArchivio();
    void passwordRifiutata_data();
    void passwordRifiutata();
};

namespace {

// The four literals fill URL, UserID, Password and Informazioni in that order, the same order as
// the columns of the header ScriviCsv writes.
Registrazione R(const char* url, const char* utente, const char* password, const char* info) {
    return {QString::fromUtf8(url), QString::fromUtf8(utente), QString::fromUtf8(password),
            QString::fromUtf8(info)};
}

// The mask 07777 keeps the permission bits together with setuid, setgid and sticky, so a stray
// special bit also fails the comparison with 0600. A failed stat returns -1, so a missing file can
// never pass.
int Permessi(const QString& percorso) {
    struct stat st {};
    return stat(QFile::encodeName(percorso).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Quoted only where a value needs it; quotes doubled; line breaks kept inside the quotes; UTF-8;
// every line ended by CR LF.
void TestArchivioCsv::byteScritti() {
    // The records pick out each quoting rule: a comma, a quote and a CR LF each force quotes.
    // Empty fields leave nothing between the commas. A leading space is quoted while a tab is not.
    // Non-ASCII text is written as raw UTF-8 bytes.
    const QByteArray csv =
        ScriviCsv({R("https://a.it/x,y", "mario", "p\"w", "riga1\r\nriga2"), R("", "", "solo", ""),
                   R(" spazio", "città", "€uro", "tab\tqui")});
    // The expected bytes show à and € as their UTF-8 sequences. The header always comes first, and
    // the quoted CR LF inside a value is not taken as the end of the record.
    QCOMPARE(csv, QByteArray("URL,UserID,Password,Informazioni\r\n"
                             "\"https://a.it/x,y\",mario,\"p\"\"w\",\"riga1\r\nriga2\"\r\n"
                             ",,solo,\r\n"
                             "\" spazio\",citt\xC3\xA0,\xE2\x82\xACuro,tab\tqui\r\n"));
}

void TestArchivioCsv::andataERitorno() {
    // The values probe the reader's line handling and its quoting: a lone LF, a lone CR, a
    // trailing CR, a value of two quotes, values of blanks only, and a character outside the BMP
    // (a surrogate pair in QString). The last record holds only separators and a quote, with the
    // other fields empty.
    const QList<Registrazione> registrazioni = {
        R("https://esempio.it/a,b", "nome, cognome", "\"\"", "una\r\ndue\r\n"),
        R("solo LF", "x", "a\nb", "\n"),
        R("CR da solo", "y", "a\rb", "fine\r"),
        R("  spazi  ", " ", "p w", "\t"),
        R("città €", "Ærøskøbing", "ß∑😀", "«virgolette» ‘tipografiche’"),
        R("", "", ";,\"", ""),
    };
    // Reading back must give the identical list. Any value the writer left unquoted would be
    // split, trimmed or merged with the next row, and the comparison would fail.
    QCOMPARE(LeggiCsv(ScriviCsv(registrazioni)), registrazioni);
}

// The exports of browsers and password managers, by their own column names; titles, folders and
// other columns a person wrote are kept in Informazioni, their bookkeeping left out; the semicolon
// of Italian spreadsheets is understood, text not in UTF-8 is read as code page 1252.
void TestArchivioCsv::esportazioniAltrui_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QList<Registrazione>>("attese");
    // The note column goes to Informazioni, and the name column is appended after it as a "Nome:"
    // line joined by CR LF.
    QTest::newRow("Chrome") << QByteArray("name,url,username,password,note\n"
                                          "Sito,https://s.it,mario,pw1,nota\n")
                            << QList<Registrazione>{
                                   R("https://s.it", "mario", "pw1", "nota\r\nNome: Sito")};
    // Firefox's bookkeeping columns (realm, form origin, guid, timestamps) are dropped, so
    // Informazioni stays empty.
    QTest::newRow("Firefox")
        << QByteArray("\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\","
                      "\"guid\",\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\r\n"
                      "\"https://f.it\",\"anna\",\"pw2\",,\"https://f.it\",\"{1}\",\"1\",\"2\","
                      "\"3\"\r\n")
        << QList<Registrazione>{R("https://f.it", "anna", "pw2", "")};
    // An empty folder, totp and fields add no lines, and favorite, type and reprompt are dropped.
    // The LF inside the quoted note is kept as is, while the added line is joined with CR LF.
    QTest::newRow("Bitwarden")
        << QByteArray("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                      "login_password,login_totp\n"
                      ",,login,B,\"due\nrighe\",,0,https://b.it,bob,pw3,\n")
        << QList<Registrazione>{R("https://b.it", "bob", "pw3", "due\nrighe\r\nNome: B")};
    // The group "Root" yields no "Cartella:" line; only the title is added.
    QTest::newRow("KeePassXC") << QByteArray("\"Group\",\"Title\",\"Username\",\"Password\","
                                             "\"URL\",\"Notes\"\n"
                                             "\"Root\",\"K\",\"kim\",\"pw4\",\"https://k.it\","
                                             "\"n4\"\n")
                               << QList<Registrazione>{
                                      R("https://k.it", "kim", "pw4", "n4\r\nNome: K")};
    // LastPass's extra column is the note. An empty grouping and the fav flag add nothing.
    QTest::newRow("LastPass") << QByteArray("url,username,password,totp,extra,name,grouping,fav\n"
                                            "https://l.it,lu,pw5,,ex,L,,0\n")
                              << QList<Registrazione>{
                                     R("https://l.it", "lu", "pw5", "ex\r\nNome: L")};
    // With a semicolon header the comma in "a,b" is data, not a separator, so the value arrives
    // whole.
    QTest::newRow("punto e virgola")
        << QByteArray("URL;UserID;Password;Informazioni\r\nhttps://i.it;io;pw;a,b\r\n")
        << QList<Registrazione>{R("https://i.it", "io", "pw", "a,b")};
    // The leading blank line is skipped and the header is found on the next line. Blanks around
    // "Password" are ignored. The other fields come out empty. Quotes around doubled quotes, four
    // characters in all, read as a single quote.
    QTest::newRow("solo la password, righe vuote")
        << QByteArray("\r\n Password \r\n\r\npw\r\n\r\n\"\"\"\"\r\n")
        << QList<Registrazione>{R("", "", "pw", ""), R("", "", "\"", "")};
    // The BOM is not part of the first column name, and a last row with no line ending is still
    // read.
    QTest::newRow("UTF-8 con BOM")
        << QByteArray("\xEF\xBB\xBFurl,password\nhttps://x.it,p\xC3\xA0ss")
        << QList<Registrazione>{R("https://x.it", "", "pàss", "")};
    // These bytes are not valid UTF-8, so the whole file is read as code page 1252, where they are
    // à and €. The trailing space stays in the password.
    QTest::newRow("code page 1252") << QByteArray("url,password\nhttps://x.it,p\xE0ss \x80\n")
                                    << QList<Registrazione>{R("https://x.it", "", "pàss €", "")};
    // A quoted CR LF must not shift the line count or the fields. The second row's empty password
    // stays in place and is not taken from the row before.
    QTest::newRow("password vuota dopo un valore su due righe")
        << QByteArray("url,password,note\r\na,\"x\r\ny\",n\r\nb,,n\r\n")
        << QList<Registrazione>{R("a", "", "x\r\ny", "n"), R("b", "", "", "n")};
    // A header with no rows gives an empty list, not a refusal.
    QTest::newRow("solo intestazione") << QByteArray("url,password\r\n") << QList<Registrazione>{};
    const QString utf16 = QStringLiteral("url,password\r\nhttps://x.it,p\u00E0ss\r\n");
    // The UTF-16 bytes are built by hand: BOM FF FE for little-endian, FE FF for big-endian, and
    // then each code unit in that order. For example, à (0x00E0) becomes E0 00 in LE and 00 E0 in
    // BE.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : utf16) {
        le += static_cast<char>(c.unicode() & 0xFF);
        le += static_cast<char>(c.unicode() >> 8);
        be += static_cast<char>(c.unicode() >> 8);
        be += static_cast<char>(c.unicode() & 0xFF);
    }
    // Both byte orders must decode to the same record as the UTF-8 case.
    QTest::newRow("UTF-16 LE con BOM")
        << le << QList<Registrazione>{R("https://x.it", "", "pàss", "")};
    QTest::newRow("UTF-16 BE con BOM")
        << be << QList<Registrazione>{R("https://x.it", "", "pàss", "")};
}

void TestArchivioCsv::esportazioniAltrui() {
    QFETCH(QByteArray, csv);
    QFETCH(QList<Registrazione>, attese);
    // Each row is one whole file read in one call, so the header detection, the decoding and the
    // field mapping are all checked together.
    QCOMPARE(LeggiCsv(csv), attese);
}

// Each refusal names the line where the fault is, counted as an editor counts it (a quoted
// value spanning lines included).
void TestArchivioCsv::rifiuti_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("messaggio");
    // A file of blank lines counts as empty: no header is found at all.
    QTest::newRow("vuoto") << QByteArray("\r\n\r\n")
                           << "Il file CSV è vuoto: manca la riga di intestazione.";
    // The message names the field by Klavo's own column name and points to the header's line.
    QTest::newRow("senza password")
        << QByteArray("url,username\nx,y\n")
        << "File CSV, riga 1: nell'intestazione manca la colonna della password (Password).";
    // "url" and "Website" both map to URL. Two columns for one field are refused rather than one
    // being picked.
    QTest::newRow("due colonne per un campo")
        << QByteArray("url,Website,password\n")
        << "File CSV, riga 1: le colonne \"url\" e \"Website\" indicano lo stesso campo (URL).";
    // The short row is the third line of the file. The counts in the message give the fields
    // found, then the fields expected.
    QTest::newRow("campi mancanti")
        << QByteArray("url,password\na,b\nc\n")
        << "File CSV, riga 3: numero di campi diverso dall'intestazione (1 invece di 2).";
    QTest::newRow("campi in più")
        << QByteArray("url,password\na,b,c\n")
        << "File CSV, riga 2: numero di campi diverso dall'intestazione (3 invece di 2).";
    // The reported line is where the unclosed quote opens, not the end of the file.
    QTest::newRow("virgolette aperte") << QByteArray("url,password\na,b\nc,\"pw\nd,e\n")
                                       << "File CSV, riga 3: virgolette aperte e mai chiuse.";
    QTest::newRow("testo dopo le virgolette")
        << QByteArray("url,password\na,\"pw\"x\n")
        << "File CSV, riga 2: testo dopo le virgolette che chiudono un campo.";
    // The explicit length 29 is needed because the literal holds a NUL, which would otherwise end
    // the array at that byte. The NUL sits inside a quoted field on the third line.
    QTest::newRow("NUL in un campo")
        << QByteArray("url,password\na,b\nc,\"p\0w\"\ne,f\n", 29)
        << "File CSV, riga 3: un campo contiene il carattere nullo (NUL).";
    // A column's name travels into Informazioni: a NUL there is refused too (found by fuzzing:
    // the record was read, and its export could not be read back).
    QTest::newRow("NUL nell'intestazione")
        << QByteArray("url,password,no\0te\na,b,c\n", 24)
        << "File CSV, riga 1: un campo contiene il carattere nullo (NUL).";
    // The length 16 keeps the zero bytes between the letters. Without a BOM the expected message
    // is the UTF-16 hint, not the NUL refusal.
    QTest::newRow("UTF-16 senza BOM")
        << QByteArray("u\0r\0l\0,\0p\0a\0s\0s\0", 16)
        << "Il file CSV sembra in UTF-16 senza il segno d'ordine dei byte: salvarlo in UTF-8, "
           "oppure in UTF-16 con il segno.";
}

void TestArchivioCsv::rifiuti() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, messaggio);
    // Only Errore is caught. Any other exception escapes and fails the row, and a successful read
    // reaches QFAIL.
    try {
        LeggiCsv(csv);
        QFAIL("file CSV accettato");
    } catch (const Errore& e) {
        QCOMPARE(e.messaggio(), messaggio);
    }
}

// Three letters: five bytes once unscrambled (the letters, CR, LF), owner-only, read back in
// memory without changing the file. A file scrambled in place as the format says reads the
// same.
void TestArchivioCsv::passwordArchivio() {
    prova::Ambiente amb;
    // Before any write the archive reads as unprotected, and the password read gives an empty
    // optional rather than an error.
    QVERIFY(!ArchivioProtetto(CartellaWindows));
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), std::nullopt);
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("abc"));
    const QString file = FilePassword(CartellaWindows);
    QVERIFY(ArchivioProtetto(CartellaWindows));
    // 0600 is read and write for the owner only.
    QCOMPARE(Permessi(file), 0600);
    const QByteArray scritto = prova::Leggi(file);
    // The bytes on disk are unscrambled on a copy in memory with the same seed, which gives the
    // three letters and CR LF.
    QByteArray chiaro = scritto;
    RimescolaDati(chiaro, SemePasswordArchivio);
    QCOMPARE(chiaro, QByteArray("abc\r\n"));
    // Two reads give the same password and leave the file's bytes unchanged, so reading neither
    // rewrites the file nor scrambles it again.
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), QStringLiteral("abc"));
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), QStringLiteral("abc"));
    QCOMPARE(prova::Leggi(file), scritto);

    // The byte E0 is à in code page 1252. The read keeps only the first line and keeps the space
    // inside the password.
    prova::Scrivi(file, "P\xE0ss w\r\nseconda\r\n");
    RimescolaFile(file, SemePasswordArchivio);
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), QStringLiteral("Pàss w"));
}

void TestArchivioCsv::passwordRifiutata_data() {
    // The stored password ends at its CR LF, so a password holding LF or CR could not be read back
    // whole. Ω has no code page 1252 byte.
    QTest::addColumn<QString>("password");
    QTest::newRow("a capo") << "due\nrighe";
    QTest::newRow("ritorno") << "due\rrighe";
    QTest::newRow("fuori da 1252") << "Ωmega";
}

// Refused before anything is written: the old password stays.
void TestArchivioCsv::passwordRifiutata() {
    QFETCH(QString, password);
    prova::Ambiente amb;
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("vecchia"));
    // The refusal must happen before the file is touched, as the next comparison checks.
    QVERIFY_THROWS_EXCEPTION(Errore, ScriviPasswordArchivio(CartellaWindows, password));
    QCOMPARE(LeggiPasswordArchivio(CartellaWindows), QStringLiteral("vecchia"));
}

// The test runs with a core application only, with no GUI.
QTEST_GUILESS_MAIN(TestArchivioCsv)
#include "test_archivio_csv.moc"
