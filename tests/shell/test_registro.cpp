// The registry importer beside Klavo's package and its removal: run from the package, it leaves the
// types and launcher the package gives every user to the package; klavo-registro --rimuovi takes
// away, for the user, everything an association ever made, record or no record, and says what.

#include "shell/Associazione.h"
#include "shell/registro/ImportaRegistro.h"
#include "tests/supporto/Ambiente.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace klavo;

namespace {

// A home, and a system beside it as the package installs it: the repository's launcher and MIME
// types, /usr/bin/klavo a link to the program in libexec.
class Casa {
public:
    Casa() {
        cartelle.dati = dir_.filePath(QStringLiteral("casa/.local/share"));
        cartelle.configurazione = dir_.filePath(QStringLiteral("casa/.config"));
        cartelle.configurazioniSistema = {dir_.filePath(QStringLiteral("etc-xdg"))};
        cartelle.elenco =
            dir_.filePath(QStringLiteral("casa/.local/share/Klavo/Klavo/Associazioni.dat"));
        QDir().mkpath(QFileInfo(cartelle.elenco).absolutePath());
        for (const char* d : {"usr/bin", "usr/libexec/klavo", "usr/share/applications",
                              "usr/share/mime/packages", "portatile"})
            QDir().mkpath(dir_.filePath(QLatin1String(d)));
        const QString sorgenti = QStringLiteral(KLAVO_SORGENTI "/resources/desktop/");
        QFile::copy(sorgenti + QStringLiteral("klavo.desktop"),
                    dir_.filePath(QStringLiteral("usr/share/applications/klavo.desktop")));
        QFile::copy(sorgenti + QStringLiteral("klavo-mime.xml"),
                    dir_.filePath(QStringLiteral("usr/share/mime/packages/klavo.xml")));
        for (const QString& p : {Pacchetto(), Portatile()}) {
            prova::Scrivi(p, "#!/bin/sh\n");
            QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile::link(QStringLiteral("../libexec/klavo/klavo"),
                    dir_.filePath(QStringLiteral("usr/bin/klavo")));
    }
    QString Casa_() const { return dir_.filePath(QStringLiteral("casa")); }
    QString Pacchetto() const { return dir_.filePath(QStringLiteral("usr/libexec/klavo/klavo")); }
    QString Portatile() const { return dir_.filePath(QStringLiteral("portatile/klavo")); }
    QString Sistema() const { return dir_.filePath(QStringLiteral("usr/share")); }
    QString Bin() const { return dir_.filePath(QStringLiteral("usr/bin")); }

    // The files of the home, each with its bytes.
    QMap<QString, QByteArray> Contenuto() const {
        QMap<QString, QByteArray> tutto;
        QDirIterator it(Casa_(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            tutto.insert(QDir(Casa_()).relativeFilePath(p), prova::Leggi(p));
        }
        return tutto;
    }
    // The files the association may write, relative to the home.
    QStringList Scritti() const {
        QStringList scritti;
        for (const QString& f : Contenuto().keys()) {
            if (!f.startsWith(QLatin1String(".local/share/mime/")) ||
                f.startsWith(QLatin1String(".local/share/mime/packages/")))
                scritti.append(f);
        }
        return scritti;
    }

    registro::Cartelle cartelle;

private:
    QTemporaryDir dir_;
};

void Importa(const registro::Cartelle& cartelle, const QByteArray& script) {
    registro::Importa(registro::LeggiScript(script, QStringLiteral("Klavo.dat")), cartelle);
    registro::AggiornaBanche(cartelle);
}

const QString ThunarUtente = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
    "\t<icon>utilities-terminal</icon>\n\t<name>Apri terminale qui</name>\n"
    "\t<unique-id>1234567890-1</unique-id>\n\t<command>exo-open --working-directory %f "
    "--launch TerminalEmulator</command>\n\t<description></description>\n"
    "\t<patterns>*</patterns>\n\t<startup-notify/>\n\t<directories/>\n</action>\n</actions>\n");

// The entries of every file's menu, which no package gives every user.
const QStringList Menu = {
    QStringLiteral(".config/Thunar/uca.xml"),
    QStringLiteral(".config/caja/scripts/Cripta con Klavo"),
    QStringLiteral(".local/share/file-manager/actions/klavo-file###.desktop"),
    QStringLiteral(".local/share/kio/servicemenus/klavo-file###.desktop"),
    QStringLiteral(".local/share/nautilus/scripts/Cripta con Klavo"),
    QStringLiteral(".local/share/nemo/actions/klavo-file###.nemo_action"),
};
// The types, their icons and handlers.
const QStringList Tipi = {
    QStringLiteral(".config/mimeapps.list"),
    QStringLiteral(".local/share/applications/klavo-drive-virtuale-criptato.desktop"),
    QStringLiteral(".local/share/applications/klavo-file-criptato.desktop"),
    QStringLiteral(".local/share/applications/mimeinfo.cache"),
    QStringLiteral(".local/share/icons/hicolor/48x48/mimetypes/"
                   "application-x-klavo-drive-virtuale-criptato.png"),
    QStringLiteral(
        ".local/share/icons/hicolor/48x48/mimetypes/application-x-klavo-file-criptato.png"),
    QStringLiteral(".local/share/mime/packages/klavo-###.xml"),
    QStringLiteral(".local/share/mime/packages/klavo-kevd.xml"),
};

QStringList Ordinati(QStringList l) {
    l.append(QStringLiteral(".local/share/Klavo/Klavo/Associazioni.dat"));
    l.sort();
    return l;
}

} // namespace

class TestRegistro : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        for (const char* strumento : {"update-mime-database", "update-desktop-database"}) {
            if (QStandardPaths::findExecutable(QLatin1String(strumento)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 manca (tools/prepara.sh lo installa)")
                                     .arg(QLatin1String(strumento))));
        }
    }
    void pacchetto_data();
    void pacchetto();
    void rimuovi_data();
    void rimuovi();
};

