/*
 * A dialog that collects a new container's name, format, algorithm, size, password, PIM, file
 * system and folder. It starts KlavoFormat.exe with these as arguments and the password, plus any
 * PIM, on standard input, then opens "TrueCrypt Format.exe" to follow the work and closes.
 * Changing the format rebuilds the algorithm list and switches the PIM box on or off, and changing
 * the size rebuilds the file-system list. eventFilter screens the size box's keys and turns clicks
 * on the two icons into messages. Apri is the entry point.
 */
#include "drives/FrmDriveVirtuale.h"

#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/Messaggi.h"
#include "common/MisuratorePassword.h"
#include "common/Segreto.h"
#include "drives/Formati.h"
#include "drives/TrueCrypt.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace klavo {

namespace {

const QString Suggerimento = QStringLiteral(" Fare clic qui per ulteriori informazioni... ");

// A failure of the creation run, told as its description and its number.
struct ErroreCreazione {
    QString descrizione;
    int numero;
};

// A QLabel has no click signal, so clicks on this icon are caught in eventFilter once it is
// installed.
QLabel* Immagine(QWidget* padre, const char* nome) {
    auto* l = new QLabel(padre);
    l->setObjectName(QLatin1String(nome));
    l->setPixmap(padre->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
    l->setToolTip(Suggerimento);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

const QString PerchéVeraCrypt = QStringLiteral(
    "VeraCrypt (consigliato): la password diventa la chiave del drive con 500.000 iterazioni, "
    "500 volte più costose da indovinare che con TrueCrypt, e il drive si apre con VeraCrypt su "
    "Windows, macOS e Linux.");
const QString PerchéTrueCrypt = QStringLiteral(
    "TrueCrypt: solo per un programma vecchio che non legge VeraCrypt. Una password si prova "
    "500 volte più in fretta, e VeraCrypt 1.26 e successivi non aprono più questi drive.");

} // namespace

// The order matches Descrizioni index by index, and Image1_Click depends on it. This is the full
// TrueCrypt list, and CmbFormato_Click drops the refused names for VeraCrypt.
const QStringList& FrmDriveVirtuale::Algoritmi() {
    static const QStringList nomi = {QStringLiteral("AES"),
                                     QStringLiteral("Blowfish"),
                                     QStringLiteral("CAST5"),
                                     QStringLiteral("Serpent"),
                                     QStringLiteral("Triple DES"),
                                     QStringLiteral("Twofish"),
                                     QStringLiteral("AES-Twofish"),
                                     QStringLiteral("AES-Twofish-Serpent"),
                                     QStringLiteral("Serpent-AES"),
                                     QStringLiteral("Serpent-Twofish-AES"),
                                     QStringLiteral("Twofish-Serpent")};
    return nomi;
}

// Eleven texts, one for the algorithm at the same index of Algoritmi.
const QStringList& FrmDriveVirtuale::Descrizioni() {
    static const QStringList testi = {
        QStringLiteral(
            "Algoritmo approvato dalla FIPS (Rijndael, pubblicato nel 1998) che potrebbe "
            "essere usato dal governo U.S.A per proteggere informazioni cassificate "
            "fino al livello Top Secret. Chiave a 256-bit, 14 round, blocchi da 128-bit "
            "(AES-256, pubblicato nel 2001). La modalità operativa è LRW."),
        QStringLiteral("Blowfish, progettato nel 1993, usa una chiave a 448-bit e blocchi da "
                       "64-bit. TrueCrypt usa Blowfish a 16 round nella modalità LRW.\r\n\r\n"
                       "Non disponibile su Linux: nessun programma sa aprire i drive che lo "
                       "usano."),
        QStringLiteral(
            "CAST5 (detto anche CAST-128), pubblicato nel 1997, usa una chiave a 128-bit "
            "e blocchi da 64-bit e opera nella modalità LRW. Benché brevettato, è "
            "utilizzabile senza compensi per usi commerciali e non commerciali.\r\n\r\n"
            "Non disponibile su Linux: nessun programma sa aprire i drive che lo "
            "usano."),
        QStringLiteral("Serpent, pubblicato nel 1998, usa una chiave a 256-bit e blocchi da "
                       "128-bit e opera nella modalità LRW. È stato uno dei finalisti del "
                       "concorso AES."),
        QStringLiteral("Triple DES, pubblicato nel 1978, è l'algoritmo DES, progettato da IBM and "
                       "NSA (1976), iterato 3 volte. Opera nella modalità LRW e usa 3 chiavi "
                       "independenti a 56-bit (1 per iterazione) e blocchi da 64-bit. Da notare "
                       "che questo algoritmo è particolarmente lento."),
        QStringLiteral("Twofish, pubblicato nel 1998, usa una chiave a 256-bit e blocchi da "
                       "128-bit e opera nella modalità LRW. È stato uno dei finalisti del "
                       "concorso AES."),
        QStringLiteral("Due algoritmi a cascata operanti nella modalità LRW. Ogni blocco è prima "
                       "cifrato con Twofish (chiave a 256-bit) e poi con AES (chiave a 256-bit). "
                       "Ogni algoritmo utilizza una sua chiave. Tutte le chiavi sono "
                       "reciprocamente indipendenti."),
        QStringLiteral("Tre algoritmi a cascata operanti nella modalità LRW. Ogni blocco è prima "
                       "cifrato con Serpent (chiave a 256-bit), poi con Twofish (chiave a "
                       "256-bit), ed infine con AES (chiave a 256-bit). Ogni algoritmo utilizza "
                       "una sua chiave. Tutte le chiavi sono reciprocamente indipendenti."),
        QStringLiteral("Due algoritmi a cascata operanti nella modalità LRW. Ogni blocco è prima "
                       "cifrato con AES (chiave a 256-bit) e poi con Serpent (chiave a 256-bit). "
                       "Ogni algoritmo utilizza una sua chiave. Tutte le chiavi sono "
                       "reciprocamente indipendenti."),
        QStringLiteral("Tre algoritmi a cascata operanti nella modalità LRW. Ogni blocco è prima "
                       "cifrato con AES (chiave a 256-bit), poi con Twofish (chiave a 256-bit), "
                       "ed infine con Serpent (chiave a 256-bit). Ogni algoritmo utilizza una sua "
                       "chiave. Tutte le chiavi sono reciprocamente indipendenti."),
        QStringLiteral("Due algoritmi a cascata operanti nella modalità LRW. Ogni blocco è prima "
                       "cifrato con Serpent (chiave a 256-bit) e poi con Twofish (chiave a "
                       "256-bit). Ogni algoritmo utilizza una sua chiave. Tutte le chiavi sono "
                       "reciprocamente indipendenti."),
    };
    return testi;
}

FrmDriveVirtuale::FrmDriveVirtuale() : QDialog(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("FrmDriveVirtuale"));
    setWindowTitle(QStringLiteral("Nuovo Drive Virtuale Criptato"));

    Frame1 = new QGroupBox(QStringLiteral("Caratteristiche del nuovo Drive"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // Every line edit goes into Frame1 under its object name.
    const auto casella = [this](const char* nome) {
        auto* t = new QLineEdit(Frame1);
        t->setObjectName(QLatin1String(nome));
        return t;
    };
    TxtNome = casella("TxtNome");
    TxtNome->setText(QStringLiteral("Nuovo Drive Virtuale"));
    CmbFormato = new QComboBox(Frame1);
    CmbFormato->setObjectName(QStringLiteral("CmbFormato"));
    CmbFormato->addItems(
        {volume::NomeDi(volume::Formato::VeraCrypt), volume::NomeDi(volume::Formato::TrueCrypt)});
    CmbAlg = new QComboBox(Frame1);
    CmbAlg->setObjectName(QStringLiteral("CmbAlg"));
    TxtDim = casella("TxtDim");
    // The key filter in eventFilter handles typed keys, and this validator also limits pasted
    // text.
    TxtDim->installEventFilter(this);
    // Pasted text is held to digits as typed text is.
    TxtDim->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), TxtDim));
    TxtPassword = casella("TxtPassword");
    TxtPassword->setEchoMode(QLineEdit::Password);
    TxtRipeti = casella("TxtRipeti");
    TxtRipeti->setEchoMode(QLineEdit::Password);
    TxtPim = casella("TxtPim");
    TxtPim->setEchoMode(QLineEdit::Password);
    // Up to seven digits, which covers PimMassimo's 2,147,468. The validator lets 9,999,999
    // through, and LeggiPim refuses it on Crea.
    TxtPim->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), TxtPim));
    TxtPim->setToolTip(QStringLiteral(
        "Facoltativo, solo VeraCrypt. Vuoto: le 500.000 iterazioni di VeraCrypt. Un PIM più alto "
        "(oltre 485) rende ogni tentativo più lento, anche l'apertura; uno più basso lo rende più "
        "veloce per chiunque. Va ricordato con la password: serve per aprire il drive."));
    CmbFS = new QComboBox(Frame1);
    CmbFS->setObjectName(QStringLiteral("CmbFS"));
    // Made after the inputs, so that it stands outside their tab order.
    LblFormato = new QLabel(Frame1);
    LblFormato->setObjectName(QStringLiteral("LblFormato"));
    LblFormato->setWordWrap(true);
    Image1 = Immagine(Frame1, "Image1");
    Image3 = Immagine(Frame1, "Image3");
    Image1->installEventFilter(this);
    Image3->installEventFilter(this);

    auto* griglia = new QGridLayout(Frame1);
    // Each label is the buddy of its field, so its shortcut moves focus there. An optional widget
    // takes column 2.
    const auto riga = [&](int r, const QString& etichetta, QWidget* campo, QWidget* extra) {
        auto* l = new QLabel(etichetta, Frame1);
        l->setBuddy(campo);
        griglia->addWidget(l, r, 0);
        griglia->addWidget(campo, r, 1);
        if (extra)
            griglia->addWidget(extra, r, 2);
    };
    riga(0, QStringLiteral("Nome del drive su disco:"), TxtNome, nullptr);
    riga(1, QStringLiteral("Formato:"), CmbFormato, nullptr);
    // The format's explanation spans columns 1 and 2 in row 2, under the format box.
    griglia->addWidget(LblFormato, 2, 1, 1, 2);
    riga(3, QStringLiteral("Algoritmo di crittografia:"), CmbAlg, Image1);
    riga(4, QStringLiteral("Dimensione (MB):"), TxtDim, Image3);
    riga(5, QStringLiteral("Password:"), TxtPassword, nullptr);
    riga(6, QStringLiteral("Ripeti password:"), TxtRipeti, nullptr);
    Misuratore = new MisuratorePassword(Frame1);
    Misuratore->Segui(TxtPassword);
    griglia->addWidget(Misuratore, 7, 1, 1, 2);
    riga(8, QStringLiteral("PIM (facoltativo):"), TxtPim, nullptr);
    riga(9, QStringLiteral("File System:"), CmbFS, nullptr);
    griglia->setColumnStretch(1, 1);

    cartelle_ = new QFileSystemModel(this);
    // Folders only, without "." and "..".
    cartelle_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    cartelle_->setRootPath(QDir::rootPath());
    FolderView1 = new QTreeView(this);
    FolderView1->setObjectName(QStringLiteral("FolderView1"));
    // An item view takes no name from its label.
    FolderView1->setAccessibleName(QStringLiteral("Crea in"));
    FolderView1->setModel(cartelle_);
    FolderView1->setRootIndex(cartelle_->index(QDir::rootPath()));
    // Only the name column stays visible.
    for (int c = 1; c < cartelle_->columnCount(); ++c)
        FolderView1->hideColumn(c);
    FolderView1->header()->hide();
    FolderView1->setMinimumSize(260, 300);
    // The view starts on the home folder, expanded and scrolled into view.
    SelezionaCartella(QDir::homePath());

    CmdCrea = new QPushButton(QStringLiteral("Crea Drive"), this);
    CmdCrea->setObjectName(QStringLiteral("CmdCrea"));
    CmdCrea->setDefault(true);
    CmdAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    CmdAnnulla->setObjectName(QStringLiteral("CmdAnnulla"));
    Label5 = new QLabel(QStringLiteral("Non è necessario essere amministratori del sistema per "
                                       "gestire i Drive: Klavo li apre e li chiude con udisks2, "
                                       "come i dischi USB. Solo una volta un amministratore deve "
                                       "abilitare i volumi VeraCrypt e TrueCrypt "
                                       "(/etc/udisks2/tcrypt.conf)."),
                        this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setWordWrap(true);
    Label1 = new QLabel(QStringLiteral("Macro per: TrueCrypt 4.1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("TrueCrypt è un programma della TrueCrypt Foundation, "
                                       "© 2004-2005 TrueCrypt Foundation."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);

    auto* sinistra = new QVBoxLayout;
    sinistra->addWidget(Frame1);
    sinistra->addWidget(Label5);
    sinistra->addStretch();
    sinistra->addWidget(Label1);
    sinistra->addWidget(Label2);
    auto* destra = new QVBoxLayout;
    auto* creaIn = new QLabel(QStringLiteral("Crea in:"), this);
    creaIn->setBuddy(FolderView1);
    destra->addWidget(creaIn);
    destra->addWidget(FolderView1, 1);
    auto* sopra = new QHBoxLayout;
    sopra->addLayout(sinistra, 3);
    sopra->addLayout(destra, 2);
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addStretch();
    pulsanti->addWidget(CmdCrea);
    pulsanti->addWidget(CmdAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sopra);
    layout->addLayout(pulsanti);

    setTabOrder(TxtNome, CmbFormato);
    setTabOrder(CmbFormato, CmbAlg);
    setTabOrder(CmbAlg, TxtDim);
    setTabOrder(TxtDim, TxtPassword);
    setTabOrder(TxtPassword, TxtRipeti);
    setTabOrder(TxtRipeti, TxtPim);
    setTabOrder(TxtPim, CmbFS);
    setTabOrder(CmbFS, FolderView1);
    setTabOrder(FolderView1, CmdCrea);
    setTabOrder(CmdCrea, CmdAnnulla);

    connect(TxtDim, &QLineEdit::textChanged, this, &FrmDriveVirtuale::TxtDim_Change);
    connect(CmbFormato, &QComboBox::currentIndexChanged, this, &FrmDriveVirtuale::CmbFormato_Click);
    // Called once by hand, so the label, the algorithm list and the PIM box match the first format
    // before the user changes anything.
    CmbFormato_Click();
    connect(CmdCrea, &QPushButton::clicked, this, &FrmDriveVirtuale::CmdCrea_Click);
    connect(CmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 480);
}

void FrmDriveVirtuale::Apri() {
    // Creation needs its own tools. When they are missing, the dialog is never built.
    if (!truecrypt::Presente(truecrypt::Uso::Creazione)) {
        Msg(truecrypt::MessaggioMancante, Icona::Esclamazione);
        return;
    }
    FrmDriveVirtuale& f = finestre::Finestra<FrmDriveVirtuale>();
    // The call blocks until the dialog closes, and then the window is handed to Scarica.
    Piattaforma::attuale().EseguiModale(f);
    finestre::Scarica(&f);
}

void FrmDriveVirtuale::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Each time the dialog is shown, the first algorithm is chosen again and the name takes focus.
    Form_Activate();
}

