/*
 * Runs the password dialog for encrypting or decrypting one file or the selected entries of a
 * folder, and drives those runs. Apri sets up the one shared dialog for a mode and writes the path
 * and the mode into hidden labels; Cripta, Forte, Opzioni and the callbacks read them back from
 * there. On OK, Convalida checks the password, then EseguiFile or EseguiLista runs the operations
 * on a worker through attesa::Esegui, always with the dialog's corsa_. The worker calls Inizio,
 * Fine, Annullato, ProseguiFileGrande, Mostra and Avanzamento, which move to the windows' thread.
 * The fatti_ and saltati_ counts feed Resoconto, and inCorsa_ blocks OK and closing while a run is
 * on.
 */
#include "encryption/Frm_Password2.h"

#include "common/Attesa.h"
#include "common/Clessidra.h"
#include "common/Errore.h"
#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "common/Frm_Avanzamento.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/MisuratorePassword.h"
#include "common/Predefinito.h"
#include "encryption/BloccoControllo.h"
#include "encryption/ModoCartella.h"
#include "encryption/Operazioni.h"
#include "encryption/Selezione.h"
#include "generator/Frm_Crea_Password.h"
#include "platform/Collocazione.h"
#include "platform/LettoreAvi.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace klavo {

namespace {

// The texts written into the hidden labels Lbl_Encrypt and Lbl_JustAFile; the mode is read back by
// comparing with these exact strings.
const QString Vero = QStringLiteral("True");
const QString Falso = QStringLiteral("False");

// The style sheet fixes the mask character by its code instead of leaving it to the platform's
// style.
QLineEdit* CasellaPassword(QWidget* padre, const QString& nome) {
    auto* t = new QLineEdit(padre);
    t->setObjectName(nome);
    t->setEchoMode(QLineEdit::Password);
    t->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return t;
}

// Maps the algorithm letter to a window title: 'F' gives Forte and 'V' gives Veloce; any other
// letter, including the null QChar Apri passes for an empty setting, gives Sicuro.
QString TitoloAlgoritmo(QChar lettera) {
    if (lettera == QLatin1Char('F'))
        return QStringLiteral("Algoritmo Forte");
    return lettera == QLatin1Char('V') ? QStringLiteral("Algoritmo Veloce")
                                       : QStringLiteral("Algoritmo Sicuro");
}

const QString SuggerimentoBruteForce =
    QStringLiteral("Rende impossibile decriptare il file con la tecnica 'Brute Force'");
const QString SuggerimentoBruteForceForte =
    QStringLiteral("Con l'algoritmo Forte non serve: il file verifica da sé la Password, e la "
                   "derivazione della chiave rende lento ogni tentativo di indovinarla.");

// For Forte the text is fixed. For the other algorithms it names the algorithm and says where the
// password can be recovered from, which depends on whether anti brute force is checked.
QString TestoProtezione(Algoritmo algoritmo, bool antiBruteForce) {
    if (algoritmo == Algoritmo::Forte)
        return QStringLiteral("Forte: senza la Password il file non si legge, e nessuna modifica "
                              "passa inosservata.");
    return QStringLiteral("%1 protegge solo da uno sguardo casuale: la Password si può ricavare "
                          "%2. Non riusarla per Forte o per l'archivio.")
        .arg(NomeAlgoritmo(algoritmo), antiBruteForce
                                           ? QStringLiteral("da qualsiasi parte nota del contenuto")
                                           : QStringLiteral("dagli ultimi byte del file"));
}

// A locked box painted in the dialog's own colour, so that it reads as absent.
void Spegni(QLineEdit* casella) {
    casella->setEnabled(false);
    QPalette p = casella->palette();
    // Only the Disabled group's Base colour changes, so the box shows the window colour only while
    // it is locked.
    p.setColor(QPalette::Disabled, QPalette::Base, casella->palette().color(QPalette::Window));
    casella->setPalette(p);
}

} // namespace