void TestRegistro::pacchetto_data() {
    QTest::addColumn<bool>("delPacchetto");
    QTest::addColumn<bool>("tipiNelSistema");
    QTest::addColumn<bool>("scritti");
    // The program the package's launcher starts: only the menus are the user's.
    QTest::newRow("pacchetto") << true << true << false;
    // A portable or built Klavo beside the package: its own handlers, for its own program.
    QTest::newRow("cartella portatile") << false << true << true;
    // A launcher of the program without the types: they are written, with their handlers.
    QTest::newRow("sistema senza i tipi") << true << false << true;
}

void TestRegistro::pacchetto() {
    QFETCH(bool, delPacchetto);
    QFETCH(bool, tipiNelSistema);
    QFETCH(bool, scritti);
    Casa casa;
    if (!tipiNelSistema)
        QFile::remove(casa.Sistema() + QStringLiteral("/mime/packages/klavo.xml"));
    const QByteArray percorsi = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(casa.Bin()) + ':' + percorsi);
    const auto ripristina = qScopeGuard([&percorsi] { qputenv("PATH", percorsi); });
    const QString programma = delPacchetto ? casa.Pacchetto() : casa.Portatile();
    const QByteArray script = associazione::ScriptAssociazione(programma, QStringLiteral("/x.ico"));

    // An older Klavo wrote everything for the user; associated again, what the system gives goes.
    Importa(casa.cartelle, script);
    QCOMPARE(casa.Scritti(), Ordinati(Menu + Tipi));
    casa.cartelle.datiSistema = {casa.Sistema()};
    Importa(casa.cartelle, script);
    QCOMPARE(casa.Scritti(), Ordinati(scritti ? Menu + Tipi : Menu));
    QVERIFY(
        QString::fromUtf8(prova::Leggi(casa.cartelle.dati +
                                       QStringLiteral("/kio/servicemenus/klavo-file###.desktop")))
            .contains(QStringLiteral("Exec=%1 /c %f\n").arg(programma)));

    // The association removed: the home is left as the first import found it.
    Importa(casa.cartelle, associazione::ScriptRimozione());
    QCOMPARE(casa.Contenuto().keys(), QStringList());
}

