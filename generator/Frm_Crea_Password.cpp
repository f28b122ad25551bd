/*
 * Generates passwords in one of three modes, picked with radio buttons: exact counts per character
 * class, minimum counts per class with a typed maximum length, or passphrases of words.
 * AbilitaGruppi enables only the chosen mode's controls. Each Crea button reads its own group's
 * lists, passes them to ControllaEsatta or ControllaAlmeno, may ask before making long passwords,
 * and fills List_Psw from GeneraEsatte, GeneraAlmeno or GeneraPassphrase. Class-based passwords
 * draw from FonteSistema and passphrases from FonteSodio. The selected list item feeds the large
 * label, the strength meter, copying and the double-click message, while Salva writes every listed
 * password with a timestamp.
 */
#include "generator/Frm_Crea_Password.h"

#include "common/Appunti.h"
#include "common/Clessidra.h"
#include "common/Errore.h"
#include "common/Finestre.h"
#include "common/FontPassword.h"
#include "common/Globali.h"
#include "common/Messaggi.h"
#include "common/MisuratorePassword.h"
#include "common/TestoFile.h"
#include "platform/Piattaforma.h"
#include "platform/Scorrevole.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace klavo {

using namespace generatore;

namespace {

// Shared by the exact and at-least modes: ConfermaLunghe asks this whenever a check returns
// Esito::Conferma.
const QString DomandaLunghe = QStringLiteral(
    "Le Password molto lunghe possono essere dimenticate facilmente!\r\nContinuare?");

// A focus change the user made inside the window; a message box that takes the activation and
// gives it back is none, or the focus handlers would show their messages over and over.
bool DaUtente(Qt::FocusReason motivo) {
    // Reasons not listed here fall to default and return false. One of these is
    // Qt::ActiveWindowFocusReason, which comes when the window gets activation back from a message
    // box.
    switch (motivo) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

// Changes one role on a copy of the widget's palette and sets the copy back, so the other colours
// stay as they were: red when Lunga holds for the length, blue otherwise.
void Colora(QWidget* controllo, QPalette::ColorRole ruolo, int lunghezza) {
    QPalette p = controllo->palette();
    p.setColor(ruolo, Lunga(lunghezza) ? Qt::red : Qt::blue);
    controllo->setPalette(p);
}

// Items are the integers da to a inclusive, as text; for example, da 1 and a 3 give "1", "2", "3".
// Callers read a choice back with currentText().toInt(). The list starts on its first item and
// disabled, and AbilitaGruppi enables it once its mode is chosen.
QComboBox* Elenco(QWidget* padre, const QString& nome, int da, int a) {
    auto* c = new QComboBox(padre);
    c->setObjectName(nome);
    for (int i = da; i <= a; ++i)
        c->addItem(QString::number(i));
    c->setCurrentIndex(0);
    c->setEnabled(false);
    return c;
}

QLabel* Etichetta(const QString& testo, QWidget* padre) {
    return new QLabel(testo, padre);
}

// A group's four count lists under their captions, in the grid's first two rows.
void ListeClassi(QGroupBox* gruppo, QGridLayout* griglia, const QString& nome,
                 std::array<QComboBox*, Classi.size()>& liste) {
    // Column i holds class i: its caption in row 0 and a list of counts from 0 to QuotaMassima in
    // row 1. The list is named from nome and i, for example Combo1(0).
    for (std::size_t i = 0; i < Classi.size(); ++i) {
        const int colonna = static_cast<int>(i);
        auto* intestazione = Etichetta(QString::fromLatin1(Classi[i].intestazione), gruppo);
        intestazione->setAlignment(Qt::AlignCenter);
        griglia->addWidget(intestazione, 0, colonna);
        liste[i] = Elenco(gruppo, nome + QStringLiteral("(%1)").arg(i), 0, QuotaMassima);
        liste[i]->setToolTip(QString::fromLatin1(Classi[i].suggerimento));
        // On Linux Qt names a combo box by its current item, not by its label: the label's text
        // is given as its name too.
        intestazione->setBuddy(liste[i]);
        // The accessible name is the caption with its '&' characters removed.
        liste[i]->setAccessibleName(intestazione->text().remove(QLatin1Char('&')));
        griglia->addWidget(liste[i], 1, colonna);
    }
}

// "Genera [n] password(s) [Crea]" on the grid's last row.
QPushButton* RigaGenera(QGroupBox* gruppo, QGridLayout* griglia, QComboBox* numero,
                        const QString& nomeCrea) {
    auto* riga = new QHBoxLayout;
    QLabel* genera = Etichetta(QStringLiteral("Genera"), gruppo);
    genera->setBuddy(numero);
    numero->setAccessibleName(QStringLiteral("Numero di password da generare"));
    riga->addWidget(genera);
    riga->addWidget(numero);
    riga->addWidget(Etichetta(QStringLiteral("password(s)"), gruppo));
    riga->addStretch();
    auto* crea = new QPushButton(QStringLiteral("Crea"), gruppo);
    crea->setObjectName(nomeCrea);
    // Disabled like the lists until AbilitaGruppi enables its mode.
    crea->setEnabled(false);
    riga->addWidget(crea);
    // Row 3, spanning every class column; rows 0 and 1 hold the lists and row 2 holds the row the
    // constructor adds (the total, or the length boxes).
    griglia->addLayout(riga, 3, 0, 1, static_cast<int>(Classi.size()));
    return crea;
}

QPushButton* Pulsante(QWidget* padre, const QString& nome, const QString& testo,
                      const QString& suggerimento) {
    auto* b = new QPushButton(testo, padre);
    b->setObjectName(nome);
    b->setToolTip(suggerimento);
    return b;
}

// The counts chosen in a group's four lists.
Quote QuoteScelte(const std::array<QComboBox*, Classi.size()>& liste) {
    // Entry i comes from list i, so the counts line up with Classi. Each list holds only numbers,
    // so toInt always has a number to read.
    Quote quote{};
    for (std::size_t i = 0; i < liste.size(); ++i)
        quote[i] = liste[i]->currentText().toInt();
    return quote;
}

// The separators offered between the words of a passphrase: name and text.
const std::array<std::pair<const char*, const char*>, 4> Separatori = {{
    {"spazio", " "},
    {"trattino (-)", "-"},
    {"punto (.)", "."},
    {"trattino basso (_)", "_"},
}};

} // namespace

// Builds three groups in one column, each with its own lists and Crea button, under the list of
// results, the big label, the meter and the buttons. Signals are connected only at the end.
Frm_Crea_Password::Frm_Crea_Password() : QWidget(nullptr, finestre::CorniceDialogo) {
    setObjectName(QStringLiteral("Frm_Crea_Password"));
    finestre::AnnunciaDialogo(*this);
    setWindowTitle(QStringLiteral("KLAVO - Generatore random"));
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    // Closing unloads: the next opening starts afresh, with no mode chosen.
    setAttribute(Qt::WA_DeleteOnClose);

    OptEsatta = new QRadioButton(QStringLiteral("La password deve contenere esattamente..."), this);
    OptEsatta->setObjectName(QStringLiteral("OptEsatta"));
    OptAlmeno = new QRadioButton(QStringLiteral("La password deve contenere almeno..."), this);
    OptAlmeno->setObjectName(QStringLiteral("OptAlmeno"));

    Frm_Lung = new QGroupBox(this);
    Frm_Lung->setObjectName(QStringLiteral("Frm_Lung"));
    auto* grigliaEsatta = new QGridLayout(Frm_Lung);
    ListeClassi(Frm_Lung, grigliaEsatta, QStringLiteral("Combo1"), Combo1);
    auto* rigaTotale = new QHBoxLayout;
    rigaTotale->addWidget(Etichetta(QStringLiteral("Totale"), Frm_Lung));
    Lbl_TOT = Etichetta(QStringLiteral("0"), Frm_Lung);
    Lbl_TOT->setObjectName(QStringLiteral("Lbl_TOT"));
    // Colours the total for its starting value 0, matching the text "0".
    Colora(Lbl_TOT, QPalette::WindowText, 0);
    rigaTotale->addWidget(Lbl_TOT);
    rigaTotale->addStretch();
    grigliaEsatta->addLayout(rigaTotale, 2, 0, 1, static_cast<int>(Classi.size()));
    // How many passwords one click creates, from 1 to NumeroMassimo.
    Cmb_Num = Elenco(Frm_Lung, QStringLiteral("Cmb_Num"), 1, NumeroMassimo);
    Cmd_Crea = RigaGenera(Frm_Lung, grigliaEsatta, Cmb_Num, QStringLiteral("Cmd_Crea"));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* grigliaAlmeno = new QGridLayout(Frame1);
    ListeClassi(Frame1, grigliaAlmeno, QStringLiteral("Combo2"), Combo2);
    auto* rigaLunghezze = new QHBoxLayout;
    QLabel* lungMin = Etichetta(QStringLiteral("Lung min"), Frame1);
    rigaLunghezze->addWidget(lungMin);
    TxtLungMin = new QLineEdit(QStringLiteral("0"), Frame1);
    lungMin->setBuddy(TxtLungMin);
    TxtLungMin->setObjectName(QStringLiteral("TxtLungMin"));
    TxtLungMin->setToolTip(QStringLiteral("Lunghezza minima"));
    // Read-only: CalcolaNumTotale2 writes the sum of the Combo2 counts here, and focusing it only
    // shows an explanation through the event filter.
    TxtLungMin->setReadOnly(true);
    TxtLungMin->setEnabled(false);
    TxtLungMin->setMaximumWidth(50);
    Colora(TxtLungMin, QPalette::Text, 0);
    rigaLunghezze->addWidget(TxtLungMin);
    QLabel* lungMax = Etichetta(QStringLiteral("Lung max"), Frame1);
    rigaLunghezze->addWidget(lungMax);
    TxtLungMax = new QLineEdit(QStringLiteral("0"), Frame1);
    lungMax->setBuddy(TxtLungMax);
    TxtLungMax->setObjectName(QStringLiteral("TxtLungMax"));
    TxtLungMax->setToolTip(QStringLiteral("Lunghezza massima"));
    TxtLungMax->setEnabled(false);
    TxtLungMax->setMaximumWidth(50);
    rigaLunghezze->addWidget(TxtLungMax);
    rigaLunghezze->addStretch();
    grigliaAlmeno->addLayout(rigaLunghezze, 2, 0, 1, static_cast<int>(Classi.size()));
    Cmb_Num2 = Elenco(Frame1, QStringLiteral("Cmb_Num2"), 1, NumeroMassimo);
    Cmd_Crea2 = RigaGenera(Frame1, grigliaAlmeno, Cmb_Num2, QStringLiteral("Cmd_Crea2"));

    OptPassphrase =
        new QRadioButton(QStringLiteral("Passphrase: parole italiane facili da ricordare"), this);
    OptPassphrase->setObjectName(QStringLiteral("OptPassphrase"));
    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* grigliaFrasi = new QGridLayout(Frame2);
    QLabel* parole = Etichetta(QStringLiteral("Parole"), Frame2);
    Cmb_Parole = Elenco(Frame2, QStringLiteral("Cmb_Parole"), ParoleMinime, ParoleMassime);
    // The list starts at ParoleMinime, so a value's index is the value minus ParoleMinime; for
    // example, a list from 3 with a default of 5 opens on index 2.
    Cmb_Parole->setCurrentIndex(ParolePredefinite - ParoleMinime);
    parole->setBuddy(Cmb_Parole);
    Cmb_Parole->setAccessibleName(QStringLiteral("Numero di parole"));
    QLabel* separatore = Etichetta(QStringLiteral("Separatore"), Frame2);
    Cmb_Separatore = new QComboBox(Frame2);
    Cmb_Separatore->setObjectName(QStringLiteral("Cmb_Separatore"));
    for (const auto& [nome, testo] : Separatori)
        Cmb_Separatore->addItem(QString::fromLatin1(nome), QString::fromLatin1(testo));
    Cmb_Separatore->setEnabled(false);
    separatore->setBuddy(Cmb_Separatore);
    Cmb_Separatore->setAccessibleName(separatore->text());
    Chk_Cifra = new QCheckBox(QStringLiteral("Aggiungi una cifra"), Frame2);
    Chk_Cifra->setObjectName(QStringLiteral("Chk_Cifra"));
    Chk_Cifra->setToolTip(QStringLiteral("Una cifra casuale dopo l'ultima parola"));
    Chk_Cifra->setEnabled(false);
    Lbl_Entropia = Etichetta(QString(), Frame2);
    Lbl_Entropia->setObjectName(QStringLiteral("Lbl_Entropia"));
    Lbl_Entropia->setToolTip(
        QStringLiteral("Quanti tentativi servono a indovinarla, in bit: %1 parole possibili "
                       "per ogni posto")
            .arg(NumeroParolePassphrase));
    grigliaFrasi->addWidget(parole, 0, 0);
    grigliaFrasi->addWidget(Cmb_Parole, 0, 1);
    grigliaFrasi->addWidget(separatore, 0, 2);
    grigliaFrasi->addWidget(Cmb_Separatore, 0, 3);
    grigliaFrasi->addWidget(Chk_Cifra, 1, 0, 1, 2);
    grigliaFrasi->addWidget(Lbl_Entropia, 1, 2, 1, 2);
    Cmb_Num3 = Elenco(Frame2, QStringLiteral("Cmb_Num3"), 1, NumeroMassimo);
    Cmd_Crea3 = RigaGenera(Frame2, grigliaFrasi, Cmb_Num3, QStringLiteral("Cmd_Crea3"));

    List_Psw = new QListWidget(this);
    List_Psw->setObjectName(QStringLiteral("List_Psw"));
    List_Psw->setAccessibleName(QStringLiteral("Password generate"));
    List_Psw->setToolTip(
        QStringLiteral(" Doppio clic per visualizzare la password in un messaggio "));
    List_Psw->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keeps the list's own point size while switching to the password font.
    List_Psw->setFont(FontPassword(List_Psw->font().pointSizeF()));

    Lbl_BigPsw = new QLabel(this);
    Lbl_BigPsw->setObjectName(QStringLiteral("Lbl_BigPsw"));
    Lbl_BigPsw->setToolTip(QStringLiteral("Password selezionata"));
    // Plain text: every character of a password, "&" included, shows as itself.
    Lbl_BigPsw->setTextFormat(Qt::PlainText);
    Lbl_BigPsw->setFont(FontPassword(12));
    QPalette rosso = Lbl_BigPsw->palette();
    rosso.setColor(QPalette::WindowText, Qt::red);
    Lbl_BigPsw->setPalette(rosso);
    // One text line of height is reserved, so the layout keeps its place when the label goes from
    // empty to a password.
    Lbl_BigPsw->setMinimumHeight(Lbl_BigPsw->fontMetrics().height());

    Misuratore = new MisuratorePassword(this);

    Cmd_Copia = Pulsante(this, QStringLiteral("Cmd_Copia"), QStringLiteral("Copia"),
                         QStringLiteral("Copia la Password selezionata negli appunti"));
    Cmd_Salva = Pulsante(this, QStringLiteral("Cmd_Salva"), QStringLiteral("Salva"),
                         QStringLiteral("Salva le Password su disco"));
    Cmd_Help = Pulsante(this, QStringLiteral("Cmd_Help"), QStringLiteral("?"),
                        QStringLiteral("Apre la guida in linea"));
    Cmd_Help->setAccessibleName(QStringLiteral("Guida"));

    auto* pulsanti = new QHBoxLayout;
    pulsanti->addWidget(Cmd_Copia);
    pulsanti->addWidget(Cmd_Salva);
    pulsanti->addStretch();
    pulsanti->addWidget(Cmd_Help);
    // Taller than a small screen at a large scale factor: it scrolls there.
    auto* colonna = new QVBoxLayout(ContenutoScorrevole(*this));
    colonna->addWidget(OptEsatta);
    // A long password widens the window; the groups keep their own width.
    colonna->addWidget(Frm_Lung, 0, Qt::AlignLeft);
    colonna->addWidget(OptAlmeno);
    colonna->addWidget(Frame1, 0, Qt::AlignLeft);
    colonna->addWidget(OptPassphrase);
    colonna->addWidget(Frame2, 0, Qt::AlignLeft);
    colonna->addWidget(List_Psw);
    colonna->addWidget(Lbl_BigPsw);
    colonna->addWidget(Misuratore);
    colonna->addLayout(pulsanti);

    setTabOrder(OptEsatta, OptAlmeno);
    // Run once before the connections below, so the entropy label already shows the default
    // passphrase choice.
    AggiornaEntropia();

    // Connected only now that every list holds its first item, so loading computes nothing.
    connect(OptEsatta, &QRadioButton::clicked, this, &Frm_Crea_Password::OptEsatta_Click);
    connect(OptAlmeno, &QRadioButton::clicked, this, &Frm_Crea_Password::OptAlmeno_Click);
    connect(OptPassphrase, &QRadioButton::clicked, this, &Frm_Crea_Password::OptPassphrase_Click);
    connect(Cmb_Parole, &QComboBox::currentIndexChanged, this,
            &Frm_Crea_Password::AggiornaEntropia);
    connect(Chk_Cifra, &QCheckBox::toggled, this, &Frm_Crea_Password::AggiornaEntropia);
    connect(Cmd_Crea3, &QPushButton::clicked, this, &Frm_Crea_Password::Cmd_Crea3_Click);
    // The meter judges the password selected, by mouse or by keyboard.
    connect(List_Psw, &QListWidget::itemSelectionChanged, this,
            [this] { Misuratore->Valuta(Selezionata()); });
    for (std::size_t i = 0; i < Classi.size(); ++i) {
        connect(Combo1[i], &QComboBox::currentIndexChanged, this,
                &Frm_Crea_Password::CalcolaNumTotale);
        connect(Combo2[i], &QComboBox::currentIndexChanged, this,
                &Frm_Crea_Password::CalcolaNumTotale2);
    }
    connect(Cmd_Crea, &QPushButton::clicked, this, &Frm_Crea_Password::Cmd_Crea_Click);
    connect(Cmd_Crea2, &QPushButton::clicked, this, &Frm_Crea_Password::Cmd_Crea2_Click);
    connect(List_Psw, &QListWidget::itemDoubleClicked, this, &Frm_Crea_Password::List_Psw_DblClick);
    connect(Cmd_Copia, &QPushButton::clicked, this, &Frm_Crea_Password::Cmd_Copia_Click);
    connect(Cmd_Salva, &QPushButton::clicked, this, &Frm_Crea_Password::Cmd_Salva_Click);
    connect(Cmd_Help, &QPushButton::clicked, this, &Frm_Crea_Password::Cmd_Help_Click);
    // Escape closes it, as it closes a dialog.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // Clicks on a list widget arrive at its viewport, not at the list itself, so the mouse filter
    // goes on the viewport.
    TxtLungMin->installEventFilter(this);
    TxtLungMax->installEventFilter(this);
    List_Psw->viewport()->installEventFilter(this);
}

bool Frm_Crea_Password::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto == TxtLungMin && evento->type() == QEvent::FocusIn &&
        DaUtente(static_cast<QFocusEvent*>(evento)->reason()))
        TxtLungMin_GotFocus();
    else if (oggetto == TxtLungMax && evento->type() == QEvent::FocusOut &&
             DaUtente(static_cast<QFocusEvent*>(evento)->reason()))
        TxtLungMax_LostFocus();
    else if (oggetto == List_Psw->viewport() && evento->type() == QEvent::MouseButtonRelease)
        List_Psw_MouseUp(static_cast<QMouseEvent*>(evento)->button());
    // Always passes the event on: the handlers above run alongside Qt's normal handling and never
    // consume an event.
    return QWidget::eventFilter(oggetto, evento);
}

