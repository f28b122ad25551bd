// Writes the test vectors of Klavo's older stored formats into a folder (docs/formato-classico.md,
// docs/protocollo-guardia.md), one sub-folder each:
//   classici/     Veloce and Sicuro files, with and without their check block, made by klavo-cli
//   rimescola/    the scrambler's stream and the scrambled files (Win.i_o, the check block,
//                 Systm2.dll, SysDat.dll in its open and closed states)
//   impostazioni/ Setting.dat files and what Klavo reads from them and writes back
//   protocollo/   requests and answers of the protection service's socket
// Run once when a format changes; the tests read the vectors as they are in the repository.
//   vettori_classici FOLDER

#include "archive/Archivio.h"
#include "common/File.h"
#include "common/Globali.h"
#include "common/Rimescola.h"
#include "common/TestoFile.h"
#include "encryption/BloccoControllo.h"
#include "encryption/NomiCriptati.h"
#include "shell/Impostazioni.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace klavo;

namespace {

QString cartellaUscita;

void Scrivi(const QString& sottocartella, const QString& nome, const QByteArray& byte) {
    QDir().mkpath(cartellaUscita + QLatin1Char('/') + sottocartella);
    ScriviFile(cartellaUscita + QLatin1Char('/') + sottocartella + QLatin1Char('/') + nome, byte,
               Accesso::Comune);
}

// The plaintext of the long vectors: byte i is (i * 131 + i / 251) mod 256.
QByteArray Modello(qint64 lunghezza) {
    QByteArray byte(lunghezza, Qt::Uninitialized);
    for (qint64 i = 0; i < lunghezza; ++i)
        byte[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return byte;
}

// The file that klavo-cli makes of the plaintext, in a data folder of its own.
QByteArray CriptaConKlavoCli(const QByteArray& chiaro, const QString& origine, Algoritmo algoritmo,
                             bool antiBruteForce, const QString& password) {
    QTemporaryDir casa;
    const QString file = casa.filePath(origine);
    ScriviFile(file, chiaro, Accesso::Comune);
    QProcess cli;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("HOME"), casa.path());
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), casa.filePath(QStringLiteral("dati")));
    cli.setProcessEnvironment(ambiente);
    QStringList argomenti{QStringLiteral("cripta"), algoritmo == Algoritmo::Veloce
                                                        ? QStringLiteral("-v")
                                                        : QStringLiteral("-s")};
    if (antiBruteForce)
        argomenti.append(QStringLiteral("-a"));
    argomenti.append(file);
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klavo-cli"), argomenti);
    cli.write(password.toUtf8() + '\n');
    cli.closeWriteChannel();
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        qFatal("klavo-cli: %s", cli.readAllStandardError().constData());
    return LeggiFile(NomeCriptato(file, algoritmo, antiBruteForce));
}

struct Classico {
    const char* caso;
    const char* origine;
    Algoritmo algoritmo;
    bool antiBruteForce;
    QString password;
    QByteArray chiaro;
    bool modello = false; // the plaintext is Modello(size): only the file's hash is kept
};

void ScriviClassico(const Classico& c) {
    const QByteArray file = CriptaConKlavoCli(c.chiaro, QString::fromLatin1(c.origine), c.algoritmo,
                                              c.antiBruteForce, c.password);
    QByteArray testo = "origine: " + QByteArray(c.origine) + '\n';
    testo += "nome: " +
             NomeCriptato(QString::fromLatin1(c.origine), c.algoritmo, c.antiBruteForce).toUtf8() +
             '\n';
    testo += "algoritmo: " + NomeAlgoritmo(c.algoritmo).toUtf8() + '\n';
    testo += QByteArray("anti-brute-force: ") + (c.antiBruteForce ? "si" : "no") + '\n';
    testo += "password: " + c.password.toUtf8() + '\n';
    if (c.modello) {
        testo += "chiaro-modello: " + QByteArray::number(c.chiaro.size()) + '\n';
        testo += "sha256: " + QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex() +
                 "\n\n";
    } else {
        testo += "chiaro: " + c.chiaro.toHex() + "\n\n" + file;
    }
    Scrivi(QStringLiteral("classici"), QString::fromLatin1(c.caso), testo);
}

