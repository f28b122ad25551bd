/*
 * Connects the archive window to files outside the open archive. It imports CSV or JSON exports
 * and exports to CSV in clear or encrypted form. It also lists and restores the automatic copies
 * and puts the user ID or password on the clipboard. Copies follow changes: SeguiModifiche
 * attaches DopoModifica to the data, which either starts a copy through copia_ at once or arms a
 * single-shot timer for the rest of IntervalloCopie. Meanwhile ultimaCopia_ and copiaInAttesa_
 * hold when the last copy was made and whether one is owed. Before reading or replacing copy
 * files, CopiaInAttesa, SostituisciCopieNonCifrate and MnuRipristina_Click wait on copia_.Attendi.
 */
#include "archive/Frm_Archivio.h"

// The archive window's exchanges with the outside: import, export, the automatic copies and
// their restoring, and the copy buttons.

#include "archive/Copie.h"
#include "archive/EsportaCifrata.h"
#include "archive/Esportazione.h"
#include "archive/Frm_Importa.h"
#include "archive/Importazione.h"
#include "archive/TestiArchivio.h"
#include "common/Appunti.h"
#include "common/Attesa.h"
#include "common/Clessidra.h"
#include "common/Errore.h"
#include "common/File.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/Segreto.h"
#include "common/Sicurezza.h"
#include "encryption/Codifica.h"
#include "platform/Collocazione.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace klavo {

using namespace archivio;
using namespace finestraArchivio;

void Frm_Archivio::SeguiModifiche() {
    // Since the data may have changed, the filter and the search hits are marked stale.
    // DopoModifica is then attached to the data, so each later change reaches the copy logic.
    filtro_.Invalida();
    trovateScadute_ = true;
    if (Registrazioni* dati = Dati())
        dati->OsservaModifiche([this] { DopoModifica(); });
}

void Frm_Archivio::DopoModifica() {
    filtro_.Invalida();
    trovateScadute_ = true;
    // copieArchivio is how many copies are kept; zero or less turns automatic copies off.
    const int tenute = LeggiSicurezza().copieArchivio;
    if (tenute <= 0 || !ArchivioAperto())
        return;
    const QDateTime adesso = Piattaforma::attuale().Adesso();
    // On the first change since opening, ultimaCopia_ is seeded from the copy list, taking the
    // date of its first entry as the latest copy.
    if (!ultimaCopia_) {
        const QList<Copia> copie = ElencoCopie(CartellaWindows);
        if (!copie.isEmpty())
            ultimaCopia_ = copie.first().data;
    }
    // With no copy known, the elapsed time counts as a full interval, so a copy is made now. A
    // negative value, from a clock set back, also copies now. With a five-minute interval of 300 s
    // and the last copy 120 s ago, no copy is made and the timer is armed for 180 s.
    const qint64 trascorsi = ultimaCopia_ ? ultimaCopia_->secsTo(adesso) : IntervalloCopie;
    if (trascorsi >= IntervalloCopie || trascorsi < 0) {
        FaiCopiaAdesso();
        return;
    }
    // The last change of a busy spell is copied when the five minutes are over.
    copiaInAttesa_ = true;
    // The timer is created once and reused. Its handler skips the copy while lavoroSulFile_ is
    // set, leaving copiaInAttesa_ set for CopiaInAttesa to act on.
    if (!timerCopie_) {
        timerCopie_ = new QTimer(this);
        timerCopie_->setSingleShot(true);
        connect(timerCopie_, &QTimer::timeout, this, [this] {
            if (copiaInAttesa_ && !lavoroSulFile_)
                FaiCopiaAdesso();
        });
    }
    // A running timer is not restarted, so a steady stream of changes does not push the copy
    // further away.
    if (!timerCopie_->isActive())
        timerCopie_->start(static_cast<int>((IntervalloCopie - trascorsi) * 1000));
}