// Enables the controls of the chosen mode and disables the other two groups; disabled lists keep
// their values.
void Frm_Crea_Password::AbilitaGruppi(Modo modo) {
    const bool esatta = modo == Modo::Esatta;
    const bool almeno = modo == Modo::Almeno;
    const bool frasi = modo == Modo::Passphrase;
    for (std::size_t i = 0; i < Classi.size(); ++i) {
        Combo1[i]->setEnabled(esatta);
        Combo2[i]->setEnabled(almeno);
    }
    Cmb_Num->setEnabled(esatta);
    Cmd_Crea->setEnabled(esatta);
    TxtLungMin->setEnabled(almeno);
    TxtLungMax->setEnabled(almeno);
    Cmb_Num2->setEnabled(almeno);
    Cmd_Crea2->setEnabled(almeno);
    for (QWidget* w : std::initializer_list<QWidget*>{Cmb_Parole, Cmb_Separatore, Chk_Cifra,
                                                      Cmb_Num3, Cmd_Crea3})
        w->setEnabled(frasi);
}

void Frm_Crea_Password::OptEsatta_Click() {
    AbilitaGruppi(Modo::Esatta);
    // The Crea button of the chosen mode takes the focus, so Space then creates the passwords.
    Cmd_Crea->setFocus();
}

