#include "archive/PasswordArchivio.h"

#include "archive/Archivio.h"
#include "common/Errore.h"
#include "common/File.h"
#include "common/Rimescola.h"
#include "common/TestoFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace klavo::archivio {

namespace {

// Far beyond any password typed in the dialog.
constexpr qsizetype LunghezzaMassimaPassword = 4096;

QString ComeTogliereProtezione(const QString& cartella) {
    return QStringLiteral("Per togliere la protezione all'Archivio cancellare il file \"%1\".")
        .arg(FilePassword(cartella));
}

} // namespace

QString FilePassword(const QString& cartella) {
    return cartella + QStringLiteral("/Systm2.dll");
}

bool ArchivioProtetto(const QString& cartella) {
    return QFileInfo::exists(FilePassword(cartella));
}

std::optional<QString> LeggiPasswordArchivio(const QString& cartella) {
    if (!ArchivioProtetto(cartella))
        return std::nullopt;
    QByteArray dati;
    try {
        dati = LeggiRimescolato(FilePassword(cartella), SemePasswordArchivio);
    } catch (const Errore& e) {
        throw Errore(e.messaggio() + QStringLiteral("\r\n") + ComeTogliereProtezione(cartella));
    }
    // The password is the first line. Klavo writes it ended by CR LF, never empty, never longer
    // than a person types, never with a control character: any other file (emptied, cut short,
    // overwritten) was not written by Klavo, and what it holds must not let anyone in.
    const QStringList righe = testo::DividiRighe(dati);
    const auto controllo = [](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F;
    };
    if (righe.isEmpty() || righe.first().isEmpty() || !dati.endsWith("\r\n") ||
        righe.first().size() > LunghezzaMassimaPassword ||
        std::any_of(righe.first().begin(), righe.first().end(), controllo))
        throw Errore(QStringLiteral("Il file della password dell'Archivio \"%1\" è vuoto o "
                                    "danneggiato: impossibile verificare la password.\r\n")
                         .arg(FilePassword(cartella)) +
                     ComeTogliereProtezione(cartella));
    return righe.first();
}

void ScriviPasswordArchivio(const QString& cartella, const QString& password) {
    // The file holds one line: a line break would cut the password short when read.
    if (password.contains(QLatin1Char('\r')) || password.contains(QLatin1Char('\n')))
        throw Errore(QStringLiteral("La password non può contenere un ritorno a capo."));
    ScriviRimescolato(FilePassword(cartella), testo::UnisciRighe({password}), SemePasswordArchivio);
}

void EliminaPasswordArchivio(const QString& cartella) {
    const QString file = FilePassword(cartella);
    if (::unlink(QFile::encodeName(file).constData()) == 0 || errno == ENOENT)
        return;
    const int codice = errno;
    const bool negato = codice == EACCES || codice == EPERM || codice == EROFS;
    throw ErroreArchivio(negato ? CodiceArchivio::AccessoNegato : CodiceArchivio::ErroreFile,
                         QStringLiteral("Impossibile eliminare il file \"%1\".\r\n%2")
                             .arg(file, CausaErrore(codice)));
}

} // namespace klavo::archivio