void FrmDriveVirtuale::Form_Activate() {
    CmbAlg->setCurrentIndex(0);
    TxtNome->setFocus();
}

QString FrmDriveVirtuale::CartellaSelezionata() const {
    const QModelIndex i = FolderView1->currentIndex();
    // A current index that is not selected gives an empty path, which CreaDrive reports as error
    // 91.
    return i.isValid() && FolderView1->selectionModel()->isSelected(i) ? cartelle_->filePath(i)
                                                                       : QString();
}

void FrmDriveVirtuale::SelezionaCartella(const QString& cartella) {
    const QModelIndex i = cartelle_->index(cartella);
    FolderView1->setCurrentIndex(i);
    FolderView1->scrollTo(i);
    FolderView1->expand(i);
}

bool FrmDriveVirtuale::eventFilter(QObject* oggetto, QEvent* evento) {
    // A release on either icon opens its message, and the event goes no further.
    if ((oggetto == Image1 || oggetto == Image3) && evento->type() == QEvent::MouseButtonRelease) {
        oggetto == Image1 ? Image1_Click() : Image3_Click();
        return true;
    }
    if (oggetto == TxtDim && evento->type() == QEvent::KeyPress) {
        const auto* tasto = static_cast<QKeyEvent*>(evento);
        const QString testo = tasto->text();
        // When tastoLibero_ is set, one key press passes with no check and the flag is cleared.
        if (tastoLibero_) {
            tastoLibero_ = false;
            return false;
        }
        // Digits and Backspace go in; any other character is taken back at once, so the box
        // stays as it was. Keys without a character (arrows, Tab) are no characters at all.
        if (tasto->key() == Qt::Key_Backspace || testo.isEmpty() || !testo[0].isPrint())
            return false;
        if (testo.size() == 1 && testo[0] >= QLatin1Char('0') && testo[0] <= QLatin1Char('9'))
            return false;
        // A printable key that is not a digit, such as "a" or ".", is swallowed.
        return true;
    }
    return QDialog::eventFilter(oggetto, evento);
}

