/*
 * Lists the user's open containers and offers opening, showing a folder, closing one drive, and
 * closing all. Each action is followed by Aggiorna, which rebuilds the list from tc::Aperti. Every
 * row keeps the container path in column 0 and the mount folder in column 1 under Qt::UserRole;
 * the visible text may differ from these. FrmDriveAperto is the small window shown for a drive
 * just opened, with its folder and buttons to close the drive or leave it open.
 */
#include "drives/tc/FrmTrueCrypt.h"

#include "common/Finestre.h"
#include "drives/tc/ComandiTc.h"
#include "platform/Piattaforma.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace klavo {

namespace {

QPushButton* Pulsante(QWidget* padre, const char* nome, const QString& testo) {
    auto* p = new QPushButton(testo, padre);
    p->setObjectName(QLatin1String(nome));
    return p;
}

// Empty means nothing to show: tc::Apri returns empty text when cancelled or failed, and an
// unmounted drive has no folder.
void ApriCartella(const QString& cartella) {
    if (!cartella.isEmpty())
        Piattaforma::attuale().ApriFile(cartella, QString(), QString());
}

} // namespace

FrmTrueCrypt::FrmTrueCrypt(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("FrmTrueCrypt"));
    setWindowTitle(QStringLiteral("Drive Virtuali Criptati"));
    auto* layout = new QVBoxLayout(this);
    auto* aperti = new QLabel(QStringLiteral("&Drive aperti:"), this);
    layout->addWidget(aperti);
    LstDrive = new QTreeWidget(this);
    LstDrive->setObjectName(QStringLiteral("LstDrive"));
    aperti->setBuddy(LstDrive);
    // An item view takes no name from its label.
    LstDrive->setAccessibleName(QStringLiteral("Drive aperti"));
    LstDrive->setHeaderLabels({QStringLiteral("Drive"), QStringLiteral("Cartella")});
    LstDrive->setRootIsDecorated(false);
    LstDrive->header()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(LstDrive);
    auto* pulsanti = new QHBoxLayout;
    CmdApri = Pulsante(this, "CmdApri", QStringLiteral("Apri..."));
    CmdCartella = Pulsante(this, "CmdCartella", QStringLiteral("Apri cartella"));
    CmdChiudi = Pulsante(this, "CmdChiudi", QStringLiteral("Chiudi"));
    CmdChiudiTutti = Pulsante(this, "CmdChiudiTutti", QStringLiteral("Chiudi tutti"));
    CmdEsci = Pulsante(this, "CmdEsci", QStringLiteral("Esci"));
    for (QPushButton* p : {CmdApri, CmdCartella, CmdChiudi, CmdChiudiTutti})
        pulsanti->addWidget(p);
    pulsanti->addStretch();
    pulsanti->addWidget(CmdEsci);
    layout->addLayout(pulsanti);
    connect(CmdApri, &QPushButton::clicked, this, &FrmTrueCrypt::CmdApri_Click);
    connect(CmdCartella, &QPushButton::clicked, this, &FrmTrueCrypt::CmdCartella_Click);
    connect(CmdChiudi, &QPushButton::clicked, this, &FrmTrueCrypt::CmdChiudi_Click);
    connect(CmdChiudiTutti, &QPushButton::clicked, this, &FrmTrueCrypt::CmdChiudiTutti_Click);
    connect(CmdEsci, &QPushButton::clicked, this, &QWidget::close);
    // A double click also makes that row current, so Selezionata reads the clicked row.
    connect(LstDrive, &QTreeWidget::itemDoubleClicked, this, &FrmTrueCrypt::CmdCartella_Click);
    resize(620, 300);
    Aggiorna();
}

