#include "encryption/Selezione.h"

#include "common/File.h"
#include "common/Globali.h"
#include "encryption/Codifica.h"
#include "encryption/NomiCriptati.h"
#include "platform/Descrittore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klavo {

namespace {

// mountinfo writes a blank, a tab, a newline and a backslash of a path as octal escapes.
QString Decodifica(const QString& campo) {
    QString r;
    for (qsizetype i = 0; i < campo.size(); ++i) {
        if (campo[i] == QLatin1Char('\\') && i + 3 < campo.size()) {
            bool ok = false;
            const int codice = campo.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                r += QChar(codice);
                i += 3;
                continue;
            }
        }
        r += campo[i];
    }
    return r;
}

bool Contiene(const QString& punto, const QString& percorso) {
    if (punto == QLatin1String("/"))
        return percorso.startsWith(QLatin1Char('/'));
    return percorso == punto || percorso.startsWith(punto + QLatin1Char('/'));
}

bool Rimovibile(const QString& dispositivo) {
    // A partition has no flag of its own: its disk, the folder above it, has.
    const QString voce =
        QFileInfo(QStringLiteral("/sys/dev/block/") + dispositivo).canonicalFilePath();
    if (voce.isEmpty())
        return false;
    for (const QString& cartella : {voce, QFileInfo(voce).absolutePath()}) {
        QFile flag(cartella + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

std::optional<Montaggio> MontaggioDi(const QString& mountinfo, const QString& percorso) {
    std::optional<Montaggio> migliore;
    for (const QString& riga : mountinfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList campi = riga.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype trattino = campi.indexOf(QStringLiteral("-"));
        if (campi.size() < 5 || trattino < 5 || trattino + 1 >= campi.size())
            continue;
        const QString punto = Decodifica(campi[4]);
        if (!Contiene(punto, percorso))
            continue;
        // Of equal points the last line is the mount on top.
        if (!migliore || punto.size() >= migliore->punto.size())
            migliore = Montaggio{punto, campi[trattino + 1], campi[2]};
    }
    return migliore;
}

EsitoScrittura VerificaScrittura(const QString& percorso) {
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    std::optional<Montaggio> m;
    if (info.open(QIODevice::ReadOnly))
        m = MontaggioDi(QString::fromUtf8(info.readAll()),
                        QDir::cleanPath(QFileInfo(percorso).absoluteFilePath()));
    if (!m || percorso.isEmpty())
        return {false, Messaggio{MsgCartellaNonValida, TitoloProgramma, Icona::Informazione}};
    if (m->tipo == QLatin1String("iso9660") || m->tipo == QLatin1String("udf"))
        return {false, {}};
    if (!Rimovibile(m->dispositivo))
        return {true, {}};

    const QString prova = QDir(m->punto).filePath(QStringLiteral("Tmp.000"));
    QFile sonda(prova);
    if (!sonda.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const int codice = errno;
        // A write-protected medium is refused without a word; anything else says why.
        if (codice == EACCES || codice == EPERM || codice == EROFS)
            return {false, {}};
        return {false, Messaggio{CausaErrore(codice), TitoloProgramma, Icona::Errore}};
    }
    sonda.close();
    sonda.remove();
    return {true, {}};
}

std::optional<RifiutoFile> RifiutoDaCriptare(const QString& file) {
    if (file.endsWith(EstensioneCriptati))
        return RifiutoFile{{QStringLiteral("Il file specificato è già criptato"), TitoloProgramma,
                            Icona::Informazione},
                           true};
    if (Collegamento(file))
        return RifiutoFile{RifiutoCollegamento(file), true};
    const QFileInfo fi(file);
    if (!fi.isFile())
        return RifiutoFile{
            {QStringLiteral("Nome di file non valido"), TitoloProgramma, Icona::Esclamazione},
            true};
    if (fi.size() <= 1)
        return RifiutoFile{
            {QStringLiteral("File a lunghezza zero."), TitoloProgramma, Icona::Esclamazione},
            false};
    if (fi.size() > 2147483647)
        return RifiutoFile{
            {QStringLiteral("Dimensioni eccessive."), TitoloProgramma, Icona::Esclamazione}, false};
    return std::nullopt;
}

std::optional<RifiutoFile> RifiutoDaDecriptare(const QString& file) {
    if (Collegamento(file))
        return RifiutoFile{RifiutoCollegamento(file), true};
    const QFileInfo fi(file);
    // Without its suffix a file has no source name to be decrypted under.
    if (!fi.isFile() || !FileCriptato(file))
        return RifiutoFile{
            {QStringLiteral("Nome di file non valido"), TitoloProgramma, Icona::Esclamazione},
            true};
    if (fi.size() <= 1)
        return RifiutoFile{
            {QStringLiteral("Il file criptato è vuoto!"), TitoloProgramma, Icona::Esclamazione},
            false};
    return std::nullopt;
}

bool DaElencare(const QString& nome, qint64 lunghezza, bool cripta) {
    return lunghezza > 1 && FileCriptato(nome) != cripta;
}

namespace {

// A regular file or a sub-folder met in a folder: its path relative to the listed folder, built
// once from the directory's bytes, and its length.
struct Voce {
    QString percorso;
    qint64 lunghezza = 0;
    // The name folded to one case, when folding changes it: folded once here rather than at
    // every comparison of the sort.
    QString piegato;
    // Views into the two strings, whose characters stay where they are when the strings move: as
    // UTF-16 code units, which order the way QString's comparison does, inline in the sort.
    std::u16string_view nome;
    std::u16string_view chiave;
};

std::u16string_view Unita(QStringView testo) {
    return {testo.utf16(), static_cast<std::size_t>(testo.size())};
}

struct ContenutoCartella {
    std::vector<Voce> file;
    std::vector<Voce> cartelle;
};

// The name decoded straight into the path, as QFile::decodeName decodes it on Unix (UTF-8); a
// name all ASCII reads the same as Latin-1, which is only widened.
QString PercorsoDi(const QString& prefisso, const char* nome) {
    const QLatin1StringView latino(nome);
    if (std::all_of(latino.data(), latino.data() + latino.size(),
                    [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        return prefisso % latino;
    return prefisso % nome;
}

// Folding leaves a name of lower-case ASCII letters, digits and signs as it is.
bool DaPiegare(std::u16string_view nome) {
    return std::any_of(nome.begin(), nome.end(),
                       [](char16_t c) { return c >= 0x80 || (c >= u'A' && c <= u'Z'); });
}

// Names in the order a file manager shows them: letters without regard to case, then case.
// Comparing the folded keys orders as QString::compare(Qt::CaseInsensitive) does.
bool PrimaDi(const Voce& a, const Voce& b) {
    const int confronto = a.chiave.compare(b.chiave);
    return confronto != 0 ? confronto < 0 : a.nome < b.nome;
}

// One pass over a folder: its regular files with their lengths and its sub-folders, each sorted
// by name, with their paths under prefisso. Links are neither listed nor followed; devices,
// pipes and sockets are left out. The entry types come from the directory itself, so only the
// files whose name may qualify for the list (without ".###" to encrypt, with it to decrypt) cost
// a stat; the others get length 0. A folder that cannot be read is empty.
ContenutoCartella LeggiCartella(const QString& cartella, const QString& prefisso, bool cripta) {
    ContenutoCartella c;
    Descrittore aperta(
        open(QFile::encodeName(cartella).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!aperta.Valido())
        return c;
    const int fd = aperta.fd();
    DIR* dir = fdopendir(fd);
    if (!dir)
        return c;
    // The directory stream owns the descriptor now: closedir closes it.
    aperta.Rilascia();
    while (const dirent* voce = readdir(dir)) {
        const char* nome = voce->d_name;
        if (std::strcmp(nome, ".") == 0 || std::strcmp(nome, "..") == 0)
            continue;
        // The suffix ".###" holds no separator: the path has it when the name has.
        QString percorso = PercorsoDi(prefisso, nome);
        unsigned char tipo = voce->d_type;
        qint64 lunghezza = 0;
        if (tipo == DT_UNKNOWN || (tipo == DT_REG && FileCriptato(percorso) != cripta)) {
            struct stat st {};
            if (fstatat(fd, nome, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            tipo = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            lunghezza = static_cast<qint64>(st.st_size);
        }
        if (tipo != DT_REG && tipo != DT_DIR)
            continue;
        Voce v{std::move(percorso), lunghezza, {}, {}, {}};
        v.nome = Unita(QStringView(v.percorso).sliced(prefisso.size()));
        if (DaPiegare(v.nome))
            v.piegato = QStringView(v.nome).toString().toCaseFolded();
        v.chiave = v.piegato.isNull() ? v.nome : Unita(v.piegato);
        (tipo == DT_REG ? c.file : c.cartelle).push_back(std::move(v));
    }
    closedir(dir);
    std::sort(c.file.begin(), c.file.end(), PrimaDi);
    std::sort(c.cartelle.begin(), c.cartelle.end(), PrimaDi);
    return c;
}

// prefisso: the folder's path relative to the listed one, with its separator ("" at the top).
bool ElencaCartella(const QString& cartella, const QString& prefisso, bool sottocartelle,
                    bool cripta, QStringList& voci,
                    const std::function<void(qsizetype)>& avanzamento) {
    ContenutoCartella contenuto = LeggiCartella(cartella, prefisso, cripta);
    for (Voce& voce : contenuto.file) {
        if (voci.size() >= MassimoVoci)
            return false;
        if (DaElencare(voce.percorso, voce.lunghezza, cripta))
            voci.append(std::move(voce.percorso));
        avanzamento(voci.size());
    }
    if (!sottocartelle)
        return true;
    for (const Voce& sotto : contenuto.cartelle)
        if (!ElencaCartella(cartella % QLatin1Char('/') % QStringView(sotto.nome),
                            sotto.percorso + QLatin1Char('/'), true, cripta, voci, avanzamento))
            return false;
    return true;
}

} // namespace

bool AggiungiFile(const QString& cartella, const QString& radice, bool sottocartelle, bool cripta,
                  QStringList& voci, const std::function<void(qsizetype)>& avanzamento) {
    QString prefisso = QDir(radice).relativeFilePath(cartella);
    if (prefisso == QLatin1String("."))
        prefisso.clear();
    else
        prefisso += QLatin1Char('/');
    return ElencaCartella(cartella, prefisso, sottocartelle, cripta, voci, avanzamento);
}

bool ContieneAntiBruteForce(const QStringList& voci) {
    return std::any_of(voci.begin(), voci.end(), [](const QString& voce) {
        return LetteraProtezione(voce) == QLatin1Char('F');
    });
}

QString PercorsoVoce(const QString& cartella, const QString& voce) {
    if (cartella.endsWith(QLatin1Char('/')) || cartella.endsWith(QLatin1Char('\\')))
        return cartella + voce;
    return cartella + QLatin1Char('/') + voce;
}

int LarghezzaAvanzamento(int traccia, qsizetype fatti, qsizetype totale) {
    if (totale <= 0)
        return 0;
    return static_cast<int>(static_cast<qint64>(traccia) * std::min(fatti, totale) / totale);
}

} // namespace klavo
