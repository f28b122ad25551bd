#pragma once

#include "platform/Piattaforma.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QFileDialog;
class QSystemTrayIcon;

namespace klavo {

// What the windows of the program share, set once at start: Qt's own texts (standard buttons,
// file dialogs, the edit menus of text boxes) and formats in Italian whatever the locale, since
// Klavo is an Italian program, and the program's icon on every window, message boxes and dialogs
// included.
void PreparaInterfaccia();

class FinestraGuida;
class TipiFile;

class PiattaformaQt : public Piattaforma {
public:
    PiattaformaQt();
    ~PiattaformaQt() override;

    Risposta MostraMessaggio(const Messaggio& messaggio) override;
    QString ChiediTesto(const RichiestaTesto& richiesta) override;
    int EseguiModale(QDialog& finestra) override;
    QString ScegliFile(const RichiestaFile& richiesta) override;
    QString ScegliCartella(const QString& titolo) override;
    bool AvviaComando(const QString& rigaComando) override;
    bool AvviaProgramma(const QString& programma, const QStringList& argomenti) override;
    bool AvviaConIngresso(const QString& programma, const QStringList& argomenti,
                          QByteArrayView ingresso) override;
    int EseguiProgramma(const QString& programma, const QStringList& argomenti) override;
    bool ApriFile(const QString& file, const QString& parametri, const QString& cartella) override;
    void MostraGuida(const QString& fileGuida, guida::Pagina pagina) override;
    void Notifica(const QString& titolo, const QString& testo, const QString& cartella) override;
    bool AggiungiIconaNotifica(QWidget& finestra, const QString& suggerimento,
                               std::function<void(int messaggio)> evento) override;
    void RimuoviIconaNotifica(QWidget& finestra) override;
    QString TestoAppunti() override;
    void ImpostaTestoAppunti(const QString& testo) override;
    void ImpostaPasswordAppunti(const QString& password) override;
    EsitoAppunti TogliPasswordAppunti(const QString& password) override;
    QPrinter* Stampante() override;
    bool ImpostaStampante(QWidget* padre) override;
    QString CartellaWindows() override;
    QString CartellaProgramma() override;
    QString RigaComando() override;
    void TerminaProgramma() override;
    bool Terminato() const override { return terminato_; }
    QDateTime Adesso() override;

private:
    // Runs a file or folder dialog: the path chosen, or empty text.
    QString EseguiDialogoFile(QFileDialog* dialogo);

    bool terminato_ = false;
    std::unique_ptr<TipiFile> tipiFile_;
    QHash<QWidget*, QPointer<QSystemTrayIcon>> iconeNotifica_;
    QPointer<FinestraGuida> guida_;
    std::unique_ptr<QPrinter> stampante_;
    // The printer was chosen in the printer dialog.
    bool stampanteScelta_ = false;
};

} // namespace klavo
