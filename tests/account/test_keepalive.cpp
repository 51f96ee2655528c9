/*
 * Runs the keep-alive thread against a real account service or canned answers, on a clock that the
 * test moves by hand. When a check is due, the thread verifies the session, reports the code
 * through KeepAliveState and, if the session is good, fetches messages one at a time and hands
 * them over through ServiceMessage. Both signals are connected as blocking, so the thread stands
 * still until the test's event loop has run the receiver. The waits used here keep that loop
 * turning. Address, version and user are set before the thread starts.
 */
#include "account/datasync.h"
#include "account/keepalive.h"
#include "tests/account/accountfixture.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <vector>

namespace {

const QString kVersion = QStringLiteral("v2.02");

// A tick counter the test moves by hand.
struct TFakeClock {
    // Atomic because the test writes it while the keep-alive thread reads it. As a 32-bit counter
    // it wraps to zero after its largest value.
    std::atomic<uint32_t> now{0};
    TKeepAliveThread::TTickSource Source() {
        // The function refers to this object, so the clock has to outlive the thread. The tests
        // declare the clock first for that reason.
        return [this] { return now.load(); };
    }
};

} // namespace

// Receives the thread's two signals on the UI thread, as the main window does.
class TReceiver : public QObject {
    Q_OBJECT
public:
    // These lists need no lock: they are filled on the test's thread, and the keep-alive thread
    // waits while that happens.
    std::vector<int> states;
    std::vector<TFAQMessage> messages;
    std::vector<int> types;

    // The receiver must live on another thread than the one that emits. With a blocking connection
    // inside a single thread, Qt would wait for itself forever.
    void Attach(TKeepAliveThread& t) {
        connect(
            &t, &TKeepAliveThread::KeepAliveState, this,
            [this](const TKeepAliveState& s) { states.push_back(s.r); },
            Qt::BlockingQueuedConnection);
        connect(
            &t, &TKeepAliveThread::ServiceMessage, this,
            [this](int mt, const TFAQMessage& m) {
                types.push_back(mt);
                messages.push_back(m);
            },
            Qt::BlockingQueuedConnection);
    }
};

class TestKeepAlive : public QObject {
    Q_OBJECT

    std::unique_ptr<TServiceRunner> svc;
    TUser user;

    // A failed login only prints a warning, so the caller has to look at the key in the returned
    // record.
    TUser Login(const QString& account) {
        TDataSync sync(nullptr, svc->Url());
        TUser u;
        if (!sync.UserLogin(account, QStringLiteral("secret1"), u, kVersion))
            qWarning("%s", qPrintable(sync.GetLastError()));
        return u;
    }

    // The thread comes back not yet started, so a test can still change the address, pause it or
    // set a limit. The clock is held by reference and must stay alive.
    std::unique_ptr<TKeepAliveThread> MakeThread(TFakeClock& clock, const TUser& u) {
        auto t = std::make_unique<TKeepAliveThread>(nullptr, clock.Source());
        t->SetServlet(svc->Url());
        t->SetVersion(kVersion);
        t->SetUser(u);
        return t;
    }

    // Lets the thread run a few passes of its loop.
    static void Passes(TKeepAliveThread& t, int n) {
        // Counts passes from this moment on. Waiting on the spy runs the event loop, so blocking
        // signals get delivered meanwhile; 100 waits of at most 200 ms limit the whole to about 20
        // seconds.
        QSignalSpy polled(&t, &TKeepAliveThread::Polled);
        for (int i = 0; i < 100 && polled.count() < n; ++i)
            polled.wait(200);
        // In a helper, QVERIFY returns from the helper only. The failure is recorded, but the
        // calling test continues.
        QVERIFY(polled.count() >= n);
    }

private Q_SLOTS:
    void init() {
        // A new service for each test, and for each data row, starts the request counts at zero.
        svc = std::make_unique<TServiceRunner>();
        QVERIFY(svc->Started());
        TDataSync sync(nullptr, svc->Url());
        QVERIFY(sync.UserRegister(QStringLiteral("ann@example.com"), QStringLiteral("secret1"),
                                  user, kVersion));
    }
    void cleanup() { svc.reset(); }

