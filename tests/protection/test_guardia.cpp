// klavo-guardia for real, as root: the service is started in the foreground on lists in a
// temporary data folder, and other processes (cat, dd, cp, mv, rm, ln) try the listed files.
// Every test kills its service at the end, even on failure (and the service dies with the test
// process), and lifts the immutable flags left in its folder. Without root, or where the kernel
// refuses fanotify permission events or the immutable flag, the tests say so and skip.

#include "common/TestoFile.h"
#include "protection/ClienteGuardia.h"
#include "protection/StatoProtezione.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using namespace klavo;

class TestGuardia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aperturaNegataELiberata();
    void percorsiRifiutati();
    void utenteDellaCartella();
    void fermataEAvvioSuccessivo();
    void richieste();
    void programmiUtente();
    void descrittoriEsauriti();
    void cartellaAltruiNonAccecata();
    void flagRicordatiDiAltri();
    void connessioniDiUnUtente();
    void statoAPezzi();
    void letturaBloccata();

private:
    QString File(const QString& nome) const { return cartella_->filePath(nome); }
    QString Dati() const { return File(QStringLiteral("dati")); }
    QString Presa() const { return File(QStringLiteral("presa")); }
    void ScriviLista(const QString& dati, const QStringList& percorsi);
    // descrittori: the service's limit of open files (hard and soft), 0 for the system's own.
    bool Avvia(const QStringList& cartelle, int descrittori = 0);
    void Ferma(int segnale);
    // The state the service gives a path of the user's lists; empty when not listed.
    QString StatoDi(const QString& percorso);
    bool AttendiStato(const QString& percorso, const QString& stato);

    std::unique_ptr<QTemporaryDir> cartella_;
    std::unique_ptr<QProcess> guardia_;
    QByteArray registro_;
    bool immutabile_ = false;
};

namespace {

const QString Protetto = QStringLiteral("protetto");

// Another process at work on the file: its exit status, or -1 when it did not end in time.
int Esegui(const QString& programma, const QStringList& argomenti) {
    QProcess p;
    p.start(programma, argomenti);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int Leggi(const QString& f) {
    return Esegui(QStringLiteral("cat"), {f});
}
int ScriviIn(const QString& f) {
    return Esegui(QStringLiteral("dd"),
                  {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + f,
                   QStringLiteral("bs=1"), QStringLiteral("count=1"),
                   QStringLiteral("conv=notrunc"), QStringLiteral("status=none")});
}
int Copia(const QString& f, const QString& a) {
    return Esegui(QStringLiteral("cp"), {f, a});
}
int Rinomina(const QString& f, const QString& a) {
    return Esegui(QStringLiteral("mv"), {f, a});
}
int Elimina(const QString& f) {
    return Esegui(QStringLiteral("rm"), {QStringLiteral("-f"), f});
}

void Crea(const QString& percorso, const QByteArray& contenuto = "contenuto\n") {
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenuto);
}

// Gives the file to the user nobody; false where that user cannot be named (a user namespace).
bool DaiANobody(const QString& percorso) {
    return chown(QFile::encodeName(percorso).constData(), 65534, 65534) == 0;
}

bool ImpostaImmutabile(const QString& percorso, bool acceso) {
    const int fd = open(QFile::encodeName(percorso).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int attributi = 0;
    bool fatto = ioctl(fd, FS_IOC_GETFLAGS, &attributi) == 0;
    if (fatto && bool(attributi & FS_IMMUTABLE_FL) != acceso) {
        attributi = acceso ? attributi | FS_IMMUTABLE_FL : attributi & ~FS_IMMUTABLE_FL;
        fatto = ioctl(fd, FS_IOC_SETFLAGS, &attributi) == 0;
    }
    close(fd);
    return fatto;
}

// Read without opening the file, which the guard would refuse.
bool Immutabile(const QString& percorso) {
    struct statx st {};
    return statx(AT_FDCWD, QFile::encodeName(percorso).constData(), AT_SYMLINK_NOFOLLOW, 0, &st) ==
               0 &&
           (st.stx_attributes_mask & STATX_ATTR_IMMUTABLE) &&
           (st.stx_attributes & STATX_ATTR_IMMUTABLE);
}

} // namespace

void TestGuardia::initTestCase() {
    if (geteuid() != 0)
        QSKIP("The protection service needs root: run the tests as root to try it for real.");
    const int fa = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fa < 0)
        QSKIP(qPrintable(QStringLiteral("This kernel refuses fanotify permission events (%1): "
                                        "the service cannot guard files here.")
                             .arg(QString::fromLocal8Bit(strerror(errno)))));
    close(fa);
    QTemporaryDir prova;
    const QString file = prova.filePath(QStringLiteral("f"));
    Crea(file);
    immutabile_ = ImpostaImmutabile(file, true);
    ImpostaImmutabile(file, false);
    if (!immutabile_)
        qWarning("The file system of the temporary folder has no immutable flag: renaming and "
                 "deleting of guarded files are not checked.");
}

