// Times klavo-cli on many small files (30,000 of 32 bytes by default, or the number given first,
// in 30 sub-folders of a folder given second, else a temporary one), over a number of rounds
// (the third, 5 by default), interleaved: Sicuro and Forte without -e, beside tar followed by
// age -p on the same tree (age reads its passphrase from a terminal only: it gets a
// pseudo-terminal), then Sicuro and Forte with -e, each output forced to disk before its source
// goes, beside the same tar and age with the archive forced to disk. Medians and ratios.

#include "tools/Misure.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

#include <unistd.h>

namespace {

const QString Password = QStringLiteral("Prova di velocità 2026");
constexpr int Cartelle = 30;

bool CreaAlbero(const QString& radice, int file) {
    QDir().mkpath(radice);
    for (int i = 0; i < file; ++i) {
        const QString cartella = radice + QStringLiteral("/c%1").arg(i % Cartelle);
        if (i < Cartelle && !QDir().mkpath(cartella))
            return false;
        QFile f(cartella + QStringLiteral("/f%1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write("abcdefghijklmnopqrstuvwxyz012345") != 32)
            return false;
    }
    return true;
}

QStringList FileDi(const QString& radice) {
    QStringList file;
    for (int c = 0; c < Cartelle; ++c) {
        const QString cartella = radice + QStringLiteral("/c%1").arg(c);
        for (const QString& nome : QDir(cartella).entryList(QDir::Files))
            file.append(cartella + QLatin1Char('/') + nome);
    }
    return file;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int quanti = a.size() > 1 ? a[1].toInt() : 30000;
    QTemporaryDir temporanea(a.size() > 2 ? a[2] + QStringLiteral("/piccoli-XXXXXX")
                                          : QDir::tempPath() + QStringLiteral("/piccoli-XXXXXX"));
    const int giri = a.size() > 3 ? a[3].toInt() : 5;
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli");
    const bool age = !QStandardPaths::findExecutable(QStringLiteral("age")).isEmpty();
    const QString radice = temporanea.filePath(QStringLiteral("albero"));
    const QString archivio = temporanea.filePath(QStringLiteral("albero.tar"));
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), temporanea.filePath(QStringLiteral("dati")));
    if (!CreaAlbero(radice, quanti))
        return 1;
    const QByteArray password = Password.toUtf8() + '\n';

    // The tree back as it was before each round: outputs removed, sources written again, and
    // nothing left to write back, which would otherwise slow whichever run comes next.
    const auto ripristina = [&] {
        QDir(radice).removeRecursively();
        CreaAlbero(radice, quanti);
        QFile::remove(archivio);
        QFile::remove(archivio + QStringLiteral(".age"));
        sync();
    };
    const auto klavo = [&](const QString& algoritmo, bool elimina) {
        QStringList argomenti{QStringLiteral("cripta"), algoritmo};
        if (elimina)
            argomenti.append(QStringLiteral("-e"));
        argomenti += FileDi(radice);
        return [=] { klavo::misure::Esegui(cli, argomenti, password, ambiente); };
    };
    const auto tarAge = [&](bool durevole) {
        return [&, durevole] {
            klavo::misure::Esegui(QStringLiteral("tar"),
                                  {QStringLiteral("-cf"), archivio, QStringLiteral("-C"),
                                   temporanea.path(), QStringLiteral("albero")});
            klavo::misure::Age({QStringLiteral("-p"), QStringLiteral("-o"),
                                archivio + QStringLiteral(".age"), archivio},
                               Password, 2, durevole);
        };
    };
    struct Prova {
        const char* nome;
        std::function<void()> passo;
    };
    std::vector<Prova> prove{{"klavo-cli -s", klavo(QStringLiteral("-s"), false)},
                             {"klavo-cli -f", klavo(QStringLiteral("-f"), false)},
                             {"klavo-cli -s -e", klavo(QStringLiteral("-s"), true)},
                             {"klavo-cli -f -e", klavo(QStringLiteral("-f"), true)}};
    if (age) {
        prove.push_back({"tar, age -p", tarAge(false)});
        prove.push_back({"tar, age -p, fsync", tarAge(true)});
    }
    std::map<std::string, std::vector<double>> tempi;
    for (int g = 0; g < giri; ++g)
        for (const Prova& p : prove)
            tempi[p.nome].push_back(klavo::misure::Misura(1, p.passo, ripristina));

    std::printf("%d file di 32 byte in %d cartelle, %d giri (mediane)\n", quanti, Cartelle, giri);
    const auto mediana = [&](const char* nome) { return klavo::misure::Mediana(tempi[nome]); };
    for (const Prova& p : prove)
        std::printf("  %-20s %8.0f ms\n", p.nome, mediana(p.nome));
    if (age) {
        std::printf("  klavo-cli -s / tar+age      %.2fx\n",
                    mediana("klavo-cli -s") / mediana("tar, age -p"));
        std::printf("  klavo-cli -f / tar+age      %.2fx\n",
                    mediana("klavo-cli -f") / mediana("tar, age -p"));
        std::printf("  klavo-cli -s -e / tar+age+fsync %.2fx\n",
                    mediana("klavo-cli -s -e") / mediana("tar, age -p, fsync"));
        std::printf("  klavo-cli -f -e / tar+age+fsync %.2fx\n",
                    mediana("klavo-cli -f -e") / mediana("tar, age -p, fsync"));
    } else {
        std::printf("  (age non installato: apt install age)\n");
    }
    std::fflush(stdout);
    return 0;
}
