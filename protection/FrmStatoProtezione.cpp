/*
 * Builds a window that reports whether the protection service is running and the state of each
 * listed path. The constructor lays out the controls, connects Aggiorna to its button and calls it
 * once. Aggiorna asks protezione::LeggiStato for the state, using the data folder and the socket
 * stored at construction, and rebuilds the label and the list from the answer every time it runs.
 */
#include "protection/FrmStatoProtezione.h"

#include "protection/Immagini.h"
#include "protection/Motore.h"
#include "protection/Protocollo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace klavo {

FrmStatoProtezione::FrmStatoProtezione(QString cartellaDati, QString presa)
    : cartellaDati_(std::move(cartellaDati)), presa_(std::move(presa)) {
    setObjectName(QStringLiteral("FrmStatoProtezione"));
    setWindowTitle(QStringLiteral("De Raduvadori - Stato della protezione"));
    LblServizio = new QLabel(this);
    LblServizio->setObjectName(QStringLiteral("LblServizio"));
    LblServizio->setWordWrap(true);
    ListaStato = new QTreeWidget(this);
    ListaStato->setObjectName(QStringLiteral("ListaStato"));
    ListaStato->setAccessibleName(QStringLiteral("Stato dei file protetti"));
    ListaStato->setRootIsDecorated(false);
    ListaStato->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Stato")});
    // The path column takes the spare width and the state column only what its text needs. If
    // stretching of the last section stayed on, the state column would take the spare width
    // instead.
    ListaStato->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListaStato->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ListaStato->header()->setStretchLastSection(false);
    CmdAggiorna = new QPushButton(QStringLiteral("Aggiorna"), this);
    CmdAggiorna->setObjectName(QStringLiteral("CmdAggiorna"));
    CmdChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    CmdChiudi->setObjectName(QStringLiteral("CmdChiudi"));
    // Pressing Enter closes the window.
    CmdChiudi->setDefault(true);

    auto* immagine = new QLabel(this);
    immagine->setPixmap(protezione::Scudo(true, 32));
    auto* sopra = new QHBoxLayout;
    sopra->addWidget(immagine, 0, Qt::AlignTop);
    sopra->addWidget(LblServizio, 1);
    auto* sotto = new QHBoxLayout;
    sotto->addStretch();
    sotto->addWidget(CmdAggiorna);
    sotto->addWidget(CmdChiudi);
    auto* l = new QVBoxLayout(this);
    l->addLayout(sopra);
    l->addWidget(ListaStato, 1);
    l->addLayout(sotto);
    // This is only a starting size; the window stays resizable.
    resize(640, 360);

    connect(CmdAggiorna, &QPushButton::clicked, this, &FrmStatoProtezione::Aggiorna);
    connect(CmdChiudi, &QPushButton::clicked, this, &QWidget::close);
    // The window is already filled when it is first shown.
    Aggiorna();
}

void FrmStatoProtezione::Aggiorna() {
    const protezione::StatoProtezione stato = protezione::LeggiStato(cartellaDati_, presa_);
    LblServizio->setText(
        stato.servizioAttivo
            ? QStringLiteral("Il servizio di protezione è in esecuzione: nessun programma può "
                             "aprire i file protetti.")
            : QStringLiteral("Il servizio di protezione non è in esecuzione: i file della lista "
                             "possono essere aperti. Per avviarlo, attivare De Raduvadori da "
                             "Klavo."));
    // The rows are rebuilt from scratch each time, so a path that has left the lists disappears
    // from the window.
    ListaStato->clear();
    for (const guardia::StatoFile& f : stato.file) {
        // Any state other than guardia::Protetto is shown as the reason after "Non protetto: ".
        const bool protetto = f.stato == QLatin1String(guardia::Protetto);
        auto* voce = new QTreeWidgetItem(
            ListaStato, {f.percorso, protetto ? QStringLiteral("Protetto")
                                              : QStringLiteral("Non protetto: ") + f.stato});
        // The tooltip shows the whole path when the stretched column cuts it.
        voce->setToolTip(0, f.percorso);
        voce->setForeground(1, protetto ? QColor(20, 120, 50) : QColor(170, 30, 30));
    }
}

} // namespace klavo
