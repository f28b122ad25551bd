/*
 * Carries out encryption and decryption runs file by file. Each file gets a LavoroFile filled from
 * the options and, when decrypting, from the letters of its name; CodificaFile then does the work.
 * The interlocutor receives Inizio before each file and Fine after it, with that file's Risultato.
 * A run stops before the next file as soon as Annullato returns true.
 */
#include "encryption/Operazioni.h"

#include "common/Errore.h"
#include "common/Globali.h"

#include <QFileInfo>

namespace klavo::operazioni {

Cifratura::Cifratura(const QString& password, const Opzioni& opzioni)
    : password_(password), opzioni_(opzioni) {
    // Anti Brute-Force and Forte files carry no check block, so coda_ stays empty for them and
    // nothing is appended.
    const bool senzaBlocco = opzioni.antiBruteForce || opzioni.algoritmo == Algoritmo::Forte;
    blocco_.emplace(password, senzaBlocco);
    // The block that Tmp.dl_ now holds, with its digits, appended to every file of the run.
    if (!senzaBlocco) {
        coda_ = BloccoControllo(password);
        // The two digits follow the block: a block of 20 bytes is appended as those 20 bytes and
        // then "20", matching the layout read back from the file's end.
        coda_ += CifreLunghezza(coda_.size());
    }
}

void Cifratura::Esegui(const QStringList& file, Interlocutore& io, forte::Corsa& corsa) {
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (io.Annullato())
            return;
        // When encrypting, the Anti Brute-Force flag comes from the run's options and is the same
        // for every file.
        io.Inizio(i, opzioni_.antiBruteForce);
        LavoroFile r;
        r.algoritmo = opzioni_.algoritmo;
        r.file = file[i];
        r.singolo = opzioni_.avanzamentoPezzi;
        r.antiBruteForce = opzioni_.antiBruteForce;
        r.eliminaOrigine = opzioni_.eliminaOrigine;
        r.durevole = opzioni_.durevole;
        r.coda = coda_;
        // Every file that reached CodificaFile is reported as Criptato; what actually happened is
        // carried in the Esito it returned.
        io.Fine(i, {Stato::Criptato, CodificaFile(r, password_, io, &corsa)});
    }
}

namespace {

// Wraps the text of a thrown Errore as an error box with an OK button.
Messaggio Avviso(const QString& testo) {
    return {testo, TitoloProgramma, Icona::Errore, Pulsanti::OK, {}};
}

// One file: the letters of its name choose the member and the check; the result says what
// happened.
Risultato DecriptaFile(const QString& file, const QString& password, const Opzioni& opzioni,
                       Interlocutore& io, forte::Corsa& corsa) {
    const QChar a = LetteraAlgoritmo(file);
    const QChar p = LetteraProtezione(file);
    LavoroFile r;
    r.file = file;
    r.cripta = false;
    r.singolo = opzioni.avanzamentoPezzi;
    r.eliminaOrigine = opzioni.eliminaOrigine;
    r.durevole = opzioni.durevole;
    // A Forte file is recognized only with protection letter T. An "F" algorithm letter with any
    // other protection letter falls through to NomeRiconosciuto and is refused.
    if (a == QLatin1Char('F') && p == QLatin1Char('T')) {
        // The header and first chunk first: a wrong password is told apart from a failure, and
        // the key it derives serves the decryption.
        const forte::Esito verifica = forte::Verifica(file, password, corsa);
        switch (verifica.risultato) {
        case forte::Risultato::Fatto:
            break;
        case forte::Risultato::PasswordODanni:
            return {Stato::PasswordNonValida};
        case forte::Risultato::CostoElevato:
            return {Stato::CostoRifiutato};
        default:
            // Any other verification outcome is shown to the user, and nothing is written.
            io.Mostra(MessaggioForte(verifica, file));
            return {Stato::ControlloNonRiuscito};
        }
        r.algoritmo = Algoritmo::Forte;
        return {Stato::Decriptato, CodificaFile(r, password, io, &corsa)};
    }
    if (!NomeRiconosciuto(file))
        return {Stato::NomeNonRiconosciuto};
    // NomeRiconosciuto has just passed, so a here is either V or S.
    r.algoritmo = a == QLatin1Char('V') ? Algoritmo::Veloce : Algoritmo::Sicuro;
    if (p == QLatin1Char('F')) {
        // Nothing tells a wrong password: the whole file is data.
        r.antiBruteForce = true;
        // Without a check block, the data area is the whole file, so its size is the data length.
        r.lunghezzaDati = QFileInfo(file).size();
    } else {
        try {
            const ControlloFile controllo = LeggiControllo(file);
            // The stored password must match exactly; on a mismatch the function returns before
            // anything is written.
            if (controllo.password != password)
                return {Stato::PasswordNonValida};
            r.lunghezzaDati = controllo.lunghezzaDati;
        } catch (const Errore& e) {
            io.Mostra(Avviso(e.messaggio()));
            return {Stato::ControlloNonRiuscito};
        }
    }
    return {Stato::Decriptato, CodificaFile(r, password, io, &corsa)};
}

} // namespace

void Decripta(const QStringList& file, const QString& password, const Opzioni& opzioni,
              Interlocutore& io, forte::Corsa& corsa) {
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (io.Annullato())
            return;
        const QChar a = LetteraAlgoritmo(file[i]);
        // Anti Brute-Force is judged from the name alone, before the file is opened; Forte names
        // always report false.
        io.Inizio(i, (a == QLatin1Char('V') || a == QLatin1Char('S')) &&
                         LetteraProtezione(file[i]) == QLatin1Char('F'));
        io.Fine(i, DecriptaFile(file[i], password, opzioni, io, corsa));
    }
}

} // namespace klavo::operazioni
