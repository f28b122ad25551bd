/*
 * Makes the scrambled password block and reads it back from the tail of an encrypted file, where
 * the block is followed by two decimal digits giving its length. PreparaBloccoControllo and
 * EliminaBloccoControllo share two file-scope records, one that removes Tmp.dl_ on an interruption
 * and one that marks it as in use, and must leave both in step with the file on disk.
 * LeggiControllo locates the block from the trailing digits, and LeggiPasswordFile adds the global
 * LunghezzaDati.
 */
#include "encryption/BloccoControllo.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/Provvisori.h"
#include "common/Rimescola.h"
#include "common/TestoFile.h"
#include "encryption/NomiCriptati.h"
#include "platform/Descrittore.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo {

namespace {

bool Cifra(char c) {
    return c >= '0' && c <= '9';
}

Errore BloccoDanneggiato(const QString& file) {
    return Errore(QStringLiteral("Il file \"%1\" non termina con un controllo della Password "
                                 "valido: potrebbe essere danneggiato.\r\n"
                                 "Il file non è stato modificato.")
                      .arg(QDir::toNativeSeparators(file)));
}

} // namespace

// The password becomes one text line, then the whole line is scrambled with the check-block seed.
QByteArray BloccoControllo(const QString& password) {
    QByteArray blocco = testo::UnisciRighe({password});
    RimescolaDati(blocco, SemeBloccoControllo);
    return blocco;
}

namespace {

// Tmp.dl_ removed on an interruption for as long as it exists, and marked as in use so that
// another Klavo starting meanwhile leaves it to this run.
interruzione::DaRimuovere bloccoRegistrato;
FileInUso bloccoInUso;

} // namespace

void PreparaBloccoControllo(const QString& password) {
    const QByteArray blocco = BloccoControllo(password);
    // Clears a leftover and any earlier registration before the new file is made.
    EliminaBloccoControllo();
    const QString percorso = FileWindows(NomeBloccoCorsa);
    // Registered before the file exists, so an interruption while writing still removes it.
    bloccoRegistrato.Registra(percorso);
    FileNuovo file(percorso, 0600);
    if (!file.Apri() || !file.Scrivi(blocco) ||
        file.Conferma(true, false) != FileNuovo::Esito::Fatto) {
        // On failure nothing stays registered; the error carries FileNuovo's own code.
        bloccoRegistrato.Rilascia();
        throw Errore(MessaggioScrittura(percorso, file.Errore()));
    }
    // Marked in use only once the block is complete.
    bloccoInUso.Tieni(percorso);
}

void EliminaBloccoControllo() {
    EliminaFile(FileWindows(NomeBloccoCorsa), true);
    bloccoRegistrato.Rilascia();
    bloccoInUso.Lascia();
}

void RimuoviResiduiCorsa() {
    // A Tmp.dl_ held by a run in another Klavo is left alone.
    EliminaSeNonInUso(FileWindows(NomeBloccoCorsa));
    RimuoviProvvisoriAbbandonati(CartellaWindows);
    provvisori::RimuoviOrfani();
}

ControlloFile LeggiControllo(const QString& file) {
    const Descrittore fd(open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valido())
        throw Errore(MessaggioLettura(file, errno));
    const auto leggi = [&](qint64 posizione, qint64 n) {
        QByteArray byte(n, Qt::Uninitialized);
        const ssize_t letti = pread(fd.fd(), byte.data(), static_cast<std::size_t>(n), posizione);
        if (letti != n)
            throw Errore(MessaggioLettura(file, letti < 0 ? errno : EIO));
        return byte;
    };
    struct stat st {};
    if (fstat(fd.fd(), &st) != 0)
        throw Errore(MessaggioLettura(file, errno));
    const qint64 lunghezza = st.st_size;
    if (lunghezza < CifreLunghezzaBlocco)
        throw BloccoDanneggiato(file);
    // Example: a file of 1000 bytes ending in "12" gives a block of 12 bytes at offset 986 and a
    // data area of 986.
    const QByteArray cifre = leggi(lunghezza - CifreLunghezzaBlocco, CifreLunghezzaBlocco);
    // Worked out before the digit check, but used only after it passes.
    const qint64 n = (cifre[0] - '0') * 10 + (cifre[1] - '0');
    const qint64 dati = lunghezza - n - CifreLunghezzaBlocco;
    // A negative data length means the recorded block is longer than the file can hold.
    if (!Cifra(cifre[0]) || !Cifra(cifre[1]) || dati < 0)
        throw BloccoDanneggiato(file);
    QByteArray blocco = leggi(dati, n);
    RimescolaDati(blocco, SemeBloccoControllo);
    return {testo::DividiRighe(blocco).value(0), dati};
}

QString LeggiPasswordFile(const QString& file) {
    ControlloFile controllo = LeggiControllo(file);
    // Unlike LeggiControllo, this changes the global that later decryption reads.
    LunghezzaDati = controllo.lunghezzaDati;
    return std::move(controllo.password);
}

bool PasswordCorretta(const QString& file, const QString& password) {
    return LeggiPasswordFile(file) == password;
}

} // namespace klavo