    void firstCheckAtOnceNextTenMinutesLater_data() {
        QTest::addColumn<uint32_t>("start");
        QTest::newRow("plain") << uint32_t(1000);
        // This start lies 300000 ticks below the largest 32-bit value, so adding the interval runs
        // past the end and the clock then reads less than at the start. The second check comes on
        // time only if the elapsed time is taken as an unsigned difference.
        QTest::newRow("tick counter wraps") << uint32_t(0xFFFFFFFFu - 300000u);
    }
    void firstCheckAtOnceNextTenMinutesLater() {
        QFETCH(uint32_t, start);
        TFakeClock clock;
        clock.now = start;
        auto t = MakeThread(clock, user);
        TReceiver rx;
        rx.Attach(*t);
        t->start();
        QTRY_COMPARE_WITH_TIMEOUT(rx.states.size(), size_t(1), 5000);
        QCOMPARE(rx.states[0], 1);
        QCOMPARE(svc->Requests(QStringLiteral("verify")), 1);
        // The message fetch follows the verification's answer, which was just delivered.
        QTRY_COMPARE_WITH_TIMEOUT(svc->Requests(QStringLiteral("msg")), 1, 5000);

        clock.now = start + TKeepAliveThread::CheckInterval; // exactly ten minutes: not yet
        // To show that nothing happens, the loop must have seen the new time. Several passes are
        // awaited, as the first may have read the clock before the change.
        Passes(*t, 3);
        QCOMPARE(rx.states.size(), size_t(1));
        clock.now = start + TKeepAliveThread::CheckInterval + 1;
        QTRY_COMPARE_WITH_TIMEOUT(rx.states.size(), size_t(2), 5000);
        // The second check starts a new interval, so further passes at the same time must not
        // bring a third.
        Passes(*t, 3);
        QCOMPARE(rx.states.size(), size_t(2));
        QVERIFY(t->TerminateAndWait(5000));
    }

    void threeMessagesInFourRequests() {
        // The three messages differ in their time: 14 digits, another form, and none given, where
        // the service sets its own. The fourth message belongs to another account and must not
        // turn up.
        svc->Service().PostMessage(user.id, QStringLiteral("support"), QStringLiteral("it's one"),
                                   QStringLiteral("20120503142033"));
        svc->Service().PostMessage(user.id, QStringLiteral("support"), QStringLiteral("two"),
                                   QStringLiteral("2012-05-03 14:20"));
        svc->Service().PostMessage(user.id, QStringLiteral("support"), QStringLiteral("three"));
        svc->Service().PostMessage(QStringLiteral("other@example.com"), QStringLiteral("x"),
                                   QStringLiteral("not ours"));
        TFakeClock clock;
        auto t = MakeThread(clock, user);
        TReceiver rx;
        rx.Attach(*t);
        t->start();
        // The fourth request is the one that learns there is nothing left; without it the thread
        // could not know that the third message was the last.
        QTRY_COMPARE_WITH_TIMEOUT(svc->Requests(QStringLiteral("msg")), 4, 5000);
        // Gives a wrong fifth request the chance to show before the count is checked again.
        Passes(*t, 2);
        QVERIFY(t->TerminateAndWait(5000));
        QCOMPARE(svc->Requests(QStringLiteral("msg")), 4);
        QCOMPARE(rx.messages.size(), size_t(3));
        QCOMPARE(rx.types, std::vector<int>({1, 1, 1}));
        QCOMPARE(rx.messages[0].content, QStringLiteral("it's one"));
        QCOMPARE(rx.messages[0].author, QStringLiteral("support"));
        QCOMPARE(rx.messages[0].msgType, int16_t(1));
        QCOMPARE(rx.messages[0].msgTime, QStringLiteral("2012年05月03日14时20分33秒"));
        QCOMPARE(rx.messages[1].msgTime, QStringLiteral("2012-05-03 14:20"));
        // Rewriting adds six characters to the 14 digits, one after each of year, month, day,
        // hour, minute and second: 14 + 6 = 20.
        QCOMPARE(rx.messages[2].msgTime.size(), 20); // the service's own 14 digits, rewritten
        QVERIFY(rx.messages[0].msgId != rx.messages[1].msgId);
        QCOMPARE(svc->Service().WaitingMessages(user.id), 0);
    }

