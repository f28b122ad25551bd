// Times the archive window's exchanges on 100,000 records, headless, each against its goal:
// - the filter box, through the real window in the record layout and in the tabular layout,
//   typing a word ("b", "ba", "ban", "banc", "banca", another word each round) then deleting
//   it back to nothing, each keystroke timed with the window's update and repaint (median and
//   worst over the rounds; goal 50 ms); apart, the reading of the records' texts that the
//   box's focus does before the first keystroke;
// - an import of 100,000 rows of a Bitwarden JSON and of a Firefox CSV into an empty archive,
//   through the reader, the conversion and the one transaction that the window and klavo-cli
//   use (goal 2 s);
// - an automatic copy of the open archive, plain and encrypted: what the window's thread
//   spends on it, and the whole copy written to disk (goal 100 ms).
// Arguments: the rounds (5 by default), then the folder of the temporary files (else the
// system's temporary folder).

#include "archive/Archivio.h"
#include "archive/CifraturaArchivio.h"
#include "archive/Copie.h"
#include "archive/Frm_Archivio.h"
#include "archive/Importazione.h"
#include "common/Errore.h"
#include "common/File.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "platform/PiattaformaProva.h"
#include "tools/Misure.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace klavo;
using namespace klavo::archivio;
using klavo::misure::Mediana;

namespace {

constexpr int Quante = 100000;
constexpr double ObiettivoFiltro = 50;
constexpr double ObiettivoImporta = 2000;
constexpr double ObiettivoCopia = 100;

// Sites with accents and capitals, user names, notes often empty: "banca" is in about one
// record in twelve, as a word people would type.
QList<Registrazione> Campione(int quante) {
    static const char* const Siti[] = {"posta",  "Banca",   "negozio",    "forum",
                                       "comune", "Società", "università", "giornale",
                                       "caffè",  "energia", "telefono",   "club"};
    static const char* const Nomi[] = {"Niccolò", "anna", "Lucía", "PIETRO", "zoë", "marco"};
    QRandomGenerator g(2026);
    QList<Registrazione> r;
    r.reserve(quante);
    for (int i = 0; i < quante; ++i) {
        const QString sito = QString::fromUtf8(Siti[g.bounded(12)]);
        const QString nome = QString::fromUtf8(Nomi[g.bounded(6)]);
        QString note;
        if (g.bounded(3) == 0)
            note = QStringLiteral("Conto aperto a Città di Castello\r\nCodice cliente %1")
                       .arg(g.bounded(1000000));
        r.append({QStringLiteral("https://www.%1%2.example.it/accedi").arg(sito).arg(i),
                  QStringLiteral("%1.%2@posta.it").arg(nome).arg(i),
                  QStringLiteral("Pw-%1-%2").arg(g.generate()).arg(i), note});
    }
    return r;
}

void Riga(const char* cosa, double mediana, double peggiore, double obiettivo) {
    std::printf("%-44s mediana %8.2f ms  peggiore %8.2f ms  obiettivo %5.0f ms  (%.2fx)\n", cosa,
                mediana, peggiore, obiettivo, peggiore / obiettivo);
}

// Words typed in turn, each starting from the empty box: every round looks through the whole
// archive at its first letter, as a person's next search does.
const char* const Parole[] = {"banca", "posta", "citta", "nicco", "forum", "socie", "lucia"};

// Each keystroke of typing a word and deleting it again, timed with the window's repaint.
void Digita(Frm_Archivio& f, const QString& parola, std::vector<double>& tempi) {
    const auto tasto = [&](Qt::Key k) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(f.Txt_Filtro, k);
        f.repaint();
        tempi.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    };
    for (const QChar c : parola)
        tasto(static_cast<Qt::Key>(Qt::Key_A + (c.unicode() - 'a')));
    for (qsizetype i = 0; i < parola.size(); ++i)
        tasto(Qt::Key_Backspace);
}

int MisuraFiltro(int giri) {
    PiattaformaProva piattaforma;
    CartellaWindows = piattaforma.CartellaWindows();
    {
        Archivio a(CartellaWindows);
        a.Apri();
        a.Dati().AggiungiTutte(Campione(Quante));
        a.Chiudi();
    }
    Frm_Archivio::Apri();
    auto* f = finestre::SeCaricata<Frm_Archivio>();
    if (!f)
        return 1;
    f->resize(900, 600);
    QApplication::setActiveWindow(f);

    // The box's focus reads the archive's texts, before any keystroke.
    QElapsedTimer t;
    t.start();
    f->Txt_Filtro->setFocus();
    const double fuoco = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("%-44s %8.2f ms%s\n", "filtro, lettura dei testi al fuoco", fuoco,
                f->Txt_Filtro->hasFocus() ? "" : " (senza fuoco: letti al primo tasto)");

    for (const bool tabulare : {false, true}) {
        if (tabulare)
            f->MnuTabulare->trigger();
        std::vector<double> tempi;
        for (int g = 0; g < giri; ++g)
            Digita(*f, QString::fromLatin1(Parole[g % std::size(Parole)]), tempi);
        Riga(tabulare ? "filtro, layout tabulare, per tasto"
                      : "filtro, layout verticale, per tasto",
             Mediana(tempi), *std::max_element(tempi.begin(), tempi.end()), ObiettivoFiltro);
    }
    f->MnuVerticale->trigger();
    f->close();
    return 0;
}