void Frm_Archivio::FaiCopiaAdesso() {
    Archivio* aperto = ArchivioAperto();
    const int tenute = LeggiSicurezza().copieArchivio;
    // The owed flag is cleared first, so a copy that is skipped or fails is not retried by the
    // timer or by CopiaInAttesa.
    copiaInAttesa_ = false;
    if (!aperto || tenute <= 0)
        return;
    const QDateTime adesso = Piattaforma::attuale().Adesso();
    // The files are written by a worker; a failure comes back here to be said.
    const QPointer<Frm_Archivio> finestra(this);
    const auto fallita = [finestra](const QString& messaggio) {
        QMetaObject::invokeMethod(
            qApp,
            [finestra, messaggio] {
                if (finestra)
                    finestra->CopiaNonRiuscita(messaggio);
            },
            Qt::QueuedConnection);
    };
    try {
        copia_.Avvia(*aperto, CartellaWindows, adesso, tenute, fallita);
        // ultimaCopia_ moves only when Avvia returns without throwing; a throw is shown at once
        // and leaves the last copy time unchanged.
        ultimaCopia_ = adesso;
    } catch (const Errore& e) {
        CopiaNonRiuscita(e.messaggio());
    }
}

void Frm_Archivio::CopiaNonRiuscita(const QString& messaggio) {
    // Said once a run: a copy that cannot be written is no reason to stop the work.
    if (!copiaFallita_)
        Msg(QStringLiteral("Impossibile fare la copia automatica dell'archivio.\r\n") + messaggio,
            Icona::Esclamazione, Pulsanti::OK, TitoloArchivio);
    copiaFallita_ = true;
}

void Frm_Archivio::CopiaInAttesa() {
    // Any owed copy is started now, then the call blocks until the worker has finished, so the
    // copy files are complete before the caller goes on.
    if (copiaInAttesa_)
        FaiCopiaAdesso();
    copia_.Attendi();
}

void Frm_Archivio::SostituisciCopieNonCifrate() {
    // The worker is awaited first so the list includes every copy written so far. With no
    // unencrypted copy, or no archive open, nothing is asked.
    copia_.Attendi();
    const QList<Copia> copie = ElencoCopie(CartellaWindows);
    const qsizetype nonCifrate =
        std::count_if(copie.begin(), copie.end(), [](const Copia& c) { return !c.cifrata; });
    if (nonCifrate == 0 || !ArchivioAperto())
        return;
    if (Msg(QStringLiteral("Nella cartella delle copie restano %1 copie non cifrate "
                           "dell'archivio: chi le legge vede le registrazioni. Sostituirle con "
                           "una copia cifrata?")
                .arg(nonCifrate),
            Icona::Domanda, Pulsanti::SiNo, TitoloArchivio, Risposta::Si) != Risposta::Si)
        return;
    // The replacement stands in for the owed copy: copiaInAttesa_ is cleared before it and
    // ultimaCopia_ set to now once it succeeds.
    copiaInAttesa_ = false;
    const QDateTime adesso = Piattaforma::attuale().Adesso();
    try {
        archivio::SostituisciCopieNonCifrate(*ArchivioAperto(), CartellaWindows, adesso,
                                             LeggiSicurezza().copieArchivio);
        ultimaCopia_ = adesso;
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, TitoloArchivio);
    }
}