void Frm_Crea_Password::OptAlmeno_Click() {
    AbilitaGruppi(Modo::Almeno);
    Cmd_Crea2->setFocus();
}

void Frm_Crea_Password::OptPassphrase_Click() {
    AbilitaGruppi(Modo::Passphrase);
    Cmd_Crea3->setFocus();
}

RichiestaPassphrase Frm_Crea_Password::RichiestaScelta() const {
    // Word count from the list's text, separator from the selected item's data (not its name), and
    // whether a digit is added.
    return {Cmb_Parole->currentText().toInt(), Cmb_Separatore->currentData().toString(),
            Chk_Cifra->isChecked()};
}

void Frm_Crea_Password::AggiornaEntropia() {
    Lbl_Entropia->setText(
        QStringLiteral("Entropia: %1 bit")
            .arg(
                QLocale(QLocale::Italian).toString(EntropiaPassphrase(RichiestaScelta()), 'f', 1)));
}

void Frm_Crea_Password::Cmd_Crea3_Click() {
    // The focus goes to the list first. The hourglass lasts until the method returns, so it covers
    // the whole generation.
    List_Psw->setFocus();
    const Clessidra clessidra;
    FonteSodio fonte;
    MostraLista(GeneraPassphrase(fonte, RichiestaScelta(), Cmb_Num3->currentText().toInt()));
}

