#pragma once

// A secret that Klavo's own code holds (a password, a key): kept in memory that libsodium locks
// out of swap and guards, and wiped when it is freed. Qt's strings that carried it on the way
// in are wiped with Cancella once copied.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace klavo {

class Segreto {
public:
    Segreto() = default;
    explicit Segreto(QByteArrayView byte);
    // The text's UTF-8 bytes.
    static Segreto DaTesto(const QString& testo);
    // Zeroed room for a secret to be written in (a derived key).
    static Segreto Spazio(qsizetype dimensione);
    ~Segreto();
    Segreto(Segreto&& altro) noexcept;
    Segreto& operator=(Segreto&& altro) noexcept;
    Segreto(const Segreto&) = delete;
    Segreto& operator=(const Segreto&) = delete;

    const char* Dati() const { return dati_; }
    unsigned char* Byte() { return reinterpret_cast<unsigned char*>(dati_); }
    const unsigned char* Byte() const { return reinterpret_cast<const unsigned char*>(dati_); }
    qsizetype Dimensione() const { return dimensione_; }
    QByteArrayView Vista() const { return {dati_, dimensione_}; }
    bool Vuoto() const { return dimensione_ == 0; }

private:
    char* dati_ = nullptr;
    qsizetype dimensione_ = 0;
};

// Makes libsodium ready (once per process); throws std::bad_alloc when it cannot be.
void PreparaSodio();

// Overwrites the characters (bytes) of a string that no other string shares, then empties it.
void Cancella(QString& testo);
void Cancella(QByteArray& byte);

} // namespace klavo
