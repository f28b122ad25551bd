#include "protection/StatoProtezione.h"

#include "common/Errore.h"
#include "common/FinestraPrincipale.h"
#include "common/Finestre.h"
#include "platform/Collocazione.h"
#include "platform/Descrittore.h"
#include "protection/FrmVLProtection.h"
#include "protection/Immagini.h"
#include "protection/Protezione.h"
#include "protection/Protocollo.h"

#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace klavo {

namespace {

// One question to the service's socket, read as the answer arrives: the socket is closed with
// the object, which goes with the window it was asked for.
class Domanda : public QObject {
public:
    Domanda(QObject* contesto, const QString& presa, RispostaServizio risposta)
        : QObject(contesto), risposta_(std::move(risposta)) {
        presa_ = guardia::Collega(presa, true);
        fd_ = presa_.fd();
        constexpr char Richiesta[] = "stato\n";
        // The short request fits the socket's buffer.
        if (fd_ < 0 ||
            send(fd_, Richiesta, sizeof Richiesta - 1, MSG_NOSIGNAL) != sizeof Richiesta - 1) {
            QTimer::singleShot(0, this, [this] { Fine(false); });
            return;
        }
        auto* lettore = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(lettore, &QSocketNotifier::activated, this, [this] { Leggi(); });
        QTimer::singleShot(2000, this, [this] { Fine(false); });
    }

private:
    void Leggi() {
        char blocco[4096];
        for (;;) {
            const ssize_t n = recv(fd_, blocco, sizeof blocco, 0);
            if (n > 0) {
                dati_.append(blocco, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            Fine(n == 0);
            return;
        }
    }
    void Fine(bool risposta) {
        if (finita_)
            return;
        finita_ = true;
        risposta_(risposta ? guardia::LeggiStato(dati_) : std::nullopt);
        deleteLater();
    }

    RispostaServizio risposta_;
    // Closed with the object.
    Descrittore presa_;
    int fd_ = -1;
    QByteArray dati_;
    bool finita_ = false;
};

InterrogaServizio& Interrogazione() {
    static InterrogaServizio interroga = InterrogazionePresa(guardia::PresaServizio());
    return interroga;
}

// A picture that does something when clicked, as a picture box of the main window does.
class Immagine : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clic;

protected:
    void mouseReleaseEvent(QMouseEvent* evento) override {
        QLabel::mouseReleaseEvent(evento);
        if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint()) &&
            clic)
            clic();
    }
};

constexpr int Lato = 32;

} // namespace

void IndicatoreProtezione::CreaIndicatoreProtezione(QWidget* cornice, QBoxLayout* layout) {
    auto* indicatore = new Immagine(cornice);
    indicatore->setObjectName(QStringLiteral("VornalixProtection"));
    indicatore->setToolTip(QStringLiteral("Vornalix Protection: "));
    indicatore->setFixedSize(Lato, Lato);
    indicatore->setCursor(Qt::PointingHandCursor);
    indicatore->clic = [] { ApriProtezione(); };
    VornalixProtection = indicatore;
    layout->addWidget(indicatore, 0, Qt::AlignCenter);

    PicAccesa = new QLabel(cornice);
    PicAccesa->setObjectName(QStringLiteral("PicAccesa"));
    PicAccesa->setPixmap(protezione::Scudo(true, Lato));
    PicAccesa->hide();
    PicSpenta = new QLabel(cornice);
    PicSpenta->setObjectName(QStringLiteral("PicSpenta"));
    PicSpenta->setPixmap(protezione::Scudo(false, Lato));
    PicSpenta->hide();
}

void IndicatoreProtezione::MostraStato(bool attiva, const QString& suggerimento) {
    VornalixProtection->setToolTip(suggerimento);
    VornalixProtection->setPixmap(attiva ? PicAccesa->pixmap() : PicSpenta->pixmap());
}

void IndicatoreProtezione::AggiornaStatoProtezione() {
    const int questa = ++domanda_;
    if (!protezione::Attiva()) {
        MnuProtection->setText(QStringLiteral("&De Raduvadori..."));
        MostraStato(false, QStringLiteral("De Raduvadori non attiva"));
        return;
    }
    // The wizard's edit mode depends on the caption, which follows the list alone.
    MnuProtection->setText(QStringLiteral("&Modifica De Raduvadori..."));
    QStringList lista;
    try {
        lista = protezione::LeggiLista();
    } catch (const Errore&) {
        MostraStato(false, QStringLiteral("De Raduvadori non attiva: la lista dei file protetti "
                                          "è illeggibile o danneggiata"));
        return;
    }
    lista.removeAll(QString());
    lista.removeDuplicates();
    MostraStato(false, QStringLiteral("De Raduvadori: verifica del servizio di protezione..."));
    // Shown when the answer comes, if the picture is still there and nothing newer was asked.
    Interrogazione()(VornalixProtection, [this, questa, lista](
                                             std::optional<QList<guardia::StatoFile>> risposta) {
        if (questa != domanda_)
            return;
        if (!risposta) {
            MostraStato(false, QStringLiteral("De Raduvadori non attiva: il servizio di protezione "
                                              "non è in esecuzione"));
            return;
        }
        QSet<QString> protetti;
        for (const guardia::StatoFile& s : *risposta) {
            if (s.stato == QLatin1String(guardia::Protetto))
                protetti.insert(s.percorso);
        }
        const auto n = std::count_if(lista.begin(), lista.end(), [&protetti](const QString& p) {
            return protetti.contains(p);
        });
        if (n == lista.size() && n > 0)
            MostraStato(true, QStringLiteral("De Raduvadori attivata"));
        else
            MostraStato(false, QStringLiteral("De Raduvadori non attiva: %1 file protetti su %2")
                                   .arg(n)
                                   .arg(lista.size()));
    });
}

InterrogaServizio InterrogazionePresa(const QString& presa) {
    return [presa](QObject* contesto, RispostaServizio risposta) {
        new Domanda(contesto, presa, std::move(risposta));
    };
}

void ImpostaInterrogazione(InterrogaServizio interroga) {
    Interrogazione() = std::move(interroga);
}

IndicatoreProtezione* IndicatoreProtezione::Caricato() {
    return dynamic_cast<IndicatoreProtezione*>(finestraPrincipale::Caricata());
}

void AggiornaStatoProtezione() {
    if (IndicatoreProtezione* indicatore = IndicatoreProtezione::Caricato())
        indicatore->AggiornaStatoProtezione();
}

void ApriProtezione() {
    FrmVLProtection& procedura = finestre::Finestra<FrmVLProtection>();
    if (!procedura.isVisible())
        Colloca(procedura, finestraPrincipale::Caricata());
    finestraPrincipale::Nascondi();
    procedura.show();
}

} // namespace klavo
