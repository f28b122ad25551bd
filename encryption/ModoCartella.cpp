#include "encryption/ModoCartella.h"

#include "common/Attesa.h"
#include "common/Clessidra.h"
#include "common/FinestraPrincipale.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/Predefinito.h"
#include "common/Twip.h"
#include "encryption/Frm_Password2.h"
#include "encryption/SceltaFile.h"
#include "encryption/Selezione.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace klavo {

namespace {

const QString VisualizzaFile = QStringLiteral("Visualizza file");
const QString TagCripta = QStringLiteral("Cripta");
// Milliseconds between two counts shown while a folder is listed.
constexpr qint64 IntervalloConteggio = 100;
// Entries handed to the list at a time while a folder is listed.
constexpr qsizetype LottoLista = 2048;

} // namespace

VistaCartelle::VistaCartelle(QWidget* padre) : QTreeView(padre) {
    // Dot-folders hold programs' settings, not a user's files: shown only when asked, from the
    // view's context menu (or by a path that lies in one).
    Nascoste = new QAction(QStringLiteral("Mostra cartelle nascoste"), this);
    Nascoste->setObjectName(QStringLiteral("Nascoste"));
    Nascoste->setCheckable(true);
    addAction(Nascoste);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(Nascoste, &QAction::toggled, this, [this](bool mostra) {
        if (modello_)
            modello_->setFilter(mostra ? modello_->filter() | QDir::Hidden
                                       : modello_->filter() & ~QDir::Hidden);
    });
    setHeaderHidden(true);
    // Folders are read and sorted in the background, so the selected one keeps moving as its
    // ancestors fill in: it is brought back into sight after each change until the user takes
    // over the view.
    mostra_.setSingleShot(true);
    mostra_.setInterval(0);
    connect(&mostra_, &QTimer::timeout, this, [this] {
        // At the top: the home folder's own folders below it, not the system's above.
        if (seguiScelta_ && isVisible() && currentIndex().isValid())
            scrollTo(currentIndex(), PositionAtTop);
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &VistaCartelle::Lascia);
    // The model comes with the view's first showing (showEvent): built with the main window, its
    // reader would walk the home folder and sniff each file's type for an icon at every start,
    // for a view that most starts never open.
    ImpostaPath(QDir::homePath());
}

void VistaCartelle::CreaModello() {
    modello_ = new QFileSystemModel(this);
    modello_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot |
                        (Nascoste->isChecked() ? QDir::Hidden : QDir::Filters()));
    modello_->setRootPath(QString());
    setModel(modello_);
    for (int c = 1; c < modello_->columnCount(); ++c)
        hideColumn(c);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& indice) { path_ = modello_->filePath(indice); });
    const auto riposiziona = [this] {
        if (seguiScelta_)
            mostra_.start();
    };
    connect(modello_, &QAbstractItemModel::rowsInserted, this, riposiziona);
    connect(modello_, &QAbstractItemModel::layoutChanged, this, riposiziona);
}

void VistaCartelle::hideEvent(QHideEvent* evento) {
    QTreeView::hideEvent(evento);
    // Hidden while a run writes into the folder it lists, the model would read the folder again
    // at every file written or removed there: a cost that grows with the square of the files.
    // It goes, and comes back with the view; its teardown (its reader thread stopped) waits
    // until the window has shown what follows.
    if (!evento->spontaneous() && modello_) {
        setModel(nullptr);
        modello_->deleteLater();
        modello_ = nullptr;
    }
}

void VistaCartelle::ImpostaPath(const QString& path) {
    const QStringList parti = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (std::any_of(parti.begin(), parti.end(),
                    [](const QString& p) { return p.startsWith(QLatin1Char('.')); }))
        Nascoste->setChecked(true);
    path_ = path;
    if (!modello_)
        return; // applied when the view is shown again
    const QModelIndex indice = modello_->index(path);
    if (indice.isValid()) {
        setCurrentIndex(indice);
        // Open, with its own folders below it.
        for (QModelIndex cartella = indice; cartella.isValid(); cartella = cartella.parent())
            expand(cartella);
        seguiScelta_ = true;
        mostra_.start();
    }
    path_ = path;
}

void VistaCartelle::showEvent(QShowEvent* evento) {
    if (!modello_) {
        CreaModello();
        ImpostaPath(path_);
    }
    QTreeView::showEvent(evento);
    // Once the window has taken its folder-mode height and the view its size.
    seguiScelta_ = true;
    mostra_.start();
}

