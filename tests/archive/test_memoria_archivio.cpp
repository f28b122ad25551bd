// The encrypted archive leaves no password in the process's memory once it is closed: every
// writable mapping of the process, freed heap included, is searched for the passwords of the
// fixture's records and for the archive's own, in UTF-8 and in UTF-16, after the archive was
// read, searched, changed and closed.

#include "archive/Archivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/MemoriaSqlite.h"
#include "archive/PasswordArchivio.h"
#include "common/Globali.h"
#include "common/Segreto.h"
#include "tests/supporto/Ambiente.h"
#include "tests/supporto/Sanitizzatori.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace klavo;
using namespace klavo::archivio;

// While quarantena holds, a block freed by anyone in the process (Qt, the C++ library, Klavo)
// is kept as it was, never handed out again: a copy freed unwiped stays where the search finds
// it, instead of being written over by chance. The C library's own allocator does the rest.
namespace {
std::atomic<bool> quarantena{false};

struct Quarantena {
    Quarantena() { quarantena = true; }
    ~Quarantena() { quarantena = false; }
    Quarantena(const Quarantena&) = delete;
    Quarantena& operator=(const Quarantena&) = delete;
};
} // namespace

// Under AddressSanitizer the allocator is the sanitizer's, whose interceptors these would bypass:
// the test runs in the ordinary build only.
#ifndef KLAVO_SANITIZZATO
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_realloc(void*, std::size_t);

void free(void* blocco) {
    if (!quarantena.load(std::memory_order_relaxed))
        __libc_free(blocco);
}

void* realloc(void* blocco, std::size_t dimensione) {
    if (!quarantena.load(std::memory_order_relaxed) || !blocco)
        return __libc_realloc(blocco, dimensione);
    void* nuovo = __libc_malloc(dimensione);
    if (nuovo)
        std::memcpy(nuovo, blocco, std::min(malloc_usable_size(blocco), dimensione));
    return nuovo;
}
}
#endif

class TestMemoriaArchivio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void ricerca();
    void archivioChiuso();
};

