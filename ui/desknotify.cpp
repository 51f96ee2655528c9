/*
 * Sends desktop notifications over the session bus and turns a later click back into its topic.
 * The asynchronous reply to a send brings the service's id, which FOpen stores with the topic;
 * click and close signals are then matched by that id. A close removes the entry.
 */
#include "ui/desknotify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

TDeskNotifier::TDeskNotifier(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(Service, Path, Service, QStringLiteral("NotificationClosed"), this,
                SLOT(OnClosed(uint, uint)));
}

TDeskNotifier::~TDeskNotifier() = default;

bool TDeskNotifier::Notify(TTopic topic, const QString& summary, const QString& body) {
    if (!FEnabled || (FWanted && !FWanted()))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // The 0 asks for a new notification instead of replacing one, and is unsigned to match the
    // call's uint32 argument; -1 leaves the display time to the service.
    call << AppName << 0u << QStringLiteral("trovex") << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("打开Trovex")} << QVariantMap()
         << -1;
    // Owned by the notifier, so the lambda cannot run once the notifier is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, topic](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (!reply.isError())
                    FOpen.insert(reply.value(), topic);
                w->deleteLater();
            });
    return true;
}

void TDeskNotifier::OnActionInvoked(uint id, const QString& action) {
    // An id not in FOpen, such as one of another program's notifications, is ignored.
    const auto it = FOpen.constFind(id);
    if (it == FOpen.constEnd() || action != QLatin1String("default"))
        return;
    Q_EMIT Activated(it.value());
}

void TDeskNotifier::OnClosed(uint id, uint) {
    FOpen.remove(id);
}