void VistaCartelle::mousePressEvent(QMouseEvent* evento) {
    Lascia();
    QTreeView::mousePressEvent(evento);
}

void VistaCartelle::wheelEvent(QWheelEvent* evento) {
    Lascia();
    QTreeView::wheelEvent(evento);
}

void VistaCartelle::keyPressEvent(QKeyEvent* evento) {
    Lascia();
    QTreeView::keyPressEvent(evento);
}

void VistaCartelle::Lascia() {
    seguiScelta_ = false;
}

void ModoCartella::CreaControlliCartella(QWidget* host, QBoxLayout* layout) {
    auto* pannello = new QWidget(host);
    auto* v = new QVBoxLayout(pannello);
    v->setContentsMargins(0, 0, 0, 0);

    Dir1 = new VistaCartelle(pannello);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setAccessibleName(QStringLiteral("Cartelle"));
    ChkSubFolders = new QCheckBox(QStringLiteral("Includi sottocartelle"), pannello);
    ChkSubFolders->setObjectName(QStringLiteral("ChkSubFolders"));
    Lbl_Lista =
        new QLabel(QStringLiteral("Per default tutti i file verranno codificati:"), pannello);
    Lbl_Lista->setObjectName(QStringLiteral("Lbl_Lista"));
    LblNumFile = new QLabel(QStringLiteral("0"), pannello);
    LblNumFile->setObjectName(QStringLiteral("LblNumFile"));
    LblNumFile->setToolTip(QStringLiteral("Numero dei file aggiunti alla lista"));
    // Sized for the longest count once: a new count then repaints the label alone instead of
    // laying out the window again.
    LblNumFile->setFixedSize(
        LblNumFile->fontMetrics().boundingRect(QStringLiteral("Analisi file... 32767")).size() +
        QSize(8, 4));
    List1 = new QListWidget(pannello);
    List1->setObjectName(QStringLiteral("List1"));
    Lbl_Lista->setBuddy(List1);
    // An item view takes no name from its label.
    List1->setAccessibleName(QStringLiteral("File della cartella"));
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    // One line each: the view need not measure every entry of a long list.
    List1->setUniformItemSizes(true);
    List1->setToolTip(
        QStringLiteral("Deselezionare tutti i file che non devono essere codificati"));
    Lbl_File_Selected = new QLabel(pannello);
    Lbl_File_Selected->setObjectName(QStringLiteral("Lbl_File_Selected"));
    Cmd_Continua = new QPushButton(QStringLiteral("Continua"), pannello);
    Cmd_Continua->setObjectName(QStringLiteral("Cmd_Continua"));
    RendiPredefinito(Cmd_Continua);
    Cmd_Annulla = new QPushButton(QStringLiteral("Annulla"), pannello);
    Cmd_Annulla->setObjectName(QStringLiteral("Cmd_Annulla"));
    Cmd_Annulla->setShortcut(QKeySequence(Qt::Key_Escape));

    v->addWidget(Dir1);
    v->addWidget(ChkSubFolders);
    v->addWidget(Lbl_Lista);
    v->addWidget(List1);
    auto* riga = new QHBoxLayout;
    riga->addWidget(LblNumFile);
    riga->addWidget(Lbl_File_Selected);
    riga->addStretch();
    riga->addWidget(Cmd_Continua);
    riga->addWidget(Cmd_Annulla);
    v->addLayout(riga);
    layout->addWidget(pannello);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Dir1, ChkSubFolders, Lbl_Lista, LblNumFile, List1,
                                         Lbl_File_Selected, Cmd_Continua, Cmd_Annulla})
        w->hide();

    QObject::connect(Cmd_Continua, &QPushButton::clicked, host, [this] { Cmd_Continua_Click(); });
    QObject::connect(Cmd_Annulla, &QPushButton::clicked, host, [this] { Cmd_Annulla_Click(); });
    QObject::connect(List1, &QListWidget::itemSelectionChanged, host, [this] { List1_Click(); });
}

void ModoCartella::EntraModoCartella(bool cripta, const QString& cartella) {
    ModoCartellaCambiato(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Cmd_Continua, Cmd_Annulla, Dir1, ChkSubFolders})
        w->show();
    Cmd_Continua_Tag = VisualizzaFile;
    Cmd_Annulla_Tag = cripta ? TagCripta : QStringLiteral("Decripta");
    if (!cartella.isEmpty())
        Dir1->ImpostaPath(cartella);
    Dir1->setFocus();
}

