/*
 * Builds the three-page wizard that configures and activates De Raduvadori. Its pages sit in one
 * QStackedLayout: welcome, list of files, activation. The constructor builds the pages and
 * connects the buttons. When the indicator's menu caption says protection is already set up, the
 * wizard opens straight on the stored list and Avanti is relabelled OK. CmdAvanti2_Click writes
 * the list, or deactivates on an empty one, then either closes or moves on. CmdAttiva_Click checks
 * and copies two program files, then runs the starter. The button text "OK" is the only state that
 * tells the second page which way to go.
 */
#include "protection/FrmVLProtection.h"

#include "common/Attesa.h"
#include "common/Errore.h"
#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/Predefinito.h"
#include "common/TestoFile.h"
#include "platform/LettoreAvi.h"
#include "protection/Immagini.h"
#include "protection/Protezione.h"
#include "protection/StatoProtezione.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cerrno>

namespace klavo {

namespace {

// Compared with the menu caption to tell whether protection is already set up, so it must match
// that text exactly.
const QString CaptionModifica = QStringLiteral("&Modifica De Raduvadori...");
// Shown both after OK rewrites the list and after a successful activation.
const QString Riavviare = QStringLiteral("Riavviare il pc per rendere effettive le modifiche.");

QFrame* Pagina(QWidget* padre, int indice) {
    auto* pagina = new QFrame(padre);
    // The object names run from Picture1(0) to Picture1(2), by page index.
    pagina->setObjectName(QStringLiteral("Picture1(%1)").arg(indice));
    return pagina;
}

QLabel* Titolo(QWidget* padre, const QString& testo) {
    auto* titolo = new QLabel(testo, padre);
    QFont carattere = titolo->font();
    carattere.setBold(true);
    // The title is 1.3 times the inherited size, so 9 points become 11.7.
    carattere.setPointSizeF(carattere.pointSizeF() * 1.3);
    titolo->setFont(carattere);
    return titolo;
}

QLabel* Testo(QWidget* padre, const QString& testo) {
    auto* etichetta = new QLabel(testo, padre);
    etichetta->setWordWrap(true);
    return etichetta;
}

QPushButton* Pulsante(QWidget* padre, const QString& nome, const QString& testo) {
    auto* pulsante = new QPushButton(testo, padre);
    pulsante->setObjectName(nome);
    // A shared minimum width keeps buttons with short and long captions the same size.
    pulsante->setMinimumWidth(110);
    return pulsante;
}

// Access denied: the step that meets it is skipped, as when the starter is running.
bool AccessoNegato(int codice) {
    // Any other nonzero code stops the activation in CmdAttiva_Click.
    return codice == EACCES || codice == EPERM || codice == ETXTBSY;
}

} // namespace

FrmVLProtection::FrmVLProtection() : QWidget(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("FrmVLProtection"));
    setWindowTitle(QStringLiteral("De Raduvadori"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    pagine_ = new QStackedLayout(this);
    // The first page added becomes the current one, so the wizard opens on the welcome page.
    for (int i = 0; i < 3; ++i) {
        Picture1[i] = Pagina(this, i);
        pagine_->addWidget(Picture1[i]);
    }

    // Welcome.
    {
        QFrame* p = Picture1[0];
        Image1 = new QLabel(p);
        Image1->setObjectName(QStringLiteral("Image1"));
        Image1->setPixmap(protezione::Scudo(true, 64));
        Image1->setAlignment(Qt::AlignTop);
        CmdAvanti1 = Pulsante(p, QStringLiteral("CmdAvanti1"), QStringLiteral("Avanti >>"));
        auto* testi = new QVBoxLayout;
        testi->addWidget(Titolo(p, QStringLiteral("Benvenuto a De Raduvadori!")));
        testi->addSpacing(8);
        testi->addWidget(
            Testo(p, QStringLiteral("De Raduvadori è l'esclusiva utility di Klavo che ti "
                                    "consentirà di proteggere i file dalla lettura, scrittura, "
                                    "ridenominazione, spostamento e copia!")));
        testi->addSpacing(8);
        testi->addWidget(Testo(p, QStringLiteral("Fai clic su Avanti per configurare De "
                                                 "Raduvadori.")));
        testi->addStretch();
        auto* sopra = new QHBoxLayout;
        sopra->addWidget(Image1);
        sopra->addSpacing(12);
        sopra->addLayout(testi, 1);
        auto* sotto = new QHBoxLayout;
        sotto->addStretch();
        sotto->addWidget(CmdAvanti1);
        auto* l = new QVBoxLayout(p);
        l->addLayout(sopra, 1);
        l->addLayout(sotto);
    }

    // Files.
    {
        QFrame* p = Picture1[1];
        ListaFile = new QListWidget(p);
        ListaFile->setObjectName(QStringLiteral("ListaFile"));
        ListaFile->setAccessibleName(QStringLiteral("File da proteggere"));
        ListaFile->setSelectionMode(QAbstractItemView::SingleSelection);
        LblSelezione = new QLabel(p);
        LblSelezione->setObjectName(QStringLiteral("LblSelezione"));
        LblSelezione->setToolTip(QStringLiteral(" File selezionato "));
        LblSelezione->setFrameShape(QFrame::StyledPanel);
        LblSelezione->setFrameShadow(QFrame::Sunken);
        LblSelezione->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A minimum width of 1 stops a long selected path from asking for more width than the
        // fixed-size window has.
        LblSelezione->setMinimumWidth(1);
        CmdAggiungi = Pulsante(p, QStringLiteral("CmdAggiungi"), QStringLiteral("Aggiungi"));
        CmdAggiungi->setToolTip(QStringLiteral(" Aggiunge un file alla lista "));
        CmdElimina = Pulsante(p, QStringLiteral("CmdElimina"), QStringLiteral("Elimina"));
        CmdElimina->setToolTip(QStringLiteral(" Elimina dalla lista il file selezionato "));
        CmdAvanti2 = Pulsante(p, QStringLiteral("CmdAvanti2"), QStringLiteral("Avanti >>"));
        CmdAnnulla[1] =
            Pulsante(p, QStringLiteral("CmdAnnulla(1)"), QStringLiteral("Annulla protezione"));
        auto* l = new QVBoxLayout(p);
        l->addWidget(Titolo(p, QStringLiteral("Scegli i file da proteggere")));
        l->addWidget(
            Testo(p, QStringLiteral("Inserisci nella lista seguente i documenti da proteggere.")));
        auto* lista = new QHBoxLayout;
        lista->addWidget(ListaFile, 1);
        auto* comandi = new QVBoxLayout;
        comandi->addWidget(CmdAggiungi);
        comandi->addWidget(CmdElimina);
        comandi->addStretch();
        lista->addLayout(comandi);
        l->addLayout(lista, 1);
        l->addWidget(LblSelezione);
        l->addWidget(Testo(p, QStringLiteral("Fai clic su Avanti per continuare.")));
        auto* sotto = new QHBoxLayout;
        sotto->addWidget(CmdAnnulla[1]);
        sotto->addStretch();
        sotto->addWidget(CmdAvanti2);
        l->addLayout(sotto);
    }

    // Activation.
    {
        QFrame* p = Picture1[2];
        Animation1 = new LettoreAvi(p);
        Animation1->setObjectName(QStringLiteral("Animation1"));
        Animation1->setFixedSize(64, 64);
        CmdAttiva = Pulsante(p, QStringLiteral("CmdAttiva"), QStringLiteral("Attiva!"));
        CmdAnnulla[2] =
            Pulsante(p, QStringLiteral("CmdAnnulla(2)"), QStringLiteral("Annulla protezione"));
        auto* testi = new QVBoxLayout;
        testi->addWidget(Titolo(p, QStringLiteral("Attiva De Raduvadori!")));
        testi->addSpacing(8);
        testi->addWidget(Testo(p, QStringLiteral("Per proteggere sempre i file specificati, è "
                                                 "necessario attivare la protezione.")));
        testi->addSpacing(8);
        testi->addWidget(
            Testo(p, QStringLiteral("Per attivare De Raduvadori, fare clic su 'Attiva!'")));
        testi->addSpacing(8);
        testi->addWidget(Testo(
            p, QStringLiteral("NOTA: è fortemente consigliato l'uso della password di accesso a "
                              "Klavo, per consentire solo all'utente del programma di disattivare "
                              "o riconfigurare De Raduvadori.")));
        testi->addStretch();
        auto* sopra = new QHBoxLayout;
        sopra->addWidget(Animation1, 0, Qt::AlignTop);
        sopra->addSpacing(12);
        sopra->addLayout(testi, 1);
        auto* sotto = new QHBoxLayout;
        sotto->addWidget(CmdAnnulla[2]);
        sotto->addStretch();
        sotto->addWidget(CmdAttiva);
        auto* l = new QVBoxLayout(p);
        l->addLayout(sopra, 1);
        l->addLayout(sotto);
    }
    // The window cannot be resized.
    setFixedSize(520, 320);

    connect(CmdAvanti1, &QPushButton::clicked, this, &FrmVLProtection::CmdAvanti1_Click);
    // The label follows selection changes rather than clicks, so moving with the keyboard updates
    // it too.
    connect(ListaFile, &QListWidget::itemSelectionChanged, this, &FrmVLProtection::ListaFile_Click);
    connect(CmdAggiungi, &QPushButton::clicked, this, &FrmVLProtection::CmdAggiungi_Click);
    connect(CmdElimina, &QPushButton::clicked, this, &FrmVLProtection::CmdElimina_Click);
    connect(CmdAvanti2, &QPushButton::clicked, this, &FrmVLProtection::CmdAvanti2_Click);
    connect(CmdAttiva, &QPushButton::clicked, this, &FrmVLProtection::CmdAttiva_Click);
    // Both cancel buttons share one slot.
    for (int i : {1, 2})
        connect(CmdAnnulla[i], &QPushButton::clicked, this, &FrmVLProtection::CmdAnnulla_Click);

    // Load: with protection on, straight to the stored list, which "OK" rewrites. A list that
    // cannot be read is said so, and the page shows it empty.
    const IndicatoreProtezione* indicatore = IndicatoreProtezione::Caricato();
    // With no indicator loaded, or with any other caption, the wizard starts on the welcome page.
    if (indicatore && indicatore->MnuProtection->text() == CaptionModifica) {
        try {
            // Reading the list may throw Errore. In that case the catch still shows the list page,
            // which CmdAvanti1_Click never reached.
            CmdAvanti1_Click();
        } catch (const Errore& e) {
            Msg(e.messaggio(), Icona::Errore);
            MostraPagina(1);
        }
        // Set whether or not loading failed: CmdAvanti2_Click reads this text to save and close
        // instead of going on to activation.
        CmdAvanti2->setText(QStringLiteral("OK"));
    }
    const QString clip = FileProgramma(QStringLiteral("Prot.avi"));
    // The animation plays only when the clip exists and opens; otherwise the 64 by 64 area stays
    // empty.
    if (QFileInfo::exists(clip) && Animation1->Apri(clip))
        Animation1->Riproduci();
}

int FrmVLProtection::PaginaCorrente() const {
    return pagine_->currentIndex();
}

void FrmVLProtection::MostraPagina(int indice) {
    pagine_->setCurrentIndex(indice);
    // Each page gets its default button and its focus; the welcome page keeps whatever it has.
    if (indice == 1) {
        RendiPredefinito(CmdAvanti2);
        ListaFile->setFocus();
    } else if (indice == 2) {
        CmdAttiva->setDefault(true);
        CmdAttiva->setFocus();
    }
}

void FrmVLProtection::CmdAvanti1_Click() {
    // Only an active protection has a stored list to show. Otherwise the page opens with the list
    // as it is.
    if (protezione::Attiva()) {
        // Read whole first: a list that cannot be read adds nothing.
        const QStringList righe = protezione::LeggiLista();
        ListaFile->addItems(righe);
    }
    MostraPagina(1);
}

void FrmVLProtection::ListaFile_Click() {
    const QList<QListWidgetItem*> scelte = ListaFile->selectedItems();
    // Selection is single, so there is at most one item and front() is the selection.
    LblSelezione->setText(scelte.isEmpty() ? QString() : scelte.front()->text());
}

void FrmVLProtection::CmdAggiungi_Click() {
    RichiestaFile richiesta;
    richiesta.tipo = RichiestaFile::Tipo::Apri;
    richiesta.titolo = QStringLiteral("Aggiungi un file alla lista");
    richiesta.filtro = QStringLiteral("Tutti i file (*)");
    const QString scelto = Piattaforma::attuale().ScegliFile(richiesta);
    // An empty name adds nothing.
    if (!scelto.isEmpty()) {
        // The list is a text of code page 1252, one path a line: a path it cannot hold would
        // make it unwritable.
        if (const auto c = testo::CarattereNonAmmesso(scelto))
            Msg(testo::MessaggioCarattereNonAmmesso(*c), Icona::Errore);
        else if (scelto.contains(QLatin1Char('\n')) || scelto.contains(QLatin1Char('\r')))
            Msg(QStringLiteral("Il nome del file contiene un a capo: non può essere inserito "
                               "nella lista."),
                Icona::Errore);
        else
            ListaFile->addItem(scelto);
    }
    // Focus goes back to the list after the dialog.
    ListaFile->setFocus();
}

void FrmVLProtection::CmdElimina_Click() {
    // The path comes from the label, which ListaFile_Click keeps equal to the selection.
    const QString percorso = LblSelezione->text();
    if (!percorso.isEmpty() &&
        Msg(percorso + QStringLiteral(".\r\n\r\nEliminare la protezione per questo file?"),
            Icona::Esclamazione, Pulsanti::SiNo) == Risposta::Si) {
        // The loop runs backwards so that removing an item does not shift the ones still to visit,
        // and every copy of the path is removed. takeItem hands the item over to the caller, hence
        // the delete.
        for (int i = ListaFile->count() - 1; i >= 0; --i) {
            if (ListaFile->item(i)->text() == percorso)
                delete ListaFile->takeItem(i);
        }
        // Cleared so that a second Elimina asks nothing.
        LblSelezione->clear();
    }
    ListaFile->setFocus();
}

// Called by the cancel buttons, by an empty list and by an activation whose files are missing.
void FrmVLProtection::Disattiva() {
    // A failure to delete the list is reported; the state is refreshed either way.
    if (!protezione::EliminaLista())
        Msg(QStringLiteral("Impossibile eliminare il file \"%1\".").arg(protezione::FileLista()),
            Icona::Errore);
    AggiornaStatoProtezione();
}

void FrmVLProtection::CmdAvanti2_Click() {
    // An empty list means no protection: the stored list is deleted and the wizard ends without
    // reaching activation.
    if (ListaFile->count() == 0) {
        Msg(QStringLiteral("Nessun programma inserito, De Raduvadori disattivata."),
            Icona::Informazione);
        Disattiva();
        finestre::Scarica(this);
        return;
    }
    QStringList percorsi;
    for (int i = 0; i < ListaFile->count(); ++i)
        percorsi.append(ListaFile->item(i)->text());
    try {
        // If writing fails, the window stays on the list page so the user can try again.
        protezione::ScriviLista(percorsi);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        return;
    }
    // In OK mode the protection is already set up, so only a restart is needed.
    if (CmdAvanti2->text() == QLatin1String("OK")) {
        Msg(Riavviare, Icona::Informazione);
        finestre::Scarica(this);
        return;
    }
    MostraPagina(2);
}

void FrmVLProtection::CmdAttiva_Click() {
    struct Sorgente {
        QString nome, mancante, copia;
    };
    // Each source in the program folder is copied under another name to the place FileWindows
    // gives: Libreria as Avviatore, ProgrammaLibreria as Visore.
    const Sorgente sorgenti[] = {
        {protezione::Libreria,
         QStringLiteral("Impossibile attivare De Raduvadori! Libreria non trovata."),
         protezione::Avviatore},
        {protezione::ProgrammaLibreria,
         QStringLiteral("Impossibile attivare De Raduvadori! Programma di libreria non trovato."),
         protezione::Visore},
    };
    // Both sources are checked before anything is copied, so a missing second file leaves no copy
    // of the first behind.
    for (const Sorgente& s : sorgenti) {
        if (!QFileInfo(FileProgramma(s.nome)).isFile()) {
            Msg(s.mancante +
                    QStringLiteral("\r\n\r\nPer risolvere il problema, reinstallare il programma."),
                Icona::Errore);
            finestre::Scarica(this);
            Disattiva();
            return;
        }
    }
    for (const Sorgente& s : sorgenti) {
        const protezione::EsitoCopia esito =
            protezione::CopiaProgramma(FileProgramma(s.nome), FileWindows(s.copia));
        // A code of 0 is success, and the AccessoNegato codes skip that file. Any other code stops
        // the activation and leaves the window open on the activation page.
        if (esito.codice != 0 && !AccessoNegato(esito.codice)) {
            Msg(esito.messaggio, Icona::Errore);
            return;
        }
    }
    // By its full path: no search path holds the data folder. It is told the program folder,
    // where the service it may have to install lies. Waited for, the window painting meanwhile:
    // it may ask for the administrator's password.
    const QString avviatore = FileWindows(protezione::Avviatore);
    const QString cartellaProgramma = Piattaforma::attuale().CartellaProgramma();
    int esito = -1;
    attesa::Esegui(
        [&] { esito = Piattaforma::attuale().EseguiProgramma(avviatore, {cartellaProgramma}); });
    // A negative result means the starter could not be run at all, and the window stays open.
    if (esito < 0) {
        Msg(QStringLiteral("Impossibile avviare il programma \"%1\".").arg(avviatore),
            Icona::Errore);
        return;
    }
    // The starter has said itself why the service does not guard the list (not installed, a
    // refused password): no restart is promised then.
    if (esito == 0)
        Msg(Riavviare, Icona::Informazione);
    finestre::Scarica(this);
}

void FrmVLProtection::CmdAnnulla_Click() {
    Disattiva();
    finestre::Scarica(this);
}

// The close is accepted at once. The animation stops before the window unloads, and then the main
// window comes back.
void FrmVLProtection::closeEvent(QCloseEvent* evento) {
    evento->accept();
    Animation1->Ferma();
    finestre::Scarica(this);
    finestraPrincipale::Mostra();
}

} // namespace klavo