void Classici() {
    const QString password = QStringLiteral("Gatto viola");
    const QByteArray chiaro = "Relazione di prova\r\n";
    for (const Classico& c : {
             Classico{"veloce-controllo", "Relazione.txt", Algoritmo::Veloce, false, password,
                      chiaro},
             Classico{"veloce-anti-brute-force", "Relazione.txt", Algoritmo::Veloce, true, password,
                      chiaro},
             Classico{"sicuro-controllo", "Relazione.txt", Algoritmo::Sicuro, false, password,
                      chiaro},
             Classico{"sicuro-anti-brute-force", "Relazione.txt", Algoritmo::Sicuro, true, password,
                      chiaro},
             // The shortest source Klavo encrypts: 0 and 1 byte are refused before the cipher.
             Classico{"due-byte-controllo", "Breve", Algoritmo::Sicuro, false, password, "ok"},
             Classico{"due-byte-anti-brute-force", "Breve", Algoritmo::Veloce, true, password,
                      "ok"},
             // Code page 1252: "à" is 0xE0, "€" 0x80; key values are those codes plus one.
             Classico{"password-cp1252", "Nota", Algoritmo::Sicuro, false,
                      QStringLiteral("Città €"), "abcdefgh"},
             // The longest password a check block can record: 97 characters, N = 99.
             Classico{"password-97", "Lunga", Algoritmo::Veloce, false,
                      QString(97, QLatin1Char('k')), "0123456789"},
             // Two chunks: the key index starts again at the chunk's first byte.
             Classico{"due-blocchi-sicuro", "Grande.bin", Algoritmo::Sicuro, true, password,
                      Modello(1048577), true},
             Classico{"due-blocchi-veloce", "Grande.bin", Algoritmo::Veloce, false, password,
                      Modello(1048579), true},
         })
        ScriviClassico(c);
}

// The stream of each seed, the scrambled files and their plain content.
void Rimescolati() {
    QByteArray flusso;
    for (const std::int16_t seme : {std::int16_t(1), SemePasswordAvvio, SemePasswordArchivio,
                                    SemeBloccoControllo, SemeDatabaseArchivio}) {
        QByteArray zeri(32, '\0');
        RimescolaDati(zeri, seme);
        GeneratoreCasuale g;
        const float primo = g.Reinizializza(-static_cast<double>(seme));
        flusso += QByteArray::number(seme) + ' ' + QByteArray::number(primo, 'g', 9) + ' ' +
                  QByteArray::number(g.Estrai(), 'g', 9) + ' ' + zeri.toHex() + '\n';
    }
    Scrivi(QStringLiteral("rimescola"), QStringLiteral("flusso.txt"), flusso);

    QByteArray indice;
    const auto coppia = [&](const QString& nome, const QByteArray& chiaro, std::int16_t seme,
                            bool rado) {
        QByteArray rimescolato = chiaro;
        rado ? RimescolaDatiRado(rimescolato, seme) : RimescolaDati(rimescolato, seme);
        Scrivi(QStringLiteral("rimescola"), nome, rimescolato);
        Scrivi(QStringLiteral("rimescola"), nome + QStringLiteral(".chiaro"), chiaro);
        indice += nome.toUtf8() + ' ' + (rado ? "RimescolaFileRado " : "RimescolaFile ") +
                  QByteArray::number(seme) + '\n';
    };
    const QString password = QStringLiteral("Gatto viola 2026");
    coppia(QStringLiteral("Win.i_o"), testo::UnisciRighe({password}), SemePasswordAvvio, false);
    coppia(QStringLiteral("Systm2.dll"), testo::UnisciRighe({password}), SemePasswordArchivio,
           false);
    coppia(QStringLiteral("Tmp.dl_"), testo::UnisciRighe({password}), SemeBloccoControllo, false);
    coppia(QStringLiteral("rado-250.bin"), Modello(250), SemeDatabaseArchivio, true);

    // A plain archive of one record, written by Klavo and closed: SysDat.dll in its closed state,
    // SysDat.dll.chiaro the same file in its open state.
    QTemporaryDir dati;
    {
        archivio::Archivio a(dati.path());
        a.Prepara();
        a.Apri();
        a.Dati().AggiungiTutte(
            {{QStringLiteral("https://banca.example.it"), QStringLiteral("mario.rossi"),
              QStringLiteral("Gatto-Viola-2026!"), QStringLiteral("conto corrente")}});
        a.Chiudi();
    }
    QByteArray chiuso = LeggiFile(archivio::FileArchivio(dati.path()));
    QByteArray aperto = chiuso;
    RimescolaDatiRado(aperto, SemeDatabaseArchivio);
    Scrivi(QStringLiteral("rimescola"), QStringLiteral("SysDat.dll"), chiuso);
    Scrivi(QStringLiteral("rimescola"), QStringLiteral("SysDat.dll.chiaro"), aperto);
    indice += "SysDat.dll RimescolaFileRado " + QByteArray::number(SemeDatabaseArchivio) + '\n';
    Scrivi(QStringLiteral("rimescola"), QStringLiteral("indice.txt"), indice);
}

