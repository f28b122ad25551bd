#pragma once

// The services Klavo asks of the operating system, behind one interface: the program talks only
// to Piattaforma::attuale(). PiattaformaQt meets them on a Qt desktop; PiattaformaProva, used by
// the tests, answers from a script and records what was asked.

#include "platform/Guida.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QPrinter;
class QLineEdit;
class QWidget;

namespace klavo {

enum class Icona { Nessuna, Errore, Domanda, Esclamazione, Informazione };

enum class Pulsanti { OK, OKAnnulla, SiNo, SiNoAnnulla, RiprovaAnnulla };

enum class Risposta { OK, Annulla, Si, No, Riprova };

// What became of a password that was to leave the clipboard.
enum class EsitoAppunti { Tolta, Sostituita, Rimasta };

struct Messaggio {
    QString testo;
    QString titolo;
    Icona icona = Icona::Nessuna;
    Pulsanti pulsanti = Pulsanti::OK;
    // The button that Enter presses; when unset, the first button of the set.
    std::optional<Risposta> predefinito;
};

// A common file dialog. The filter is Qt's ("File criptati (*.###)"); a cancelled dialog gives
// empty text.
struct RichiestaFile {
    enum class Tipo { Apri, Salva };
    Tipo tipo = Tipo::Apri;
    QString titolo;
    QString filtro;
    // The file name the dialog proposes; with a folder that exists, the dialog starts there.
    QString iniziale;
};

struct RichiestaTesto {
    QString prompt;
    QString titolo;
    QString predefinito;
    // A password: the typed characters are not shown.
    bool nascosto = false;
    // A widget shown under the text box and following it (a new password's strength meter);
    // the input box owns it.
    std::function<QWidget*(QLineEdit& casella)> sotto;
};

// The marker of a portable program folder, beside the program.
inline const QString FileSegnoPortatile = QStringLiteral("portatile");

class Piattaforma {
public:
    virtual ~Piattaforma() = default;

    static Piattaforma& attuale();
    // Whether one is set (work left for later checks before it asks).
    static bool impostata();
    // Installs the implementation in use; the caller keeps ownership.
    static void imposta(Piattaforma* piattaforma);

    virtual Risposta MostraMessaggio(const Messaggio& messaggio) = 0;
    // An input box: the typed text, or empty text when cancelled.
    virtual QString ChiediTesto(const RichiestaTesto& richiesta) = 0;
    // Shows a dialog modally and returns its result code.
    virtual int EseguiModale(QDialog& finestra) = 0;

    // An open or save dialog. Unless the request names an existing folder, it starts in the
    // folder of the file last chosen in such a dialog, or the first time in the home folder.
    virtual QString ScegliFile(const RichiestaFile& richiesta) = 0;
    // The folder-browse dialog, starting in the home folder: the chosen folder, or empty text
    // when cancelled.
    virtual QString ScegliCartella(const QString& titolo) = 0;

    // Starts a command line detached, never through a shell: it is split by the Windows
    // command-line rules into a program and its arguments. False when it could not start.
    virtual bool AvviaComando(const QString& rigaComando) = 0;
    // Starts a program detached with its arguments exactly as given: no line is split, no
    // shell sees them, so blanks and quotes in paths pass as they are. False when it could not
    // start.
    virtual bool AvviaProgramma(const QString& programma, const QStringList& argomenti) = 0;
    // The same with the bytes given on its standard input, through a pipe: the way a secret
    // reaches another program, never on its command line, which every local user can read in
    // /proc. At most 4 KiB. False when it could not start.
    virtual bool AvviaConIngresso(const QString& programma, const QStringList& argomenti,
                                  QByteArrayView ingresso) = 0;
    // Runs a program, its arguments as given, and waits for its end: its exit status, -1 when
    // it could not start or did not end by itself. It blocks: the windows' callers run it as
    // long work.
    virtual int EseguiProgramma(const QString& programma, const QStringList& argomenti) = 0;
    // The shell's "open" on a file: a program is started with the parameters, any other document
    // opened by the desktop (a ".url" shortcut as the address of its URL= line).
    virtual bool ApriFile(const QString& file, const QString& parametri,
                          const QString& cartella) = 0;

    // The help viewer on a help file, opened on the page of the window that asks, with the
    // topics finder beside it.
    virtual void MostraGuida(const QString& fileGuida, guida::Pagina pagina) = 0;

    // A desktop notification of what an operation did; its action opens the folder, when one
    // is given (see Notifiche.h). Nothing when the desktop has no notification server.
    virtual void Notifica(const QString& titolo, const QString& testo, const QString& cartella) = 0;

    // The notification-area icon of a window, showing the window's icon and the tip given. The
    // mouse reaches the handler as the numbers of the system's icon messages: 515 a double click
    // of the left button, 516 the right button. False when the desktop has no notification area.
    virtual bool AggiungiIconaNotifica(QWidget& finestra, const QString& suggerimento,
                                       std::function<void(int messaggio)> evento) = 0;
    virtual void RimuoviIconaNotifica(QWidget& finestra) = 0;

    virtual QString TestoAppunti() = 0;
    virtual void ImpostaTestoAppunti(const QString& testo) = 0;
    // A password: marked so that clipboard managers do not keep it in their history.
    virtual void ImpostaPasswordAppunti(const QString& password) = 0;
    // Takes that password away if the clipboard still holds it (Sostituita when something else
    // replaced it). A Wayland desktop lets a program see and change the clipboard only while one
    // of its windows has the keyboard: without it the compositor's data-control protocol clears
    // it where offered, else the password stays, or may stay, (Rimasta) until Klavo has the
    // keyboard again.
    virtual EsitoAppunti TogliPasswordAppunti(const QString& password) = 0;

    // The printer of the printing commands: the one chosen in the printer dialog during this
    // run, else the system's default printer; null when there is none.
    virtual QPrinter* Stampante() = 0;
    // The printer dialog; the printer chosen there is used for the rest of the run. False when
    // it is cancelled.
    virtual bool ImpostaStampante(QWidget* padre) = 0;

    // The folder of the files kept "in the Windows directory", without a trailing separator.
    virtual QString CartellaWindows() = 0;
    // The folder of the running program, without a trailing separator.
    virtual QString CartellaProgramma() = 0;
    // A portable Klavo keeps its per-user files (options, closing option, access log) in its own
    // program folder: one that holds the marker file FileSegnoPortatile and that this user may
    // write. Any other program folder (installed, root-owned, shared by every user) is not.
    bool Portatile();

    // The program's command line: its arguments joined by single blanks, without its own path.
    virtual QString RigaComando() = 0;

    // Ends the program at once: the event loop is left and no window's unload steps run.
    // Callers return right after the call.
    virtual void TerminaProgramma() = 0;
    virtual bool Terminato() const = 0;

    virtual QDateTime Adesso() = 0;
    // Date and time as the system writes them in short form.
    virtual QString DataBreve(const QDate& data);
    virtual QString OraBreve(const QTime& ora);

protected:
    // The path a file dialog starts from: a folder and the request's file name.
    QString PercorsoIniziale(const RichiestaFile& richiesta) const;
    // The answer of a file dialog; a chosen file's folder is where the next dialog starts.
    void RicordaScelta(const QString& file);

private:
    QString ultimaCartella_;
};

} // namespace klavo
