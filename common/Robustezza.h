#pragma once

// How hard a password is to guess, for a person choosing one: zxcvbn's estimate of the guesses
// (libzxcvbn, in bits) with Italian words beside its English ones, a score from 0 to 4 as zxcvbn
// gives it, and a short Italian reason for a weak one. Nothing of the password is kept.

#include <QString>
#include <QStringList>

namespace klavo::robustezza {

// What a weak password leans on.
enum class Motivo {
    Nessuno,
    Corta,
    ParolaComune,
    Squadra,
    Citta,
    Nome,
    ParolaDizionario,
    DueParole,
    Tasti,
    Sequenza,
    Ripetizione,
    Data,
    Anno,
    DatiPersonali,
};

struct Valutazione {
    int punteggio = 0; // 0 to 4
    double bit = 0;    // log2 of the estimated guesses
    Motivo motivo = Motivo::Nessuno;

    // "Molto debole" ... "Ottima".
    QString Giudizio() const;
    // "parola comune", "nome di una squadra" ...; empty when there is none to give.
    QString Ragione() const;
};

enum class Dizionari {
    Italiani, // zxcvbn's own lists and the Italian words
    SoloInglesi,
};

// personali: words of the person's own (a user name, a site's name) that a guesser tries first.
Valutazione Valuta(const QString& password, const QStringList& personali = {},
                   Dizionari dizionari = Dizionari::Italiani);

// zxcvbn's bands: under 10 bits 0, under 20 1, under 26.6 2, under 33.2 3, else 4.
int Punteggio(double bit);
QString Giudizio(int punteggio);
QString Ragione(Motivo motivo);

// The words of a site's address that a person may have put in its password ("posta.example.it"
// gives "posta" and "example"); the parts of a user name too.
QStringList ParoleDi(const QString& testo);

} // namespace klavo::robustezza
