// The protection service's socket as the vectors write it down (tests/vettori/protocollo,
// docs/protocollo-guardia.md): a service of the test's own, on a local socket, takes each
// vector's request and gives its answer; the user's side must send exactly that request and make
// of the answer what the vector says.

#include "protection/ClienteGuardia.h"
#include "protection/Protocollo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace klavo;

namespace {

// The vector folder is fixed at build time: KLAVO_SORGENTI is a string literal that is pasted onto
// the rest of the path.
const QString Cartella = QStringLiteral(KLAVO_SORGENTI "/tests/vettori/protocollo");

// Turns the vectors' escapes into bytes. A backslash and t gives a tab, a backslash and n gives a
// line end, and a backslash before any other byte gives that byte alone. A backslash as the very
// last byte is kept as it is. For example "stato\n" as written in a vector becomes "stato"
// followed by a real line end.
QByteArray Sostituisci(const QByteArray& testo) {
    QByteArray fuori;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        if (testo[i] != '\\' || i + 1 == testo.size()) {
            fuori.append(testo[i]);
            continue;
        }
        const char c = testo[++i];
        fuori.append(c == 't' ? '\t' : c == 'n' ? '\n' : c);
    }
    return fuori;
}

// One vector: the exact bytes the client must send, the bytes the test's service answers, the
// outcome word, and, for a list answer, each expected entry in order.
struct Scambio {
    QByteArray richiesta, risposta, esito;
    QList<QByteArray> voci;
};

// Each line is split at its first ": ". Lines whose key is none of the four are ignored. A
// repeated key overwrites, except "voce", which appends. "esito" is kept raw, without escapes. An
// unreadable file gives an empty Scambio, which then fails the check that the request ends with a
// line end.
Scambio LeggiScambio(const QString& nome) {
    QFile f(Cartella + QLatin1Char('/') + nome);
    Scambio s;
    if (!f.open(QIODevice::ReadOnly))
        return s;
    for (const QByteArray& riga : f.readAll().split('\n')) {
        const qsizetype due = riga.indexOf(": ");
        const QByteArray chiave = riga.left(due), valore = riga.mid(due + 2);
        if (chiave == "richiesta")
            s.richiesta = Sostituisci(valore);
        else if (chiave == "risposta")
            s.risposta = Sostituisci(valore);
        else if (chiave == "esito")
            s.esito = valore;
        else if (chiave == "voce")
            s.voci.append(Sostituisci(valore));
    }
    return s;
}

// One connection: reads up to the first line end, answers, closes. What it read, for the test.
class Servizio {
public:
    // Binding and listening happen before the constructor returns, so a client called right after
    // it finds the socket. The accepting thread starts only if all three steps succeeded, and it
    // keeps its own copy of the answer.
    Servizio(const QString& presa, QByteArray risposta) {
        const QByteArray nome = QFile::encodeName(presa);
        sockaddr_un indirizzo{};
        indirizzo.sun_family = AF_UNIX;
        std::memcpy(indirizzo.sun_path, nome.constData(), static_cast<std::size_t>(nome.size()));
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        pronto_ = fd_ >= 0 &&
                  bind(fd_, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) == 0 &&
                  listen(fd_, 1) == 0;
        if (pronto_)
            filo_ = std::thread([this, risposta] {
                const int cliente = accept(fd_, nullptr, nullptr);
                if (cliente < 0)
                    return;
                char c = 0;
                // Reading one byte at a time stops exactly at the first line end, so letto_ holds
                // the request as sent, newline included, and nothing after it.
                while (read(cliente, &c, 1) == 1) {
                    letto_.append(c);
                    if (c == '\n')
                        break;
                }
                // With an empty answer nothing is sent, and the client sees the connection close
                // unanswered. MSG_NOSIGNAL makes a write to a client that has already gone fail
                // with an error instead of raising SIGPIPE in the test process.
                if (!risposta.isEmpty())
                    send(cliente, risposta.constData(), static_cast<std::size_t>(risposta.size()),
                         MSG_NOSIGNAL);
                close(cliente);
            });
    }
    // The thread is joined first, so the listening descriptor is not closed while accept may still
    // be using it.
    ~Servizio() {
        if (filo_.joinable())
            filo_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    bool Pronto() const { return pronto_; }
    // Joining makes the result final: it returns only after the one connection has been served and
    // closed. Call it at most once, and only when Pronto() is true, because std::thread::join
    // throws on a thread that cannot be joined.
    QByteArray Letto() {
        filo_.join();
        return letto_;
    }

private:
    int fd_ = -1;
    bool pronto_ = false;
    std::thread filo_;
    QByteArray letto_;
};

} // namespace

