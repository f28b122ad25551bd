// klavo-guardia for real, as root: files listed, guarded, refused and freed, the service stopped
// and started again, requests on its socket and the user's programs (see ProvaGuardia.h).

#include "protection/ClienteGuardia.h"
#include "protection/StatoProtezione.h"
#include "tests/protection/ProvaGuardia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::provaguardia;

class TestGuardia : public ProvaGuardia {
    Q_OBJECT
private Q_SLOTS:
    void aperturaNegataELiberata();
    void percorsiRifiutati();
    void utenteDellaCartella();
    void fermataEAvvioSuccessivo();
    void richieste();
    void programmiUtente();
    void cartellaAltruiNonAccecata();
    void flagRicordatiDiAltri();
};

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

QTEST_GUILESS_MAIN(TestGuardia)
#include "test_guardia.moc"
