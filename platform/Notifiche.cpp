/*
 * Shows freedesktop desktop notifications over the session bus and, for those that name a folder,
 * opens that folder when the user picks the notification's action. Mostra sends the Notify call; a
 * notification with a folder is sent asynchronously, and when the server answers with its number,
 * the singleton Azioni files the folder under that number. Azioni connects to the server's
 * ActionInvoked and NotificationClosed signals on its first Ricorda, and each signal removes the
 * number's entry. If the session bus is not connected, nothing is sent.
 */
#include "platform/Notifiche.h"

#include "platform/Piattaforma.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QVariantMap>

namespace klavo::notifiche {

namespace {

const QString Servizio = QStringLiteral("org.freedesktop.Notifications");
const QString Percorso = QStringLiteral("/org/freedesktop/Notifications");
const QString Interfaccia = QStringLiteral("org.freedesktop.Notifications");
// The action key in Notify's list; Invocata compares the key the server reports against it.
const QString AzioneApri = QStringLiteral("apri-cartella");

// The folders of the notifications still shown, by the server's number, for their action.
class Azioni : public QObject {
    Q_OBJECT
public:
    // Created on the first call; the same object then parents every pending-call watcher and holds
    // every remembered folder.
    static Azioni& Istanza() {
        static Azioni* azioni = new Azioni;
        return *azioni;
    }
    void Ricorda(uint numero, const QString& cartella) {
        Ascolta();
        cartelle_.insert(numero, cartella);
    }

public Q_SLOTS:
    // take removes the entry whatever the action was, so one notification's folder is opened at
    // most once.
    void Invocata(uint numero, const QString& azione) {
        const QString cartella = cartelle_.take(numero);
        if (azione == AzioneApri && !cartella.isEmpty())
            Piattaforma::attuale().ApriFile(cartella, {}, {});
    }
    void Chiusa(uint numero, uint) { cartelle_.remove(numero); }

private:
    // ascolta_ becomes true only when both connections succeed; after a failure, the next Ricorda
    // tries again.
    void Ascolta() {
        if (ascolta_)
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        ascolta_ =
            bus.connect(Servizio, Percorso, Interfaccia, QStringLiteral("ActionInvoked"), this,
                        SLOT(Invocata(uint, QString))) &&
            bus.connect(Servizio, Percorso, Interfaccia, QStringLiteral("NotificationClosed"), this,
                        SLOT(Chiusa(uint, uint)));
    }
    bool ascolta_ = false;
    QHash<uint, QString> cartelle_;
};

} // namespace

void Mostra(const QString& titolo, const QString& testo, const QString& cartella) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage chiamata =
        QDBusMessage::createMethodCall(Servizio, Percorso, Interfaccia, QStringLiteral("Notify"));
    // Actions go as key–label pairs: the key comes back in ActionInvoked, and the label is what
    // the user sees.
    const QStringList azioni = cartella.isEmpty()
                                   ? QStringList{}
                                   : QStringList{AzioneApri, QStringLiteral("Apri cartella")};
    const QVariantMap suggerimenti{{QStringLiteral("desktop-entry"), QStringLiteral("klavo")}};
    // Notify's arguments in order: application name, replaced number (0 for a new notification),
    // icon, summary, body, actions, hints, and a timeout of -1 for the server's default.
    chiamata << QStringLiteral("Klavo") << uint(0) << QStringLiteral("klavo") << titolo << testo
             << azioni << suggerimenti << -1;
    // Without a folder the program is about to end: the notification goes out before it does,
    // within a second.
    if (cartella.isEmpty()) {
        // The reply is not read: the notification number matters only for a folder's action.
        bus.call(chiamata, QDBus::Block, 1000);
        return;
    }
    // Asynchronous: a server that is slow or absent never holds up the windows.
    auto* attesa = new QDBusPendingCallWatcher(bus.asyncCall(chiamata), &Azioni::Istanza());
    QObject::connect(attesa, &QDBusPendingCallWatcher::finished, attesa,
                     [cartella](QDBusPendingCallWatcher* fatta) {
                         // The reply carries the server's number for the notification, the same
                         // number that its action and close signals later carry.
                         const QDBusPendingReply<uint> risposta = *fatta;
                         if (!risposta.isError() && !cartella.isEmpty())
                             Azioni::Istanza().Ricorda(risposta.value(), cartella);
                         // The watcher is parented to Azioni, so deleteLater here is what frees it
                         // after each reply.
                         fatta->deleteLater();
                     });
}

} // namespace klavo::notifiche

#include "Notifiche.moc"
