/*
 * Puts the program in the notification area and handles it from there. The constructor builds the
 * menu and asks the platform for a tray icon, whose events come back through Icona_Evento. A
 * double click restores the main window and unloads this one. A right click pops up the menu. The
 * entries close one drive or all drives with no extra check, or exit the program. iconaPresente_
 * makes sure the icon is removed at most once, whether the window is closed first or destroyed
 * first.
 */
#include "drives/FrmTaskbar.h"

#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "common/Globali.h"
#include "common/Menu.h"
#include "drives/ComandiDrive.h"
#include "platform/Piattaforma.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>

namespace klavo {

FrmTaskbar::FrmTaskbar() {
    setObjectName(QStringLiteral("FrmTaskbar"));
    setWindowTitle(TitoloProgramma);
    setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));

    Nuovo = new QMenu(TitoloProgramma, this);
    Nuovo->setObjectName(QStringLiteral("Nuovo"));
    MnuKlavo = Voce(Nuovo, QStringLiteral("MnuKlavo"), QStringLiteral(" < Klavo >"),
                    [this] { MnuKlavo_Click(); });
    QFont grassetto = MnuKlavo->font();
    grassetto.setBold(true);
    MnuKlavo->setFont(grassetto);
    // Shown in bold as the menu's default. Icona_Evento also opens the popup with this entry under
    // the cursor.
    Nuovo->setDefaultAction(MnuKlavo);
    Nuovo->addSeparator();
    MnuChiudi = Voce(Nuovo, QStringLiteral("MnuChiudi"), QStringLiteral("Chiudi..."),
                     [this] { MnuChiudi_Click(); });
    MnuChiudiTutti =
        Voce(Nuovo, QStringLiteral("MnuChiudiTutti"), QStringLiteral("Chiudi tutti i Drive aperti"),
             [this] { MnuChiudiTutti_Click(); });
    // Choosing it only closes the menu.
    MnuAnnulla = Voce(Nuovo, QStringLiteral("MnuAnnulla"), QStringLiteral("Annulla"), [] {});
    Nuovo->addSeparator();
    MnuEsci =
        Voce(Nuovo, QStringLiteral("MnuEsci"), QStringLiteral("Esci"), [this] { MnuEsci_Click(); });

    // Records whether the platform accepted the icon, so RimuoviIcona only asks to remove an icon
    // that was really added.
    iconaPresente_ = Piattaforma::attuale().AggiungiIconaNotifica(
        *this, QStringLiteral(" Klavo"), [this](int messaggio) { Icona_Evento(messaggio); });
}

FrmTaskbar::~FrmTaskbar() {
    RimuoviIcona();
}

void FrmTaskbar::closeEvent(QCloseEvent* evento) {
    RimuoviIcona();
    QWidget::closeEvent(evento);
}

void FrmTaskbar::RimuoviIcona() {
    if (iconaPresente_)
        Piattaforma::attuale().RimuoviIconaNotifica(*this);
    // Cleared after the first removal, so closeEvent followed by the destructor removes the icon
    // only once.
    iconaPresente_ = false;
}

void FrmTaskbar::Icona_Evento(int messaggio) {
    if (messaggio == DoppioClic)
        MnuKlavo_Click();
    else if (messaggio == TastoDestro)
        Nuovo->popup(QCursor::pos(), MnuKlavo);
}

void FrmTaskbar::MnuKlavo_Click() {
    finestraPrincipale::Ripristina();
    finestre::Scarica(this);
}

void FrmTaskbar::MnuChiudi_Click() {
    drive::ChiudiDrive(drive::Controllo::Nessuno);
}

void FrmTaskbar::MnuChiudiTutti_Click() {
    drive::ChiudiTutti(drive::Controllo::Nessuno);
}

void FrmTaskbar::MnuEsci_Click() {
    // The main window is unloaded before this one, so the registry check below sees both of them
    // gone.
    finestraPrincipale::Scarica();
    finestre::Scarica(this);
    // Hidden windows closing do not end the event loop by themselves. A window still loaded
    // (the wait window of a save at exit) ends it when it closes.
    if (finestre::Registro().isEmpty())
        Piattaforma::attuale().TerminaProgramma();
}

} // namespace klavo
