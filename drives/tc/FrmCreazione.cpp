/*
 * Shows the progress of a drive creation by polling its state files. A 300 ms timer calls
 * Aggiorna, which picks the state to follow, shows its container, progress and phase, and calls
 * Fine once the creation is ready, has failed, has vanished, or never appeared. seguito_ holds the
 * followed creation's pid: it is 0 until a state is chosen, then fixed to that pid. Fine stops the
 * timer and sets finito_ so later ticks do nothing. It also deletes the followed creation's state
 * file.
 */
#include "drives/tc/FrmCreazione.h"

#include "common/Errore.h"

#include "common/Finestre.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace klavo {

using creazione::Stato;

FrmCreazione::FrmCreazione(QWidget* padre)
    : QWidget(padre, finestre::CorniceDialogo), avvio_(QDateTime::currentDateTime()) {
    setObjectName(QStringLiteral("FrmCreazione"));
    setWindowTitle(QStringLiteral("Nuovo Drive Virtuale Criptato"));
    auto* layout = new QVBoxLayout(this);
    LblDrive = new QLabel(QStringLiteral("In attesa della creazione del drive..."), this);
    LblDrive->setObjectName(QStringLiteral("LblDrive"));
    LblDrive->setWordWrap(true);
    Barra = new QProgressBar(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    Barra->setRange(0, 100);
    Barra->setValue(0);
    LblStato = new QLabel(this);
    LblStato->setObjectName(QStringLiteral("LblStato"));
    LblStato->setWordWrap(true);
    // Selectable so that a failure message can be copied.
    LblStato->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CmdChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    CmdChiudi->setObjectName(QStringLiteral("CmdChiudi"));
    connect(CmdChiudi, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(LblDrive);
    layout->addWidget(Barra);
    layout->addWidget(LblStato);
    layout->addStretch();
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(CmdChiudi);
    layout->addLayout(pulsanti);
    setMinimumWidth(460);
    timer_ = new QTimer(this);
    timer_->setInterval(300);
    connect(timer_, &QTimer::timeout, this, &FrmCreazione::Aggiorna);
    timer_->start();
    // Reads at once instead of waiting for the first 300 ms tick.
    Aggiorna();
}

// On failure the bar keeps its last value. The state file is deleted only once a creation has been
// followed.
void FrmCreazione::Fine(const QString& testo, bool riuscita) {
    finito_ = true;
    timer_->stop();
    LblStato->setText(testo);
    if (riuscita)
        Barra->setValue(100);
    CmdChiudi->setDefault(true);
    CmdChiudi->setFocus();
    if (seguito_ > 0)
        creazione::EliminaStato(seguito_);
}

void FrmCreazione::Aggiorna() {
    if (finito_)
        return;
    QList<Stato> stati;
    try {
        stati = creazione::LeggiStati();
    } catch (const Errore& e) {
        Fine(e.messaggio(), false);
        return;
    }
    const Stato* stato = nullptr;
    for (const Stato& s : stati) {
        // Before any pid is followed, every state started no more than 30 s before the window
        // qualifies, and the last one wins. A creation started 20 s earlier is taken; one started
        // 35 s earlier is not. After that, only the followed pid matches.
        if (seguito_ == 0 && s.inizio >= avvio_.addSecs(-30))
            stato = &s; // the newest one, as they are in order of start
        else if (s.pid == seguito_)
            stato = &s;
    }
    // A followed state that disappears means the creation stopped. With none followed yet, the
    // window waits and gives up at the first tick more than AttesaInizio (15) seconds after
    // opening.
    if (!stato) {
        if (seguito_ != 0)
            Fine(QStringLiteral("La creazione del drive si è interrotta: nessun file è stato "
                                "creato."),
                 false);
        else if (avvio_.secsTo(QDateTime::currentDateTime()) > AttesaInizio)
            Fine(QStringLiteral("Nessuna creazione di drive in corso."), false);
        return;
    }
    seguito_ = stato->pid;
    const QString nome = QFileInfo(stato->contenitore).fileName();
    LblDrive->setText(stato->contenitore.isEmpty()
                          ? QStringLiteral("Creazione del drive")
                          : QStringLiteral("Drive \"%1\"\nin %2")
                                .arg(nome, QDir::toNativeSeparators(
                                               QFileInfo(stato->contenitore).absolutePath())));
    // parte is scaled by 100 and truncated, so 0.427 shows as 42.
    Barra->setValue(int(stato->parte * 100));
    switch (stato->fase) {
    case Stato::Fase::Pronto:
        Fine(QStringLiteral("Il drive \"%1\" è pronto: per usarlo, aprirlo dal menu Drive "
                            "Virtuale Criptato di Klavo.")
                 .arg(nome),
             true);
        return;
    case Stato::Fase::Fallito:
        Fine(QStringLiteral("Creazione del drive non riuscita.\n\n") + stato->messaggio, false);
        return;
    default:
        // The phase still says the creation is running, but its process is gone.
        if (!creazione::InVita(stato->pid)) {
            Fine(QStringLiteral("La creazione del drive si è interrotta: nessun file è stato "
                                "creato."),
                 false);
            return;
        }
        LblStato->setText(creazione::TestoFase(stato->fase));
    }
}

} // namespace klavo