class TestProtocollo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void costanti();
    void scambi_data();
    void scambi();
};

// The places that the service and the user's programs both name.
void TestProtocollo::costanti() {
    QCOMPARE(QByteArray(guardia::PresaPredefinita), QByteArray("/run/klavo-guardia/presa"));
    QCOMPARE(guardia::PresaServizio(), QStringLiteral("/run/klavo-guardia/presa"));
    QCOMPARE(QByteArray(guardia::Protetto), QByteArray("protetto"));
    QCOMPARE(QByteArray(guardia::NomeLista), QByteArray("mpvl.dll"));
    QCOMPARE(QByteArray(guardia::CartellaDatiUtente), QByteArray("/.local/share/Klavo/Klavo"));
}

void TestProtocollo::scambi_data() {
    QTest::addColumn<QString>("nome");
    // Each file in the folder becomes one row, named after it, in name order. Requiring at least
    // seven rows keeps a missing or empty folder from passing with no rows.
    const QStringList nomi = QDir(Cartella).entryList(QDir::Files, QDir::Name);
    QVERIFY(nomi.size() >= 7);
    for (const QString& nome : nomi)
        QTest::newRow(qPrintable(nome)) << nome;
}

void TestProtocollo::scambi() {
    QFETCH(QString, nome);
    const Scambio s = LeggiScambio(nome);
    QVERIFY(s.richiesta.endsWith('\n'));
    // A fresh temporary folder for each row gives each row its own socket path, so bind never
    // meets a leftover socket.
    QTemporaryDir cartella;
    const QString presa = cartella.filePath(QStringLiteral("presa"));
    Servizio servizio(presa, s.risposta);
    QVERIFY(servizio.Pronto());
    // mid(9) drops "ricarica" and its tab, which are 9 bytes, and chopped(1) drops the line end.
    // So "ricarica\t/home/u\n" gives "/home/u", and Ricarica must send it back byte for byte.
    if (s.richiesta.startsWith("ricarica\t")) {
        const QString dati = QString::fromUtf8(s.richiesta.mid(9).chopped(1));
        const std::optional<QString> esito = guardia::Ricarica(presa, dati);
        QCOMPARE(servizio.Letto(), s.richiesta);
        QVERIFY(esito.has_value());
        // "fatto" expects an empty string; any other outcome must read "rifiuto " followed by the
        // reason Ricarica returned.
        if (s.esito == "fatto")
            QCOMPARE(*esito, QString());
        else
            QCOMPARE(QByteArray("rifiuto ") + esito->toUtf8(), s.esito);
        return;
    }
    QCOMPARE(s.richiesta, QByteArray("stato\n"));
    const std::optional<QList<guardia::StatoFile>> stato = guardia::Stato(presa);
    QCOMPARE(servizio.Letto(), s.richiesta);
    if (s.esito == "nessuna-risposta") {
        QVERIFY(!stato);
        return;
    }
    QCOMPARE(s.esito, QByteArray("elenco"));
    QVERIFY(stato);
    // Each entry is rebuilt as state, tab, path, so it compares directly, in order, with the
    // vector's "voce" lines.
    QList<QByteArray> voci;
    for (const guardia::StatoFile& f : *stato)
        voci.append(f.stato.toUtf8() + '\t' + f.percorso.toUtf8());
    QCOMPARE(voci, s.voci);
}

QTEST_GUILESS_MAIN(TestProtocollo)
#include "test_protocollo.moc"