void Frm_Crea_Password::CalcolaNumTotale() {
    // Sum of the four Combo1 counts: for example, 4, 2, 2 and 0 give a total of 8, red if Lunga(8)
    // holds.
    const int totale = Somma(QuoteScelte(Combo1));
    Colora(Lbl_TOT, QPalette::WindowText, totale);
    Lbl_TOT->setText(QString::number(totale));
}

void Frm_Crea_Password::CalcolaNumTotale2() {
    const int minimo = Somma(QuoteScelte(Combo2));
    // The at-least mode's minimum length is the sum of its class counts, shown in TxtLungMin and
    // coloured the same way as the total.
    Colora(TxtLungMin, QPalette::Text, minimo);
    TxtLungMin->setText(QString::number(minimo));
}

void Frm_Crea_Password::TxtLungMin_GotFocus() {
    Msg(QStringLiteral("La lunghezza minima della password è calcolata automaticamente."),
        Icona::Informazione);
}

void Frm_Crea_Password::TxtLungMax_LostFocus() {
    // A box that has just been disabled loses the focus too; its text no longer matters.
    if (!TxtLungMax->isEnabled() || Numero(TxtLungMax->text()))
        return;
    Msg(QStringLiteral("Numero non valido"), Icona::Informazione);
    // The focus goes back to the box. When the message box closes, the focus returns with an
    // activation reason that DaUtente rejects, so the message does not repeat.
    TxtLungMax->setFocus();
}