void Frm_Archivio::MnuImporta_Click() {
    if (!Dati() || RifiutaDuranteNuovo())
        return;
    const QString file = Piattaforma::attuale().ScegliFile(
        {RichiestaFile::Tipo::Apri,
         QStringLiteral("Importa nell'archivio"),
         QStringLiteral("Esportazioni di password (*.csv *.json);;Tutti i file (*)"),
         {}});
    if (file.isEmpty())
        return;
    Importazione imp;
    try {
        // The file is read and parsed before any dialog; a file that cannot be read is reported
        // and the archive is left untouched.
        imp = LeggiImportazione(LeggiFile(file));
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, TitoloArchivio);
        return;
    }
    // Scegli yields one column index per archive field, or nothing when cancelled. Dati() is
    // checked again once the dialog has returned.
    const std::optional<std::array<qsizetype, NumeroCampi>> mappatura =
        Frm_Importa::Scegli(imp, this);
    if (!mappatura || !Dati())
        return;
    imp.mappatura = *mappatura;
    ConservaModifiche();
    // Whether the archive was empty before the import decides below whether the first record must
    // be loaded, since an empty archive had no record on screen.
    const bool vuoto = Vuoto();
    EsitoImportazione esito;
    if (!Esegui([this, &imp, &esito] {
            const Clessidra clessidra;
            esito = Importa(*Dati(), Converti(imp));
        }))
        return;
    // The record count is refreshed whatever was imported; the screen is reloaded only when the
    // archive goes from empty to filled.
    Lbl_Registrazioni->setText(QString::number(Dati()->Conteggio()));
    if (vuoto && !Vuoto()) {
        Dati()->PrimoRecord();
        ScriviNumeri(0);
        CaricaRecord();
    }
    Msg(DescriviImportazione(esito), Icona::Informazione, Pulsanti::OK, TitoloArchivio);
}

