// klavo-cli drive on this machine (no udisks2 needed): its command line and exit statuses, a
// VeraCrypt container with a PIM made from standard input, and the password dialog of
// TrueCrypt.exe. Opening and closing run in the guest's test (tools/vm/prova_drive.sh).

#include "drives/VolumeTc.h"
#include "drives/tc/FrmPasswordDrive.h"
#include "tests/supporto/Ambiente.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace klavo;

namespace {

struct Esito {
    int stato = -1;
    QString errore;
};

Esito Cli(const QTemporaryDir& casa, const QStringList& argomenti, const QByteArray& ingresso) {
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("HOME"), casa.path());
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), casa.filePath(QStringLiteral("dati")));
    ambiente.insert(QStringLiteral("XDG_RUNTIME_DIR"), casa.path());
    p.setProcessEnvironment(ambiente);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"),
            QStringList{QStringLiteral("drive")} + argomenti);
    p.write(ingresso);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

class TestDriveCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rigaErrata_data();
    void rigaErrata();
    void creaConPim();
    void dialogoPassword();
};

void TestDriveCli::rigaErrata_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("nessuno") << QStringList{} << "Indicare crea, apri o chiudi";
    QTest::newRow("sconosciuto") << QStringList{"monta", "x"} << "Comando sconosciuto: monta";
    QTest::newRow("senza dimensione") << QStringList{"crea", "x.kevd"} << "--dimensione";
    QTest::newRow("formato") << QStringList{"crea", "x.kevd",    "--dimensione",
                                            "3",    "--formato", "luks"}
                             << "Formato sconosciuto: luks";
    QTest::newRow("fs") << QStringList{"crea", "x.kevd", "--dimensione", "3", "--fs", "btrfs"}
                        << "File system sconosciuto: btrfs";
    // The GNU forms: a value after "=", options after the file.
    QTest::newRow("fs con =") << QStringList{"crea", "--fs=zfs", "x.kevd", "--dimensione=3"}
                              << "File system sconosciuto: zfs";
    QTest::newRow("valore mancante") << QStringList{"crea", "x.kevd", "--dimensione"}
                                     << "Manca il valore dell'opzione --dimensione (MB).";
    QTest::newRow("PIM TrueCrypt")
        << QStringList{"crea", "x.kevd", "--dimensione", "3", "--formato", "truecrypt", "--pim"}
        << "Il PIM si usa solo con il formato VeraCrypt";
    // The PIM is read, never given on the line.
    QTest::newRow("PIM sulla riga")
        << QStringList{"apri", "x.kevd", "--pim", "485"} << "Argomento non previsto: 485";
    QTest::newRow("chiudi con PIM")
        << QStringList{"chiudi", "x.kevd", "--pim"} << "Opzione sconosciuta per chiudi: --pim";
}

void TestDriveCli::rigaErrata() {
    QFETCH(QStringList, argomenti);
    QFETCH(QString, messaggio);
    QTemporaryDir casa;
    const Esito e = Cli(casa, argomenti, {});
    QCOMPARE(e.stato, 2);
    QVERIFY2(e.errore.contains(messaggio), qPrintable(e.errore));
}

// Password and PIM from standard input: a VeraCrypt header that opens with both; the same file
// again is refused, and a line that asks for a PIM without one creates nothing.
void TestDriveCli::creaConPim() {
    QTemporaryDir casa;
    const QString file = casa.filePath(QStringLiteral("cli.kevd"));
    const QStringList riga{QStringLiteral("crea"),         file,
                           QStringLiteral("--dimensione"), QStringLiteral("2"),
                           QStringLiteral("--algoritmo"),  QStringLiteral("AES-Twofish"),
                           QStringLiteral("--fs"),         QStringLiteral("nessuno"),
                           QStringLiteral("--pim")};
    Esito e = Cli(casa, riga, "Parola segreta\n7\n");
    QVERIFY2(e.stato == 0, qPrintable(e.errore));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), 2 * 1024 * 1024);
    const auto i = volume::DecifraIntestazione(f.read(512), "Parola segreta", 7);
    QVERIFY(i);
    QCOMPARE(i->formato, volume::Formato::VeraCrypt);
    QCOMPARE(volume::NomeDi(i->catena), QStringLiteral("AES-Twofish"));
    e = Cli(casa, riga, "Parola segreta\n7\n");
    QCOMPARE(e.stato, 1);
    QVERIFY(e.errore.contains(QStringLiteral("esiste già")));
    QStringList senzaPim = riga;
    senzaPim[1] = casa.filePath(QStringLiteral("senza.kevd"));
    e = Cli(casa, senzaPim, "Parola segreta\n");
    QCOMPARE(e.stato, 1);
    QVERIFY(e.errore.contains(QStringLiteral("Nessun PIM letto")));
    QVERIFY(!QFile::exists(senzaPim[1]));
}

// TrueCrypt.exe's dialog: password and PIM boxes hide what is typed; an invalid PIM is refused
// with its message and the dialog stays; a valid one is read back.
void TestDriveCli::dialogoPassword() {
    prova::Ambiente amb;
    auto& p = amb.piattaforma();
    FrmPasswordDrive d(QStringLiteral("Drive.kevd"));
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("Drive Virtuale Criptato"));
    QCOMPARE(d.TxtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(d.TxtPim->echoMode(), QLineEdit::Password);
    QCOMPARE(d.TxtPassword->nextInFocusChain(), d.TxtPim);
    d.TxtPassword->setText(QStringLiteral("x"));
    d.TxtPim->setText(QStringLiteral("9999999"));
    d.CmdOK->click();
    QCOMPARE(p.TestiMessaggi(), QStringList{QStringLiteral("PIM non valido: al massimo 2147468.")});
    QVERIFY(d.isVisible());
    d.TxtPim->setText(QStringLiteral("12"));
    d.CmdOK->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.Pim(), std::optional<quint32>(12));
}

QTEST_MAIN(TestDriveCli)
#include "test_drive_cli.moc"