// Builds the widgets and the grid, wires the buttons, gives corsa_ its question about a high cost
// and hides the main window. The mode is not set here; Apri sets it every time the dialog is
// shown.
Frm_Password2::Frm_Password2() : QWidget(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("Frm_Password2"));

    Lbl_Protezione = new QLabel(this);
    Lbl_Protezione->setObjectName(QStringLiteral("Lbl_Protezione"));
    Lbl_Protezione->setWordWrap(true);
    // Wide enough for the longest text on three lines, with no sideways growth of the dialog.
    Lbl_Protezione->setFixedWidth(Lbl_Protezione->fontMetrics().averageCharWidth() * 42);
    Cmd_UsaForte = new QPushButton(QStringLiteral("Usa &Forte"), this);
    Cmd_UsaForte->setObjectName(QStringLiteral("Cmd_UsaForte"));
    Cmd_UsaForte->setToolTip(QStringLiteral("Cripta con l'algoritmo Forte solo questa volta: "
                                            "l'algoritmo scelto nelle Opzioni non cambia"));
    Cmd_UsaForte->setAccessibleDescription(Cmd_UsaForte->toolTip());

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::StyledPanel);
    Animation1 = new LettoreAvi(Picture1);
    Animation1->setObjectName(QStringLiteral("Animation1"));
    Animation1->setFixedSize(136, 28);
    (new QHBoxLayout(Picture1))->addWidget(Animation1);

    Lbl_Password = new QLabel(QStringLiteral("Password"), this);
    Lbl_Password->setObjectName(QStringLiteral("Lbl_Password"));
    Txt_Password = CasellaPassword(this, QStringLiteral("Txt_Password"));
    Lbl_Conferma = new QLabel(QStringLiteral("Conferma Password"), this);
    Lbl_Conferma->setObjectName(QStringLiteral("Lbl_Conferma"));
    Txt_Conferma = CasellaPassword(this, QStringLiteral("Txt_Conferma"));
    Txt_Conferma->setToolTip(QStringLiteral("Digitare nuovamente la Password"));
    Lbl_Password->setBuddy(Txt_Password);
    Lbl_Conferma->setBuddy(Txt_Conferma);
    Misuratore = new MisuratorePassword(this);
    Misuratore->Segui(Txt_Password);
    // Any edit of the password clears the acceptance of a weak one, so Convalida asks again about
    // the new text.
    connect(Txt_Password, &QLineEdit::textChanged, this, [this] { deboleAccettata_ = false; });

    Frame1 = new QGroupBox(QStringLiteral("Opzioni"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Chk_BruteForce = new QCheckBox(QStringLiteral("Anti Brute-Force"), Frame1);
    Chk_BruteForce->setObjectName(QStringLiteral("Chk_BruteForce"));
    Chk_BruteForce->setToolTip(SuggerimentoBruteForce);
    (new QVBoxLayout(Frame1))->addWidget(Chk_BruteForce);

    Cmd_OK = new QPushButton(QStringLiteral("OK"), this);
    Cmd_OK->setObjectName(QStringLiteral("Cmd_OK"));
    RendiPredefinito(Cmd_OK);
    Cmd_Annulla = new QPushButton(QStringLiteral("Annulla"), this);
    Cmd_Annulla->setObjectName(QStringLiteral("Cmd_Annulla"));
    Cmd_Annulla->setShortcut(QKeySequence(Qt::Key_Escape));
    Cmd_Crea = new QPushButton(QStringLiteral("..."), this);
    Cmd_Crea->setObjectName(QStringLiteral("Cmd_Crea"));
    Cmd_Crea->setToolTip(QStringLiteral("Crea Password"));
    Cmd_Crea->setAccessibleName(Cmd_Crea->toolTip());
    // Enabled by the encrypting modes only.
    Cmd_Crea->setEnabled(false);
    Cmd_Help = new QPushButton(QStringLiteral("?"), this);
    Cmd_Help->setObjectName(QStringLiteral("Cmd_Help"));
    Cmd_Help->setAccessibleName(QStringLiteral("Guida"));

    Lbl_NomeFile = new QLabel(this);
    Lbl_NomeFile->setObjectName(QStringLiteral("Lbl_NomeFile"));
    Lbl_Encrypt = new QLabel(this);
    Lbl_Encrypt->setObjectName(QStringLiteral("Lbl_Encrypt"));
    Lbl_JustAFile = new QLabel(this);
    Lbl_JustAFile->setObjectName(QStringLiteral("Lbl_JustAFile"));
    // These labels are never shown: they only carry the path and the mode between Apri and the
    // rest of the dialog.
    for (QLabel* l : {Lbl_NomeFile, Lbl_Encrypt, Lbl_JustAFile})
        l->hide();

    auto* griglia = new QGridLayout(this);
    auto* protezione = new QHBoxLayout;
    protezione->addWidget(Lbl_Protezione);
    protezione->addWidget(Cmd_UsaForte, 0, Qt::AlignVCenter);
    protezione->addStretch();
    griglia->addLayout(protezione, 0, 0, 1, 3);
    griglia->addWidget(Picture1, 1, 0, 1, 3);
    griglia->addWidget(Lbl_Password, 2, 0);
    griglia->addWidget(Txt_Password, 2, 1);
    griglia->addWidget(Cmd_Crea, 2, 2);
    griglia->addWidget(Lbl_Conferma, 3, 0);
    griglia->addWidget(Txt_Conferma, 3, 1);
    griglia->addWidget(Misuratore, 4, 1, 1, 2);
    griglia->addWidget(Frame1, 5, 0, 1, 3);
    auto* pulsanti = new QHBoxLayout;
    pulsanti->addWidget(Cmd_OK);
    pulsanti->addWidget(Cmd_Annulla);
    pulsanti->addWidget(Cmd_Help);
    griglia->addLayout(pulsanti, 6, 0, 1, 3);
    // The dialog is held at the size of its contents and cannot be resized; Lbl_Protezione's fixed
    // width keeps text changes from widening it.
    griglia->setSizeConstraint(QLayout::SetFixedSize);

    connect(Cmd_OK, &QPushButton::clicked, this, &Frm_Password2::Cmd_OK_Click);
    connect(Cmd_Annulla, &QPushButton::clicked, this, &Frm_Password2::Cmd_Annulla_Click);
    connect(Cmd_Help, &QPushButton::clicked, this, &Frm_Password2::Cmd_Help_Click);
    // The generator opens beside the dialog; nothing is copied back by itself.
    connect(Cmd_Crea, &QPushButton::clicked, this,
            [] { finestre::Finestra<Frm_Crea_Password>().show(); });
    connect(Chk_BruteForce, &QCheckBox::stateChanged, this, &Frm_Password2::Chk_BruteForce_Click);
    connect(Cmd_UsaForte, &QPushButton::clicked, this, &Frm_Password2::Cmd_UsaForte_Click);
    // A file whose header asks a high cost is derived only once the person agrees, once a run.
    corsa_->ImpostaConfermaCosto([](forte::Parametri parametri) {
        // The callback runs on the worker that derives the key, so the question goes to the
        // windows' thread; the capture by reference holds only because SulleFinestre waits for the
        // answer before si is returned.
        bool si = false;
        attesa::SulleFinestre([&] {
            const Messaggio domanda = DomandaCostoElevato(parametri);
            si = Msg(domanda.testo, domanda.icona, domanda.pulsanti, domanda.titolo,
                     domanda.predefinito) == Risposta::Si;
        });
        return si;
    });

    // Load.
    finestraPrincipale::Nascondi();
    // The animation plays only when Main.avi is present and opens; otherwise the frame stays
    // empty.
    const QString clip = FileProgramma(QStringLiteral("Main.avi"));
    if (QFileInfo::exists(clip) && Animation1->Apri(clip))
        Animation1->Riproduci();
}

// Reuses the single dialog instance and places it only when it is hidden, so a dialog already on
// screen keeps its place. Encrypting takes the algorithm from the settings, enables Crea and locks
// anti brute force for Forte. A single decryption takes its title from the file's name, locks the
// confirmation and shows the file's protection letter in the checkbox. A folder decryption only
// locks the boxes.
Frm_Password2& Frm_Password2::Apri(Modo modo, const QString& percorso) {
    Frm_Password2& d = finestre::Finestra<Frm_Password2>();
    // Where the main window, which it hides, stands by default.
    if (!d.isVisible())
        Colloca(d, nullptr);
    d.show();
    const bool cripta = modo == Modo::CriptaFile || modo == Modo::CriptaCartella;
    const bool singolo = modo == Modo::CriptaFile || modo == Modo::DecriptaFile;
    d.Lbl_NomeFile->setText(percorso);
    d.Lbl_Encrypt->setText(cripta ? Vero : Falso);
    d.Lbl_JustAFile->setText(singolo ? Vero : Falso);
    if (cripta) {
        // algoritmo_ is set only when encrypting; when decrypting, Forte() reads the letter in the
        // file name instead.
        d.algoritmo_ = AlgoritmoImpostato(AlgoritmoCodifica);
        d.setWindowTitle(TitoloAlgoritmo(
            AlgoritmoCodifica.isEmpty() ? QChar() : AlgoritmoCodifica.front().toUpper()));
        d.Chk_BruteForce->setChecked(false);
        d.Chk_BruteForce->setEnabled(!d.Forte());
        d.Cmd_Crea->setEnabled(true);
    } else if (singolo) {
        d.setWindowTitle(TitoloAlgoritmo(LetteraAlgoritmo(percorso)));
        d.Lbl_Conferma->setEnabled(false);
        Spegni(d.Txt_Conferma);
        d.Chk_BruteForce->setChecked(LetteraProtezione(percorso) == QLatin1Char('F'));
        d.Chk_BruteForce->setEnabled(false);
    } else {
        d.setWindowTitle(QStringLiteral("Decripta cartella"));
        Spegni(d.Txt_Conferma);
        d.Chk_BruteForce->setEnabled(false);
    }
    // This must come after the label texts and algoritmo_ are set, because Forte() reads them.
    d.Chk_BruteForce->setToolTip(d.Forte() ? SuggerimentoBruteForceForte : SuggerimentoBruteForce);
    // Decrypting, the password is only typed: nothing to judge.
    d.Misuratore->setVisible(cripta);
    d.AggiornaProtezione();
    d.Txt_Password->setFocus();
    return d;
}

// The protection text is shown only when encrypting, and the Usa Forte button disappears once
// Forte is the algorithm of this dialog.
void Frm_Password2::AggiornaProtezione() {
    const bool cripta = Cripta();
    Lbl_Protezione->setVisible(cripta);
    Cmd_UsaForte->setVisible(cripta && algoritmo_ != Algoritmo::Forte);
    if (cripta)
        Lbl_Protezione->setText(TestoProtezione(algoritmo_, Chk_BruteForce->isChecked()));
}

// Switches only this dialog's algoritmo_, so the algorithm in the Options stays as it was. Anti
// brute force is unchecked and locked because Forte verifies the password by itself. Unchecking
// emits stateChanged, but an unchecked box raises no warning.
void Frm_Password2::Cmd_UsaForte_Click() {
    algoritmo_ = Algoritmo::Forte;
    setWindowTitle(TitoloAlgoritmo(QLatin1Char('F')));
    Chk_BruteForce->setChecked(false);
    Chk_BruteForce->setEnabled(false);
    Chk_BruteForce->setToolTip(SuggerimentoBruteForceForte);
    AggiornaProtezione();
    Txt_Password->setFocus();
}

// When encrypting, Forte follows the chosen algorithm. When decrypting, it is true only for a
// single file whose name carries 'F', so a folder decryption gets no Forte check in Convalida.
bool Frm_Password2::Forte() const {
    if (Cripta())
        return algoritmo_ == Algoritmo::Forte;
    return Lbl_JustAFile->text() == Vero &&
           LetteraAlgoritmo(Lbl_NomeFile->text()) == QLatin1Char('F');
}

// Runs Verifica on the dialog's corsa_ while the wait is shown. Because Corsa keeps each master
// key by salt and cost, the key derived here is already present when the decryption later runs on
// the same corsa_. A wrong password shows rifiuto, other failures show MessaggioForte's text, and
// a refused cost shows nothing.
bool Frm_Password2::PasswordForte(const QString& file, const QString& password,
                                  const QString& rifiuto) {
    // This starting value is always overwritten by Verifica before it is read.
    forte::Esito esito{forte::Risultato::Fatto};
    attesa::Esegui([&] { esito = forte::Verifica(file, password, *corsa_); });
    if (esito.risultato == forte::Risultato::Fatto)
        return true;
    // A high cost refused needs no message: the person has just answered the question about it.
    if (esito.risultato == forte::Risultato::PasswordODanni)
        Msg(rifiuto, Icona::Errore);
    else if (esito.risultato != forte::Risultato::CostoElevato)
        Msg(MessaggioForte(esito, file).testo, Icona::Errore);
    return false;
}

// The mode comes from the hidden label's text that Apri wrote, not from any field.
bool Frm_Password2::Cripta() const {
    return Lbl_Encrypt->text() == Vero;
}

// setChecked in Apri and Inizio also emits stateChanged, and the Cripta() guard keeps those
// programmatic changes during decryption from raising the warning.
void Frm_Password2::Chk_BruteForce_Click() {
    AggiornaProtezione();
    if (Chk_BruteForce->isChecked() && Cripta())
        Msg(QStringLiteral("Anti Brute Force selezionata.\r\n\r\nSe la password è errata, i file "
                           "verranno decriptati in modo non corretto!\r\nI dati potrebbero andare "
                           "persi. Consultare la guida in linea."),
            Icona::Esclamazione);
}

void Frm_Password2::Cmd_Annulla_Click() {
    finestre::Scarica(this);
}

// Focus goes back to OK after the help opens.
void Frm_Password2::Cmd_Help_Click() {
    Piattaforma::attuale().MostraGuida(FileProgramma(QStringLiteral("VLHLP.hlp")),
                                       guida::Pagina::Cifratura);
    Cmd_OK->setFocus();
}

// The checks run in order, and the first that fails shows its message, moves focus and returns
// false. They are: the length limit, an empty password, and, when encrypting, an empty or
// different confirmation (a mismatch clears both boxes). Then come the refusal rule, the
// weak-password question for a Forte encryption, and a check of the password against the file for
// a single decryption.
bool Frm_Password2::Convalida(const QString& password) {
    if (password.size() > LunghezzaMassimaPassword) {
        Msg(QStringLiteral("La Password non può essere lunga più di 99 caratteri."),
            Icona::Informazione);
        Txt_Password->setFocus();
        Txt_Password->selectAll();
        return false;
    }
    if (password.isEmpty()) {
        Msg(QStringLiteral("Digitare la Password"), Icona::Esclamazione);
        Txt_Password->setFocus();
        return false;
    }
    if (Cripta() && Txt_Conferma->text().isEmpty()) {
        Msg(QStringLiteral("Per continuare occorre digitare nuovamente la password."),
            Icona::Informazione);
        Txt_Conferma->setFocus();
        return false;
    }
    if (Cripta() && Txt_Conferma->text() != password) {
        Msg(QStringLiteral("Sono state inserite due Password diverse.\r\nDigitare nuovamente la "
                           "Password, quindi confermarla."),
            Icona::Errore);
        Txt_Password->clear();
        Txt_Conferma->clear();
        Txt_Password->setFocus();
        return false;
    }
    // A password the cipher would refuse for every file is refused once, here.
    if (const auto rifiuto =
            RifiutoPassword(password, Cripta(), Chk_BruteForce->isChecked() || Forte())) {
        Msg(rifiuto->testo, rifiuto->icona, Pulsanti::OK, rifiuto->titolo);
        Txt_Password->setFocus();
        Txt_Password->selectAll();
        return false;
    }
    // Forte protects for real: a weak password is questioned once (and still allowed).
    if (Cripta() && Forte() && !deboleAccettata_) {
        if (!AccettaPasswordDebole(Misuratore->Valutazione())) {
            Txt_Password->setFocus();
            Txt_Password->selectAll();
            return false;
        }
        deboleAccettata_ = true;
    }
    // Returning here keeps a Forte file away from the check-block comparison below.
    if (!Cripta() && Forte()) {
        if (!PasswordForte(Lbl_NomeFile->text(), password,
                           QStringLiteral("Password non valida."))) {
            Txt_Password->setFocus();
            return false;
        }
        return true;
    }
    // Only a single file without anti brute force has a check block to compare with; anti brute
    // force files and folder decryptions pass unchecked, as the checkbox warning describes.
    if (!Cripta() && Lbl_JustAFile->text() == Vero && !Chk_BruteForce->isChecked()) {
        try {
            // LeggiControllo throws Errore when the block cannot be read, and that error's message
            // is shown in the catch below.
            if (LeggiControllo(Lbl_NomeFile->text()).password != password) {
                Msg(QStringLiteral("Password non valida."), Icona::Errore);
                Txt_Password->setFocus();
                return false;
            }
        } catch (const Errore& e) {
            Msg(e.messaggio(), Icona::Errore);
            Txt_Password->setFocus();
            return false;
        }
    }
    return true;
}

// A click while a run is still going does nothing, so no second run starts on the same dialog.
void Frm_Password2::Cmd_OK_Click() {
    if (inCorsa_)
        return;
    const QString password = Txt_Password->text();
    if (!Convalida(password))
        return;
    if (Lbl_JustAFile->text() == Vero)
        EseguiFile(password);
    else
        EseguiLista(password);
}

// Anti brute force counts only when encrypting, because when decrypting the checkbox just shows
// the state of the file. Progress by chunk is asked for single-file runs, where Avanzamento fills
// the bar; lists move the bar per entry.
operazioni::Opzioni Frm_Password2::Opzioni() const {
    operazioni::Opzioni o;
    o.algoritmo = algoritmo_;
    o.antiBruteForce = Cripta() && Chk_BruteForce->isChecked();
    o.eliminaOrigine = EliminaFileOrigine;
    o.avanzamentoPezzi = Lbl_JustAFile->text() == Vero;
    return o;
}

// The Cifratura is built before any window opens because its constructor may throw Errore; then
// the message is shown, inCorsa_ is cleared and the dialog stays open. The inner block ends the
// Clessidra and closes progress before the report is made.
void Frm_Password2::EseguiFile(const QString& password) {
    const QString file = Lbl_NomeFile->text();
    inCorsa_ = true;
    // Fine increments these counters for each file of the run.
    fatti_ = saltati_ = 0;
    {
        Clessidra clessidra;
        const operazioni::Opzioni opzioni = Opzioni();
        if (Cripta()) {
            std::optional<operazioni::Cifratura> cifratura;
            try {
                cifratura.emplace(password, opzioni);
            } catch (const Errore& e) {
                Msg(e.messaggio(), Icona::Errore);
                inCorsa_ = false;
                return;
            }
            MostraAvanzamento(*this, QStringLiteral("Cripta File"));
            attesa::Esegui([&] { cifratura->Esegui({file}, *this, *corsa_); });
        } else {
            MostraAvanzamento(*this, QStringLiteral("Decripta File"));
            attesa::Esegui(
                [&] { operazioni::Decripta({file}, password, opzioni, *this, *corsa_); });
        }
        ChiudiAvanzamento();
    }
    inCorsa_ = false;
    // Runs from the command line end the program after the report; otherwise the dialog is
    // unloaded.
    Resoconto();
    if (DaRigaComando) {
        Piattaforma::attuale().TerminaProgramma();
        return;
    }
    finestre::Scarica(this);
}

// Resoconto and Finisci run even when CriptaLista or DecriptaLista returned early, so the folder
// window's buttons always change and the dialog closes.
void Frm_Password2::EseguiLista(const QString& password) {
    inCorsa_ = true;
    fatti_ = saltati_ = 0;
    if (Cripta())
        CriptaLista(password);
    else
        DecriptaLista(password);
    inCorsa_ = false;
    Resoconto();
    Finisci();
}

namespace {

// Suffixes appended to a list entry's text after its file is handled; the leading spaces separate
// them from the name.
const QString StatoCriptato = QStringLiteral("   (Criptato)");
const QString StatoDecriptato = QStringLiteral("   (Decriptato)");
const QString StatoPasswordNonValida = QStringLiteral("   (Password non valida)");
const QString StatoNomeNonRiconosciuto = QStringLiteral("   (Nome non riconosciuto)");

// The bar after entry i: by the selected entries handled so far, so that the last selected entry
// fills the track and no more.
void AvanzaBarra(qsizetype fatti, qsizetype totale) {
    if (auto* a = finestre::SeCaricata<Frm_Avanzamento>()) {
        a->ImpostaLarghezzaBarra(
            LarghezzaAvanzamento(Frm_Avanzamento::LarghezzaTraccia, fatti, totale));
        // Painted at the next turn of the windows' event loop: the run is on its worker, and a
        // synchronous paint for every file would cost more than the file.
        a->update();
    }
}

} // namespace

// Walks the list, counting every selected entry, and keeps the ones to handle. For each kept file
// it records its row and the count of selected entries up to it, so file index k matches
// righe_[k]. Example: rows 0, 2 and 3 are selected and row 2 is already encrypted; encrypting
// gives files for rows 0 and 3, righe_ = {{0,1},{3,3}} and selezionate_ = 3. It also clears
// interrotta_ for the new run.
QStringList Frm_Password2::FileDaElaborare(const QListWidget& lista, bool cripta) {
    const QString cartella = Lbl_NomeFile->text();
    QStringList file;
    righe_.clear();
    qsizetype selezionate = 0;
    for (int i = 0; i < lista.count(); ++i) {
        const QListWidgetItem* voce = lista.item(i);
        if (!voce->isSelected())
            continue;
        ++selezionate;
        // A file already encrypted is not encrypted again: it gets no status and stays selected.
        if (cripta && FileCriptato(voce->text()))
            continue;
        file.append(PercorsoVoce(cartella, voce->text()));
        righe_.push_back({i, selezionate});
    }
    selezionate_ = selezionate;
    interrotta_ = false;
    return file;
}

// With no folder window loaded, nothing runs and EseguiLista still reports and closes. The bar is
// filled at the end because already encrypted entries after the last file never reach Inizio.
void Frm_Password2::CriptaLista(const QString& password) {
    ModoCartella* modo = ModoCartella::Caricato();
    if (!modo)
        return;
    const QStringList file = FileDaElaborare(*modo->List1, true);
    Clessidra clessidra;
    std::optional<operazioni::Cifratura> cifratura;
    try {
        cifratura.emplace(password, Opzioni());
    } catch (const Errore& e) {
        Msg(e.messaggio(), Icona::Errore);
        return;
    }
    MostraAvanzamento(*this, QStringLiteral("Cripta File selezionati"));
    attesa::Esegui([&] { cifratura->Esegui(file, *this, *corsa_); });
    AvanzaBarra(selezionate_, selezionate_);
}

// A folder tagged WARNING holds anti brute force files, so the person must confirm, with Annulla
// as the default. After a refused cost the bar stays where the run stopped.
void Frm_Password2::DecriptaLista(const QString& password) {
    ModoCartella* modo = ModoCartella::Caricato();
    if (!modo)
        return;
    if (modo->List1_Tag == QLatin1String("WARNING") &&
        Msg(QStringLiteral("La cartella contiene file criptati con ANTI BRUTE FORCE. Questi file "
                           "andranno persi se la password non è corretta!\r\n\r\nScegliere OK "
                           "per procedere ugualmente, Annulla per annullare l'operazione."),
            Icona::Esclamazione, Pulsanti::OKAnnulla, TitoloProgramma,
            Risposta::Annulla) != Risposta::OK)
        return;
    const QStringList file = FileDaElaborare(*modo->List1, false);
    Clessidra clessidra;
    MostraAvanzamento(*this, QStringLiteral("Decripta File selezionati"));
    const operazioni::Opzioni opzioni = Opzioni();
    attesa::Esegui([&] { operazioni::Decripta(file, password, opzioni, *this, *corsa_); });
    if (!interrotta_)
        AvanzaBarra(selezionate_, selezionate_);
}

// The run calls these from its worker: each goes to the windows' thread. What only shows
// progress is posted without waiting, so a folder of small files is not paced by two round trips
// to the windows for each file; what asks or stops the run waits for the windows.
void Frm_Password2::Inizio(qsizetype indice, bool antiBruteForce) {
    // Posted without waiting. When decrypting, the checkbox takes the file's anti brute force
    // state. In a list the bar moves to the selected count recorded for this entry, so skipped
    // selected entries still advance it.
    attesa::SulleFinestreDopo([this, indice, antiBruteForce] {
        if (!Cripta())
            Chk_BruteForce->setChecked(antiBruteForce);
        if (Lbl_JustAFile->text() == Falso)
            AvanzaBarra(righe_[indice].selezionate, selezionate_);
    });
}

// The lambda copies indice and risultato because a posted call may run after Fine returns. A file
// counts as done only when it was encrypted or decrypted and its esito is Fatto or
// OrigineConservata; every other result, a refused cost included, counts as skipped. A handled
// entry gets its status suffix and is deselected.
void Frm_Password2::Fine(qsizetype indice, const operazioni::Risultato& risultato) {
    using S = operazioni::Stato;
    const auto mostra = [this, indice, risultato] {
        const bool lista = Lbl_JustAFile->text() == Falso;
        ModoCartella* modo = lista ? ModoCartella::Caricato() : nullptr;
        QListWidgetItem* voce = modo ? modo->List1->item(righe_[indice].riga) : nullptr;
        const QString nome = voce ? voce->text() : QString();
        QString stato;
        // Example: Decriptato with OrigineConservata counts as done; ControlloNonRiuscito counts
        // as skipped.
        const bool fatto =
            (risultato.stato == S::Criptato || risultato.stato == S::Decriptato) &&
            (risultato.esito == Esito::Fatto || risultato.esito == Esito::OrigineConservata);
        ++(fatto ? fatti_ : saltati_);
        switch (risultato.stato) {
        case S::Criptato:
            stato = StatoCriptato;
            break;
        case S::Decriptato:
            stato = StatoDecriptato;
            break;
        case S::PasswordNonValida:
            Msg(lista ? QStringLiteral("Password non valida per ") + nome
                      : QStringLiteral("Password non valida."),
                Icona::Errore);
            stato = StatoPasswordNonValida;
            break;
        case S::ControlloNonRiuscito: // the run has said why
            stato = StatoPasswordNonValida;
            break;
        case S::NomeNonRiconosciuto:
            stato = StatoNomeNonRiconosciuto;
            break;
        case S::CostoRifiutato:
            // The person has just answered the question: a run of crafted files ends here, the
            // rest of the list left as it is.
            interrotta_ = true;
            return;
        }
        if (voce) {
            voce->setText(nome + stato);
            voce->setSelected(false);
        }
    };
    // A message waits for its OK, and the end of a run must be known before the next file.
    if (risultato.stato == S::PasswordNonValida || risultato.stato == S::CostoRifiutato)
        attesa::SulleFinestre(mostra);
    else
        attesa::SulleFinestreDopo(mostra);
}

// Returns the flag that Fine sets when a cost is refused and FileDaElaborare clears at the start
// of each list.
bool Frm_Password2::Annullato() {
    return interrotta_;
}

// For a single file it reports nothing unless the file was done, and it names the input and the
// output file. For a list it counts files: fatti_ = 3 and saltati_ = 1 while encrypting give "3
// file criptati, 1 saltato". The line goes to the main window's status and to a notification.
void Frm_Password2::Resoconto() {
    const bool cripta = Cripta();
    const QString percorso = Lbl_NomeFile->text();
    QString titolo, riga, cartella;
    if (Lbl_JustAFile->text() == Vero) {
        if (fatti_ == 0)
            return; // the messages of the run have said why
        const QString uscita = cripta
                                   ? NomeCriptato(percorso, algoritmo_, Chk_BruteForce->isChecked())
                                   : NomeOrigine(percorso);
        titolo = cripta ? QStringLiteral("File criptato") : QStringLiteral("File decriptato");
        riga =
            QFileInfo(percorso).fileName() + QStringLiteral(" → ") + QFileInfo(uscita).fileName();
        cartella = QFileInfo(percorso).absolutePath();
    } else {
        if (fatti_ + saltati_ == 0)
            return;
        titolo = cripta ? QStringLiteral("File criptati") : QStringLiteral("File decriptati");
        riga = fatti_ == 1 ? (cripta ? QStringLiteral("1 file criptato")
                                     : QStringLiteral("1 file decriptato"))
                           : (cripta ? QStringLiteral("%1 file criptati")
                                     : QStringLiteral("%1 file decriptati"))
                                 .arg(fatti_);
        if (saltati_ > 0)
            riga += saltati_ == 1 ? QStringLiteral(", 1 saltato")
                                  : QStringLiteral(", %1 saltati").arg(saltati_);
        cartella = percorso;
    }
    finestraPrincipale::MostraStato(riga);
    // A request of the command line ends the program with the dialog: no folder to open then,
    // and the notification is sent before the end.
    Piattaforma::attuale().Notifica(titolo, riga, DaRigaComando ? QString() : cartella);
}

// In the folder window, Continua is locked and Annulla becomes OK, so the finished list can only
// be closed; focus moves there after this dialog is unloaded.
void Frm_Password2::Finisci() {
    ModoCartella* modo = ModoCartella::Caricato();
    if (modo) {
        modo->Cmd_Continua->setEnabled(false);
        modo->Cmd_Annulla->setText(QStringLiteral("OK"));
    }
    ChiudiAvanzamento();
    finestre::Scarica(this);
    if (modo)
        modo->Cmd_Annulla->setFocus();
}

// The routine calls these from the worker of the run: each goes to the windows' thread.
bool Frm_Password2::ProseguiFileGrande(const Messaggio& domanda) {
    // Waits for the answer. Declining in a list closes the progress window.
    bool si = false;
    attesa::SulleFinestre([&] {
        si = Msg(domanda.testo, domanda.icona, domanda.pulsanti, domanda.titolo,
                 domanda.predefinito) == Risposta::Si;
        if (!si && Lbl_JustAFile->text() == Falso)
            ChiudiAvanzamento();
    });
    return si;
}

// A message without a title takes the program's title.
void Frm_Password2::Mostra(const Messaggio& messaggio) {
    attesa::SulleFinestre([&] {
        Msg(messaggio.testo, messaggio.icona, messaggio.pulsanti,
            messaggio.titolo.isEmpty() ? TitoloProgramma : messaggio.titolo, messaggio.predefinito);
    });
}

// Width = track × blocco / (megabyte + 1), capped at the track. Example: blocco 5 with megabyte 9
// gives half the track. The +1 keeps the divisor at least 1 when megabyte is 0, and the reference
// capture holds because SulleFinestre waits.
void Frm_Password2::Avanzamento(qint64 blocco, qint64 megabyte) {
    // One step a megabyte: each is painted as it comes.
    attesa::SulleFinestre([&] {
        auto* a = finestre::SeCaricata<Frm_Avanzamento>();
        if (!a)
            return;
        const qint64 larghezza = Frm_Avanzamento::LarghezzaTraccia * blocco / (megabyte + 1);
        a->ImpostaLarghezzaBarra(
            static_cast<int>(std::min<qint64>(larghezza, Frm_Avanzamento::LarghezzaTraccia)));
        a->repaint();
    });
}

// Does nothing when the progress window is not loaded.
void Frm_Password2::ChiudiAvanzamento() {
    if (auto* a = finestre::SeCaricata<Frm_Avanzamento>())
        finestre::Scarica(a);
}

// When the run is over, closing unloads the dialog; from the command line it ends the program,
// otherwise it shows again the main window that the constructor hid.
void Frm_Password2::closeEvent(QCloseEvent* evento) {
    // A run goes through to its end.
    if (inCorsa_) {
        evento->ignore();
        return;
    }
    evento->accept();
    finestre::Scarica(this);
    if (DaRigaComando) {
        Piattaforma::attuale().TerminaProgramma();
        return;
    }
    finestraPrincipale::Mostra();
}

// Stops the progress window's timer and shows the waiting text and the title, with the window
// raised over the dialog.
void MostraAvanzamento(QWidget& dialogo, const QString& titolo) {
    Frm_Avanzamento& a = finestre::Finestra<Frm_Avanzamento>();
    a.Timer1->stop();
    a.Lbl_Avanzamento->setText(QStringLiteral("Operazione in corso. Attendere..."));
    a.ImpostaTitolo(titolo);
    a.MostraSopra(dialogo);
}

} // namespace klavo
