// Compiles the word lists into C++ sources at build time, so that the program carries them and
// reads no file at run time:
//   crea_dizionario robustezza OUT.cpp COMUNI SQUADRE CITTA NOMI DIZIONARIO
//     the ranked words of the strength estimator and the fingerprints of the whole dictionary;
//   crea_dizionario passphrase OUT.cpp PAROLE
//     the passphrase words, checked: at least 7,776 distinct words of 3-9 letters a-z.
// Lists are UTF-8, one word a line; lines starting with '#' are notes.

#include "common/DizionarioItaliano.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

using namespace klavo;

namespace {

QStringList Leggi(const QString& percorso) {
    QFile file(percorso);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "crea_dizionario: %s non si legge\n", qPrintable(percorso));
        std::exit(1);
    }
    QStringList parole;
    for (const QByteArray& riga : file.readAll().split('\n')) {
        const QString parola = QString::fromUtf8(riga).trimmed();
        if (!parola.isEmpty() && !parola.startsWith(QLatin1Char('#')))
            parole.append(parola);
    }
    return parole;
}

QString SenzaAccenti(const QString& parola) {
    QString senza;
    for (const QChar c : parola.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            senza.append(c);
    return senza;
}

// A C++ string literal of the word: its bytes as octal escapes past ASCII.
std::string Letterale(const QString& parola) {
    std::string s = "\"";
    for (const char c : parola.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\' && c != '?') {
            s += c;
        } else {
            char ottale[8];
            std::snprintf(ottale, sizeof ottale, "\\%03o", b);
            s += ottale;
        }
    }
    return s + "\"";
}

struct Uscita {
    FILE* file;
    explicit Uscita(const char* percorso) : file(std::fopen(percorso, "w")) {
        if (!file) {
            std::fprintf(stderr, "crea_dizionario: %s non si scrive\n", percorso);
            std::exit(1);
        }
        std::fputs("// Written by tools/crea_dizionario at build time: not to be edited.\n", file);
    }
    ~Uscita() {
        if (std::fclose(file) != 0)
            std::exit(1);
    }
};

int Robustezza(char** argomenti) {
    // A word's place in the merged ranking: its place in its own list times how much less often
    // than a common word of that place a person picks it. Clubs and first names are chosen very
    // often, cities a little less; ties go to the list named first.
    struct Lista {
        const char* percorso;
        dizionario::Categoria categoria;
        double peso;
    };
    const Lista liste[] = {{argomenti[1], dizionario::Categoria::Comune, 1.0},
                           {argomenti[2], dizionario::Categoria::Squadra, 2.0},
                           {argomenti[3], dizionario::Categoria::Citta, 4.0},
                           {argomenti[4], dizionario::Categoria::Nome, 2.0}};
    std::multimap<std::pair<double, int>, std::pair<QString, dizionario::Categoria>> classifica;
    int ordineLista = 0;
    for (const Lista& lista : liste) {
        const QStringList parole = Leggi(QString::fromLocal8Bit(lista.percorso));
        for (int i = 0; i < parole.size(); ++i)
            classifica.emplace(std::pair{i * lista.peso, ordineLista},
                               std::pair{parole[i].toLower(), lista.categoria});
        ++ordineLista;
    }
    QStringList classificate;
    std::string categorie;
    QSet<QString> viste;
    for (const auto& [chiave, voce] : classifica) {
        if (viste.contains(voce.first))
            continue;
        viste.insert(voce.first);
        classificate.append(voce.first);
        categorie += static_cast<char>(voce.second);
    }

    std::set<quint64> impronte;
    const QStringList dizionario = Leggi(QString::fromLocal8Bit(argomenti[5]));
    for (const QString& voce : dizionario + classificate) {
        const QString minuscola = voce.toLower();
        for (const QString& forma : {minuscola, SenzaAccenti(minuscola)})
            impronte.insert(dizionario::Impronta(forma.toUtf8().toStdString()));
    }
    if (dizionario.size() < 50000) {
        std::fprintf(stderr, "crea_dizionario: il dizionario ha solo %lld parole\n",
                     static_cast<long long>(dizionario.size()));
        return 1;
    }

    const Uscita uscita(argomenti[0]);
    FILE* f = uscita.file;
    std::fputs("#include \"common/DizionarioItaliano.h\"\n\nnamespace klavo::dizionario {\n\n", f);
    std::fputs("const char* const ParoleClassificate[] = {\n", f);
    for (const QString& parola : classificate)
        std::fprintf(f, "%s,\n", Letterale(parola).c_str());
    std::fputs("nullptr};\n", f);
    std::fprintf(f, "const char Categorie[] = \"%s\";\n", categorie.c_str());
    std::fprintf(f, "const std::size_t NumeroParoleClassificate = %lld;\n\n",
                 static_cast<long long>(classificate.size()));
    std::fputs("const quint64 Impronte[] = {\n", f);
    int colonna = 0;
    for (const quint64 h : impronte)
        std::fprintf(f, "0x%016llxull,%s", static_cast<unsigned long long>(h),
                     ++colonna % 4 == 0 ? "\n" : " ");
    std::fputs("};\n", f);
    std::fprintf(f, "const std::size_t NumeroImpronte = %zu;\n", impronte.size());
    std::fprintf(f, "const std::size_t NumeroParoleDizionario = %lld;\n\n",
                 static_cast<long long>(dizionario.size()));
    std::fputs("} // namespace klavo::dizionario\n", f);
    return 0;
}

int Passphrase(char** argomenti) {
    const QStringList parole = Leggi(QString::fromLocal8Bit(argomenti[1]));
    static const QRegularExpression semplice(QStringLiteral("^[a-z]{3,9}$"));
    QSet<QString> viste;
    for (const QString& parola : parole) {
        if (!semplice.match(parola).hasMatch() || viste.contains(parola)) {
            std::fprintf(stderr, "crea_dizionario: parola non valida o ripetuta: %s\n",
                         qPrintable(parola));
            return 1;
        }
        viste.insert(parola);
    }
    if (parole.size() < 7776) {
        std::fprintf(stderr, "crea_dizionario: solo %lld parole per la Passphrase\n",
                     static_cast<long long>(parole.size()));
        return 1;
    }
    const Uscita uscita(argomenti[0]);
    FILE* f = uscita.file;
    std::fputs("#include \"generator/Passphrase.h\"\n\nnamespace klavo::generatore {\n\n", f);
    std::fputs("const char* const ParolePassphrase[] = {\n", f);
    for (const QString& parola : parole)
        std::fprintf(f, "\"%s\",\n", qPrintable(parola));
    std::fputs("};\n", f);
    std::fprintf(f, "const std::size_t NumeroParolePassphrase = %lld;\n\n",
                 static_cast<long long>(parole.size()));
    std::fputs("} // namespace klavo::generatore\n", f);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "robustezza" && argc == 8)
        return Robustezza(argv + 2);
    if (modo == "passphrase" && argc == 4)
        return Passphrase(argv + 2);
    std::fprintf(stderr, "uso: crea_dizionario robustezza OUT COMUNI SQUADRE CITTA NOMI "
                         "DIZIONARIO | passphrase OUT PAROLE\n");
    return 2;
}
