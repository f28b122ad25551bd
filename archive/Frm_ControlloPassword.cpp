/*
 * Lists the records whose passwords the archive check flags, and jumps to one of them in the
 * archive window on a double click or Enter. Frm_Archivio::Mnu_ControlloPassword_Click saves
 * pending edits and reads every record. It creates the window when controllo_ holds none, then
 * calls Aggiorna. Aggiorna runs archivio::ControllaPassword and adds one line per finding, each
 * carrying its record's position in Qt::UserRole. Activating a line sends that position to
 * Frm_Archivio::VaiARegistrazione, which walks the archive's cursor there and loads the record.
 */
#include "archive/Frm_ControlloPassword.h"

#include "archive/Frm_Archivio.h"
#include "common/Finestre.h"
#include "platform/Collocazione.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace klavo {

Frm_ControlloPassword::Frm_ControlloPassword(Frm_Archivio& archivio)
    : QWidget(&archivio, finestre::CorniceDialogo), archivio_(archivio) {
    setObjectName(QStringLiteral("Frm_ControlloPassword"));
    setWindowTitle(QStringLiteral("Controllo password"));
    // Closing, by the button or by Escape, deletes the window instead of hiding it.
    setAttribute(Qt::WA_DeleteOnClose);
    Lbl_Sommario = new QLabel(this);
    Lbl_Sommario->setObjectName(QStringLiteral("Lbl_Sommario"));
    Lbl_Sommario->setWordWrap(true);
    Lst_Risultati = new QListWidget(this);
    Lst_Risultati->setObjectName(QStringLiteral("Lst_Risultati"));
    Lst_Risultati->setAccessibleName(QStringLiteral("Password da rivedere"));
    Lst_Risultati->setToolTip(QStringLiteral("Doppio clic per mostrare la registrazione"));
    // About 80 average characters by 12 lines of the list's own font, so the minimum follows the
    // font size.
    Lst_Risultati->setMinimumSize(Lst_Risultati->fontMetrics().averageCharWidth() * 80,
                                  Lst_Risultati->fontMetrics().height() * 12);
    Cmd_Chiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    Cmd_Chiudi->setObjectName(QStringLiteral("Cmd_Chiudi"));
    auto* colonna = new QVBoxLayout(this);
    colonna->addWidget(Lbl_Sommario);
    colonna->addWidget(Lst_Risultati);
    colonna->addWidget(Cmd_Chiudi, 0, Qt::AlignRight);
    // itemActivated is emitted on double click or Enter; activation also makes the item current,
    // which the handler reads.
    connect(Lst_Risultati, &QListWidget::itemActivated, this,
            &Frm_ControlloPassword::Lst_Risultati_DblClick);
    connect(Cmd_Chiudi, &QPushButton::clicked, this, &QWidget::close);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    Colloca(*this, &archivio);
}

void Frm_ControlloPassword::Aggiorna(const QList<archivio::Registrazione>& registrazioni) {
    const QList<archivio::Segnalazione> trovate = archivio::ControllaPassword(registrazioni);
    // Every call rebuilds the list from scratch, so lines from an earlier check never remain.
    Lst_Risultati->clear();
    // One record can produce several findings, so distinct positions are counted apart. Two
    // findings on record 3 and one on record 7 give 2 records to review.
    QList<qsizetype> registrazioniTrovate;
    for (const archivio::Segnalazione& s : trovate) {
        auto* voce = new QListWidgetItem(archivio::TestoSegnalazione(s, registrazioni[s.posizione]),
                                         Lst_Risultati);
        // The position indexes the list passed in here; VaiARegistrazione checks it against the
        // archive's current count before using it.
        voce->setData(Qt::UserRole, QVariant::fromValue(s.posizione));
        if (!registrazioniTrovate.contains(s.posizione))
            registrazioniTrovate.append(s.posizione);
    }
    Lbl_Sommario->setText(
        trovate.isEmpty()
            ? QStringLiteral("Nessuna password debole, ripetuta, uguale allo User ID o con il "
                             "nome del sito.")
            : QStringLiteral("Registrazioni da rivedere: %1 su %2. Doppio clic su una riga per "
                             "mostrarla.")
                  .arg(registrazioniTrovate.size())
                  .arg(registrazioni.size()));
    // Screen readers announce the same summary that the label shows.
    Lst_Risultati->setAccessibleDescription(Lbl_Sommario->text());
    // Selecting the first row lets Enter open it at once.
    if (Lst_Risultati->count() > 0)
        Lst_Risultati->setCurrentRow(0);
}

void Frm_ControlloPassword::Lst_Risultati_DblClick() {
    const QListWidgetItem* voce = Lst_Risultati->currentItem();
    if (!voce)
        return;
    archivio_.VaiARegistrazione(voce->data(Qt::UserRole).value<qsizetype>());
    archivio_.activateWindow();
}

void Frm_Archivio::Mnu_ControlloPassword_Click() {
    if (!Dati())
        return;
    // Typed changes count: they are what the person sees.
    if (!nuovo_ && modificato_ && !Esegui([this] { SalvaDati(); }))
        return;
    // A failed read, reported by Esegui, leaves the window as it was.
    QList<archivio::Registrazione> registrazioni;
    if (!Esegui([&] { registrazioni = Dati()->Tutte(); }))
        return;
    // The window is built once and then refilled on each request.
    if (!controllo_)
        controllo_ = new Frm_ControlloPassword(*this);
    controllo_->Aggiorna(registrazioni);
    controllo_->show();
    controllo_->raise();
    controllo_->activateWindow();
}

void Frm_Archivio::VaiARegistrazione(qsizetype posizione) {
    if (Vuoto() || RifiutaDuranteNuovo())
        return;
    // Leaves the tabular view first, because a record is shown in the vertical view.
    if (MnuTabulare->isChecked())
        MnuVerticale_Click();
    // Unless a deletion is under way, pending edits are saved before moving; a failed save keeps
    // the current record.
    if (!eliminazione_ && !Esegui([this] { SalvaDati(); }))
        return;
    archivio::Registrazioni& dati = *Dati();
    // The archive may have changed since the list was built, so a position now out of range is
    // ignored.
    if (posizione < 0 || posizione >= dati.Conteggio())
        return;
    // The cursor only steps forward from the first record: position 5 means five calls to
    // Successivo.
    dati.PrimoRecord();
    for (qsizetype i = 0; i < posizione; ++i)
        dati.Successivo();
    ScriviNumeri(posizione);
    CaricaRecord();
    // The record just loaded has no edits of its own yet.
    modificato_ = false;
    Txt_Password->setFocus();
}

} // namespace klavo