bool Frm_Crea_Password::ConfermaLunghe() {
    // True only for Si; any other answer, closing the box included, means no.
    return Msg(DomandaLunghe, Icona::Domanda, Pulsanti::SiNo) == Risposta::Si;
}

void Frm_Crea_Password::MostraLista(const QStringList& password) {
    // The list shows only the latest batch.
    List_Psw->clear();
    List_Psw->addItems(password);
}

void Frm_Crea_Password::Cmd_Crea_Click() {
    List_Psw->setFocus();
    const Quote quote = QuoteScelte(Combo1);
    // Conferma asks first, Genera goes straight on, and any other outcome returns with nothing
    // generated.
    switch (ControllaEsatta(quote)) {
    case Esito::Conferma:
        if (!ConfermaLunghe())
            return;
        break;
    case Esito::Genera:
        break;
    default:
        return;
    }
    const Clessidra clessidra;
    FonteSistema fonte;
    MostraLista(GeneraEsatte(fonte, quote, Cmb_Num->currentText().toInt()));
}

void Frm_Crea_Password::Cmd_Crea2_Click() {
    List_Psw->setFocus();
    const Quote quote = QuoteScelte(Combo2);
    // Empty when the maximum box does not hold a number that Numero accepts; ControllaAlmeno
    // receives it as it is.
    const std::optional<int> massimo = Numero(TxtLungMax->text());
    switch (ControllaAlmeno(quote, massimo)) {
    // Outcomes about the maximum show their message and put the focus back in the maximum box;
    // Nulla returns silently.
    case Esito::MassimoMinore:
        Msg(QStringLiteral("La lunghezza massima non può essere minore di quella minima!"),
            Icona::Informazione);
        TxtLungMax->setFocus();
        return;
    case Esito::Nulla:
        return;
    case Esito::OltreLimite:
        Msg(QStringLiteral("La lunghezza massima consentita è 80"), Icona::Informazione);
        TxtLungMax->setFocus();
        return;
    case Esito::Conferma:
        if (!ConfermaLunghe())
            return;
        break;
    case Esito::Genera:
        break;
    }
    const Clessidra clessidra;
    FonteSistema fonte;
    // The at-least mode needs the maximum length too, taken from the value Numero read above.
    MostraLista(GeneraAlmeno(fonte, quote, *massimo, Cmb_Num2->currentText().toInt()));
}

