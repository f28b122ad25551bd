/*
 * Builds and reads the 8-character suffix of encrypted names and maps each algorithm to its
 * settings name and letter. LetteraDi takes the first letter of NomeAlgoritmo, so the letters that
 * NomeCriptato writes are the same ones that AlgoritmoDaLettera and NomeRiconosciuto read back.
 */
#include "encryption/NomiCriptati.h"

#include <QByteArray>

namespace klavo {

namespace {

QChar DallaFine(const QString& nome, qsizetype posizione) {
    // posizione counts from 1 at the last character. The size check keeps the index at 0 or above,
    // so a name of exactly posizione characters gives its first character.
    return nome.size() >= posizione ? nome.at(nome.size() - posizione).toUpper() : QChar();
}

} // namespace

Algoritmo AlgoritmoImpostato(const QString& algoritmoCodifica) {
    if (algoritmoCodifica == QLatin1String("Veloce"))
        return Algoritmo::Veloce;
    return algoritmoCodifica == QLatin1String("Forte") ? Algoritmo::Forte : Algoritmo::Sicuro;
}

QString NomeAlgoritmo(Algoritmo algoritmo) {
    switch (algoritmo) {
    case Algoritmo::Veloce:
        return QStringLiteral("Veloce");
    case Algoritmo::Forte:
        return QStringLiteral("Forte");
    case Algoritmo::Sicuro:
        break;
    }
    return QStringLiteral("Sicuro");
}

QChar LetteraDi(Algoritmo algoritmo) {
    return NomeAlgoritmo(algoritmo).front();
}

Algoritmo AlgoritmoDaLettera(QChar lettera) {
    if (lettera == QLatin1Char('S'))
        return Algoritmo::Sicuro;
    return lettera == QLatin1Char('F') ? Algoritmo::Forte : Algoritmo::Veloce;
}

QString NomeCriptato(const QString& origine, Algoritmo algoritmo, bool antiBruteForce) {
    // Forte always checks the password: its protection letter is always "t".
    const bool senzaControllo = antiBruteForce && algoritmo != Algoritmo::Forte;
    // For example, "a.txt" with Veloce and Anti Brute-Force gives "a.txt.Vff.###", while Forte
    // with Anti Brute-Force gives "a.txt.Fft.###".
    return origine + QLatin1Char('.') + LetteraDi(algoritmo) + QLatin1Char('f') +
           (senzaControllo ? QLatin1Char('f') : QLatin1Char('t')) + EstensioneCriptati;
}

QString NomeOrigine(const QString& criptato) {
    // A name shorter than the suffix gives an empty string rather than a negative length.
    return criptato.first(std::max<qsizetype>(0, criptato.size() - LunghezzaSuffisso));
}

QChar LetteraAlgoritmo(const QString& criptato) {
    // In ".Vft.###" the 7th character from the end is "V" and the 5th is "t".
    return DallaFine(criptato, 7);
}

QChar LetteraProtezione(const QString& criptato) {
    return DallaFine(criptato, 5);
}

bool NomeRiconosciuto(const QString& criptato) {
    const QChar a = LetteraAlgoritmo(criptato);
    const QChar p = LetteraProtezione(criptato);
    if (a == QLatin1Char('F'))
        return p == QLatin1Char('T');
    return (a == QLatin1Char('V') || a == QLatin1Char('S')) &&
           (p == QLatin1Char('T') || p == QLatin1Char('F'));
}

bool FileCriptato(const QString& percorso) {
    return percorso.endsWith(EstensioneCriptati);
}

QByteArray CifreLunghezza(qsizetype lunghezzaBlocco) {
    return QByteArray::number(lunghezzaBlocco).rightJustified(CifreLunghezzaBlocco, '0');
}

} // namespace klavo