// The algorithms of the format: VeraCrypt has no Blowfish, CAST5 or Triple DES. The list is
// rebuilt with no algorithm chosen, as activation leaves it; the one chosen before is kept.
void FrmDriveVirtuale::CmbFormato_Click() {
    // Index 0 is VeraCrypt, as the constructor added the names.
    const bool vera = CmbFormato->currentIndex() == 0;
    LblFormato->setText(vera ? PerchéVeraCrypt : PerchéTrueCrypt);
    const QString scelto = CmbAlg->currentText();
    CmbAlg->clear();
    for (const QString& nome : Algoritmi())
        if (!vera || !volume::NomeRifiutato(nome))
            CmbAlg->addItem(nome);
    // findText gives -1 when the earlier choice has gone, such as Blowfish after switching to
    // VeraCrypt, which leaves no algorithm chosen.
    CmbAlg->setCurrentIndex(CmbAlg->findText(scelto));
    TxtPim->setEnabled(vera);
    // TrueCrypt takes no PIM, so the box is emptied and sends none.
    if (!vera)
        TxtPim->clear();
}

void FrmDriveVirtuale::Image1_Click() {
    // The full list is searched, because CmbAlg's indices shift when VeraCrypt hides names:
    // Serpent is CmbAlg's index 1 there, but Algoritmi's index 3.
    const qsizetype i = Algoritmi().indexOf(CmbAlg->currentText());
    if (CmbAlg->currentIndex() < 0 || i < 0)
        return;
    Msg(Descrizioni().value(i), Icona::Informazione, Pulsanti::OK, CmbAlg->currentText());
}

