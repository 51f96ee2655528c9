#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QDBusPendingCallWatcher;

// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). A notification carries what it is about; a click on it
// (the "default" action) is reported with that, so the window can show the matching page.
// Without a bus or a service nothing fails: the call is made without waiting and its
// failure ignored.
class TDeskNotifier : public QObject {
    Q_OBJECT
public:
    enum TTopic { HarvestDone = 0, PeerSearchDone, CustomerCrawlDone, NewMessage };

    static inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString AppName = QStringLiteral("Trovex");

    explicit TDeskNotifier(QObject* parent = nullptr);
    ~TDeskNotifier() override;

    // Off: nothing is sent ([sys] notify=0).
    void SetEnabled(bool on) { FEnabled = on; }
    bool Enabled() const { return FEnabled; }
    // Whether a notification is wanted now (the window hidden or not active); always when
    // not set.
    void SetWanted(std::function<bool()> wanted) { FWanted = std::move(wanted); }

    // Sends one when enabled and wanted; false when it was not sent.
    bool Notify(TTopic topic, const QString& summary, const QString& body = {});
    // Notifications sent and not yet closed.
    int Open() const { return static_cast<int>(FOpen.size()); }

Q_SIGNALS:
    // The user clicked the notification about `topic`.
    void Activated(int topic);

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    bool FEnabled = true;
    std::function<bool()> FWanted;
    QHash<uint, int> FOpen; // notification id -> topic
};