void TestRegistro::rimuovi_data() {
    QTest::addColumn<bool>("conElenco");
    QTest::newRow("con l'elenco") << true;
    // Lost, or from a Klavo that kept none: the files are known by the marks they carry.
    QTest::newRow("senza l'elenco") << false;
}

// klavo-registro --rimuovi as the user runs it before removing the package: the home keeps the
// user's own files and lines, nothing else names Klavo, and a second run finds nothing.
void TestRegistro::rimuovi() {
    QFETCH(bool, conElenco);
    Casa casa;
    QDir().mkpath(casa.cartelle.configurazione + QStringLiteral("/Thunar"));
    prova::Scrivi(casa.cartelle.configurazione + QStringLiteral("/Thunar/uca.xml"),
                  ThunarUtente.toUtf8());
    // The user's own lines, one of them naming the package's launcher.
    prova::Scrivi(casa.cartelle.configurazione + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\ntext/plain=mousepad.desktop\n"
                  "text/x-nota=klavo.desktop\n");
    const QMap<QString, QByteArray> prima = casa.Contenuto();
    Importa(casa.cartelle,
            associazione::ScriptAssociazione(casa.Portatile(), QStringLiteral("/x.ico")));
    QVERIFY(casa.Contenuto().size() > prima.size() + 10);
    if (!conElenco)
        QFile::remove(casa.cartelle.elenco);

    const auto esegui = [&casa] {
        QProcess p;
        QProcessEnvironment amb;
        amb.insert(QStringLiteral("HOME"), casa.Casa_());
        amb.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        amb.insert(QStringLiteral("XDG_DATA_DIRS"), casa.Sistema());
        amb.insert(QStringLiteral("XDG_CONFIG_DIRS"), casa.cartelle.configurazioniSistema.front());
        amb.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(amb);
        p.start(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/klavo-registro"),
                {QStringLiteral("--rimuovi")});
        p.waitForFinished(60000);
        return std::pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()) +
                                           QString::fromUtf8(p.readAllStandardError()));
    };
    const auto [codice, uscita] = esegui();
    QVERIFY2(codice == 0, qPrintable(uscita));
    const QString dati = casa.cartelle.dati;
    const QString conf = casa.cartelle.configurazione;
    for (const QString& riga :
         {QStringLiteral("rimosso %1/applications/klavo-file-criptato.desktop").arg(dati),
          QStringLiteral("rimosso %1/mime/packages/klavo-kevd.xml").arg(dati),
          QStringLiteral("rimosso %1/nautilus/scripts/Cripta con Klavo").arg(dati),
          QStringLiteral("rimossa da %1/mimeapps.list la riga "
                         "\"application/x-klavo-file-criptato=klavo-file-criptato.desktop\"")
              .arg(conf),
          QStringLiteral("rimossa da %1/Thunar/uca.xml l'azione \"klavo-file###\"").arg(conf),
          QStringLiteral("Associazioni di Klavo rimosse per questo utente.")})
        QVERIFY2(uscita.split(QLatin1Char('\n')).contains(riga), qPrintable(uscita));
    QCOMPARE(uscita.contains(QStringLiteral("Associazioni.dat")), conElenco);

    // The user's files as they were; anything else left (the folders' caches) names no Klavo.
    const QMap<QString, QByteArray> dopo = casa.Contenuto();
    for (auto i = prima.cbegin(); i != prima.cend(); ++i)
        QCOMPARE(dopo.value(i.key()), i.value());
    for (auto i = dopo.cbegin(); i != dopo.cend(); ++i) {
        if (!prima.contains(i.key()))
            QVERIFY2(!i.value().toLower().contains("klavo"), qPrintable(i.key()));
    }
    if (conElenco)
        QCOMPARE(dopo, prima);

    const auto [codice2, uscita2] = esegui();
    QCOMPARE(codice2, 0);
    QCOMPARE(uscita2, QStringLiteral("Nessuna associazione di Klavo da rimuovere per questo "
                                     "utente.\n"));
    QCOMPARE(casa.Contenuto(), dopo);
}

QTEST_MAIN(TestRegistro)
#include "test_registro.moc"