void ModoCartella::MostraConteggio(qsizetype n) {
    LblNumFile->setText(QStringLiteral("Analisi file... ") + QString::number(n));
}

void ModoCartella::Elenca() {
    const QString cartella = Dir1->Path();
    if (cartella.isEmpty() || !QFileInfo(cartella).isDir()) {
        Msg(MsgCartellaNonValida + QLatin1Char('.'), Icona::Informazione);
        return;
    }
    if (!ScritturaConsentita(cartella))
        return;
    LblNumFile->show();
    ChkSubFolders->hide();
    List1->clear();

    QStringList voci;
    // The list, still hidden, takes the entries in batches while the listing goes on: building
    // its items costs about as much as reading the folders.
    qsizetype inviate = 0;
    bool completo = false;
    {
        const Clessidra clessidra;
        const bool sottocartelle = ChkSubFolders->isChecked();
        const bool cripta = Cmd_Annulla_Tag == TagCripta;
        attesa::Esegui([&] {
            // The count shown at most every IntervalloConteggio: a wait for the windows every few
            // entries would cost more than the listing itself.
            qsizetype mostrato = 0;
            QElapsedTimer tempo;
            tempo.start();
            completo =
                AggiungiFile(cartella, cartella, sottocartelle, cripta, voci, [&](qsizetype n) {
                    if (n % 32 != 0)
                        return;
                    if (n - inviate >= LottoLista) {
                        attesa::SulleFinestreDopo(
                            [this, lotto = voci.sliced(inviate, n - inviate)] {
                                const QSignalBlocker blocco(List1);
                                List1->addItems(lotto);
                            });
                        inviate = n;
                    }
                    if (n == mostrato || tempo.elapsed() < IntervalloConteggio)
                        return;
                    mostrato = n;
                    tempo.restart();
                    attesa::SulleFinestre([&] { MostraConteggio(n); });
                });
        });
    }
    // The analysis is over: the label no longer says it runs.
    LblNumFile->setText(QStringLiteral("File in lista: ") + QString::number(voci.size()));
    if (!completo)
        Msg(MsgMassimoVoci, Icona::Informazione);

    {
        const QSignalBlocker blocco(List1);
        List1->addItems(voci.sliced(inviate));
        List1->selectAll();
    }
    Dir1->hide();
    Lbl_Lista->show();
    List1->show();
    if (List1->count() > 0)
        List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    Lbl_File_Selected->show();
    CartellaCorrente = cartella;
    List1->setFocus();
    Cmd_Continua_Tag.clear();
    List1_Click();
}

void ModoCartella::ApriDialogo() {
    if (List1->count() == 0)
        return;
    if (Cmd_Annulla_Tag == TagCripta) {
        Frm_Password2::Apri(Frm_Password2::Modo::CriptaCartella, CartellaCorrente);
        return;
    }
    QStringList voci;
    for (int i = 0; i < List1->count(); ++i)
        voci.append(List1->item(i)->text());
    List1_Tag = ContieneAntiBruteForce(voci) ? QStringLiteral("WARNING") : QString();
    Frm_Password2::Apri(Frm_Password2::Modo::DecriptaCartella, CartellaCorrente);
}

void ModoCartella::Cmd_Continua_Click() {
    if (Cmd_Continua_Tag == VisualizzaFile)
        Elenca();
    else
        ApriDialogo();
}

void ModoCartella::Cmd_Annulla_Click() {
    LblNumFile->hide();
    LblNumFile->setText(QStringLiteral("0"));
    Lbl_Lista->hide();
    List1->hide();
    List1->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{Cmd_Continua, Cmd_Annulla, Lbl_File_Selected,
                                                      Dir1, ChkSubFolders})
        w->hide();
    Cmd_Continua->setEnabled(true);
    Cmd_Annulla->setText(QStringLiteral("Annulla"));
    ModoCartellaCambiato(false);
}

void ModoCartella::List1_Click() {
    // Counted over the selection's ranges, which never overlap: selectedItems would build a list
    // of every selected item at each click.
    qsizetype n = 0;
    for (const QItemSelectionRange& r : List1->selectionModel()->selection())
        n += r.height();
    QString testo = QStringLiteral("File selezionati: ") + QString::number(n);
    if (n == List1->count() && n > 0)
        testo += QStringLiteral(" (tutti)");
    Lbl_File_Selected->setText(testo);
}

ModoCartella* ModoCartella::Caricato() {
    return dynamic_cast<ModoCartella*>(finestraPrincipale::Caricata());
}

} // namespace klavo
