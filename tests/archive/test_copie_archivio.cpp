// The archive's automatic copies: a plain archive's copy always in the closed state, an
// encrypted one's as sealed; owner-only; rotated (the newest kept, one a day for a week);
// counted; restored over the current archive, which is kept as a copy too, a damaged one
// included.

#include "archive/Archivio.h"
#include "archive/Copie.h"
#include "archive/PasswordArchivio.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/ArchivioProva.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

using namespace klavo;
using namespace klavo::archivio;

class TestCopieArchivio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { cifratura::ImpostaParametri({1, 8}); }
    void copiaChiusa();
    void rotazione();
    void ripristinoDanneggiato();
    void cifrata();
};

namespace {

const QDateTime Ora(QDate(2025, 3, 14), QTime(10, 0, 0));

int Permessi(const QString& percorso) {
    struct stat st {};
    return stat(QFile::encodeName(percorso).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Made while the archive is open (its file in the open state): the copy is what the closing
// would leave, byte for byte, with Systm2.dll beside it.
void TestCopieArchivio::copiaChiusa() {
    prova::Ambiente amb;
    ScriviPasswordArchivio(CartellaWindows, QStringLiteral("pw"));
    Archivio a(CartellaWindows);
    a.Apri();
    a.Dati().AggiungiTutte({{"a", "b", "c", "d"}, {"e", "f", "", "h"}});
    QCOMPARE(FaiCopia(a, CartellaWindows, Ora, 10), QStringLiteral("2025-03-14_10-00-00"));
    a.Chiudi();
    const QList<Copia> copie = ElencoCopie(CartellaWindows);
    QCOMPARE(copie.size(), 1);
    QVERIFY(!copie[0].cifrata);
    QCOMPARE(copie[0].data, Ora);
    QCOMPARE(Permessi(CartellaCopie(CartellaWindows)), 0700);
    QCOMPARE(Permessi(copie[0].percorso + "/SysDat.dll"), 0600);
    QCOMPARE(prova::Leggi(copie[0].percorso + "/SysDat.dll"),
             prova::Leggi(FileArchivio(CartellaWindows)));
    QCOMPARE(prova::Leggi(copie[0].percorso + "/Systm2.dll"),
             prova::Leggi(FilePassword(CartellaWindows)));
    QCOMPARE(ContaRegistrazioni(copie[0]), 2);
}

// The newest ten, and the newest of each of the last seven days; 0 removes nothing.
void TestCopieArchivio::rotazione() {
    prova::Ambiente amb;
    Archivio a(CartellaWindows);
    a.Apri();
    for (int giorno = 0; giorno < 10; ++giorno) {
        for (int ora = 0; ora < 3; ++ora)
            FaiCopia(a, CartellaWindows, Ora.addDays(giorno - 9).addSecs(ora * 600), 0);
    }
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 30);
    RuotaCopie(CartellaWindows, Ora.addSecs(3600), 4);
    QStringList nomi;
    for (const Copia& c : ElencoCopie(CartellaWindows))
        nomi.append(c.nome);
    QCOMPARE(nomi,
             (QStringList{"2025-03-14_10-20-00", "2025-03-14_10-10-00", "2025-03-14_10-00-00",
                          "2025-03-13_10-20-00", "2025-03-12_10-20-00", "2025-03-11_10-20-00",
                          "2025-03-10_10-20-00", "2025-03-09_10-20-00", "2025-03-08_10-20-00"}));
    a.Chiudi();
}

// A current archive that is no database any more: the last copy goes in its place, and the
// damaged one is kept as a copy too. An archive held open is refused, untouched.
void TestCopieArchivio::ripristinoDanneggiato() {
    prova::Ambiente amb;
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().Aggiungi({"x", "y", "z", ""});
        FaiCopia(a, CartellaWindows, Ora, 10);
        a.Chiudi();
    }
    prova::Scrivi(FileArchivio(CartellaWindows), QByteArray(4096, 'D'));
    {
        Archivio tenuto(CartellaWindows);
        tenuto.Prepara();
        try {
            RipristinaCopia(CartellaWindows, ElencoCopie(CartellaWindows).first(), Ora);
            QFAIL("ripristino con l'archivio aperto");
        } catch (const ErroreArchivio& e) {
            QCOMPARE(e.codice(), CodiceArchivio::InUso);
        }
    }
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)), QByteArray(4096, 'D'));
    RipristinaCopia(CartellaWindows, ElencoCopie(CartellaWindows).first(), Ora.addSecs(60));
    QCOMPARE(prova::ContenutoArchivio(), (QList<Registrazione>{{"x", "y", "z", ""}}));
    QCOMPARE(ElencoCopie(CartellaWindows).size(), 2);
    QCOMPARE(prova::Leggi(ElencoCopie(CartellaWindows).first().percorso + "/SysDat.dll"),
             QByteArray(4096, 'D'));
}

// An encrypted archive's copy is its sealed file; counted with the keys of its salt, not
// without; restored over a plain archive, it brings the mark back.
void TestCopieArchivio::cifrata() {
    prova::Ambiente amb;
    const QString password = QStringLiteral("nuova password");
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().Aggiungi({"u", "v", "w", ""});
        a.Cifra(password);
        a.Dati().Aggiungi({"u2", "v2", "w2", ""});
        FaiCopia(a, CartellaWindows, Ora, 10);
        QCOMPARE(prova::Leggi(ElencoCopie(CartellaWindows).first().percorso + "/SysDat.dll"),
                 prova::Leggi(FileArchivio(CartellaWindows)));
        a.Chiudi();
    }
    const Copia copia = ElencoCopie(CartellaWindows).first();
    QVERIFY(copia.cifrata);
    QCOMPARE(ContaRegistrazioni(copia), std::nullopt);
    const cifratura::Chiavi chiavi = ChiaviCopia(copia, Segreto::DaTesto(password));
    QCOMPARE(ContaRegistrazioni(copia, &chiavi), 2);
    const cifratura::Chiavi sbagliate = ChiaviCopia(copia, Segreto::DaTesto("altra"));
    QVERIFY_THROWS_EXCEPTION(Errore, ContaRegistrazioni(copia, &sbagliate));

    QFile::remove(FileArchivio(CartellaWindows));
    QFile::remove(FilePassword(CartellaWindows));
    RimuoviSegnoCifratura(CartellaWindows);
    RipristinaCopia(CartellaWindows, copia, Ora.addSecs(60));
    QVERIFY(ArchivioCifrato(CartellaWindows));
    QVERIFY(SegnoCifratura(CartellaWindows));
    QCOMPARE(prova::Leggi(FileArchivio(CartellaWindows)),
             prova::Leggi(copia.percorso + "/SysDat.dll"));
}

QTEST_GUILESS_MAIN(TestCopieArchivio)
#include "test_copie_archivio.moc"
