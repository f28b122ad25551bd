// klavo-cli: the command-line tool. Its Tmp.dl_ lives in the program's own data folder, the
// one the program keeps as its Windows directory.

#include "archive/MemoriaSqlite.h"
#include "archive/cli/StrumentoArchivio.h"
#include "common/Globali.h"
#include "drives/cli/StrumentoDrive.h"
#include "encryption/BloccoControllo.h"
#include "encryption/cli/StrumentoCifra.h"
#include "generator/cli/StrumentoPassword.h"
#include "platform/Avvio.h"
#include "platform/Interruzione.h"
#include "platform/Terminale.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

class ConsoleTerminale : public klavo::cli::Console {
public:
    bool Interattiva() const override { return klavo::terminale::IngressoInterattivo(); }
    std::optional<QString> LeggiPassword(const QString& prompt) override {
        return klavo::terminale::LeggiRiga(prompt, true);
    }
    void Scrivi(const QString& riga) override { Stampa(stdout, riga); }
    void Segnala(const QString& riga) override { Stampa(stderr, riga); }
    void Avanzamento(const QString& riga) override { klavo::terminale::RigaInPosto(riga); }

private:
    static void Stampa(std::FILE* flusso, const QString& riga) {
        // A line never lands on the end of a progress line.
        klavo::terminale::RigaInPosto(QString());
        // Every byte, NULs of a value included: a text function would stop at the first.
        const QByteArray byte = riga.toLocal8Bit();
        std::fwrite(byte.constData(), 1, static_cast<std::size_t>(byte.size()), flusso);
        if (!riga.endsWith(QLatin1Char('\n')))
            std::fputc('\n', flusso);
        std::fflush(flusso);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    klavo::archivio::InstallaMemoriaSqlite();
    return klavo::AvviaConsole(
        {QStringLiteral("klavo-cli"), klavo::cli::Uso(), true}, argc, argv, [] {
            // The same data folder as the program's.
            const QString cartella = klavo::CartellaDati();
            if (!QFileInfo(cartella).isDir()) {
                std::fprintf(stderr, "Impossibile creare la cartella dei dati di Klavo: %s\n",
                             cartella.toLocal8Bit().constData());
                return klavo::cli::UscitaFileNonElaborati;
            }
            klavo::CartellaWindows = cartella;
            klavo::interruzione::InstallaPulizia();
            klavo::RimuoviResiduiCorsa();
            ConsoleTerminale console;
            const QStringList argomenti = QCoreApplication::arguments().sliced(1);
            const QString sotto = argomenti.isEmpty() ? QString() : argomenti.first();
            const int esito = sotto == QLatin1String("archivio")
                                  ? klavo::cli::EseguiArchivio(argomenti.sliced(1), console)
                              : sotto == QLatin1String("drive")
                                  ? klavo::cli::EseguiDrive(argomenti.sliced(1), console)
                              : sotto == QLatin1String("password")
                                  ? klavo::cli::EseguiPassword(argomenti.sliced(1), console)
                                  : klavo::cli::Esegui(argomenti, console);
            // Output that did not all arrive (a full disk) is no success.
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                std::fprintf(stderr, "Impossibile scrivere il risultato sull'uscita standard: %s\n",
                             std::strerror(errno));
                return esito == 0 ? klavo::cli::UscitaFileNonElaborati : esito;
            }
            return esito;
        });
}
