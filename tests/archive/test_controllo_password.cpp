// The password check-up on a small archive: exactly its weak, reused and user-equal records are
// found, each line names its record and reason, and no line holds a password.

#include "archive/ControlloPassword.h"

#include <QTest>

using namespace klavo;
using namespace klavo::archivio;

namespace {

// Five records: one sound, one weak (a club), two sharing a strong password, one equal to its
// User ID, one holding its site's name.
const QList<Registrazione> Archivio = {
    {QStringLiteral("https://banca.example.it"), QStringLiteral("mrossi"),
     QStringLiteral("Xk9#vP2q!Lm7"), QString()},
    {QStringLiteral("posta.example.it"), QStringLiteral("mario"), QStringLiteral("juventus"),
     QString()},
    {QStringLiteral("forum.example.org"), QStringLiteral("mario.rossi"),
     QStringLiteral("Tq7$wE1r@Zp4"), QString()},
    {QStringLiteral("negozio.example.com"), QStringLiteral("mario.rossi"),
     QStringLiteral("Tq7$wE1r@Zp4"), QStringLiteral("la stessa del forum")},
    {QStringLiteral("giochi.example.it"), QStringLiteral("RossiMario82"),
     QStringLiteral("rossimario82"), QString()},
    {QStringLiteral("https://www.fotografie.example.it/accesso"), QString(),
     QStringLiteral("Fotografie!Mare#2026x"), QString()},
};

} // namespace

class TestControlloPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trovaEsattamente() {
        const QList<Segnalazione> trovate = ControllaPassword(Archivio);
        QStringList righe;
        for (const Segnalazione& s : trovate)
            righe.append(TestoSegnalazione(s, Archivio[s.posizione]));
        const QStringList attese = {
            QStringLiteral("Registrazione 2 (posta.example.it, mario): password debole (nome di "
                           "una squadra)"),
            QStringLiteral("Registrazione 3 (forum.example.org, mario.rossi): password usata "
                           "anche in un'altra registrazione"),
            QStringLiteral("Registrazione 4 (negozio.example.com, mario.rossi): password usata "
                           "anche in un'altra registrazione"),
            QStringLiteral("Registrazione 5 (giochi.example.it, RossiMario82): password debole "
                           "(nome utente o del sito)"),
            QStringLiteral("Registrazione 5 (giochi.example.it, RossiMario82): password uguale "
                           "allo User ID"),
            QStringLiteral("Registrazione 6 (https://www.fotografie.example.it/accesso): la "
                           "password contiene il nome del sito"),
        };
        QCOMPARE(righe.join(QLatin1Char(10)), attese.join(QLatin1Char(10)));
        for (const QString& riga : righe)
            for (const Registrazione& r : Archivio)
                QVERIFY2(!riga.contains(r[CampoPassword], Qt::CaseInsensitive) ||
                             r[CampoPassword].compare(r[CampoUserID], Qt::CaseInsensitive) == 0,
                         qPrintable(riga));
    }

    void nienteDaSegnalare() {
        QVERIFY(ControllaPassword({Archivio[0]}).isEmpty());
        QVERIFY(ControllaPassword({}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestControlloPassword)
#include "test_controllo_password.moc"