QString Frm_Crea_Password::Selezionata() const {
    const QList<QListWidgetItem*> selezione = List_Psw->selectedItems();
    // The list allows one selection only, so the first selected item is the selection; with
    // nothing selected the result is an empty string.
    return selezione.isEmpty() ? QString() : selezione.front()->text();
}

void Frm_Crea_Password::List_Psw_MouseUp(Qt::MouseButton pulsante) {
    // Only a left-button release shows the selection in the large label.
    if (pulsante != Qt::LeftButton)
        return;
    Lbl_BigPsw->clear();
    Lbl_BigPsw->setText(Selezionata());
}

void Frm_Crea_Password::List_Psw_DblClick() {
    // The selected password opens in a message box; with nothing selected the text is empty.
    Msg(Selezionata(), Icona::Informazione);
}

void Frm_Crea_Password::Cmd_Copia_Click() {
    List_Psw->setFocus();
    // An empty list returns silently; a list with items but no selection shows a message.
    if (List_Psw->count() == 0)
        return;
    const QString password = Selezionata();
    if (password.isEmpty()) {
        Msg(QStringLiteral("Selezionare una Password da copiare"), Icona::Informazione);
        return;
    }
    appunti::CopiaPassword(password);
}

void Frm_Crea_Password::Cmd_Salva_Click() {
    List_Psw->setFocus();
    if (List_Psw->count() == 0)
        return;
    Piattaforma& piattaforma = Piattaforma::attuale();
    const QString percorso = piattaforma.ScegliFile(
        {RichiestaFile::Tipo::Salva, QStringLiteral("Salva con nome"),
         QStringLiteral("Documento di testo (*.txt)"), QStringLiteral("PassList")});
    // An empty path means the dialog was cancelled.
    if (percorso.isEmpty())
        return;
    // An existing file is replaced only after Si; any other answer leaves it alone.
    if (QFileInfo::exists(percorso) &&
        Msg(QStringLiteral("Il file specificato esiste già.\r\nSovrascriverlo?"),
            Icona::Esclamazione, Pulsanti::SiNo) != Risposta::Si)
        return;
    QStringList password;
    // Every listed password is saved, in list order, not only the selected one.
    for (int i = 0; i < List_Psw->count(); ++i)
        password.append(List_Psw->item(i)->text());
    // The time is read once, so the date and the time written agree.
    const QDateTime adesso = piattaforma.Adesso();
    try {
        // The list is a file of passwords: its owner's alone, also when it replaces a file that
        // others could read.
        testo::ScriviRighe(percorso,
                           RigheLista(password, piattaforma.DataBreve(adesso.date()),
                                      piattaforma.OraBreve(adesso.time())),
                           Accesso::Riservato);
    } catch (const Errore& e) {
        // Only Errore is caught here, and its message is shown; other exceptions pass on to the
        // caller.
        Msg(e.messaggio(), Icona::Errore);
    }
}

void Frm_Crea_Password::Cmd_Help_Click() {
    List_Psw->setFocus();
    // The list takes the focus again after MostraGuida returns, so the focus ends on the list once
    // the help is shown.
    Piattaforma::attuale().MostraGuida(FileProgramma(QStringLiteral("VLHLP.hlp")),
                                       guida::Pagina::Generatore);
    List_Psw->setFocus();
}

} // namespace klavo
