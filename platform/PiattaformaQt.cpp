#include "platform/PiattaformaQt.h"

#include "platform/AreaNotifica.h"
#include "platform/Avvio.h"
#include "platform/Notifiche.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

#include "platform/Collocazione.h"
#include "platform/FinestraGuida.h"
#include "platform/RigaComando.h"
#include "platform/Wayland.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klavo {

namespace {

// A modal dialog over a window that may go while the dialog is up (a wait window unloads itself
// on its timer): held on the heap and watched, so that the window takes the dialog with it
// instead of freeing it a second time, and the caller then finds it gone.
template <class T> class DialogoSorvegliato {
public:
    template <class... Argomenti>
    explicit DialogoSorvegliato(Argomenti&&... argomenti)
        : dialogo_(new T(std::forward<Argomenti>(argomenti)...)) {}
    ~DialogoSorvegliato() { delete dialogo_.data(); }
    DialogoSorvegliato(const DialogoSorvegliato&) = delete;
    DialogoSorvegliato& operator=(const DialogoSorvegliato&) = delete;

    T* operator->() const { return dialogo_.data(); }
    T* get() const { return dialogo_.data(); }
    // Still there after its exec.
    bool Presente() const { return !dialogo_.isNull(); }

private:
    QPointer<T> dialogo_;
};

QMessageBox::Icon IconaQt(Icona icona) {
    switch (icona) {
    case Icona::Errore:
        return QMessageBox::Critical;
    case Icona::Domanda:
        return QMessageBox::Question;
    case Icona::Esclamazione:
        return QMessageBox::Warning;
    case Icona::Informazione:
        return QMessageBox::Information;
    case Icona::Nessuna:
        break;
    }
    return QMessageBox::NoIcon;
}

struct Pulsante {
    Risposta risposta;
    QMessageBox::StandardButton qt;
    const char* testo;
};

QList<Pulsante> PulsantiDi(Pulsanti pulsanti) {
    const Pulsante ok{Risposta::OK, QMessageBox::Ok, "OK"};
    const Pulsante annulla{Risposta::Annulla, QMessageBox::Cancel, "Annulla"};
    const Pulsante si{Risposta::Si, QMessageBox::Yes, "&Sì"};
    const Pulsante no{Risposta::No, QMessageBox::No, "&No"};
    const Pulsante riprova{Risposta::Riprova, QMessageBox::Retry, "&Riprova"};
    switch (pulsanti) {
    case Pulsanti::OK:
        return {ok};
    case Pulsanti::OKAnnulla:
        return {ok, annulla};
    case Pulsanti::SiNo:
        return {si, no};
    case Pulsanti::SiNoAnnulla:
        return {si, no, annulla};
    case Pulsanti::RiprovaAnnulla:
        return {riprova, annulla};
    }
    return {ok};
}

} // namespace

// The types in the dialogs' file lists: Qt's Italian catalogue leaves those of folders, drives
// and broken links in English. Files get the description of their MIME type.
class TipiFile : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot())
            return QStringLiteral("Unità");
        if (info.isDir())
            return QStringLiteral("Cartella");
        if (info.isFile())
            return QFileIconProvider::type(info);
        if (info.isSymLink())
            return QStringLiteral("Collegamento");
        return QStringLiteral("Sconosciuto");
    }
};

PiattaformaQt::PiattaformaQt() = default;
PiattaformaQt::~PiattaformaQt() = default;

