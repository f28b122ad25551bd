#pragma once

// The Italian words that the strength estimator knows, compiled into the program at build time by
// tools/crea_dizionario from resources/parole/ and Debian's witalian list: a short list ranked by
// how often a person picks each word, and the whole dictionary as a sorted set of fingerprints
// (no word of it is kept, only whether a text is one).

#include <QtGlobal>

#include <cstddef>
#include <string_view>

namespace klavo::dizionario {

// What a ranked word is: the reason the estimator gives when a password leans on it.
enum class Categoria : char { Comune = 'c', Squadra = 's', Citta = 't', Nome = 'n' };

// The ranked words, lower case, the likeliest first, ended by a null pointer as the estimator's
// library wants its user dictionary; Categorie holds one Categoria per word.
extern const char* const ParoleClassificate[];
extern const char Categorie[];
extern const std::size_t NumeroParoleClassificate;

// Fingerprints of every dictionary word (lower case, with and without its accents), ascending.
extern const quint64 Impronte[];
extern const std::size_t NumeroImpronte;
// How many words the fingerprints stand for, the guesses a single word costs.
extern const std::size_t NumeroParoleDizionario;

// FNV-1a over the word's UTF-8 bytes, as the build tool computed it.
constexpr quint64 Impronta(std::string_view parola) {
    quint64 h = 14695981039346656037ull;
    for (const char c : parola) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace klavo::dizionario