namespace {

// The secrets are kept masked, byte by byte, so that the test's own copy of them is never what
// the search looks for; they are unmasked only into memory that is wiped after use.
constexpr char Maschera = 0x5A;
constexpr int NumeroRecord = 4;
constexpr qsizetype LunghezzaSegreto = 20;

QByteArray NuovoSegreto() {
    static constexpr char Alfabeto[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray mascherato(LunghezzaSegreto, Qt::Uninitialized);
    for (char& c : mascherato)
        c = static_cast<char>(
            Alfabeto[QRandomGenerator::global()->bounded(int(sizeof Alfabeto - 1))] ^ Maschera);
    return mascherato;
}

// The text of a masked secret, in a string of its own (no growth, hence no copies left behind).
QString Chiaro(const QByteArray& mascherato) {
    QString s(mascherato.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < mascherato.size(); ++i)
        s[i] = QLatin1Char(static_cast<char>(mascherato[i] ^ Maschera));
    return s;
}

// A text equal to a masked secret, compared without unmasking it.
bool Uguale(const QString& testo, const QByteArray& mascherato) {
    if (testo.size() != mascherato.size())
        return false;
    for (qsizetype i = 0; i < testo.size(); ++i)
        if (testo[i].unicode() != static_cast<uchar>(mascherato[i] ^ Maschera))
            return false;
    return true;
}

// The UTF-16 (little-endian) bytes of a masked ASCII secret, masked.
QByteArray Utf16(const QByteArray& mascherato) {
    QByteArray u;
    for (const char c : mascherato) {
        u.append(c);
        u.append(Maschera);
    }
    return u;
}

struct Trovato {
    quintptr indirizzo;
    QString mappatura;
    // Which secret, and in which encoding.
    qsizetype segreto = 0;
    bool utf16 = false;
};

// Every place of the process's writable memory that holds one of the masked secrets.
QList<Trovato> Cerca(const QList<QByteArray>& mascherati) {
    QList<QByteArray> aghi;
    for (const QByteArray& m : mascherati)
        aghi << m << Utf16(m);
    QList<Trovato> trovati;
    QFile mappe(QStringLiteral("/proc/self/maps"));
    if (!mappe.open(QIODevice::ReadOnly))
        return {{0, QStringLiteral("/proc/self/maps illeggibile")}};
    const QList<QByteArray> righe = mappe.readAll().split('\n');
    const int memoria = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    constexpr qsizetype Blocco = 1 << 20;
    constexpr qsizetype Sovrapposizione = 2 * LunghezzaSegreto;
    // A mapping of its own, left out of the search: it holds copies of what was searched.
    const auto dimensioneBuffer = static_cast<std::size_t>(Blocco + Sovrapposizione);
    void* mappa =
        mmap(nullptr, dimensioneBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mappa == MAP_FAILED)
        return {{0, QStringLiteral("mmap non riuscita")}};
    char* const buffer = static_cast<char*>(mappa);
    for (const QByteArray& riga : righe) {
        const QList<QByteArray> campi = riga.simplified().split(' ');
        if (campi.size() < 2 || campi[1].size() < 2 || campi[1][1] != 'w')
            continue;
        const QString nome = campi.size() >= 6 ? QString::fromUtf8(campi[5]) : QString();
        if (nome == QLatin1String("[vvar]") || nome == QLatin1String("[vsyscall]"))
            continue;
        const QList<QByteArray> estremi = campi[0].split('-');
        const quintptr inizio = estremi[0].toULongLong(nullptr, 16);
        const quintptr fine = estremi[1].toULongLong(nullptr, 16);
        if (inizio == reinterpret_cast<quintptr>(buffer))
            continue;
        for (quintptr da = inizio; da < fine; da += Blocco) {
            const auto n =
                static_cast<qsizetype>(std::min<quintptr>(fine - da, Blocco + Sovrapposizione));
            if (pread(memoria, buffer, static_cast<std::size_t>(n), static_cast<off_t>(da)) != n)
                continue;
            for (qsizetype a = 0; a < aghi.size(); ++a) {
                const QByteArray& ago = aghi[a];
                // The first byte alone unmasked: the secret is never whole in the test's hands.
                const char primo = static_cast<char>(ago[0] ^ Maschera);
                const char* p = buffer;
                const char* const limite = buffer + n - ago.size();
                while (p <= limite && (p = static_cast<const char*>(std::memchr(
                                           p, primo, static_cast<std::size_t>(limite - p + 1))))) {
                    bool uguale = true;
                    for (qsizetype k = 1; k < ago.size() && uguale; ++k)
                        uguale = static_cast<char>(p[k] ^ Maschera) == ago[k];
                    if (uguale)
                        trovati.append({da + quintptr(p - buffer), nome, a / 2, a % 2 == 1});
                    ++p;
                }
            }
        }
    }
    close(memoria);
    sodium_memzero(buffer, dimensioneBuffer);
    munmap(buffer, dimensioneBuffer);
    return trovati;
}

QString Descrivi(const QList<Trovato>& trovati) {
    QStringList righe;
    for (const Trovato& t : trovati)
        righe << QStringLiteral("0x%1 %2: segreto %3 in %4")
                     .arg(t.indirizzo, 0, 16)
                     .arg(t.mappatura)
                     .arg(t.segreto)
                     .arg(t.utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"));
    return righe.join(QLatin1Char('\n'));
}

// An encrypted archive, made without the store, of records whose passwords are the secrets.
void CreaArchivio(const QByteArray& passwordArchivio, const QList<QByteArray>& segreti) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TABLE Psw (URL TEXT, UserID TEXT, Password TEXT, Informazioni "
                          "TEXT)",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Psw VALUES ('sito' || ?1, 'utente', ?2, 'note')", -1, &st,
                       nullptr);
    char chiaro[LunghezzaSegreto];
    for (qsizetype i = 0; i < segreti.size(); ++i) {
        for (qsizetype k = 0; k < LunghezzaSegreto; ++k)
            chiaro[k] = static_cast<char>(segreti[i][k] ^ Maschera);
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_text(st, 2, chiaro, LunghezzaSegreto, SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    sodium_memzero(chiaro, sizeof chiaro);
    sqlite3_finalize(st);
    sqlite3_int64 lunghezza = 0;
    unsigned char* immagine = sqlite3_serialize(db, "main", &lunghezza, 0);
    QVERIFY(immagine);
    QString password = Chiaro(passwordArchivio);
    const cifratura::Chiavi chiavi = cifratura::Deriva(
        Segreto::DaTesto(password), derivazione::Casuali(cifratura::LunghezzaSale), {1, 8});
    Cancella(password);
    QFile file(FileArchivio(CartellaWindows));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(cifratura::Sigilla(
        chiavi, {reinterpret_cast<const char*>(immagine), static_cast<qsizetype>(lunghezza)}));
    sqlite3_free(immagine);
    sqlite3_close(db);
}

void CancellaTutte(QList<Registrazione>& registrazioni) {
    for (Registrazione& r : registrazioni)
        for (QString& v : r)
            Cancella(v);
    registrazioni.clear();
}

} // namespace

void TestMemoriaArchivio::initTestCase() {
#ifdef KLAVO_SANITIZZATO
    QSKIP("Con AddressSanitizer la memoria è del suo allocatore: la ricerca richiede quello della "
          "libreria C, di cui trattiene i blocchi liberati.");
#endif
    // Before the engine's first use, as the programs do.
    QVERIFY(InstallaMemoriaSqlite());
    cifratura::ImpostaParametri({1, 8});
}

// The search finds a secret while a string holds it and once it is freed unwiped, and no more
// once it is wiped.
void TestMemoriaArchivio::ricerca() {
    const Quarantena q;
    const QByteArray segreto = NuovoSegreto();
    QVERIFY(Cerca({segreto}).isEmpty());
    QString testo = Chiaro(segreto);
    QByteArray utf8 = testo.toUtf8();
    QCOMPARE(Cerca({segreto}).size(), 2);
    utf8.clear();
    QCOMPARE(Cerca({segreto}).size(), 2);
    Cancella(testo);
    QCOMPARE(Cerca({segreto}).size(), 1);
}

// Opened with its password, every record read, one found by its password, one changed (a new
// snapshot written), closed: no secret is left anywhere in the process.
void TestMemoriaArchivio::archivioChiuso() {
    prova::Ambiente amb;
    const Quarantena q;
    const QByteArray passwordArchivio = NuovoSegreto();
    QList<QByteArray> segreti;
    for (int i = 0; i < NumeroRecord; ++i)
        segreti << NuovoSegreto();
    const QByteArray nuovo = NuovoSegreto();
    QList<QByteArray> tutti = segreti;
    tutti << passwordArchivio << nuovo;
    CreaArchivio(passwordArchivio, segreti);
    QVERIFY2(Cerca(tutti).isEmpty(), qPrintable(Descrivi(Cerca(tutti))));
    {
        QString digitata = Chiaro(passwordArchivio);
        std::optional<Credenziali> credenziali =
            VerificaPasswordArchivio(CartellaWindows, digitata);
        Cancella(digitata);
        QVERIFY(credenziali);
        Archivio archivio(CartellaWindows);
        archivio.ImpostaCredenziali(std::move(*credenziali));
        archivio.Apri();
        Registrazioni& dati = archivio.Dati();
        QList<Registrazione> lette = dati.Tutte();
        QCOMPARE(lette.size(), NumeroRecord);
        for (qsizetype i = 0; i < lette.size(); ++i)
            QVERIFY(Uguale(lette[i][CampoPassword], segreti[i]));
        CancellaTutte(lette);
        for (dati.PrimoRecord(); !dati.FineFile(); dati.Successivo()) {
            QString password = dati.Campo(CampoPassword);
            QVERIFY(Uguale(password, segreti[dati.PosizioneAssoluta()]));
            Cancella(password);
        }
        QString cercata = Chiaro(segreti[2]);
        QVERIFY(dati.TrovaPrimo(CampoPassword, cercata));
        Cancella(cercata);
        Registrazione cambiata = dati.Valori();
        Cancella(cambiata[CampoPassword]);
        cambiata[CampoPassword] = Chiaro(nuovo);
        dati.Aggiorna(cambiata);
        for (QString& v : cambiata)
            Cancella(v);
        archivio.Chiudi();
    }
    const QList<Trovato> trovati = Cerca(tutti);
    QVERIFY2(trovati.isEmpty(), qPrintable(Descrivi(trovati)));
}

QTEST_GUILESS_MAIN(TestMemoriaArchivio)
#include "test_memoria_archivio.moc"
