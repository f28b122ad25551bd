// Times the main window's folder mode, headless, on real files in a folder (the first argument,
// else /dev/shm when it can be written, else the system's temporary folder), over a number of
// rounds (the second, 3 by default); with "elenco" as the third, the listing only:
// - listing a tree of 30,000 small files in 100 sub-folders, through AggiungiFile alone and
//   through the window's Continua, beside `find` over the same tree (with and without reading
//   each file's length, as the listing does);
// - encrypting and then decrypting a folder of 1,000 files of 64 KiB through the window's run
//   (the password dialog in folder mode, source files deleted), beside klavo-cli over the same
//   files with the same member, Sicuro and Forte (at its full cost), checking that every file
//   comes back byte for byte.
// Message boxes and dialogs are answered by the test platform; the windows are the real ones.
// After each click the program goes back to its event loop, as it does between a user's clicks:
// the work that Qt defers until then (deleteLater) runs there, not never. Each round's figures
// are printed as they come.

#include "common/Finestre.h"
#include "common/Globali.h"
#include "encryption/Frm_Password2.h"
#include "encryption/ModoCartella.h"
#include "encryption/Selezione.h"
#include "platform/PiattaformaProva.h"
#include "shell/Frm_Principale.h"
#include "tools/Misure.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace klavo;
using klavo::misure::Mediana;