QByteArray Bitwarden(const QList<Registrazione>& r) {
    QJsonArray voci;
    for (qsizetype i = 0; i < r.size(); ++i) {
        QJsonObject login{
            {"username", r[i][CampoUserID]},
            {"password", r[i][CampoPassword]},
            {"totp", QJsonValue()},
            {"uris", QJsonArray{QJsonObject{{"match", QJsonValue()}, {"uri", r[i][CampoURL]}}}}};
        voci.append(QJsonObject{{"id", QStringLiteral("id-%1").arg(i)},
                                {"folderId", QJsonValue()},
                                {"type", 1},
                                {"name", QStringLiteral("Sito %1").arg(i)},
                                {"notes", r[i][CampoInformazioni].isEmpty()
                                              ? QJsonValue()
                                              : QJsonValue(r[i][CampoInformazioni])},
                                {"favorite", false},
                                {"login", login}});
    }
    return QJsonDocument(
               QJsonObject{{"encrypted", false}, {"folders", QJsonArray()}, {"items", voci}})
        .toJson(QJsonDocument::Compact);
}

QByteArray Firefox(const QList<Registrazione>& r) {
    QByteArray csv = "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\","
                     "\"guid\",\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\r\n";
    for (qsizetype i = 0; i < r.size(); ++i)
        csv += QStringLiteral("\"%1\",\"%2\",\"%3\",,\"%1\",\"{%4}\",1700000000000,"
                              "1700000000000,1700000000000\r\n")
                   .arg(r[i][CampoURL], r[i][CampoUserID], r[i][CampoPassword])
                   .arg(i)
                   .toUtf8();
    return csv;
}

int MisuraImportazioni(int giri, const QString& base) {
    const QList<Registrazione> r = Campione(Quante);
    const struct {
        const char* nome;
        QByteArray byte;
    } file[] = {{"importa, Bitwarden JSON", Bitwarden(r)}, {"importa, Firefox CSV", Firefox(r)}};
    for (const auto& x : file) {
        QTemporaryDir tmp(base + QStringLiteral("/bench_scambio-XXXXXX"));
        const QString percorso = tmp.filePath(QStringLiteral("esportazione"));
        ScriviFile(percorso, x.byte);
        std::vector<double> tempi;
        qsizetype aggiunte = 0;
        for (int g = 0; g < giri; ++g) {
            const QString cartella = tmp.filePath(QString::number(g));
            QDir().mkpath(cartella);
            Archivio a(cartella);
            a.Apri();
            QElapsedTimer t;
            t.start();
            const EsitoImportazione esito =
                Importa(a.Dati(), Converti(LeggiImportazione(LeggiFile(percorso))));
            tempi.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            aggiunte = esito.aggiunte;
            a.Chiudi();
        }
        if (aggiunte != Quante) {
            std::fprintf(stderr, "%s: %lld registrazioni invece di %d\n", x.nome,
                         static_cast<long long>(aggiunte), Quante);
            return 1;
        }
        Riga(x.nome, Mediana(tempi), *std::max_element(tempi.begin(), tempi.end()),
             ObiettivoImporta);
    }
    return 0;
}

int MisuraCopie(int giri, const QString& base) {
    cifratura::ImpostaParametri({1, 8});
    for (const bool cifrato : {false, true}) {
        QTemporaryDir tmp(base + QStringLiteral("/bench_scambio-XXXXXX"));
        const QString cartella = tmp.path();
        Archivio a(cartella);
        a.Apri();
        a.Dati().AggiungiTutte(Campione(Quante));
        if (cifrato)
            a.Cifra(QStringLiteral("password del banco"));
        std::vector<double> finestra;
        std::vector<double> intera;
        QDateTime quando(QDate(2026, 1, 1), QTime(8, 0));
        for (int g = 0; g < giri; ++g) {
            quando = quando.addSecs(IntervalloCopie);
            QElapsedTimer t;
            t.start();
            CopiaInSottofondo copia;
            copia.Avvia(a, cartella, quando, 10);
            finestra.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            copia.Attendi();
            intera.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        a.Chiudi();
        Riga(
            cifrato ? "copia, archivio cifrato: nella finestra" : "copia, archivio: nella finestra",
            Mediana(finestra), *std::max_element(finestra.begin(), finestra.end()), ObiettivoCopia);
        Riga(cifrato ? "copia, archivio cifrato: intera" : "copia, archivio: intera",
             Mediana(intera), *std::max_element(intera.begin(), intera.end()), ObiettivoCopia);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList argomenti = QCoreApplication::arguments();
    const int giri = argomenti.size() > 1 ? std::max(1, argomenti[1].toInt()) : 5;
    const QString base = argomenti.size() > 2 ? argomenti[2] : QDir::tempPath();
    std::printf("%d registrazioni, %d giri\n", Quante, giri);
    try {
        if (MisuraFiltro(giri) != 0 || MisuraImportazioni(giri, base) != 0 ||
            MisuraCopie(giri, base) != 0)
            return 1;
    } catch (const Errore& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.messaggio()));
        return 1;
    }
    return 0;
}
