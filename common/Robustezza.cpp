#include "common/Robustezza.h"

#include "common/DizionarioItaliano.h"
#include "common/Segreto.h"

#include <QRegularExpression>

#include <sodium.h>
#include <zxcvbn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace klavo::robustezza {

namespace {

// A password's bytes, null-ended for the library, wiped when done.
class Byte {
public:
    explicit Byte(const QString& testo) {
        const QByteArray utf8 = testo.toUtf8();
        byte_.assign(utf8.begin(), utf8.end());
        byte_.push_back('\0');
        // The QByteArray is a temporary Qt copy: wiped too, through its own buffer.
        sodium_memzero(const_cast<char*>(utf8.constData()), static_cast<std::size_t>(utf8.size()));
    }
    ~Byte() { sodium_memzero(byte_.data(), byte_.size()); }
    Byte(const Byte&) = delete;
    Byte& operator=(const Byte&) = delete;
    const char* Dati() const { return byte_.data(); }
    std::size_t Dimensione() const { return byte_.size() - 1; }

private:
    std::vector<char> byte_;
};

Motivo DaCategoria(dizionario::Categoria categoria) {
    switch (categoria) {
    case dizionario::Categoria::Squadra:
        return Motivo::Squadra;
    case dizionario::Categoria::Citta:
        return Motivo::Citta;
    case dizionario::Categoria::Nome:
        return Motivo::Nome;
    case dizionario::Categoria::Comune:
        break;
    }
    return Motivo::ParolaComune;
}

// The characters that stand for a letter in zxcvbn's substitutions ("p4ssw0rd").
bool Uguale(char c, char lettera) {
    static const char* const sostituti[26] = {"4@", "8",  "({[<", "", "3", "",  "69", "", "1!|",
                                              "",   "",   "1|7",  "", "",  "0", "",   "", "",
                                              "$5", "+7", "",     "", "",  "%", "",   "2"};
    const auto l = static_cast<unsigned char>(lettera);
    if (static_cast<unsigned char>(c) == l ||
        (c >= 'A' && c <= 'Z' && static_cast<unsigned char>(c - 'A' + 'a') == l))
        return true;
    return l >= 'a' && l <= 'z' && c != '\0' && std::strchr(sostituti[l - 'a'], c);
}

// The word (lower case) read in the bytes, letter case and substitutions allowed.
bool CorrisponteA(QByteArrayView testo, qsizetype da, const char* parola) {
    for (qsizetype j = 0; parola[j]; ++j)
        if (da + j >= testo.size() || !Uguale(testo[da + j], parola[j]))
            return false;
    return true;
}

bool Corrisponde(QByteArrayView parte, const char* parola) {
    return static_cast<qsizetype>(std::strlen(parola)) == parte.size() &&
           CorrisponteA(parte, 0, parola);
}

// The ranked words by their first byte.
const std::array<std::vector<std::size_t>, 256>& PerIniziale() {
    static const auto indice = [] {
        std::array<std::vector<std::size_t>, 256> i;
        for (std::size_t n = 0; n < dizionario::NumeroParoleClassificate; ++n)
            i[static_cast<unsigned char>(dizionario::ParoleClassificate[n][0])].push_back(n);
        return i;
    }();
    return indice;
}

// The ranks of the ranked words found anywhere in the bytes, ascending.
std::vector<std::size_t> ParolePresenti(QByteArrayView testo) {
    const auto& indice = PerIniziale();
    std::vector<bool> trovate(dizionario::NumeroParoleClassificate);
    for (qsizetype da = 0; da < testo.size(); ++da)
        for (int iniziale = 0; iniziale < 256; ++iniziale) {
            if (indice[static_cast<std::size_t>(iniziale)].empty() ||
                !Uguale(testo[da], static_cast<char>(iniziale)))
                continue;
            for (const std::size_t n : indice[static_cast<std::size_t>(iniziale)])
                if (!trovate[n] && CorrisponteA(testo, da, dizionario::ParoleClassificate[n]))
                    trovate[n] = true;
        }
    std::vector<std::size_t> ranghi;
    for (std::size_t n = 0; n < trovate.size(); ++n)
        if (trovate[n])
            ranghi.push_back(n);
    return ranghi;
}

struct Voce {
    const char* parola;
    std::size_t rango; // its place in the whole user dictionary
    Motivo motivo;
};

Motivo MotivoCorrispondenza(int tipo) {
    switch (tipo) {
    case DICTIONARY_MATCH:
    case DICT_LEET_MATCH:
    case USER_MATCH:
    case USER_LEET_MATCH:
        return Motivo::ParolaComune;
    case REPEATS_MATCH:
        return Motivo::Ripetizione;
    case SEQUENCE_MATCH:
        return Motivo::Sequenza;
    case SPATIAL_MATCH:
        return Motivo::Tasti;
    case DATE_MATCH:
        return Motivo::Data;
    case YEAR_MATCH:
        return Motivo::Anno;
    default:
        return Motivo::Nessuno;
    }
}

bool NelDizionario(const QString& parola) {
    QString minuscola = parola.toLower();
    QByteArray utf8 = minuscola.toUtf8();
    const quint64 h = dizionario::Impronta(std::string_view(utf8.constData(), utf8.size()));
    Cancella(utf8);
    Cancella(minuscola);
    return std::binary_search(dizionario::Impronte,
                              dizionario::Impronte + dizionario::NumeroImpronte, h);
}

double BitLibreria(const QString& testo) {
    if (testo.isEmpty())
        return 0;
    const Byte b(testo);
    return ZxcvbnMatch(b.Dati(), nullptr, nullptr);
}

// The bits of the letters' case: none for all lower, one for the first or all upper, else one
// per capital letter as a guess of where they stand.
double BitMaiuscole(const QString& lettere) {
    int maiuscole = 0;
    for (const QChar c : lettere)
        maiuscole += c.isUpper() ? 1 : 0;
    if (maiuscole == 0)
        return 0;
    if (maiuscole == lettere.size() || (maiuscole == 1 && lettere.front().isUpper()))
        return 1;
    return maiuscole * std::log2(static_cast<double>(lettere.size()));
}

struct Tetto {
    double bit;
    Motivo motivo;
};

// When the password is one word of the dictionary or two (with digits or signs before or after
// them, a blank or a sign between them), the guesses that a list of the whole dictionary needs;
// zxcvbn would take such a word for random letters.
std::optional<Tetto> TettoNucleo(const QString& password, QString& nucleo, QString& a, QString& b);

std::optional<Tetto> TettoDizionario(const QString& password) {
    // The pieces of the password taken apart are wiped once looked up.
    QString nucleo, a, b;
    const std::optional<Tetto> tetto = TettoNucleo(password, nucleo, a, b);
    Cancella(nucleo);
    Cancella(a);
    Cancella(b);
    return tetto;
}

std::optional<Tetto> TettoNucleo(const QString& password, QString& nucleo, QString& a, QString& b) {
    qsizetype inizio = 0;
    qsizetype fine = password.size();
    while (inizio < fine && !password[inizio].isLetter())
        ++inizio;
    while (fine > inizio && !password[fine - 1].isLetter())
        --fine;
    nucleo = password.mid(inizio, fine - inizio);
    if (nucleo.size() < 3)
        return std::nullopt;
    const double parola = std::log2(static_cast<double>(dizionario::NumeroParoleDizionario));
    const double contorno = BitLibreria(password.left(inizio)) + BitLibreria(password.mid(fine)) +
                            (inizio > 0 && fine < password.size() ? 1 : 0);

    static const QRegularExpression separatore(QStringLiteral("^(\\w+)[ ._-](\\w+)$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch due = separatore.match(nucleo);
    if (due.hasMatch()) {
        a = due.captured(1);
        b = due.captured(2);
        if (a.size() >= 2 && b.size() >= 2 && NelDizionario(a) && NelDizionario(b))
            return Tetto{2 * parola + 2 + BitMaiuscole(a + b) + contorno, Motivo::DueParole};
        return std::nullopt;
    }
    for (const QChar c : nucleo)
        if (!c.isLetter())
            return std::nullopt;
    if (NelDizionario(nucleo))
        return Tetto{parola + BitMaiuscole(nucleo) + contorno, Motivo::ParolaDizionario};
    for (qsizetype i = 3; i + 3 <= nucleo.size(); ++i) {
        Cancella(a);
        a = nucleo.left(i);
        if (!NelDizionario(a))
            continue;
        b = nucleo.mid(i);
        if (NelDizionario(b))
            return Tetto{2 * parola + 1 + BitMaiuscole(nucleo) + contorno, Motivo::DueParole};
    }
    return std::nullopt;
}

struct Stima {
    double bit = 0;
    Motivo motivo = Motivo::Nessuno;
    int lunghezza = 0; // of the pattern that names the reason
};

// The library's estimate with these words as its user dictionary, each word's bits those of its
// true rank.
Stima Stimare(QByteArrayView testo, const std::vector<Voce>& voci) {
    std::vector<const char*> elenco;
    for (const Voce& voce : voci)
        elenco.push_back(voce.parola);
    elenco.push_back(nullptr);
    Stima stima;
    ZxcMatch_t* info = nullptr;
    // testo is the null-ended password of a Byte.
    stima.bit = ZxcvbnMatch(testo.data(), elenco.data(), &info);
    // The longest pattern the library found names the reason.
    for (const ZxcMatch_t* m = info; m; m = m->Next) {
        const int tipo = static_cast<int>(m->Type) & ~MULTIPLE_MATCH;
        Motivo motivo = MotivoCorrispondenza(tipo);
        if (tipo == USER_MATCH || tipo == USER_LEET_MATCH) {
            const QByteArrayView parte = testo.sliced(m->Begin, m->Length);
            const auto voce = std::find_if(voci.begin(), voci.end(), [&](const Voce& x) {
                return Corrisponde(parte, x.parola);
            });
            if (voce != voci.end()) {
                motivo = voce->motivo;
                const auto posto = static_cast<double>(voce - voci.begin());
                if (!(static_cast<int>(m->Type) & MULTIPLE_MATCH))
                    stima.bit +=
                        std::log2(static_cast<double>(voce->rango) + 1) - std::log2(posto + 1);
            }
        }
        if (motivo == Motivo::Nessuno || m->Length <= stima.lunghezza)
            continue;
        stima.lunghezza = m->Length;
        stima.motivo = motivo;
    }
    ZxcvbnFreeInfo(info);
    return stima;
}

} // namespace

int Punteggio(double bit) {
    if (bit < 10)
        return 0;
    if (bit < 20)
        return 1;
    if (bit < 26.6)
        return 2;
    if (bit < 33.2)
        return 3;
    return 4;
}

QString Giudizio(int punteggio) {
    static const char* const giudizi[] = {"Molto debole", "Debole", "Sufficiente", "Buona",
                                          "Ottima"};
    return QString::fromLatin1(giudizi[std::clamp(punteggio, 0, 4)]);
}

QString Ragione(Motivo motivo) {
    switch (motivo) {
    case Motivo::Nessuno:
        return {};
    case Motivo::Corta:
        return QStringLiteral("troppo corta");
    case Motivo::ParolaComune:
        return QStringLiteral("parola comune");
    case Motivo::Squadra:
        return QStringLiteral("nome di una squadra");
    case Motivo::Citta:
        return QStringLiteral("nome di una città");
    case Motivo::Nome:
        return QStringLiteral("nome proprio");
    case Motivo::ParolaDizionario:
        return QStringLiteral("parola del dizionario");
    case Motivo::DueParole:
        return QStringLiteral("due parole del dizionario");
    case Motivo::Tasti:
        return QStringLiteral("sequenza di tasti");
    case Motivo::Sequenza:
        return QStringLiteral("sequenza di caratteri");
    case Motivo::Ripetizione:
        return QStringLiteral("caratteri ripetuti");
    case Motivo::Data:
        return QStringLiteral("data");
    case Motivo::Anno:
        return QStringLiteral("anno");
    case Motivo::DatiPersonali:
        return QStringLiteral("nome utente o del sito");
    }
    return {};
}

QString Valutazione::Giudizio() const {
    return robustezza::Giudizio(punteggio);
}

QString Valutazione::Ragione() const {
    return robustezza::Ragione(motivo);
}

QStringList ParoleDi(const QString& testo) {
    static const QRegularExpression separatori(QStringLiteral("[^\\w]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QStringList generiche = {
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("www"),
        QStringLiteral("com"),  QStringLiteral("org"),   QStringLiteral("net"),
        QStringLiteral("html"), QStringLiteral("index"), QStringLiteral("login")};
    QStringList parole;
    const QString intero = testo.trimmed().toLower();
    if (intero.size() >= 3)
        parole.append(intero);
    for (const QString& parte : intero.split(separatori, Qt::SkipEmptyParts))
        if (parte.size() >= 3 && !generiche.contains(parte) && !parole.contains(parte))
            parole.append(parte);
    return parole;
}

Valutazione Valuta(const QString& password, const QStringList& personali, Dizionari dizionari) {
    Valutazione v;
    if (password.isEmpty())
        return v;
    const Byte b(password);
    const QByteArrayView testo(b.Dati(), static_cast<qsizetype>(b.Dimensione()));

    // The user dictionary as the library reads it: the person's own words, then the ranked
    // Italian words. The library scans it whole at every position (2 us a word at 64
    // characters), so it gets only the words that occur in the password, each later given back
    // the bits of its true rank: the library's bits for a word are log2(rank + 1).
    std::vector<QByteArray> propri;
    for (const QString& p : personali)
        if (!p.isEmpty())
            propri.push_back(p.toLower().toUtf8());
    std::vector<Voce> voci;
    for (std::size_t i = 0; i < propri.size(); ++i)
        voci.push_back({propri[i].constData(), i, Motivo::DatiPersonali});
    if (dizionari == Dizionari::Italiani)
        for (const std::size_t i : ParolePresenti(testo))
            voci.push_back(
                {dizionario::ParoleClassificate[i], propri.size() + i,
                 DaCategoria(static_cast<dizionario::Categoria>(dizionario::Categorie[i]))});
    // With the words taken out of their order the library may pick a path that their true
    // ranks make dearer than one without them: the cheaper of the two estimates stands.
    const auto soloPropri = voci.begin() + static_cast<std::ptrdiff_t>(propri.size());
    Stima stima = Stimare(testo, {voci.begin(), soloPropri});
    if (soloPropri != voci.end())
        stima = std::min(stima, Stimare(testo, voci),
                         [](const Stima& x, const Stima& y) { return x.bit < y.bit; });
    v.bit = stima.bit;
    v.motivo = stima.motivo;
    const int lunghezza = stima.lunghezza;
    // A pattern over less than half of it says little of the whole.
    if (2 * static_cast<std::size_t>(lunghezza) < b.Dimensione())
        v.motivo = Motivo::Nessuno;

    if (dizionari == Dizionari::Italiani)
        if (const auto tetto = TettoDizionario(password); tetto && tetto->bit < v.bit)
            v = {0, tetto->bit, tetto->motivo};
    v.punteggio = Punteggio(v.bit);
    if (v.motivo == Motivo::Nessuno && password.size() < 8)
        v.motivo = Motivo::Corta;
    if (v.punteggio == 4)
        v.motivo = Motivo::Nessuno;
    return v;
}

} // namespace klavo::robustezza
