#include "protection/Protezione.h"

#include "common/Errore.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/TestoFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace klavo::protezione {

QString FileLista() {
    return FileWindows(NomeLista);
}

bool Attiva() {
    const QFileInfo lista(FileLista());
    return lista.exists() || lista.isSymLink();
}

QStringList LeggiLista() {
    const QStringList righe = testo::LeggiRighe(FileLista());
    // Klavo writes full paths, one a line: anything else is not a list of its.
    for (qsizetype i = 0; i < righe.size(); ++i) {
        const QString& riga = righe[i];
        const bool controllo = std::any_of(riga.begin(), riga.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F;
        });
        if (!riga.isEmpty() && (!riga.startsWith(QLatin1Char('/')) || controllo))
            throw Errore(QStringLiteral("La lista dei file protetti \"%1\" è danneggiata (riga %2 "
                                        "non è il percorso completo di un file). Con \"OK\" la "
                                        "si riscrive, con \"Annulla protezione\" la si elimina.")
                             .arg(FileLista())
                             .arg(i + 1));
    }
    return righe;
}

void ScriviLista(const QStringList& percorsi) {
    // Which files a user protects is the user's business alone.
    testo::ScriviRighe(FileLista(), percorsi, Accesso::Riservato);
}

bool EliminaLista() {
    return !Attiva() || EliminaFile(FileLista(), true);
}

EsitoCopia CopiaProgramma(const QString& da, const QString& a) {
    const int sorgente = open(QFile::encodeName(da).constData(), O_RDONLY | O_CLOEXEC);
    if (sorgente < 0)
        return {errno, MessaggioLettura(da, errno)};
    FileNuovo copia(a, 0700);
    bool letto = true;
    bool scritto = copia.Apri();
    char blocco[65536];
    while (scritto) {
        const ssize_t n = read(sorgente, blocco, sizeof blocco);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            letto = n == 0;
            break;
        }
        scritto = copia.Scrivi(blocco, n);
    }
    const int erroreLettura = errno;
    close(sorgente);
    if (!letto)
        return {erroreLettura, MessaggioLettura(da, erroreLettura)};
    if (!scritto || copia.Conferma(true, false) != FileNuovo::Esito::Fatto)
        return {copia.Errore(), MessaggioScrittura(a, copia.Errore())};
    return {};
}

} // namespace klavo::protezione
