/*
 * Answers each dialog request from queues that the test fills beforehand, and records what was
 * asked in public lists. Every scripted answer is used once, in order, by takeFirst; an empty
 * queue gives the unscripted behaviour, which is a cancel or the default button. The object
 * installs itself as the current platform for its whole life. Its printer is a PDF printer, so
 * printing leaves a file the test can read.
 */
#include "platform/PiattaformaProva.h"

#include <QDialog>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

namespace klavo {

namespace {

// For example, SiNoAnnulla with no predefinito gives Si: the first button, as the box's Enter key
// would press it.
Risposta RispostaPredefinita(const Messaggio& m) {
    if (m.predefinito)
        return *m.predefinito;
    switch (m.pulsanti) {
    case Pulsanti::OK:
    case Pulsanti::OKAnnulla:
        return Risposta::OK;
    case Pulsanti::SiNo:
    case Pulsanti::SiNoAnnulla:
        return Risposta::Si;
    case Pulsanti::RiprovaAnnulla:
        return Risposta::Riprova;
    }
    // Reached only by a value outside the enum.
    return Risposta::OK;
}

} // namespace

PiattaformaProva::PiattaformaProva() {
    Piattaforma::imposta(this);
    // A portable program folder, which keeps the per-user files beside the program; a test of
    // an installed Klavo removes the marker.
    QFile segno(cartellaProgramma_.filePath(FileSegnoPortatile));
    // Opening for writing creates the empty marker, and the QFile closes it when it goes out of
    // scope.
    segno.open(QIODevice::WriteOnly);
}

PiattaformaProva::~PiattaformaProva() {
    // Clears the global pointer so that attuale never reaches a destroyed platform.
    Piattaforma::imposta(nullptr);
}

namespace {

std::unique_ptr<QPrinter> StampantePdf() {
    auto stampante = std::make_unique<QPrinter>(QPrinter::HighResolution);
    stampante->setOutputFormat(QPrinter::PdfFormat);
    // A4 portrait with margins of 36 points (half an inch) on each side; the caller sets the
    // output file.
    stampante->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(36, 36, 36, 36), QPageLayout::Point));
    return stampante;
}

} // namespace

void PiattaformaProva::QuandoStampante(std::function<bool(QPrinter&)> azione) {
    azioniStampante_.append(std::move(azione));
}

// Until a printer is chosen, each call builds a new printer that replaces the last, so a pointer
// from an earlier call is no longer valid.
QPrinter* PiattaformaProva::Stampante() {
    if (stampanteScelta_)
        return stampante_.get();
    if (fileStampantePredefinita.isEmpty())
        return nullptr;
    stampante_ = StampantePdf();
    stampante_->setOutputFileName(fileStampantePredefinita);
    return stampante_.get();
}

bool PiattaformaProva::ImpostaStampante(QWidget*) {
    // Counted even when unscripted or cancelled.
    ++dialoghiStampante;
    if (azioniStampante_.isEmpty())
        return false;
    std::unique_ptr<QPrinter> scelta = StampantePdf();
    // The scripted function is used up whether it accepts or not; on false, any earlier choice
    // stays in force.
    if (!azioniStampante_.takeFirst()(*scelta))
        return false;
    stampante_ = std::move(scelta);
    stampanteScelta_ = true;
    return true;
}

void PiattaformaProva::Rispondi(Risposta risposta) {
    // A fixed answer becomes a function in the same queue as RispondiCon, so the two kinds are
    // used in the order they were given.
    risposte_.append([risposta](const Messaggio&) { return risposta; });
}

void PiattaformaProva::RispondiCon(std::function<Risposta(const Messaggio&)> azione) {
    risposte_.append(std::move(azione));
}

void PiattaformaProva::RispondiTesto(const QString& testo) {
    risposteTesto_.append(testo);
}

void PiattaformaProva::QuandoModale(std::function<void(QDialog&)> azione) {
    azioniModali_.append(std::move(azione));
}

void PiattaformaProva::RispondiFile(const QString& percorso) {
    risposteFile_.append(percorso);
}

void PiattaformaProva::RispondiCartella(const QString& percorso) {
    risposteCartella_.append(percorso);
}

QString PiattaformaProva::ScegliFile(const RichiestaFile& richiesta) {
    richiesteFile.append(richiesta);
    // The start path is computed as the real dialogs compute it, before this answer moves the
    // remembered folder.
    percorsiIniziali.append(PercorsoIniziale(richiesta));
    const QString scelto = risposteFile_.isEmpty() ? QString() : risposteFile_.takeFirst();
    RicordaScelta(scelto);
    return scelto;
}

