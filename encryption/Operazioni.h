#pragma once

// The runs that the password dialog and klavo-cli make over their files: one to encrypt a list
// of paths and one to decrypt it, with the options given as a value and an interlocutor for the
// questions, the progress, each file's result and a cancel. What a name says (algorithm, check
// block or Anti Brute-Force), the password check and the length of the data area are decided
// here, once for every caller; nothing here reads or sets a program-wide variable, so a run may
// go on a worker thread while the windows keep their mirror of the options.

#include "encryption/BloccoControllo.h"
#include "encryption/Codifica.h"

#include <QStringList>

#include <optional>

namespace klavo::operazioni {

struct Opzioni {
    // Encrypting: the algorithm and Anti Brute-Force. Decrypting reads both from each name.
    Algoritmo algoritmo = AlgoritmoPredefinito;
    bool antiBruteForce = false;
    bool eliminaOrigine = false;
    // Every output forced to disk before it takes its name, even when its source stays.
    bool durevole = false;
    // Each file reports the progress of its chunks, as in a single-file run.
    bool avanzamentoPezzi = false;
};

enum class Stato {
    // The routine ran on the file; its Esito says what it did.
    Criptato,
    Decriptato,
    // The password is not the file's: nothing written.
    PasswordNonValida,
    // The password could not be checked (the check block or the header unreadable or damaged):
    // told through Mostra, nothing written.
    ControlloNonRiuscito,
    // The suffix's letters are none of Klavo's: the file is left alone.
    NomeNonRiconosciuto,
    // A Forte header asks a high cost and the run has not consented: nothing derived.
    CostoRifiutato,
};

struct Risultato {
    Stato stato;
    Esito esito = Esito::Fatto;
};

class Interlocutore : public klavo::Interlocutore {
public:
    // Before file i of the list; decrypting, whether its name makes it an Anti Brute-Force file.
    virtual void Inizio(qsizetype indice, bool antiBruteForce) = 0;
    virtual void Fine(qsizetype indice, const Risultato& risultato) = 0;
    // Asked before each file: true ends the run there, the rest left as it is.
    virtual bool Annullato() { return false; }
};

// One encryption run. The check block of Tmp.dl_ is prepared when the run starts, unless no file
// of it appends one (Anti Brute-Force, Forte), read back once for all its files, and removed when
// the run ends.
class Cifratura {
public:
    // Throws Errore when the check block cannot be prepared or read back.
    Cifratura(const QString& password, const Opzioni& opzioni);
    Cifratura(const Cifratura&) = delete;
    Cifratura& operator=(const Cifratura&) = delete;

    // Encrypts the files in order; may be called again for more files of the same run.
    void Esegui(const QStringList& file, Interlocutore& io, forte::Corsa& corsa);

private:
    QString password_;
    Opzioni opzioni_;
    std::optional<BloccoCorsa> blocco_;
    QByteArray coda_;
};

// Decrypts the files in order, each by the letters of its name.
void Decripta(const QStringList& file, const QString& password, const Opzioni& opzioni,
              Interlocutore& io, forte::Corsa& corsa);

} // namespace klavo::operazioni