// Each case: the file as found, then what Klavo reads (the four options, the algorithm text as
// read) and the file it writes back from them.
void Impostazioni() {
    struct Caso {
        const char* nome;
        QStringList righe;
        bool elimina, chiedi, salva;
        QString algoritmo;
    };
    const QString intestazione1 = QStringLiteral("Please do not edit this file.");
    const QString intestazione2 = QStringLiteral(
        "To restore the default settings, delete this file and restart the main program.");
    const QList<Caso> casi{
        {"predefinito", RigheImpostazioniPredefinite(), true, false, false,
         QStringLiteral("Forte")},
        {"veloce",
         {intestazione1, intestazione2, QStringLiteral("EliminaFileOrigine=False"),
          QStringLiteral("ChiediPasswordAvvio=True"), QStringLiteral("SalvaOpzioniUscita=True"),
          QStringLiteral("ApriFileCriptati=True"), QStringLiteral("AlgoritmoCodifica=Veloce")},
         false,
         true,
         true,
         QStringLiteral("Veloce")},
        {"chiavi-non-esatte",
         {QStringLiteral("eliminafileorigine=True"), QStringLiteral("ChiediPasswordAvvio =True"),
          QStringLiteral("SalvaOpzioniUscita=true"), QStringLiteral("AlgoritmoCodifica= Veloce")},
         false,
         false,
         false,
         QStringLiteral(" Veloce")},
        {"due-uguali",
         {QStringLiteral("AlgoritmoCodifica=Veloce=1"), QStringLiteral("EliminaFileOrigine=True")},
         true,
         false,
         false,
         QStringLiteral("Veloce=1")},
        {"chiave-ripetuta",
         {QStringLiteral("AlgoritmoCodifica=Veloce"), QStringLiteral("EliminaFileOrigine=True"),
          QStringLiteral("EliminaFileOrigine=False"), QStringLiteral("AlgoritmoCodifica=Sicuro")},
         false,
         false,
         false,
         QStringLiteral("Sicuro")},
        {"senza-chiavi", {intestazione1}, false, false, false, QString()},
    };
    QByteArray indice;
    const auto parola = [](bool b) { return b ? QByteArray("True") : QByteArray("False"); };
    for (const Caso& c : casi) {
        EliminaFileOrigine = c.elimina;
        ChiediPasswordAvvio = c.chiedi;
        SalvaOpzioniUscita = c.salva;
        AlgoritmoCodifica = c.algoritmo;
        const QString nome = QString::fromLatin1(c.nome);
        Scrivi(QStringLiteral("impostazioni"), nome + QStringLiteral(".dat"),
               testo::UnisciRighe(c.righe));
        Scrivi(QStringLiteral("impostazioni"), nome + QStringLiteral(".riscritto"),
               testo::UnisciRighe(RigheImpostazioni()));
        indice += QByteArray(c.nome) + '\t' + parola(c.elimina) + '\t' + parola(c.chiedi) + '\t' +
                  parola(c.salva) + "\t[" + c.algoritmo.toUtf8() + "]\n";
    }
    Scrivi(QStringLiteral("impostazioni"), QStringLiteral("indice.txt"), indice);
}

// One exchange a file: the request the client sends, the service's answer, and what the client
// makes of it. Escapes \t, \n and \\ stand for a tab, a line end and a backslash.
void Protocollo() {
    struct Scambio {
        const char* nome;
        const char* testo;
    };
    const QList<Scambio> scambi{
        {"ricarica-fatta", "richiesta: ricarica\\t/home/mario/.local/share/Klavo/Klavo\\n\n"
                           "risposta: ok\\n\n"
                           "esito: fatto\n"},
        {"ricarica-rifiutata",
         "richiesta: ricarica\\t/home/mario/.local/share/Klavo/Klavo\\n\n"
         "risposta: errore\\tLa cartella non esiste o non appartiene all'utente.\\n\n"
         "esito: rifiuto La cartella non esiste o non appartiene all'utente.\n"},
        {"ricarica-troppo-presto",
         "richiesta: ricarica\\t/home/mario/.local/share/Klavo/Klavo\\n\n"
         "risposta: errore\\tTroppe richieste ravvicinate: riprovare fra un istante.\\n\n"
         "esito: rifiuto Troppe richieste ravvicinate: riprovare fra un istante.\n"},
        {"ricarica-senza-risposta",
         "richiesta: ricarica\\t/home/mario/.local/share/Klavo/Klavo\\n\n"
         "risposta: \n"
         "esito: rifiuto Il servizio di protezione non ha risposto.\n"},
        {"stato", "richiesta: stato\\n\n"
                  "risposta: protetto\\t/home/mario/Documenti/Conto.ods\\n"
                  "file non trovato\\t/home/mario/Città/è.txt\\n"
                  "collegamento simbolico\\t/home/mario/collegamento\\nfine\\n\n"
                  "esito: elenco\n"
                  "voce: protetto\\t/home/mario/Documenti/Conto.ods\n"
                  "voce: file non trovato\\t/home/mario/Città/è.txt\n"
                  "voce: collegamento simbolico\\t/home/mario/collegamento\n"},
        {"stato-vuoto", "richiesta: stato\\n\n"
                        "risposta: fine\\n\n"
                        "esito: elenco\n"},
        {"stato-interrotto", "richiesta: stato\\n\n"
                             "risposta: protetto\\t/home/mario/Documenti/Conto.ods\\n\n"
                             "esito: nessuna-risposta\n"},
    };
    for (const Scambio& s : scambi)
        Scrivi(QStringLiteral("protocollo"), QString::fromLatin1(s.nome), QByteArray(s.testo));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Uso: vettori_classici CARTELLA\n");
        return 2;
    }
    cartellaUscita = QString::fromLocal8Bit(argv[1]);
    Classici();
    Rimescolati();
    Impostazioni();
    Protocollo();
    std::printf("vettori in %s\n", argv[1]);
    return 0;
}