void FrmDriveVirtuale::Image3_Click() {
    Msg(QStringLiteral("Inserire una dimensione in megabyte NON SUPERIORE allo spazio disponibile "
                       "nell'unità.\r\n\r\nPer informazioni sullo spazio disponibile, fare clic "
                       "con il pulsante destro del mouse sull'unità in cui si sta creando il drive "
                       "(es. C:), quindi scegliere Proprietà."),
        Icona::Informazione);
}

void FrmDriveVirtuale::TxtDim_Change() {
    const QString testo = TxtDim->text();
    CmbFS->clear();
    // A size of 1 or 2 offers FAT or formatting later, 0 shows a message and leaves the list
    // empty, and any other size also offers NTFS. ext4 is never offered here.
    if (testo == QLatin1String("1") || testo == QLatin1String("2")) {
        CmbFS->addItems({QStringLiteral("Formatta in seguito"), QStringLiteral("FAT")});
    } else if (testo == QLatin1String("0")) {
        Msg(QStringLiteral("Il drive non può essere di dimensione nulla"), Icona::Informazione);
    } else if (!testo.isEmpty()) {
        CmbFS->addItems(
            {QStringLiteral("Formatta in seguito"), QStringLiteral("FAT"), QStringLiteral("NTFS")});
    }
    // No file system stays chosen after a change, so CreaDrive asks for a choice each time the
    // size is edited.
    CmbFS->setCurrentIndex(-1);
}