void TestGuardia::init() {
    cartella_ = std::make_unique<QTemporaryDir>();
    QVERIFY(cartella_->isValid());
    // The service's child acts as the owner of a data folder, who must reach it.
    QFile::setPermissions(cartella_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther);
    QVERIFY(QDir().mkdir(Dati()));
    QVERIFY(QDir().mkdir(File(QStringLiteral("doc"))));
    registro_.clear();
}

void TestGuardia::cleanup() {
    Ferma(SIGKILL);
    if (!cartella_)
        return;
    QDirIterator it(cartella_->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ImpostaImmutabile(it.next(), false);
    cartella_.reset();
}

void TestGuardia::ScriviLista(const QString& dati, const QStringList& percorsi) {
    const QString lista = dati + QStringLiteral("/mpvl.dll");
    if (percorsi.isEmpty())
        QFile::remove(lista);
    else
        testo::ScriviRighe(lista, percorsi);
}

bool TestGuardia::Avvia(const QStringList& cartelle, int descrittori) {
    QStringList argomenti;
    for (const QString& c : cartelle)
        argomenti << QStringLiteral("--cartella") << c;
    argomenti << QStringLiteral("--presa") << Presa() << QStringLiteral("--stato")
              << File(QStringLiteral("stato"));
    registro_.clear();
    guardia_ = std::make_unique<QProcess>();
    guardia_->setProgram(QStringLiteral(KLAVO_GUARDIA));
    guardia_->setArguments(argomenti);
    // Dies with the test, whatever ends it.
    guardia_->setChildProcessModifier([descrittori] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (descrittori > 0) {
            const rlimit limite{rlim_t(descrittori), rlim_t(descrittori)};
            setrlimit(RLIMIT_NOFILE, &limite);
        }
    });
    guardia_->start();
    const bool pronto = QTest::qWaitFor(
        [this] {
            registro_ += guardia_->readAllStandardError();
            return registro_.contains("in funzione") || guardia_->state() == QProcess::NotRunning;
        },
        10000);
    return pronto && guardia_->state() == QProcess::Running;
}

void TestGuardia::Ferma(int segnale) {
    if (!guardia_)
        return;
    if (guardia_->state() != QProcess::NotRunning) {
        kill(static_cast<pid_t>(guardia_->processId()), segnale);
        if (!guardia_->waitForFinished(5000)) {
            guardia_->kill();
            guardia_->waitForFinished();
        }
    }
    registro_ += guardia_->readAllStandardError();
    guardia_.reset();
}

QString TestGuardia::StatoDi(const QString& percorso) {
    const auto stato = guardia::Stato(Presa());
    if (!stato)
        return QStringLiteral("(nessun servizio)");
    for (const guardia::StatoFile& s : *stato) {
        if (s.percorso == percorso)
            return s.stato;
    }
    return {};
}

bool TestGuardia::AttendiStato(const QString& percorso, const QString& stato) {
    return QTest::qWaitFor([&] { return StatoDi(percorso) == stato; }, 5000);
}