void Frm_Archivio::MnuEsporta_Click() {
    if (!Dati() || RifiutaDuranteNuovo())
        return;
    // The dialog lives on the stack and its widgets are its children, so they go with it when the
    // function returns. Each format's enum value is stored as the item's data and read back after
    // acceptance.
    QDialog scelta(this);
    scelta.setObjectName(QStringLiteral("Frm_Esporta"));
    scelta.setWindowTitle(QStringLiteral("Esporta l'archivio"));
    scelta.setWindowFlags(finestre::CorniceDialogo);
    auto* formato = new QComboBox(&scelta);
    formato->setObjectName(QStringLiteral("Cmb_Formato"));
    formato->setAccessibleName(QStringLiteral("Formato del file"));
    for (const Tracciato t : Tracciati)
        formato->addItem(NomeTracciato(t), static_cast<int>(t));
    auto* avviso = new QLabel(
        QStringLiteral("Il file esportato è in chiaro: chiunque lo legga vede tutte le password. "
                       "Cifrato con Forte (.Fft.###) resta protetto; per importarlo altrove va "
                       "prima decifrato con Klavo. Firefox non ha una colonna per le "
                       "Informazioni."),
        &scelta);
    avviso->setObjectName(QStringLiteral("Lbl_Avviso"));
    avviso->setWordWrap(true);
    auto* cifra =
        new QCheckBox(QStringLiteral("&Cifra subito con Forte (nessun file in chiaro)"), &scelta);
    cifra->setObjectName(QStringLiteral("Chk_Cifra"));
    // Encryption is ticked by default.
    cifra->setChecked(true);
    auto* pulsanti = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &scelta);
    pulsanti->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Esporta..."));
    pulsanti->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(pulsanti, &QDialogButtonBox::accepted, &scelta, &QDialog::accept);
    connect(pulsanti, &QDialogButtonBox::rejected, &scelta, &QDialog::reject);
    auto* colonna = new QVBoxLayout(&scelta);
    auto* etichetta = new QLabel(QStringLiteral("&Formato:"), &scelta);
    etichetta->setBuddy(formato);
    colonna->addWidget(etichetta);
    colonna->addWidget(formato);
    colonna->addWidget(avviso);
    colonna->addWidget(cifra);
    colonna->addWidget(pulsanti);
    Colloca(scelta, this);
    if (Piattaforma::attuale().EseguiModale(scelta) != QDialog::Accepted)
        return;
    const auto tracciato = static_cast<Tracciato>(formato->currentData().toInt());
    const bool cifrato = cifra->isChecked();

    QString file = Piattaforma::attuale().ScegliFile(
        {RichiestaFile::Tipo::Salva, QStringLiteral("Esporta l'archivio"),
         QStringLiteral("File CSV (*.csv)"), QStringLiteral("archivio.csv")});
    if (file.isEmpty())
        return;
    QString password;
    // The guard passes the typed password to Cancella on every return path, including the early
    // ones below.
    const auto cancella = qScopeGuard([&password] { Cancella(password); });
    if (cifrato) {
        password =
            InputBoxPassword(QStringLiteral("Password per il file cifrato:"), TitoloArchivio);
        if (password.isEmpty())
            return;
        // RifiutoPassword checks the password before confirmation is asked. The confirmation is
        // passed to Cancella as soon as it has been compared.
        if (const std::optional<Messaggio> rifiuto = RifiutoPassword(password, true, false)) {
            Msg(rifiuto->testo, Icona::Errore, Pulsanti::OK, TitoloArchivio);
            return;
        }
        QString conferma =
            InputBoxPassword(QStringLiteral("Conferma la password:"), TitoloArchivio);
        const bool uguali = conferma == password;
        Cancella(conferma);
        if (!uguali) {
            Msg(QStringLiteral("Le due password sono diverse!"), Icona::Informazione, Pulsanti::OK,
                TitoloArchivio);
            return;
        }
        // NomeEsportazioneCifrata derives the encrypted file's name from the one chosen in the
        // save dialog.
        file = NomeEsportazioneCifrata(file);
    }
    // Unsaved edits are written first so the export includes what is on screen.
    ConservaModifiche();
    QByteArray csv;
    const auto cancellaCsv = qScopeGuard([&csv] { Cancella(csv); });
    qsizetype numero = 0;
    // The CSV is built in memory as a header followed by one row per record, counted in numero,
    // and the guard above passes it to Cancella however the function ends. Writing is a second
    // step under EseguiLungo, with the error icon for a failure.
    if (!Esegui([this, &csv, &numero, tracciato] {
            csv = IntestazioneCsv(tracciato);
            Dati()->PerOgni([&csv, &numero, tracciato](const Registrazione& r) {
                csv += RigaCsv(tracciato, r);
                ++numero;
            });
        }))
        return;
    if (!EseguiLungo(
            [&] {
                if (cifrato)
                    ScriviCifrato(file, csv, password);
                else
                    ScriviFile(file, csv, Accesso::Riservato);
            },
            Icona::Errore))
        return;
    Msg(QStringLiteral("%1 registrazioni esportate nel file \"%2\"%3.")
            .arg(numero)
            .arg(file, cifrato ? QStringLiteral(", cifrato con Forte")
                               : QStringLiteral(", in chiaro (leggibile solo dal proprietario)")),
        Icona::Informazione, Pulsanti::OK, TitoloArchivio);
}