namespace {

const QString Password = QStringLiteral("Prova di velocità 2026");
constexpr int CartelleAlto = 10;
constexpr int CartelleSotto = 10;
constexpr int FilePerCartella = 300;
constexpr int FileGrandi = 1000;
constexpr qint64 Dimensione = 64 * 1024;

bool Scrivi(const QString& percorso, const QByteArray& byte) {
    QFile file(percorso);
    return file.open(QIODevice::WriteOnly) && file.write(byte) == byte.size();
}

// 10 folders of 10 sub-folders of 300 files each: 30,000 files of 32 bytes.
bool CreaAlbero(const QString& radice) {
    const QByteArray riga(32, 'k');
    for (int a = 0; a < CartelleAlto; ++a)
        for (int s = 0; s < CartelleSotto; ++s) {
            const QString cartella = QStringLiteral("%1/Anno%2/Mese%3").arg(radice).arg(a).arg(s);
            if (!QDir().mkpath(cartella))
                return false;
            for (int f = 0; f < FilePerCartella; ++f)
                if (!Scrivi(QStringLiteral("%1/nota%2.txt").arg(cartella).arg(f), riga))
                    return false;
        }
    return true;
}

bool CreaGrandi(const QString& radice) {
    if (!QDir().mkpath(radice))
        return false;
    QRandomGenerator g(11);
    QByteArray byte(Dimensione, Qt::Uninitialized);
    for (int i = 0; i < FileGrandi; ++i) {
        g.fillRange(reinterpret_cast<quint32*>(byte.data()), Dimensione / 4);
        if (!Scrivi(QStringLiteral("%1/foto%2.jpg").arg(radice).arg(i, 4, 10, QLatin1Char('0')),
                    byte))
            return false;
    }
    return true;
}

// One hash over every file's relative name and bytes, in name order.
QByteArray Impronta(const QString& radice) {
    QStringList nomi;
    QDirIterator it(radice, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        nomi.append(QDir(radice).relativeFilePath(it.next()));
    nomi.sort();
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& nome : nomi) {
        QFile file(radice + QLatin1Char('/') + nome);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        h.addData(nome.toUtf8());
        h.addData(file.readAll());
    }
    return h.result();
}

QStringList FileDi(const QString& radice) {
    QStringList r;
    const QStringList nomi = QDir(radice).entryList(QDir::Files, QDir::Name);
    for (const QString& n : nomi)
        r.append(radice + QLatin1Char('/') + n);
    return r;
}

// Back to the event loop between two clicks: what was posted runs, deferred deletes included
// (the folder view's model goes there once the list is shown).
void Rientra() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double Secondi(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

bool Processo(const QString& programma, const QStringList& argomenti, const QByteArray& ingresso,
              const QString& casa = {}) {
    QProcess p;
    if (!casa.isEmpty()) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_DATA_HOME"), casa);
        p.setProcessEnvironment(ambiente);
    }
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(programma, argomenti);
    if (!p.waitForStarted())
        return false;
    p.write(ingresso);
    p.closeWriteChannel();
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The window in folder mode on cartella, listed: the number of entries, and the seconds of the
// Continua that lists (the mode's own start, with its folder chooser, is not timed).
int Elenca(Frm_Principale& f, bool cripta, const QString& cartella, bool sottocartelle,
           double* secondi = nullptr) {
    if (cripta)
        f.Cmd_Cripta_Cartella_Click();
    else
        f.Cmd_Decripta_Cartella_Click();
    f.Dir1->ImpostaPath(cartella);
    f.ChkSubFolders->setChecked(sottocartelle);
    QElapsedTimer t;
    t.start();
    f.Cmd_Continua_Click();
    if (secondi)
        *secondi = static_cast<double>(t.nsecsElapsed()) / 1e9;
    Rientra();
    return f.List1->count();
}

// The listed folder run through the password dialog; back to idle afterwards.
bool Esegui(Frm_Principale& f, bool cripta) {
    f.Cmd_Continua_Click();
    Frm_Password2* d = finestre::SeCaricata<Frm_Password2>();
    if (!d)
        return false;
    d->Txt_Password->setText(Password);
    if (cripta)
        d->Txt_Conferma->setText(Password);
    d->Cmd_OK_Click();
    const bool finito = f.Cmd_Annulla->text() == QLatin1String("OK");
    f.Cmd_Annulla_Click();
    Rientra();
    return finito;
}

} // namespace

int main(int argc, char* argv[]) {
    // Read while it runs, even into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList argomenti = QCoreApplication::arguments();
    // In memory unless told otherwise: on a disk the runs measure its flushes (one per file
    // deleted), the same for the window and klavo-cli, and take minutes.
    const QString memoria = QStringLiteral("/dev/shm");
    const QString base = argomenti.size() > 1              ? argomenti[1]
                         : QFileInfo(memoria).isWritable() ? memoria
                                                           : QDir::tempPath();
    const int giri = argomenti.size() > 2 ? std::max(1, argomenti[2].toInt()) : 3;
    const bool soloElenco = argomenti.size() > 3 && argomenti[3] == QLatin1String("elenco");
    QTemporaryDir cartella(base + QStringLiteral("/bench_cartella-XXXXXX"));
    if (!cartella.isValid())
        return 1;

    PiattaformaProva piattaforma;
    CartellaWindows = piattaforma.CartellaWindows();
    AlgoritmoCodifica = QStringLiteral("Sicuro");
    EliminaFileOrigine = true;
    Frm_Principale& f = finestre::Finestra<Frm_Principale>();
    f.show();

    const QString albero = cartella.filePath(QStringLiteral("Albero"));
    const QString grandi = cartella.filePath(QStringLiteral("Foto"));
    const QString casaCli = cartella.filePath(QStringLiteral("dati-cli"));
    QElapsedTimer t;
    t.start();
    if (!CreaAlbero(albero) || (!soloElenco && (!CreaGrandi(grandi) || !QDir().mkpath(casaCli))))
        return 1;
    std::printf("Preparazione (30.000 file + 1.000 x 64 KiB): %.2f s, in %s\n", Secondi(t),
                qPrintable(cartella.path()));

    std::map<std::string, std::vector<double>> tempi;
    // Warm-up: the first walk reads the tree's metadata into the cache.
    Processo(QStringLiteral("find"), {albero, QStringLiteral("-type"), QStringLiteral("f")}, {});
    for (int g = 0; g < giri; ++g) {
        t.start();
        if (!Processo(QStringLiteral("find"),
                      {albero, QStringLiteral("-type"), QStringLiteral("f")}, {}))
            return 1;
        tempi["find -type f"].push_back(Secondi(t));
        // What the listing does for each file: its length too.
        t.start();
        if (!Processo(QStringLiteral("find"),
                      {albero, QStringLiteral("-type"), QStringLiteral("f"),
                       QStringLiteral("-size"), QStringLiteral("+1c")},
                      {}))
            return 1;
        tempi["find -type f -size +1c"].push_back(Secondi(t));

        QStringList voci;
        t.start();
        AggiungiFile(albero, albero, true, true, voci, [](qsizetype) {});
        tempi["AggiungiFile"].push_back(Secondi(t));
        if (voci.size() != CartelleAlto * CartelleSotto * FilePerCartella)
            return 1;

        double continua = 0;
        const int n = Elenca(f, true, albero, true, &continua);
        tempi["Continua nella finestra"].push_back(continua);
        f.Cmd_Annulla_Click();
        Rientra();
        std::printf("  giro %d: find %.3f s, AggiungiFile %.3f s, Continua %.3f s\n", g + 1,
                    tempi["find -type f"].back(), tempi["AggiungiFile"].back(), continua);
        if (n != CartelleAlto * CartelleSotto * FilePerCartella)
            return 1;
    }
    const double find = Mediana(tempi["find -type f"]);
    // The same work as the listing: each file's length read.
    const double findLunghezza = Mediana(tempi["find -type f -size +1c"]);
    std::printf("\nElenco di 30.000 file in 100 sottocartelle, %d giri, mediana (migliore):\n",
                giri);
    for (const char* nome :
         {"find -type f", "find -type f -size +1c", "AggiungiFile", "Continua nella finestra"})
        std::printf("  %-34s %7.3f s (%.3f)  %5.2f volte find, %5.2f volte find -size\n", nome,
                    Mediana(tempi[nome]), *std::min_element(tempi[nome].begin(), tempi[nome].end()),
                    Mediana(tempi[nome]) / find, Mediana(tempi[nome]) / findLunghezza);
    if (soloElenco) {
        finestre::ScaricaTutte();
        return 0;
    }

    const QByteArray originale = Impronta(grandi);
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli");
    const QByteArray riga = Password.toUtf8() + '\n';
    // One folder run through the window, timed from the second Continua to the finished list.
    const auto finestra = [&](bool cripta, const char* nome) {
        if (Elenca(f, cripta, grandi, false) != FileGrandi)
            return false;
        t.start();
        if (!Esegui(f, cripta))
            return false;
        tempi[nome].push_back(Secondi(t));
        return true;
    };
    // The same files through klavo-cli, with the member's switch, sources deleted.
    const auto perCli = [&](bool cripta, const QString& membro, const std::string& nome) {
        QStringList comando{cripta ? QStringLiteral("cripta") : QStringLiteral("decripta")};
        if (cripta)
            comando.append(membro);
        comando.append(QStringLiteral("-e"));
        t.start();
        if (!Processo(cli, comando + FileDi(grandi), riga, casaCli))
            return false;
        tempi[nome].push_back(Secondi(t));
        return true;
    };
    struct Membro {
        const char* algoritmo;
        const char* opzione;
    };
    const Membro membri[] = {{"Sicuro", "-s"}, {"Forte", "-f"}};
    for (int g = 0; g < giri; ++g)
        for (const Membro& m : membri) {
            AlgoritmoCodifica = QString::fromLatin1(m.algoritmo);
            const std::string suffisso = std::string(" ") + m.algoritmo;
            const std::string cf = "cripta finestra" + suffisso,
                              df = "decripta finestra" + suffisso;
            const std::string cc = "cripta klavo-cli" + suffisso,
                              dc = "decripta klavo-cli" + suffisso;
            if (!finestra(true, cf.c_str()) || !finestra(false, df.c_str()))
                return 1;
            if (Impronta(grandi) != originale) {
                std::fprintf(stderr,
                             "%s: i file decriptati nella finestra non sono gli originali\n",
                             m.algoritmo);
                return 1;
            }
            if (!perCli(true, QString::fromLatin1(m.opzione), cc) || !perCli(false, {}, dc))
                return 1;
            if (Impronta(grandi) != originale) {
                std::fprintf(stderr, "%s: i file decriptati da klavo-cli non sono gli originali\n",
                             m.algoritmo);
                return 1;
            }
            std::printf("  giro %d, %-6s: cripta finestra %.3f s, klavo-cli %.3f s; decripta "
                        "finestra %.3f s, klavo-cli %.3f s\n",
                        g + 1, m.algoritmo, tempi[cf].back(), tempi[cc].back(), tempi[df].back(),
                        tempi[dc].back());
        }
    AlgoritmoCodifica = QStringLiteral("Sicuro");
    std::printf("\n1.000 file da 64 KiB, originali eliminati, %d giri, mediana (migliore); tornati "
                "identici byte per byte:\n",
                giri);
    for (const Membro& m : membri)
        for (const char* operazione : {"cripta", "decripta"}) {
            const std::string suffisso = std::string(" ") + m.algoritmo;
            const std::string daFinestra = operazione + std::string(" finestra") + suffisso;
            const std::string perRiga = operazione + std::string(" klavo-cli") + suffisso;
            for (const std::string& nome : {daFinestra, perRiga}) {
                const std::vector<double>& v = tempi[nome];
                std::printf("  %-34s %7.3f s (%.3f)  %6.0f file/s", nome.c_str(), Mediana(v),
                            *std::min_element(v.begin(), v.end()), FileGrandi / Mediana(v));
                if (nome == daFinestra)
                    std::printf("  %.2f volte klavo-cli", Mediana(v) / Mediana(tempi[perRiga]));
                std::printf("\n");
            }
        }
    finestre::ScaricaTutte();
    return 0;
}
