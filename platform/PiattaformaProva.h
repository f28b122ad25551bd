#pragma once

// The platform of the tests: every message box, input box and modal window is answered from a
// script the test sets beforehand and recorded, so a test drives the real windows headless and
// reads back everything that was shown. The two folders are fresh temporary folders, the program
// folder a portable one.

#include "platform/Piattaforma.h"

#include <QList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace klavo {

class PiattaformaProva : public Piattaforma {
public:
    // Installs itself as the platform in use until destroyed.
    PiattaformaProva();
    ~PiattaformaProva() override;

    // The next message box gets this answer (answers are used in the order given). A message box
    // with no scripted answer gets its default button.
    void Rispondi(Risposta risposta);
    // The next message box is handed to this function, which acts while the box is "up".
    void RispondiCon(std::function<Risposta(const Messaggio&)> azione);
    // The next input box returns this text (empty text is a cancel). Unscripted: cancelled.
    void RispondiTesto(const QString& testo);
    // The next modal window is handed to this function instead of running its own loop; the
    // window is shown meanwhile. Unscripted: the window is shown, recorded and rejected.
    void QuandoModale(std::function<void(QDialog&)> azione);

    // The next file dialog (or folder-browse dialog) returns this path; empty is a cancel.
    // Unscripted: cancelled. A file chosen is remembered as the platform's dialogs remember it.
    void RispondiFile(const QString& percorso);
    void RispondiCartella(const QString& percorso);

    Risposta MostraMessaggio(const Messaggio& messaggio) override;
    QString ScegliFile(const RichiestaFile& richiesta) override;
    QString ScegliCartella(const QString& titolo) override;
    // Recorded, never started.
    bool AvviaComando(const QString& riga) override;
    bool AvviaProgramma(const QString& programma, const QStringList& argomenti) override;
    // Recorded in programmiAvviati, with the bytes in ingressi.
    bool AvviaConIngresso(const QString& programma, const QStringList& argomenti,
                          QByteArrayView ingresso) override;
    // Recorded in programmiAvviati; answers esitoProgrammi, or -1 without avviiRiusciti.
    int EseguiProgramma(const QString& programma, const QStringList& argomenti) override;
    bool ApriFile(const QString& file, const QString& parametri, const QString& cartella) override;
    void MostraGuida(const QString& fileGuida, guida::Pagina pagina) override {
        guideMostrate.append(fileGuida);
        pagineGuida.append(pagina);
    }
    void Notifica(const QString& titolo, const QString& testo, const QString& cartella) override {
        notifiche.append({titolo, testo, cartella});
    }
    // Recorded in iconeNotifica while shown; refused when areaNotificaDisponibile is false.
    bool AggiungiIconaNotifica(QWidget& finestra, const QString& suggerimento,
                               std::function<void(int messaggio)> evento) override;
    void RimuoviIconaNotifica(QWidget& finestra) override;
    // A mouse message (515, 516, ...) on the icon shown first.
    void EventoIconaNotifica(int messaggio);
    // The printer dialog: the next one is handed to this function with the printer being set
    // up, a PDF printer of the test's own (A4, fixed margins, no output file yet); it returns
    // whether the user chose OK. Unscripted: cancelled.
    void QuandoStampante(std::function<bool(QPrinter&)> azione);
    // The printer chosen, else the default printer: a PDF printer writing to
    // fileStampantePredefinita, or none when that is empty.
    QPrinter* Stampante() override;
    bool ImpostaStampante(QWidget* padre) override;
    QString TestoAppunti() override { return appunti; }
    void ImpostaTestoAppunti(const QString& testo) override {
        appunti = testo;
        appuntiPassword = false;
    }
    void ImpostaPasswordAppunti(const QString& password) override {
        appunti = password;
        appuntiPassword = true;
    }
    // Refused while appuntiBloccati, as a Wayland desktop refuses a program without the keyboard.
    EsitoAppunti TogliPasswordAppunti(const QString& password) override;
    QString ChiediTesto(const RichiestaTesto& richiesta) override;
    int EseguiModale(QDialog& finestra) override;
    QString CartellaWindows() override { return cartellaWindows_.path(); }
    QString CartellaProgramma() override { return cartellaProgramma_.path(); }
    QString RigaComando() override { return rigaComando; }
    void TerminaProgramma() override { terminato_ = true; }
    bool Terminato() const override { return terminato_; }
    QDateTime Adesso() override { return adesso; }
    QString DataBreve(const QDate& data) override;
    QString OraBreve(const QTime& ora) override;

    // What was shown, in order.
    QList<Messaggio> messaggi;
    QList<RichiestaTesto> richiesteTesto;
    QStringList modaliMostrati;
    QList<RichiestaFile> richiesteFile;
    // Where each file dialog would have started: its folder and proposed name.
    QStringList percorsiIniziali;
    QStringList richiesteCartella;
    QStringList comandiAvviati;
    // Each program started by AvviaProgramma, followed by its arguments.
    QList<QStringList> programmiAvviati;
    // The standard input given to each program started by AvviaConIngresso.
    QList<QByteArray> ingressi;
    // What AvviaComando and AvviaProgramma answer: false as when the program cannot be started.
    bool avviiRiusciti = true;
    // The exit status of the programs run with EseguiProgramma.
    int esitoProgrammi = 0;
    struct FileAperto {
        QString file, parametri, cartella;
    };
    QList<FileAperto> fileAperti;
    struct NotificaMostrata {
        QString titolo, testo, cartella;
    };
    QList<NotificaMostrata> notifiche;
    QString appunti;
    // The clipboard holds a password marked for clipboard managers.
    bool appuntiPassword = false;
    bool appuntiBloccati = false;
    QString fileStampantePredefinita;
    int dialoghiStampante = 0;
    // The help file and the page of each help call.
    QStringList guideMostrate;
    QList<guida::Pagina> pagineGuida;
    struct IconaNotifica {
        QWidget* finestra;
        QString suggerimento;
        std::function<void(int)> evento;
    };
    // The icons shown now.
    QList<IconaNotifica> iconeNotifica;
    bool areaNotificaDisponibile = true;
    // Answers scripted but not used yet; a test that ends with some left over scripted wrongly.
    qsizetype RispostePendenti() const {
        return risposte_.size() + risposteTesto_.size() + azioniModali_.size() +
               risposteFile_.size() + risposteCartella_.size() + azioniStampante_.size();
    }
    QStringList TestiMessaggi() const;

    QString rigaComando;
    QDateTime adesso{QDate(2026, 12, 11), QTime(12, 0, 0)};

private:
    QTemporaryDir cartellaWindows_;
    QTemporaryDir cartellaProgramma_;
    QList<std::function<Risposta(const Messaggio&)>> risposte_;
    QStringList risposteTesto_;
    QStringList risposteFile_;
    QStringList risposteCartella_;
    QList<std::function<void(QDialog&)>> azioniModali_;
    QList<std::function<bool(QPrinter&)>> azioniStampante_;
    std::unique_ptr<QPrinter> stampante_;
    bool stampanteScelta_ = false;
    bool terminato_ = false;
};

} // namespace klavo