void FrmTrueCrypt::Aggiorna() {
    LstDrive->clear();
    for (const udisks::Contenitore& c : tc::Aperti()) {
        auto* voce = new QTreeWidgetItem(
            LstDrive, {QDir::toNativeSeparators(c.file),
                       c.cartella.isEmpty() ? QStringLiteral("(non montato)") : c.cartella});
        voce->setData(0, Qt::UserRole, c.file);
        voce->setData(1, Qt::UserRole, c.cartella);
    }
    // The first row is selected so that Chiudi and Apri cartella have a target without a click.
    if (LstDrive->topLevelItemCount() > 0)
        LstDrive->setCurrentItem(LstDrive->topLevelItem(0));
    // These three buttons need a row; CmdApri stays enabled always.
    const bool aperti = LstDrive->topLevelItemCount() > 0;
    CmdCartella->setEnabled(aperti);
    CmdChiudi->setEnabled(aperti);
    CmdChiudiTutti->setEnabled(aperti);
}

// Column 0 gives the container path and column 1 the folder, as stored raw by Aggiorna. With no
// current row the result is empty text.
QString FrmTrueCrypt::Selezionata(int colonna) const {
    const QTreeWidgetItem* voce = LstDrive->currentItem();
    return voce ? voce->data(colonna, Qt::UserRole).toString() : QString();
}

void FrmTrueCrypt::CmdApri_Click() {
    const QString file = Piattaforma::attuale().ScegliFile(
        {RichiestaFile::Tipo::Apri, QStringLiteral("Apri"),
         QStringLiteral("Drive virtuale criptato (*.kevd)"), QString()});
    // ScegliFile gives empty text when the user cancels the chooser.
    if (file.isEmpty())
        return;
    // The new drive's folder opens in the file manager at once; on cancel or failure nothing
    // opens.
    ApriCartella(tc::Apri(file));
    Aggiorna();
}

void FrmTrueCrypt::CmdCartella_Click() {
    ApriCartella(Selezionata(1));
}

void FrmTrueCrypt::CmdChiudi_Click() {
    // Closes by container path, one of the forms tc::Chiudi accepts.
    const QString file = Selezionata(0);
    if (file.isEmpty())
        return;
    // A failure has already shown its message, so the result is not needed; the list is rebuilt
    // either way.
    tc::Chiudi(file);
    Aggiorna();
}

void FrmTrueCrypt::CmdChiudiTutti_Click() {
    tc::ChiudiTutti();
    Aggiorna();
}

// cartella_ is the mount folder that both the Apri cartella and the Chiudi il drive buttons act
// on.
FrmDriveAperto::FrmDriveAperto(const QString& contenitore, const QString& cartella, QWidget* padre)
    : QWidget(padre, finestre::CorniceDialogo), cartella_(cartella) {
    setObjectName(QStringLiteral("FrmDriveAperto"));
    setWindowTitle(tc::TitoloTc);
    auto* layout = new QVBoxLayout(this);
    LblDrive = new QLabel(QStringLiteral("Il drive \"%1\" è aperto nella cartella:\n%2")
                              .arg(QFileInfo(contenitore).fileName(), cartella),
                          this);
    LblDrive->setObjectName(QStringLiteral("LblDrive"));
    LblDrive->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(LblDrive);
    auto* pulsanti = new QHBoxLayout;
    CmdCartella = Pulsante(this, "CmdCartella", QStringLiteral("Apri cartella"));
    CmdChiudi = Pulsante(this, "CmdChiudi", QStringLiteral("Chiudi il drive"));
    CmdEsci = Pulsante(this, "CmdEsci", QStringLiteral("Lascia aperto ed esci"));
    pulsanti->addWidget(CmdCartella);
    pulsanti->addStretch();
    pulsanti->addWidget(CmdChiudi);
    pulsanti->addWidget(CmdEsci);
    layout->addLayout(pulsanti);
    // Enter closes the drive rather than leaving it open.
    CmdChiudi->setDefault(true);
    connect(CmdCartella, &QPushButton::clicked, this, [this] { ApriCartella(cartella_); });
    connect(CmdChiudi, &QPushButton::clicked, this, &FrmDriveAperto::CmdChiudi_Click);
    connect(CmdEsci, &QPushButton::clicked, this, &QWidget::close);
}

void FrmDriveAperto::CmdChiudi_Click() {
    // On failure the window stays open after the message, so the user can try again or leave.
    if (tc::Chiudi(cartella_))
        close();
}

} // namespace klavo