QString PiattaformaProva::ScegliCartella(const QString& titolo) {
    richiesteCartella.append(titolo);
    return risposteCartella_.isEmpty() ? QString() : risposteCartella_.takeFirst();
}

bool PiattaformaProva::AvviaComando(const QString& riga) {
    comandiAvviati.append(riga);
    return avviiRiusciti;
}

bool PiattaformaProva::AvviaProgramma(const QString& programma, const QStringList& argomenti) {
    programmiAvviati.append(QStringList{programma} + argomenti);
    return avviiRiusciti;
}

bool PiattaformaProva::AvviaConIngresso(const QString& programma, const QStringList& argomenti,
                                        QByteArrayView ingresso) {
    programmiAvviati.append(QStringList{programma} + argomenti);
    ingressi.append(ingresso.toByteArray());
    return avviiRiusciti;
}

int PiattaformaProva::EseguiProgramma(const QString& programma, const QStringList& argomenti) {
    programmiAvviati.append(QStringList{programma} + argomenti);
    // For example, with avviiRiusciti true and esitoProgrammi 2, the result is 2; with
    // avviiRiusciti false, it is -1.
    return avviiRiusciti ? esitoProgrammi : -1;
}

bool PiattaformaProva::ApriFile(const QString& file, const QString& parametri,
                                const QString& cartella) {
    fileAperti.append({file, parametri, cartella});
    return true;
}

bool PiattaformaProva::AggiungiIconaNotifica(QWidget& finestra, const QString& suggerimento,
                                             std::function<void(int)> evento) {
    if (!areaNotificaDisponibile)
        return false;
    iconeNotifica.append({&finestra, suggerimento, std::move(evento)});
    return true;
}

void PiattaformaProva::RimuoviIconaNotifica(QWidget& finestra) {
    // Removes every entry for that window, and nothing if it has none.
    iconeNotifica.removeIf([&finestra](const IconaNotifica& i) { return i.finestra == &finestra; });
}

void PiattaformaProva::EventoIconaNotifica(int messaggio) {
    // Precondition: at least one icon is shown; the event goes to the one added earliest.
    Q_ASSERT(!iconeNotifica.isEmpty());
    // A copy: the handler may remove the icon.
    const std::function<void(int)> evento = iconeNotifica.front().evento;
    evento(messaggio);
}

Risposta PiattaformaProva::MostraMessaggio(const Messaggio& messaggio) {
    // Recorded before answering, so a RispondiCon function already finds the box in messaggi.
    messaggi.append(messaggio);
    if (risposte_.isEmpty())
        return RispostaPredefinita(messaggio);
    return risposte_.takeFirst()(messaggio);
}

EsitoAppunti PiattaformaProva::TogliPasswordAppunti(const QString& password) {
    // Text that differs answers Sostituita even while blocked; matching text while blocked answers
    // Rimasta.
    if (appunti != password)
        return EsitoAppunti::Sostituita;
    if (appuntiBloccati)
        return EsitoAppunti::Rimasta;
    // Going through ImpostaTestoAppunti also clears appuntiPassword.
    ImpostaTestoAppunti(QString());
    return EsitoAppunti::Tolta;
}

QString PiattaformaProva::ChiediTesto(const RichiestaTesto& richiesta) {
    richiesteTesto.append(richiesta);
    return risposteTesto_.isEmpty() ? QString() : risposteTesto_.takeFirst();
}

int PiattaformaProva::EseguiModale(QDialog& finestra) {
    modaliMostrati.append(finestra.objectName());
    finestra.setModal(true);
    // Shown before the action runs, so the action finds a visible window as it would during exec.
    finestra.show();
    if (!azioniModali_.isEmpty())
        azioniModali_.takeFirst()(finestra);
    else
        finestra.reject();
    finestra.hide();
    // An action that neither accepts nor rejects leaves the result the dialog already had.
    return finestra.result();
}

QString PiattaformaProva::DataBreve(const QDate& data) {
    // Fixed formats, independent of the system's locale: the default adesso gives "11/12/2026" and
    // "12:00:00".
    return data.toString(QStringLiteral("dd/MM/yyyy"));
}

QString PiattaformaProva::OraBreve(const QTime& ora) {
    return ora.toString(QStringLiteral("HH:mm:ss"));
}

QStringList PiattaformaProva::TestiMessaggi() const {
    // Only the texts, in the order shown, for comparing with a plain list.
    QStringList testi;
    for (const Messaggio& m : messaggi)
        testi.append(m.testo);
    return testi;
}

} // namespace klavo