void PreparaInterfaccia() {
    // Qt's own formats and descriptions too (the dialogs' dates, file types): the program's dates
    // keep the system's short formats, which are read from QLocale::system().
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Without the system's translations (package qt6-translations-l10n) Qt's texts stay English.
    auto* traduzione = new QTranslator(QCoreApplication::instance());
    if (traduzione->load(QStringLiteral("qtbase_it"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traduzione);
    else
        delete traduzione;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/immagini/klavo.png")));
    // Every window of Klavo's programs is Klavo's to the desktop: on Wayland the shell finds the
    // launcher klavo.desktop, and its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("klavo"));
}

Risposta PiattaformaQt::MostraMessaggio(const Messaggio& messaggio) {
    const DialogoSorvegliato<QMessageBox> box(IconaQt(messaggio.icona), messaggio.titolo,
                                              messaggio.testo, QMessageBox::NoButton,
                                              QApplication::activeWindow());
    const QList<Pulsante> pulsanti = PulsantiDi(messaggio.pulsanti);
    for (const Pulsante& p : pulsanti) {
        QAbstractButton* b = box->addButton(p.qt);
        b->setText(QString::fromUtf8(p.testo));
        if (messaggio.predefinito ? *messaggio.predefinito == p.risposta : &p == &pulsanti.front())
            box->setDefaultButton(static_cast<QPushButton*>(b));
    }
    // Closing the box with Esc or its title bar gives the cancelling button's answer.
    const auto esc = std::find_if(pulsanti.begin(), pulsanti.end(), [](const Pulsante& p) {
        return p.risposta == Risposta::Annulla || p.risposta == Risposta::No;
    });
    if (esc != pulsanti.end())
        box->setEscapeButton(esc->qt);
    else
        box->setEscapeButton(pulsanti.front().qt);
    box->exec();
    const auto scelto =
        box.Presente() ? box->standardButton(box->clickedButton()) : QMessageBox::NoButton;
    for (const Pulsante& p : pulsanti) {
        if (p.qt == scelto)
            return p.risposta;
    }
    return pulsanti.size() == 1 ? pulsanti.front().risposta : Risposta::Annulla;
}

QString PiattaformaQt::ChiediTesto(const RichiestaTesto& richiesta) {
    const DialogoSorvegliato<QInputDialog> dialogo(QApplication::activeWindow());
    dialogo->setWindowTitle(richiesta.titolo);
    dialogo->setLabelText(richiesta.prompt);
    dialogo->setTextValue(richiesta.predefinito);
    if (richiesta.nascosto)
        dialogo->setTextEchoMode(QLineEdit::Password);
    dialogo->setOkButtonText(QStringLiteral("OK"));
    dialogo->setCancelButtonText(QStringLiteral("Annulla"));
    // Wide enough for its title in a bold title bar beside the frame's buttons.
    QFont titolo = dialogo->font();
    titolo.setBold(true);
    dialogo->setMinimumWidth(QFontMetrics(titolo).horizontalAdvance(richiesta.titolo) + 120);
    // Between the box and the buttons of the input box's own column.
    auto* colonna = qobject_cast<QBoxLayout*>(dialogo->layout());
    auto* casella = dialogo->findChild<QLineEdit*>();
    if (richiesta.sotto && colonna && casella)
        colonna->insertWidget(colonna->count() - 1, richiesta.sotto(*casella));
    return dialogo->exec() == QDialog::Accepted && dialogo.Presente() ? dialogo->textValue()
                                                                      : QString();
}

QString PiattaformaQt::ScegliFile(const RichiestaFile& richiesta) {
    const bool salva = richiesta.tipo == RichiestaFile::Tipo::Salva;
    const QFileInfo inizio(PercorsoIniziale(richiesta));
    const DialogoSorvegliato<QFileDialog> dialogo(
        QApplication::activeWindow(), richiesta.titolo,
        inizio.isDir() ? inizio.filePath() : inizio.path(), richiesta.filtro);
    dialogo->setAcceptMode(salva ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialogo->setFileMode(salva ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The callers ask about a file that exists in their own words.
    dialogo->setOption(QFileDialog::DontConfirmOverwrite);
    if (!inizio.isDir())
        dialogo->selectFile(inizio.fileName());
    const QString scelto = EseguiDialogoFile(dialogo.get());
    RicordaScelta(scelto);
    return scelto;
}

QString PiattaformaQt::ScegliCartella(const QString& titolo) {
    const DialogoSorvegliato<QFileDialog> dialogo(QApplication::activeWindow(), titolo,
                                                  QDir::homePath());
    dialogo->setFileMode(QFileDialog::Directory);
    dialogo->setOption(QFileDialog::ShowDirsOnly);
    return EseguiDialogoFile(dialogo.get());
}

QString PiattaformaQt::EseguiDialogoFile(QFileDialog* dialogo) {
    if (!tipiFile_)
        tipiFile_ = std::make_unique<TipiFile>();
    dialogo->setIconProvider(tipiFile_.get());
    // Qt's list keeps column widths made for its English headers and cuts the Italian ones. For
    // each folder shown: size and date as wide as they are written, the rest shared by the name
    // and the type (whose long descriptions arrive after the folder is read).
    auto* modello = dialogo->findChild<QFileSystemModel*>();
    auto* elenco = dialogo->findChild<QTreeView*>();
    if (modello && elenco && elenco->header()->count() == 4) {
        QObject::connect(modello, &QFileSystemModel::directoryLoaded, elenco, [elenco] {
            QHeaderView* colonne = elenco->header();
            elenco->resizeColumnToContents(1);
            elenco->resizeColumnToContents(3);
            const int resto = std::max(elenco->viewport()->width() - colonne->sectionSize(1) -
                                           colonne->sectionSize(3),
                                       colonne->sectionSizeHint(0) + colonne->sectionSizeHint(2));
            colonne->resizeSection(2, std::max(resto * 2 / 5, colonne->sectionSizeHint(2)));
            colonne->resizeSection(0, resto - colonne->sectionSize(2));
        });
    }
    // Room for the four columns, as far as the screen allows.
    const QRect schermo = dialogo->screen()->availableGeometry();
    dialogo->resize(
        std::min(std::max(dialogo->sizeHint().width(), 800), schermo.width() * 9 / 10),
        std::min(std::max(dialogo->sizeHint().height(), 480), schermo.height() * 9 / 10));
    const QPointer<QFileDialog> presente(dialogo);
    if (dialogo->exec() != QDialog::Accepted || !presente)
        return {};
    return dialogo->selectedFiles().value(0);
}

bool PiattaformaQt::AvviaComando(const QString& rigaComando) {
    const QStringList parti = DividiRigaComando(rigaComando);
    if (parti.isEmpty())
        return false;
    return QProcess::startDetached(parti.front(), parti.mid(1));
}

bool PiattaformaQt::AvviaProgramma(const QString& programma, const QStringList& argomenti) {
    return QProcess::startDetached(programma, argomenti);
}

bool PiattaformaQt::AvviaConIngresso(const QString& programma, const QStringList& argomenti,
                                     QByteArrayView ingresso) {
    // A pipe holds 64 KiB: the bytes are all in it before the program starts.
    if (ingresso.size() > 4096)
        return false;
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0)
        return false;
    qsizetype scritti = 0;
    while (scritti < ingresso.size()) {
        const ssize_t n = write(tubo[1], ingresso.data() + scritti,
                                static_cast<std::size_t>(ingresso.size() - scritti));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        scritti += n;
    }
    close(tubo[1]);
    int esito[2];
    if (scritti != ingresso.size() || pipe2(esito, O_CLOEXEC) != 0) {
        close(tubo[0]);
        return false;
    }
    // Everything the child needs is made before the fork: after it, only calls that are safe in
    // a child of a program with threads.
    QList<QByteArray> parti{QFile::encodeName(programma)};
    for (const QString& a : argomenti)
        parti.append(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& p : parti)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    // Detached as QProcess::startDetached does: a child in a session of its own starts the
    // program and ends at once, so nothing is left for this process to reap. The program's
    // failure to start comes back through the second pipe, which a successful exec closes.
    const pid_t intermedio = fork();
    if (intermedio == 0) {
        setsid();
        const pid_t figlio = fork();
        if (figlio == 0) {
            dup2(tubo[0], STDIN_FILENO);
            execv(argv[0], argv.data());
            const int errore = errno;
            [[maybe_unused]] const ssize_t n = write(esito[1], &errore, sizeof errore);
            _exit(127);
        }
        _exit(figlio < 0 ? 1 : 0);
    }
    close(tubo[0]);
    close(esito[1]);
    if (intermedio < 0) {
        close(esito[0]);
        return false;
    }
    int stato = 0;
    while (waitpid(intermedio, &stato, 0) < 0 && errno == EINTR) {
    }
    int errore = 0;
    ssize_t letti;
    do {
        letti = read(esito[0], &errore, sizeof errore);
    } while (letti < 0 && errno == EINTR);
    close(esito[0]);
    return WIFEXITED(stato) && WEXITSTATUS(stato) == 0 && letti == 0;
}

int PiattaformaQt::EseguiProgramma(const QString& programma, const QStringList& argomenti) {
    QProcess processo;
    processo.setProcessChannelMode(QProcess::ForwardedChannels);
    processo.start(programma, argomenti);
    if (!processo.waitForStarted(-1) || !processo.waitForFinished(-1) ||
        processo.exitStatus() != QProcess::NormalExit)
        return -1;
    return processo.exitCode();
}

bool PiattaformaQt::ApriFile(const QString& file, const QString& parametri,
                             const QString& cartella) {
    const QFileInfo info(file);
    if (info.suffix().compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
        const QSettings scorciatoia(file, QSettings::IniFormat);
        const QString indirizzo =
            scorciatoia.value(QStringLiteral("InternetShortcut/URL")).toString();
        return !indirizzo.isEmpty() && QDesktopServices::openUrl(QUrl(indirizzo));
    }
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(file, DividiRigaComando(parametri), cartella);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void PiattaformaQt::Notifica(const QString& titolo, const QString& testo, const QString& cartella) {
    notifiche::Mostra(titolo, testo, cartella);
}

void PiattaformaQt::MostraGuida(const QString& fileGuida, guida::Pagina pagina) {
    if (!guida_) {
        guida_ = new FinestraGuida;
        guida_->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!guida_->Apri(fileGuida, guida::NomePagina(pagina))) {
        delete guida_;
        MostraMessaggio({QStringLiteral("Impossibile aprire la guida \"%1\".")
                             .arg(QDir::toNativeSeparators(fileGuida)),
                         QCoreApplication::applicationName(), Icona::Esclamazione});
        return;
    }
    QWidget* chiamante = QApplication::activeWindow();
    if (!guida_->isVisible())
        Colloca(*guida_, chiamante == guida_ ? nullptr : chiamante);
    guida_->Accanto(QApplication::activeModalWidget());
    guida_->show();
    guida_->raise();
    guida_->activateWindow();
}

bool PiattaformaQt::AggiungiIconaNotifica(QWidget& finestra, const QString& suggerimento,
                                          std::function<void(int)> evento) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    RimuoviIconaNotifica(finestra);
    auto* icona = new QSystemTrayIcon(finestra.windowIcon(), &finestra);
    icona->setToolTip(suggerimento);
    // Asked once, as the icon is made: Qt chooses its way to the tray then.
    const bool sni = areaNotifica::StatusNotifierItem();
    QObject::connect(icona, &QSystemTrayIcon::activated, icona,
                     [evento = std::move(evento), sni](QSystemTrayIcon::ActivationReason motivo) {
                         if (const int messaggio = areaNotifica::Messaggio(motivo, sni))
                             evento(messaggio);
                     });
    icona->show();
    iconeNotifica_.insert(&finestra, icona);
    return true;
}

void PiattaformaQt::RimuoviIconaNotifica(QWidget& finestra) {
    if (QSystemTrayIcon* icona = iconeNotifica_.take(&finestra)) {
        icona->hide();
        icona->deleteLater();
    }
}

QString PiattaformaQt::TestoAppunti() {
    return QGuiApplication::clipboard()->text();
}

void PiattaformaQt::ImpostaTestoAppunti(const QString& testo) {
    QGuiApplication::clipboard()->setText(testo);
}

void PiattaformaQt::ImpostaPasswordAppunti(const QString& password) {
    auto* dati = new QMimeData;
    dati->setText(password);
    // The hint that KDE's Klipper and other clipboard managers read (X11 and Wayland alike).
    dati->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(dati);
}

EsitoAppunti PiattaformaQt::TogliPasswordAppunti(const QString& password) {
    QClipboard* appunti = QGuiApplication::clipboard();
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
        QGuiApplication::focusWindow()) {
        if (appunti->text() != password)
            return EsitoAppunti::Sostituita;
        appunti->setText(QString());
        return EsitoAppunti::Tolta;
    }
    // Wayland without the keyboard: the compositor tells Klavo nothing of the clipboard, so once
    // Klavo's offer is gone (another program's copy, or a clipboard manager, weston's own among
    // them, that took the password over) what it holds is unknown; and a request of Qt's would be
    // ignored without a word.
    if (!appunti->ownsClipboard())
        return EsitoAppunti::Rimasta;
    if (appunti->text() != password)
        return EsitoAppunti::Sostituita;
    const QString wlCopy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
    if (!wlCopy.isEmpty() && wayland::OffreControlloAppunti() &&
        EseguiProgramma(wlCopy, {QStringLiteral("--clear")}) == 0)
        return EsitoAppunti::Tolta;
    return EsitoAppunti::Rimasta;
}

QPrinter* PiattaformaQt::Stampante() {
    if (stampanteScelta_)
        return stampante_.get();
    // The system's default printer, as it is now: one may have been installed meanwhile.
    const QPrinterInfo predefinita = QPrinterInfo::defaultPrinter();
    if (predefinita.isNull())
        return nullptr;
    stampante_ = std::make_unique<QPrinter>(predefinita, QPrinter::HighResolution);
    return stampante_.get();
}

bool PiattaformaQt::ImpostaStampante(QWidget* padre) {
    auto scelta = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (stampanteScelta_)
        scelta->setPrinterName(stampante_->printerName());
    QPrintDialog dialogo(scelta.get(), padre);
    dialogo.setWindowTitle(QStringLiteral("Imposta stampante predefinita"));
    // The dialog only chooses the printer: its confirming button prints nothing.
    if (auto* pulsanti = dialogo.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = pulsanti->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    if (dialogo.exec() != QDialog::Accepted)
        return false;
    stampante_ = std::move(scelta);
    stampanteScelta_ = true;
    return true;
}

int PiattaformaQt::EseguiModale(QDialog& finestra) {
    if (!finestra.isVisible())
        Colloca(finestra, QApplication::activeWindow());
    return finestra.exec();
}

QString PiattaformaQt::CartellaWindows() {
    return CartellaDati();
}

QString PiattaformaQt::CartellaProgramma() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString PiattaformaQt::RigaComando() {
    return RichiestaDaArgomenti(QCoreApplication::arguments().mid(1));
}

void PiattaformaQt::TerminaProgramma() {
    terminato_ = true;
    // exit() leaves every running event loop, modal ones included; before the main loop has
    // started, main() sees Terminato() and does not enter it.
    QCoreApplication::exit(0);
}

QDateTime PiattaformaQt::Adesso() {
    return QDateTime::currentDateTime();
}

} // namespace klavo
