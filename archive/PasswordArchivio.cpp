#include "archive/PasswordArchivio.h"

#include "shell/Rimescola.h"
#include "shell/common/Errore.h"
#include "shell/common/TestoFile.h"

#include <QFileInfo>

namespace klavo::archivio {

QString FilePassword(const QString& cartella) {
    return cartella + QStringLiteral("/Systm2.dll");
}

bool ArchivioProtetto(const QString& cartella) {
    return QFileInfo::exists(FilePassword(cartella));
}

std::optional<QString> LeggiPasswordArchivio(const QString& cartella) {
    if (!ArchivioProtetto(cartella))
        return std::nullopt;
    const QStringList righe =
        testo::DividiRighe(LeggiRimescolato(FilePassword(cartella), SemePasswordArchivio));
    return righe.isEmpty() ? QString() : righe.first();
}

void ScriviPasswordArchivio(const QString& cartella, const QString& password) {
    // The file holds one line: a line break would cut the password short when read.
    if (password.contains(QLatin1Char('\r')) || password.contains(QLatin1Char('\n')))
        throw Errore(QStringLiteral("La password non può contenere un ritorno a capo."));
    ScriviRimescolato(FilePassword(cartella), testo::UnisciRighe({password}), SemePasswordArchivio);
}

} // namespace klavo::archivio