void Frm_Archivio::MnuRipristina_Click() {
    if (!ArchivioAperto() || RifiutaDuranteNuovo())
        return;
    // The worker must finish first so the list includes a copy still being written.
    copia_.Attendi();
    const QList<Copia> copie = ElencoCopie(CartellaWindows);
    if (copie.isEmpty()) {
        Msg(QStringLiteral("Non ci sono copie dell'archivio."), Icona::Informazione, Pulsanti::OK,
            TitoloArchivio);
        return;
    }
    // Encrypted copies under another key are counted once their password is typed.
    std::optional<cifratura::Chiavi> altre;
    const cifratura::Chiavi* aperte = ArchivioAperto()->ChiaviAperte();
    QStringList righe;
    // The first encrypted copy the open keys cannot count asks for one other password, whose keys,
    // derived from that copy, are reused for each later such copy. An empty answer stores a
    // default Chiavi so the question is not asked again.
    for (const Copia& c : copie) {
        std::optional<qsizetype> numero;
        QString nota;
        try {
            numero = ContaRegistrazioni(c, aperte);
            if (!numero && c.cifrata) {
                if (!altre) {
                    QString password = InputBoxPassword(
                        QStringLiteral("Alcune copie sono cifrate con un'altra password. "
                                       "Digitarla per vederne il numero di registrazioni:"),
                        TitoloArchivio);
                    const auto cancella = qScopeGuard([&password] { Cancella(password); });
                    if (!password.isEmpty())
                        altre = ChiaviCopia(c, Segreto::DaTesto(password));
                    else
                        altre.emplace();
                }
                numero = ContaRegistrazioni(c, &*altre);
            }
        } catch (const Errore&) {
            nota = QStringLiteral("danneggiata o di un'altra password");
        }
        if (nota.isEmpty())
            nota = numero ? QStringLiteral("%1 registrazioni").arg(*numero)
                          : QStringLiteral("registrazioni: ?");
        righe.append(QStringLiteral("%1 %2 - %3%4")
                         .arg(Piattaforma::attuale().DataBreve(c.data.date()),
                              Piattaforma::attuale().OraBreve(c.data.time()), nota,
                              c.cifrata ? QStringLiteral(" (cifrata)") : QString()));
    }

    // The dialog goes before the window does (it is the window's child).
    int scelta = -1;
    {
        QDialog dialogo(this);
        dialogo.setObjectName(QStringLiteral("Frm_Ripristina"));
        dialogo.setWindowTitle(QStringLiteral("Ripristina da una copia"));
        dialogo.setWindowFlags(finestre::CorniceDialogo);
        auto* elenco = new QListWidget(&dialogo);
        elenco->setObjectName(QStringLiteral("Lst_Copie"));
        elenco->setAccessibleName(QStringLiteral("Copie dell'archivio"));
        elenco->addItems(righe);
        elenco->setCurrentRow(0);
        auto* pulsanti =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
        pulsanti->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ripristina"));
        pulsanti->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
        connect(pulsanti, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
        connect(pulsanti, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
        connect(elenco, &QListWidget::itemDoubleClicked, &dialogo, &QDialog::accept);
        auto* colonna = new QVBoxLayout(&dialogo);
        colonna->addWidget(elenco);
        colonna->addWidget(pulsanti);
        Colloca(dialogo, this);
        if (Piattaforma::attuale().EseguiModale(dialogo) != QDialog::Accepted ||
            elenco->currentRow() < 0)
            return;
        // The row index also indexes copie and righe, because the list was filled from righe,
        // built in copie order.
        scelta = elenco->currentRow();
    }
    const Copia copia = copie[scelta];
    if (Msg(QStringLiteral("Ripristinare l'archivio dalla copia del %1?\r\n\r\nL'archivio attuale "
                           "sarà conservato anch'esso come copia. La finestra si chiude e si "
                           "riapre sulla copia ripristinata.")
                .arg(righe[scelta]),
            Icona::Domanda, Pulsanti::SiNo, TitoloArchivio, Risposta::No) != Risposta::Si)
        return;
    // The window's own closing first: its questions, the archive closed and let go.
    Form_Unload();
    try {
        // A failed restore is reported, but the window still closes and is reopened.
        RipristinaCopia(CartellaWindows, copia, Piattaforma::attuale().Adesso());
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore, Pulsanti::OK, TitoloArchivio);
    }
    finestre::Scarica(this);
    // Opened anew once this window has gone.
    QTimer::singleShot(0, qApp, [] { Frm_Archivio::Apri(); });
}

void Frm_Archivio::Cmd_CopiaUserID_Click() {
    Piattaforma::attuale().ImpostaTestoAppunti(Txt_UserID->text());
}

void Frm_Archivio::Cmd_CopiaPassword_Click() {
    // An empty password leaves the clipboard untouched, unlike the user ID, which is copied even
    // when empty.
    if (!Txt_Password->text().isEmpty())
        appunti::CopiaPassword(Txt_Password->text());
}

} // namespace klavo