void TestGuardia::aperturaNegataELiberata() {
    // Accented letters: the list holds them in code page 1252, the file system in UTF-8.
    const QString f = File(QStringLiteral("doc/Perché è così.txt"));
    const QString libero = File(QStringLiteral("doc/libero.txt"));
    Crea(f, "segreto\n");
    Crea(libero);
    ScriviLista(Dati(), {f});
    // Opened before the guard began.
    const int aperto = open(QFile::encodeName(f).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(aperto >= 0);
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    QCOMPARE(StatoDi(f), Protetto);
    // Where the file is immutable, not even that opening writes it.
    const bool scritto = write(aperto, "x", 1) == 1;
    close(aperto);
    if (immutabile_)
        QVERIFY(!scritto);

    QVERIFY(Leggi(f) != 0);
    QVERIFY(ScriviIn(f) != 0);
    QVERIFY(Copia(f, File(QStringLiteral("copia"))) != 0);
    QVERIFY(!QFile::exists(File(QStringLiteral("copia"))));
    // The test process itself is refused as well, at once.
    QFile diretto(f);
    QVERIFY(!diretto.open(QIODevice::ReadOnly));
    if (immutabile_) {
        QVERIFY(Immutabile(f));
        QVERIFY(Rinomina(f, File(QStringLiteral("altro"))) != 0);
        QVERIFY(Elimina(f) != 0);
        QVERIFY(Esegui(QStringLiteral("ln"), {f, File(QStringLiteral("nome2"))}) != 0);
        QVERIFY(QFile::exists(f));
    }
    // Files not listed are untouched.
    QCOMPARE(Leggi(libero), 0);
    QCOMPARE(Rinomina(libero, libero + QStringLiteral(".2")), 0);

    // Out of the list: both guards go at once.
    ScriviLista(Dati(), {libero + QStringLiteral(".2")});
    QVERIFY(AttendiStato(f, QString()));
    QCOMPARE(StatoDi(libero + QStringLiteral(".2")), Protetto);
    QCOMPARE(Leggi(f), 0);
    QCOMPARE(ScriviIn(f), 0);
    QCOMPARE(Copia(f, File(QStringLiteral("copia"))), 0);
    QCOMPARE(Rinomina(f, File(QStringLiteral("rinominato"))), 0);
    QCOMPARE(Elimina(File(QStringLiteral("rinominato"))), 0);
    // The list deleted: protection off.
    ScriviLista(Dati(), {});
    QVERIFY(AttendiStato(libero + QStringLiteral(".2"), QString()));
    QCOMPARE(Elimina(libero + QStringLiteral(".2")), 0);
}

void TestGuardia::percorsiRifiutati() {
    const QString proprio = File(QStringLiteral("doc/proprio"));
    const QString collegamento = File(QStringLiteral("doc/collegamento"));
    const QString altrui = File(QStringLiteral("doc/altrui"));
    const QString duplice = File(QStringLiteral("doc/duplice"));
    const QString mancante = File(QStringLiteral("doc/mancante"));
    const QString lista = Dati() + QStringLiteral("/mpvl.dll");
    Crea(proprio);
    QVERIFY(QFile::link(proprio, collegamento));
    Crea(altrui);
    if (!DaiANobody(altrui))
        QSKIP("Files cannot be given to the user nobody (65534) here.");
    Crea(duplice);
    QCOMPARE(link(QFile::encodeName(duplice).constData(),
                  QFile::encodeName(duplice + QStringLiteral(".2")).constData()),
             0);
    struct Caso {
        QString percorso, stato;
    };
    const QList<Caso> casi = {
        {collegamento, QStringLiteral("collegamento simbolico")},
        {altrui, QStringLiteral("appartiene a un altro utente")},
        {duplice, QStringLiteral("ha più di un collegamento fisico")},
        {mancante, QStringLiteral("file non trovato")},
        {QStringLiteral("/dev/null"), QStringLiteral("non è un file normale")},
        {File(QStringLiteral("doc")), QStringLiteral("non è un file normale")},
        {QStringLiteral("doc/relativo"), QStringLiteral("percorso non assoluto")},
        {lista, QStringLiteral("è la lista dei file protetti")},
    };
    QStringList percorsi;
    for (const Caso& c : casi)
        percorsi.append(c.percorso);
    ScriviLista(Dati(), percorsi);
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    for (const Caso& c : casi)
        QCOMPARE(StatoDi(c.percorso), c.stato);
    // Neither the link nor its target, nor any other refused file, is guarded.
    for (const QString& f :
         {collegamento, proprio, altrui, duplice, duplice + QStringLiteral(".2"), lista})
        QCOMPARE(Leggi(f), 0);
    if (immutabile_)
        QVERIFY(!Immutabile(altrui) && !Immutabile(duplice) && !Immutabile(proprio));
    // A file created later under a listed name is guarded at the next change of the list.
    Crea(mancante);
    ScriviLista(Dati(), percorsi);
    QVERIFY(AttendiStato(mancante, Protetto));
    QVERIFY(Leggi(mancante) != 0);
}

void TestGuardia::utenteDellaCartella() {
    // A data folder of another user (nobody): the list is read and the paths reached as that
    // user, and only that user's files are guarded.
    const QString dati = File(QStringLiteral("dati-nobody"));
    QVERIFY(QDir().mkdir(dati));
    const QString suo = File(QStringLiteral("doc/di-nobody"));
    const QString diRoot = File(QStringLiteral("doc/di-root"));
    Crea(suo);
    Crea(diRoot);
    ScriviLista(dati, {suo, diRoot});
    for (const QString& f : {dati, dati + QStringLiteral("/mpvl.dll"), suo}) {
        if (!DaiANobody(f))
            QSKIP("Files cannot be given to the user nobody (65534) here.");
    }
    QFile::setPermissions(File(QStringLiteral("doc")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ExeOther);
    QVERIFY2(Avvia({dati}), registro_.constData());
    // The test asks as root: another user's state is not shown to it.
    QCOMPARE(StatoDi(suo), QString());
    QVERIFY(Leggi(suo) != 0);
    QCOMPARE(Leggi(diRoot), 0);
    QVERIFY(registro_.contains("rifiutato") || guardia_->waitForReadyRead(2000));
    registro_ += guardia_->readAllStandardError();
    QVERIFY2(registro_.contains(QFile::encodeName(diRoot) + ": appartiene a un altro utente"),
             registro_.constData());
}

void TestGuardia::fermataEAvvioSuccessivo() {
    const QString f = File(QStringLiteral("doc/documento"));
    Crea(f);
    ScriviLista(Dati(), {f});
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    QCOMPARE(StatoDi(f), Protetto);
    QVERIFY(Leggi(f) != 0);
    Ferma(SIGTERM);
    QVERIFY2(registro_.contains("fermato"), registro_.constData());
    // Stopped: the file opens again, but keeps its name until the path leaves the list.
    QCOMPARE(Leggi(f), 0);
    if (!immutabile_)
        QSKIP("No immutable flag on this file system: nothing outlives the service.");
    QVERIFY(Immutabile(f));
    QVERIFY(Rinomina(f, f + QStringLiteral(".2")) != 0);
    // Left the list while the service was stopped: the next run lifts the flag it had set.
    ScriviLista(Dati(), {});
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    QVERIFY(!Immutabile(f));
    QCOMPARE(Rinomina(f, f + QStringLiteral(".2")), 0);
    // A flag that the service did not set is never lifted by it.
    const QString g = File(QStringLiteral("doc/gia-immutabile"));
    Crea(g);
    QVERIFY(ImpostaImmutabile(g, true));
    ScriviLista(Dati(), {g});
    QVERIFY(AttendiStato(g, Protetto));
    ScriviLista(Dati(), {});
    QVERIFY(AttendiStato(g, QString()));
    QVERIFY(Immutabile(g));
}

void TestGuardia::richieste() {
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    {
        // The main window's question, asked without waiting, gets the state of the list.
        const QString f = File(QStringLiteral("doc/chiesto"));
        Crea(f);
        ScriviLista(Dati(), {f});
        QVERIFY(AttendiStato(f, Protetto));
        QObject contesto;
        std::optional<std::optional<QList<guardia::StatoFile>>> avuta;
        InterrogazionePresa(Presa())(&contesto, [&avuta](auto risposta) { avuta = risposta; });
        QVERIFY(!avuta);
        QTRY_VERIFY(avuta.has_value());
        QVERIFY(avuta->has_value());
        QCOMPARE((*avuta)->size(), 1);
        QCOMPARE((*avuta)->front().percorso, f);
        QCOMPARE((*avuta)->front().stato, Protetto);
        // No service there: nothing, at once.
        avuta.reset();
        InterrogazionePresa(File(QStringLiteral("nessuna")))(&contesto,
                                                             [&avuta](auto r) { avuta = r; });
        QTRY_VERIFY(avuta.has_value());
        QVERIFY(!avuta->has_value());
        ScriviLista(Dati(), {});
        QVERIFY(AttendiStato(f, QString()));
    }
    // Another data folder of the same user, added on request.
    const QString altra = File(QStringLiteral("altra"));
    const QString f = File(QStringLiteral("doc/da-altra"));
    QVERIFY(QDir().mkdir(altra));
    Crea(f);
    ScriviLista(altra, {f});
    QCOMPARE(guardia::Ricarica(Presa(), altra), QString());
    QCOMPARE(StatoDi(f), Protetto);
    // Then watched: its list leaving lifts the guard.
    ScriviLista(altra, {});
    QVERIFY(AttendiStato(f, QString()));
    // A folder that is not the user's is refused.
    const QString estranea = File(QStringLiteral("estranea"));
    QVERIFY(QDir().mkdir(estranea));
    if (DaiANobody(estranea))
        QCOMPARE(guardia::Ricarica(Presa(), estranea),
                 QStringLiteral("La cartella non esiste o non appartiene all'utente."));
    QCOMPARE(guardia::Ricarica(Presa(), File(QStringLiteral("mancante"))),
             QStringLiteral("La cartella non esiste o non appartiene all'utente."));
    // A second service on the same socket leaves it to the first.
    QProcess secondo;
    secondo.start(QStringLiteral(KLAVO_GUARDIA),
                  {QStringLiteral("--cartella"), Dati(), QStringLiteral("--presa"), Presa(),
                   QStringLiteral("--stato"), File(QStringLiteral("stato2"))});
    QVERIFY(secondo.waitForFinished(10000));
    QCOMPARE(secondo.exitCode(), 1);
    QVERIFY(secondo.readAllStandardError().contains("già in esecuzione"));
    QVERIFY(guardia::Stato(Presa()).has_value());
    QCOMPARE(guardia::Ricarica(Presa(), QStringLiteral("relativa")),
             QStringLiteral("La cartella deve essere indicata con il percorso completo."));
    QCOMPARE(guardia::Chiedi(Presa(), "sconosciuta\n"),
             std::optional<QByteArray>("errore\tRichiesta sconosciuta.\n"));
    Ferma(SIGTERM);
    QCOMPARE(guardia::Ricarica(Presa(), altra), std::nullopt);
}

void TestGuardia::programmiUtente() {
    // The wizard's copies, run from a data folder that the service does not watch yet.
    const QString altra = File(QStringLiteral("altra"));
    QVERIFY(QDir().mkdir(altra));
    const QString avviatore = altra + QStringLiteral("/SysScan.exe");
    const QString visore = altra + QStringLiteral("/Systemscan.exe");
    QVERIFY(QFile::copy(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/Library.dll"), avviatore));
    QVERIFY(QFile::copy(QStringLiteral(KLAVO_CARTELLA_PROGRAMMA "/Scan.exe"), visore));
    const QString f = File(QStringLiteral("doc/lettera è.txt"));
    Crea(f);
    ScriviLista(altra, {f, File(QStringLiteral("doc/mancante"))});
    const QStringList presa = {QStringLiteral("--presa"), Presa()};
    auto testo = [&] {
        QProcess p;
        p.start(visore, QStringList{QStringLiteral("--testo")} + presa);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    QCOMPARE(testo(), QStringLiteral("Servizio di protezione: non in esecuzione\n"
                                     "non protetto (servizio non in esecuzione): %1\n"
                                     "non protetto (servizio non in esecuzione): %2\n")
                          .arg(f, File(QStringLiteral("doc/mancante"))));

    QVERIFY2(Avvia({Dati()}), registro_.constData());
    QCOMPARE(Leggi(f), 0);
    QCOMPARE(Esegui(avviatore, QStringList{QStringLiteral(KLAVO_CARTELLA_PROGRAMMA)} + presa), 0);
    QCOMPARE(StatoDi(f), Protetto);
    QVERIFY(Leggi(f) != 0);
    QCOMPARE(testo(), QStringLiteral("Servizio di protezione: in esecuzione\n"
                                     "protetto: %1\n"
                                     "non protetto (file non trovato): %2\n")
                          .arg(f, File(QStringLiteral("doc/mancante"))));
}

// One list naming more files than the service has descriptors for: the files beyond its share
// are refused with the reason, and another list read afterwards still keeps its file guarded
// (descriptors running out used to make that list read as absent, freeing every file of it).
void TestGuardia::descrittoriEsauriti() {
    const QString vittima = File(QStringLiteral("doc/vittima"));
    Crea(vittima);
    ScriviLista(Dati(), {vittima});
    const QString altra = File(QStringLiteral("altra"));
    QVERIFY(QDir().mkdir(altra));
    QVERIFY(QDir().mkdir(File(QStringLiteral("molti"))));
    QStringList molti;
    for (int i = 0; i < 300; ++i) {
        molti.append(File(QStringLiteral("molti/%1").arg(i)));
        Crea(molti.last());
    }
    // The victim's file guarded first (lists are read side by side, in no set order); then the
    // long list comes.
    QVERIFY2(Avvia({Dati(), altra}, 128), registro_.constData());
    QCOMPARE(StatoDi(vittima), Protetto);
    ScriviLista(altra, molti);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto stati = guardia::Stato(Presa());
            return stati && stati->size() == 301;
        }(),
        10000);
    QCOMPARE(StatoDi(vittima), Protetto);
    // The victim's list read again, twice: its file stays guarded.
    for (int volta = 0; volta < 2; ++volta) {
        ScriviLista(Dati(), {vittima});
        QTest::qWait(300);
        QCOMPARE(StatoDi(vittima), Protetto);
        QVERIFY(Leggi(vittima) != 0);
    }
    int protetti = 0, oltre = 0;
    const auto stati = guardia::Stato(Presa());
    QVERIFY(stati);
    for (const guardia::StatoFile& s : *stati) {
        protetti += s.stato == Protetto;
        oltre += s.stato == QLatin1String("limite dei file protetti dal servizio raggiunto");
    }
    QVERIFY2(
        protetti > 1 && protetti < 128 && protetti + oltre == 301,
        qPrintable(QStringLiteral("%1 protetti, %2 oltre il limite").arg(protetti).arg(oltre)));
    // And the service still answers: its socket did not run out with it.
    QVERIFY(guardia::Stato(Presa()).has_value());
}

// Asking to read another user's data folder is refused before anything is watched: that user's
// folder keeps its watch, and a file added to its list is guarded as before.
void TestGuardia::cartellaAltruiNonAccecata() {
    const QString dati = File(QStringLiteral("dati-nobody"));
    QVERIFY(QDir().mkdir(dati));
    const QString suo = File(QStringLiteral("doc/di-nobody"));
    Crea(suo);
    if (!DaiANobody(dati) || !DaiANobody(suo))
        QSKIP("Files cannot be given to the user nobody (65534) here.");
    QFile::setPermissions(File(QStringLiteral("doc")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ExeOther);
    QVERIFY2(Avvia({dati}), registro_.constData());
    QCOMPARE(Leggi(suo), 0);
    QCOMPARE(guardia::Ricarica(Presa(), dati),
             QStringLiteral("La cartella non esiste o non appartiene all'utente."));
    ScriviLista(dati, {suo});
    QVERIFY(DaiANobody(dati + QStringLiteral("/mpvl.dll")));
    QVERIFY(QTest::qWaitFor([&] { return Leggi(suo) != 0; }, 5000));
}

// A flag the service remembers setting is lifted at its next start only from the same file of
// the same user: a file of another owner that now has that device and inode keeps it.
void TestGuardia::flagRicordatiDiAltri() {
    if (!immutabile_)
        QSKIP("No immutable flag on this file system.");
    const QString f = File(QStringLiteral("doc/altro-proprietario"));
    Crea(f);
    QVERIFY(ImpostaImmutabile(f, true));
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(f).constData(), &st), 0);
    QVERIFY(QDir().mkpath(File(QStringLiteral("stato"))));
    // Recorded as set on a file of user 4242, which this one (root's) is not.
    QFile stato(File(QStringLiteral("stato/immutabili")));
    QVERIFY(stato.open(QIODevice::WriteOnly));
    stato.write(QByteArray::number(qulonglong(st.st_dev)) + '\t' +
                QByteArray::number(qulonglong(st.st_ino)) + "\t4242\t" + QFile::encodeName(f) +
                '\n');
    stato.close();
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    QVERIFY(Immutabile(f));
}

// Fifty idle connections of one user (nobody) leave room for another's request.
void TestGuardia::connessioniDiUnUtente() {
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    int pronto[2];
    QCOMPARE(pipe(pronto), 0);
    const QByteArray presa = QFile::encodeName(Presa());
    const pid_t figlio = fork();
    if (figlio == 0) {
        close(pronto[0]);
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(1);
        sockaddr_un indirizzo{};
        indirizzo.sun_family = AF_UNIX;
        std::memcpy(indirizzo.sun_path, presa.constData(), std::size_t(presa.size()));
        for (int i = 0; i < 50; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo);
        }
        [[maybe_unused]] const ssize_t n = write(pronto[1], "x", 1);
        pause();
        _exit(0);
    }
    close(pronto[1]);
    char c = 0;
    const bool pronti = read(pronto[0], &c, 1) == 1;
    close(pronto[0]);
    const auto termina = qScopeGuard([figlio] {
        kill(figlio, SIGKILL);
        waitpid(figlio, nullptr, 0);
    });
    if (!pronti)
        QSKIP("The user nobody (65534) cannot be taken here.");
    QElapsedTimer tempo;
    tempo.start();
    QVERIFY(guardia::Stato(Presa()).has_value());
    QVERIFY(tempo.elapsed() < 2000);
}

namespace {

int ConnettiA(const QString& presa) {
    const QByteArray nome = QFile::encodeName(presa);
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    std::memcpy(indirizzo.sun_path, nome.constData(), std::size_t(nome.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

long RssKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& riga : status.readAll().split('\n')) {
        if (riga.startsWith("VmRSS:"))
            return riga.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

QByteArray LeggiTutto(int fd) {
    QByteArray dati;
    char blocco[65536];
    ssize_t n;
    while ((n = read(fd, blocco, sizeof blocco)) > 0)
        dati.append(blocco, n);
    return dati;
}

} // namespace

// A long answer to "stato" is sent a piece at a time: clients that do not read cost the service
// little, a whole answer ends with "fine", and one that the list's change cut short does not.
void TestGuardia::statoAPezzi() {
    QStringList lunghi;
    const QString ramo = QStringLiteral("/") + QString(200, QLatin1Char('r'));
    for (int i = 0; i < 2000; ++i)
        lunghi.append(File(QStringLiteral("non-ci-sono")) + ramo.repeated(9) +
                      QStringLiteral("/%1").arg(i));
    ScriviLista(Dati(), lunghi);
    QVERIFY2(Avvia({Dati()}), registro_.constData());
    const auto intero = guardia::Stato(Presa());
    QVERIFY(intero && intero->size() == 2000);
    QCOMPARE(intero->last().percorso, lunghi.last());

    // Four clients ask for 3.7 MB each and read nothing.
    const long prima = RssKiB(guardia_->processId());
    int fermi[4];
    for (int& fd : fermi) {
        fd = ConnettiA(Presa());
        QVERIFY(fd >= 0 && write(fd, "stato\n", 6) == 6);
    }
    const auto chiudi = qScopeGuard([&fermi] {
        for (int fd : fermi)
            close(fd);
    });
    QTest::qWait(500);
    const long dopo = RssKiB(guardia_->processId());
    // Whole answers took 15 MB more; pieces take a few, sanitizers' allocator included.
    QVERIFY2(dopo - prima < 10240, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(prima).arg(dopo)));
    // Meanwhile the list changes: their answers stop short of "fine".
    ScriviLista(Dati(), lunghi.mid(0, 10));
    QVERIFY(QTest::qWaitFor(
        [&] { return guardia::Stato(Presa()).value_or(QList<guardia::StatoFile>()).size() == 10; },
        5000));
    for (int fd : fermi) {
        const QByteArray resto = LeggiTutto(fd);
        QVERIFY(resto.size() > 0);
        QVERIFY(!guardia::LeggiStato(resto).has_value());
    }
}

// A list that names a file on a FUSE mount whose daemon never answers: the child reading it
// hangs, and meanwhile the service guards, answers and reads other lists as before.
void TestGuardia::letturaBloccata() {
    const QString punto = File(QStringLiteral("fuse-muto"));
    QVERIFY(QDir().mkdir(punto));
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    const QByteArray opzioni =
        "fd=" + QByteArray::number(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (fuse < 0 || mount("klavo-muto", QFile::encodeName(punto).constData(), "fuse", 0,
                          opzioni.constData()) != 0) {
        if (fuse >= 0)
            close(fuse);
        QSKIP("No FUSE mount can be made here (root and /dev/fuse are needed).");
    }
    // Closing the daemon's end ends every wait on the mount.
    const auto smonta = qScopeGuard([&] {
        close(fuse);
        umount2(QFile::encodeName(punto).constData(), MNT_DETACH);
    });
    const QString f = File(QStringLiteral("doc/guardato"));
    Crea(f);
    ScriviLista(Dati(), {f});
    const QString altra = File(QStringLiteral("altra"));
    QVERIFY(QDir().mkdir(altra));
    QVERIFY2(Avvia({Dati(), altra}), registro_.constData());
    QVERIFY(AttendiStato(f, Protetto));

    ScriviLista(altra, {punto + QStringLiteral("/file")});
    QTest::qWait(300);
    QElapsedTimer tempo;
    tempo.start();
    QVERIFY(Leggi(f) != 0);
    const qint64 apertura = tempo.restart();
    const auto stato = guardia::Stato(Presa(), 2);
    const qint64 risposta = tempo.restart();
    const QString g = File(QStringLiteral("doc/nuovo"));
    Crea(g);
    ScriviLista(Dati(), {f, g});
    QVERIFY(QTest::qWaitFor([&] { return Leggi(g) != 0; }, 3000));
    const qint64 rilettura = tempo.elapsed();
    qInfo("lettura bloccata: apertura rifiutata in %lld ms, stato in %lld ms, altra lista "
          "applicata in %lld ms",
          apertura, risposta, rilettura);
    QVERIFY(apertura < 1000);
    QVERIFY(stato.has_value());
    QCOMPARE(StatoDi(g), Protetto);
    // The hung reading is still under way: its entry is not known yet.
    QCOMPARE(StatoDi(punto + QStringLiteral("/file")), QString());
}

QTEST_GUILESS_MAIN(TestGuardia)
#include "test_guardia.moc"
