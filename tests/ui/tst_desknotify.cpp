// Desktop notifications against a stand-in notification service on a private session bus
// (the test runs under dbus-run-session): the calls and their texts, nothing sent while not
// wanted or switched off, a click reported with its topic, and no service is no failure.
#include "ui/desknotify.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

namespace {

// What a desktop's notification service answers, recording every call.
class TStandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The arguments the tests look at; the replaced id, the hints and the timeout are dropped by
    // Notify.
    struct Call {
        QString app, icon, summary, body;
        QStringList actions;
    };
    QList<Call> calls;
    // Raised before it is returned, so the first id is 41 and next always equals the id given out
    // last. The tests rely on this when they address a signal to the newest notification.
    uint next = 40;

public Q_SLOTS:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        calls.append({app, icon, summary, body, actions});
        return ++next;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// Names a connection separate from Qt's shared session bus connection, so the service can be a bus
// client of its own.
const QString kConnection = QStringLiteral("stand-in");

} // namespace

class TestDeskNotify : public QObject {
    Q_OBJECT
    TStandInNotifications service;

    // Looks up the open connection by its name; it does not connect again, so initTestCase has to
    // run first.
    QDBusConnection StandIn() { return QDBusConnection(kConnection); }
    // Sends a signal as the service would, from the same path and interface. The arguments have to
    // match the signal's D-Bus types, hence the unsigned ids.
    void Signal(const char* name, const QVariantList& args) {
        QDBusMessage s = QDBusMessage::createSignal(TDeskNotifier::Path, TDeskNotifier::Service,
                                                    QString::fromLatin1(name));
        s.setArguments(args);
        QVERIFY(StandIn().send(s));
    }

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase skips the whole test class, so a machine without a bus reports no
        // failures.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run under dbus-run-session)");
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
        QVERIFY(c.isConnected());
        QVERIFY(c.registerService(TDeskNotifier::Service));
        // Exports slots only, which is why Notify and GetCapabilities are declared under Q_SLOTS.
        QVERIFY(c.registerObject(TDeskNotifier::Path, &service, QDBusConnection::ExportAllSlots));
    }
    // Clears the calls but not next, so ids go on rising from test to test and are not reused.
    void init() { service.calls.clear(); }

    void SentWithItsTextsAndAClickComesBack() {
        TDeskNotifier notifier;
        QSignalSpy activated(&notifier, &TDeskNotifier::Activated);
        QVERIFY(notifier.Notify(TDeskNotifier::HarvestDone,
                                QStringLiteral("更新同行客户完成：新客户5个"),
                                QStringLiteral("共3个同行")));
        // The call travels over the bus, so it shows up only after the event loop has run.
        QTRY_COMPARE(service.calls.size(), 1);
        const auto& call = service.calls.first();
        QCOMPARE(call.app, QStringLiteral("Trovex"));
        QCOMPARE(call.summary, QStringLiteral("更新同行客户完成：新客户5个"));
        QCOMPARE(call.body, QStringLiteral("共3个同行"));
        QVERIFY(call.actions.contains(QStringLiteral("default")));
        // Waits until the notifier counts the notification as open before any signal refers to its
        // id.
        QTRY_COMPARE(notifier.Open(), 1);

        Signal("ActionInvoked", {service.next, QStringLiteral("other")});
        // For id 41 this sends 48, which was never given out. Together with the wrong action key
        // above, it leaves only the last signal as a real click.
        Signal("ActionInvoked", {service.next + 7, QStringLiteral("default")}); // not ours
        Signal("ActionInvoked", {service.next, QStringLiteral("default")});
        QTRY_COMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toInt(), int(TDeskNotifier::HarvestDone));
        Signal("NotificationClosed", {service.next, 2u});
        QTRY_COMPARE(notifier.Open(), 0);
    }

    void NothingWhileNotWantedOrSwitchedOff() {
        TDeskNotifier notifier;
        // Captured by reference below, so changing it later changes the answer without another
        // SetWanted.
        bool wanted = false;
        notifier.SetWanted([&] { return wanted; });
        QVERIFY(!notifier.Notify(TDeskNotifier::NewMessage, QStringLiteral("x")));
        // Now the other condition blocks alone: the notification is wanted but the notifier is
        // switched off.
        notifier.SetEnabled(false);
        wanted = true;
        QVERIFY(!notifier.Notify(TDeskNotifier::NewMessage, QStringLiteral("x")));
        notifier.SetEnabled(true);
        QVERIFY(notifier.Notify(TDeskNotifier::NewMessage, QStringLiteral("您有新的消息")));
        QTRY_COMPARE(service.calls.size(), 1);
        // Gives a wrongly sent call time to arrive; without the wait a late second one would go
        // unnoticed.
        QTest::qWait(100);
        QCOMPARE(service.calls.size(), 1);
    }

    // Run last: the service goes away.
    void WithoutAServiceNothingFails() {
        // Gives up the name while the connection and the object stay, so calls to the service name
        // find no owner.
        QVERIFY(StandIn().unregisterService(TDeskNotifier::Service));
        TDeskNotifier notifier;
        // The result is left unchecked, since the failure may come back later; what counts is that
        // nothing stays open.
        notifier.Notify(TDeskNotifier::PeerSearchDone, QStringLiteral("查找同行完成"));
        QTest::qWait(300);
        QCOMPARE(notifier.Open(), 0);
        QVERIFY(service.calls.isEmpty());
    }
};

QTEST_MAIN(TestDeskNotify)
#include "tst_desknotify.moc"
