// klavo-cli's options by the GNU rules: bundled short options, values joined or apart, "--", a
// lone "-", options among the arguments, and the Italian errors.

#include "common/RigaOpzioni.h"

#include <QTest>

using namespace klavo;

class TestRigaOpzioni : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void analizza_data();
    void analizza();
};

// Each row gives the command line, then every option found as name=value in the order met, then
// the words left as arguments, then the expected error or an empty string when there is none.
void TestRigaOpzioni::analizza_data() {
    QTest::addColumn<QStringList>("riga");
    // Each option found as name=value, in order; then the arguments; then the error.
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<QString>("errore");
    // "-fe" is a bundle of two flags, each recorded with an empty value, and "a" is left as an
    // argument.
    QTest::newRow("corte unite") << QStringList{"-fe", "a"} << QStringList{"forte=", "elimina="}
                                 << QStringList{"a"} << QString();
    QTest::newRow("lunga con =") << QStringList{"--dimensione=10", "f"}
                                 << QStringList{"dimensione=10"} << QStringList{"f"} << QString();
    QTest::newRow("lunga staccata")
        << QStringList{"f", "--dimensione", "10"} << QStringList{"dimensione=10"}
        << QStringList{"f"} << QString();
    // In "-ed10" the flag e is taken first; d takes a value, so the rest of the bundle, "10",
    // becomes its value rather than more short options.
    QTest::newRow("corta unita al valore")
        << QStringList{"-ed10", "f"} << QStringList{"elimina=", "dimensione=10"} << QStringList{"f"}
        << QString();
    // The word after an option that takes a value is consumed as that value even when it starts
    // with a dash, so "-5" is no option and no arguments remain.
    QTest::newRow("corta staccata")
        << QStringList{"-d", "-5"} << QStringList{"dimensione=-5"} << QStringList{} << QString();
    QTest::newRow("fine delle opzioni")
        << QStringList{"-e", "--", "-f", "--forte"} << QStringList{"elimina="}
        << QStringList{"-f", "--forte"} << QString();
    QTest::newRow("trattino solo")
        << QStringList{"-", "b"} << QStringList{} << QStringList{"-", "b"} << QString();
    // The options read before the failure are still reported: f is recorded, then x stops the
    // scan.
    QTest::newRow("corta sconosciuta") << QStringList{"-fx"} << QStringList{"forte="}
                                       << QStringList{} << "Opzione sconosciuta: -x";
    QTest::newRow("lunga sconosciuta") << QStringList{"--forse"} << QStringList{} << QStringList{}
                                       << "Opzione sconosciuta: --forse";
    QTest::newRow("valore non previsto")
        << QStringList{"--elimina=1"} << QStringList{} << QStringList{}
        << "L'opzione --elimina non prende un valore.";
    // The bundle ends at d with no word after it; the message names the short form and adds the
    // option's third field, "MB".
    QTest::newRow("valore mancante") << QStringList{"f", "-ed"} << QStringList{"elimina="}
                                     << QStringList{"f"} << "Manca il valore dell'opzione -d (MB).";
}

void TestRigaOpzioni::analizza() {
    QFETCH(QStringList, riga);
    // In these rows only dimensione carries a third field and only dimensione receives a value; a
    // value given to elimina is an error.
    const QList<riga::Opzione> ammesse{
        {QStringLiteral("forte"), QLatin1Char('f')},
        {QStringLiteral("elimina"), QLatin1Char('e')},
        {QStringLiteral("dimensione"), QLatin1Char('d'), QStringLiteral("MB")}};
    const riga::Analisi a = riga::Analizza(riga, ammesse);
    QStringList opzioni;
    // The found options are flattened to name=value, so a flag shows as "forte=" with an empty
    // value.
    for (const riga::Trovata& t : a.opzioni)
        opzioni.append(t.nome + QLatin1Char('=') + t.valore);
    QTEST(opzioni, "opzioni");
    QTEST(a.argomenti, "argomenti");
    // An absent error becomes an empty string, which is what the rows without an error expect.
    QTEST(a.errore.value_or(QString()), "errore");
}

QTEST_MAIN(TestRigaOpzioni)
#include "test_riga_opzioni.moc"