    void loginElsewhereFailsVerify() {
        const TUser second = Login(user.id);
        QVERIFY(!second.sessionKey.isEmpty());
        TFakeClock clock;
        auto t = MakeThread(clock, user); // still holding the first key
        TReceiver rx;
        rx.Attach(*t);
        t->start();
        QTRY_COMPARE_WITH_TIMEOUT(rx.states.size(), size_t(1), 5000);
        // The login in between replaced the key, so the service answers that this one is no longer
        // valid.
        QCOMPARE(rx.states[0], -3);
        QVERIFY(t->TerminateAndWait(5000));
    }

    void disabledAndNoService() {
        QVERIFY(svc->Service().SetDisabled(user.id, true));
        TFakeClock clock;
        auto t = MakeThread(clock, user);
        TReceiver rx;
        rx.Attach(*t);
        t->start();
        QTRY_COMPARE_WITH_TIMEOUT(rx.states.size(), size_t(1), 5000);
        QCOMPARE(rx.states[0], -2);
        QVERIFY(t->TerminateAndWait(5000));

        auto none = MakeThread(clock, user);
        // Replaces the address set by MakeThread with a port where nothing listens.
        none->SetServlet(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()));
        TReceiver rx2;
        rx2.Attach(*none);
        none->start();
        QTRY_COMPARE_WITH_TIMEOUT(rx2.states.size(), size_t(1), 5000);
        // No answer is reported as a state like the others, with the code -999, and no messages
        // are delivered after it.
        QCOMPARE(rx2.states[0], -999);
        QVERIFY(rx2.messages.empty());
    }

    // While paused no check runs; the key handed over during the pause is used after it.
    void pauseForPasswordChange() {
        TFakeClock clock;
        auto t = MakeThread(clock, user);
        TReceiver rx;
        rx.Attach(*t);
        // Paused before the start, because the first check would otherwise run at once.
        t->Pause();
        t->start();
        Passes(*t, 3);
        QCOMPARE(rx.states.size(), size_t(0));

        TDataSync sync(nullptr, svc->Url());
        QString newKey;
        QVERIFY(sync.AltPassword(user.id, user.sessionKey, QStringLiteral("secret1"),
                                 QStringLiteral("new1234"), newKey));
        TUser changed = user;
        changed.sessionKey = newKey;
        t->SetUser(changed);
        // The new key must be set before this call. A check sent in between would still carry the
        // old key, which the password change has made invalid.
        t->Resume();
        QTRY_COMPARE_WITH_TIMEOUT(rx.states.size(), size_t(1), 5000);
        QCOMPARE(rx.states[0], 1);
        QVERIFY(t->TerminateAndWait(5000));
    }

    // Ending while the thread waits in a blocking signal must not hang the UI thread.
    void terminateWhileDelivering() {
        for (int i = 0; i < 3; ++i)
            svc->Service().PostMessage(user.id, QStringLiteral("a"), QStringLiteral("m"));
        TFakeClock clock;
        auto t = MakeThread(clock, user);
        TReceiver rx;
        rx.Attach(*t);
        QSignalSpy started(t.get(), &QThread::started);
        t->start();
        // The signal may have arrived before this line; waiting for it then would run into the
        // timeout, so the count is looked at first.
        QVERIFY(started.count() == 1 || started.wait(5000));
        // The thread may be waiting for a receiver on this very thread, so the call has to let
        // such deliveries through while it waits.
        QVERIFY(t->TerminateAndWait(5000));
        QVERIFY(t->isFinished());
        // A check under way completes: either none ran or all three messages came.
        QVERIFY(rx.messages.empty() || rx.messages.size() == 3);
    }

    void addTimeRewrite_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("14 digits")
            << QStringLiteral("20120503142033") << QStringLiteral("2012年05月03日14时20分33秒");
        QTest::newRow("other form")
            << QStringLiteral("2012-05-03 14:20") << QStringLiteral("2012-05-03 14:20");
        // Only a text of exactly 14 digits is rewritten. One digit fewer, another form or an empty
        // text comes back unchanged.
        QTest::newRow("13 digits")
            << QStringLiteral("2012050314203") << QStringLiteral("2012050314203");
        QTest::newRow("empty") << QString() << QString();
    }
    void addTimeRewrite() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(TKeepAliveThread::FormatAddTime(in), out);
    }

    // Messages in odd shapes are skipped and the fetch goes on; a service that never says
    // "no more" is cut off.
    void oddMessagesAreSkipped() {
        TCannedServer canned;
        // The first answer goes to the verification, the others to message fetches. Type 2 and a
        // value that is not an object are skipped. Message 7 arrives as text that holds an object,
        // message 8 as a plain object, and both are delivered. The last answer, code 0, ends the
        // fetch.
        canned.AnswerInTurn(
            {R"({"r":1})", R"({"r":1,"mt":2,"v":{"id":"1"}})",
             R"({"r":1,"mt":1,"v":"not an object"})",
             "{\"r\":1,\"mt\":1,\"v\":\"{\\\"id\\\":\\\"7\\\",\\\"qc\\\":\\\"as text\\\"}\"}",
             R"({"r":1,"mt":1,"v":{"id":"8","replyer":"s","qc":"ok"}})", R"({"r":0})"});
        TFakeClock clock;
        auto t = MakeThread(clock, user);
        t->SetServlet(canned.Url());
        TReceiver rx;
        rx.Attach(*t);
        t->start();
        QTRY_COMPARE_WITH_TIMEOUT(rx.messages.size(), size_t(2), 5000);
        Passes(*t, 2);
        QVERIFY(t->TerminateAndWait(5000));
        // A single state shows that the skipped messages were not reported as failed checks.
        QCOMPARE(rx.states, std::vector<int>({1}));
        QCOMPARE(rx.messages[0].msgId, QStringLiteral("7"));
        QCOMPARE(rx.messages[0].content, QStringLiteral("as text"));
        QCOMPARE(rx.messages[1].msgId, QStringLiteral("8"));
        QCOMPARE(rx.messages[1].author, QStringLiteral("s"));
    }

    void endlessServiceIsCutOff() {
        TCannedServer canned;
        canned.Answer(R"({"r":1,"mt":1,"v":{"id":"1","qc":"again"}})");
        TFakeClock clock;
        auto t = MakeThread(clock, user);
        t->SetServlet(canned.Url());
        // Takes the place of the "no more" answer, which this server does not give.
        t->SetMaxMessagesPerCheck(5);
        TReceiver rx;
        rx.Attach(*t);
        t->start();
        QTRY_COMPARE_WITH_TIMEOUT(rx.messages.size(), size_t(5), 5000);
        // The clock stands still, so no new check is due and the count must stay at the limit.
        Passes(*t, 3);
        QVERIFY(t->TerminateAndWait(5000));
        QCOMPARE(rx.messages.size(), size_t(5));
        QCOMPARE(canned.LastAct(), QStringLiteral("msg"));
        // The thread sends its own user agent, not the default one that TDataSync sends.
        QCOMPARE(canned.LastAgent(), THttpClient::KeepAliveUserAgent);
    }
};

// Creates a QCoreApplication, which supplies the event loop needed for the blocking signals
// without needing a display.
QTEST_GUILESS_MAIN(TestKeepAlive)
#include "test_keepalive.moc"