void FrmDriveVirtuale::CmdCrea_Click() {
    try {
        // Both kinds of failure end in an error message, and the dialog stays open.
        CreaDrive();
    } catch (const ErroreCreazione& e) {
        Msg(e.descrizione + QStringLiteral(" (%1)").arg(e.numero), Icona::Errore);
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
    }
}

void FrmDriveVirtuale::CreaDrive() {
    // Any empty field, including no file system chosen, stops here with one message.
    if (TxtNome->text().isEmpty() || TxtDim->text().isEmpty() || TxtPassword->text().isEmpty() ||
        TxtRipeti->text().isEmpty() || CmbFS->currentText().isEmpty()) {
        Msg(QStringLiteral("Digitare le informazioni richieste in tutti i campi."),
            Icona::Informazione);
        return;
    }
    if (TxtPassword->text() != TxtRipeti->text()) {
        Msg(QStringLiteral("La password di conferma non corrisponde."), Icona::Informazione);
        TxtPassword->setFocus();
        TxtPassword->selectAll();
        return;
    }
    const QString cartella = CartellaSelezionata();
    if (cartella.isEmpty())
        throw ErroreCreazione{QStringLiteral("Nessuna cartella selezionata in \"Crea in\"."), 91};
    if (!QFileInfo(cartella).isDir()) {
        Msg(QStringLiteral("Impossibile accedere al percorso selezionato."), Icona::Esclamazione);
        return;
    }
    const QString contenitore = QDir(cartella).filePath(TxtNome->text() + QStringLiteral(".kevd"));
    // The overwrite question defaults to No, and any answer but Sì cancels.
    if (QFileInfo::exists(contenitore) &&
        Msg(QStringLiteral("ATTENZIONE: PERDITA DATI\r\n\r\nIl drive '") + TxtNome->text() +
                QStringLiteral("' è già esistente. Sovrascriverlo?"),
            Icona::Esclamazione, Pulsanti::SiNo, QStringLiteral("Drive già esistente"),
            Risposta::No) != Risposta::Si)
        return;
    if (TxtPassword->text().endsWith(QLatin1Char(' '))) {
        Msg(QStringLiteral("La password non può terminare con uno spazio."), Icona::Esclamazione);
        TxtPassword->setFocus();
        return;
    }
    // A drive protects for real: a weak password is questioned first (any is allowed).
    if (!AccettaPasswordDebole(Misuratore->Valutazione())) {
        TxtPassword->setFocus();
        TxtPassword->selectAll();
        return;
    }
    // value() cannot fail, because the box holds only names that FormatoDi knows.
    const auto formato = volume::FormatoDi(CmbFormato->currentText()).value();
    // A bad PIM throws Errore, which CmdCrea_Click shows.
    const quint32 pim = volume::LeggiPim(TxtPim->text(), formato);
    // The create line's fields, the password's left empty: it goes on the standard input, since
    // every local user can read a command line for as long as the creation runs. A TrueCrypt
    // line is the five fields as ever; VeraCrypt adds its name and, for a PIM, the word that
    // says a PIM follows the password on the standard input.
    QStringList argomenti{contenitore, CmbAlg->currentText(), TxtDim->text(), QString(),
                          CmbFS->currentText()};
    // TxtRipeti equals TxtPassword at this point. With PIM 1234, the input becomes
    // "<password>\n1234".
    QString ingresso = TxtRipeti->text();
    if (formato == volume::Formato::VeraCrypt) {
        argomenti.append(CmbFormato->currentText());
        if (pim != 0) {
            argomenti.append(truecrypt::CampoPim);
            ingresso += QLatin1Char('\n') + QString::number(pim);
        }
    }
    const Segreto password = Segreto::DaTesto(ingresso);
    // The text goes into a Segreto, and the plain copy is wiped at once.
    Cancella(ingresso);
    Piattaforma& p = Piattaforma::attuale();
    // When the start fails, the fields keep their text for another try.
    if (!p.AvviaConIngresso(truecrypt::FileKlavoFormat(), argomenti, password.Vista())) {
        Msg(QStringLiteral("Impossibile avviare il programma \"%1\".")
                .arg(truecrypt::FileKlavoFormat()),
            Icona::Errore);
        return;
    }
    // The fields are cleared only once KlavoFormat.exe runs. The follower window is then opened
    // and the dialog is accepted.
    TxtPassword->clear();
    TxtRipeti->clear();
    TxtPim->clear();
    p.ApriFile(truecrypt::FileTrueCryptFormat(), QString(), QString());
    accept();
}

} // namespace klavo
