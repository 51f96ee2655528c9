/*
 * Runs a worker loop that wakes about every 50 ms and, once the check interval has passed,
 * verifies the login and then fetches waiting messages one request at a time. Other threads change
 * the settings and the pause and stop flags under FLock. The worker copies what it needs under
 * that lock and releases it before network calls and signals, so a slow request holds up no
 * setter. FWake cuts the sleep short on Resume and Terminate.
 */
#include "account/keepalive.h"

#include "account/serviceprotocol.h"
#include "web/httpclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

using namespace ServiceProtocol;

namespace {
// Counts from the first call, not from system start. The cast keeps the low 32 bits, so the value
// wraps after about 49.7 days, which the unsigned subtraction in run() allows for.
uint32_t SystemTicks() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint32_t>(timer.elapsed());
}
} // namespace

// An empty tick source selects SystemTicks. With a first tick of 0, FCycle becomes 2^32 - 600001,
// and 0 - FCycle wraps to 600001, just over the interval of 600000.
TKeepAliveThread::TKeepAliveThread(QObject* parent, TTickSource ticks)
    : QThread(parent), FTicks(ticks ? std::move(ticks) : TTickSource(SystemTicks)) {
    // Make the first pass find the interval already over.
    FCycle = FTicks() - CheckInterval - 1;
}

// Qt does not allow a QThread to be destroyed while it runs, so this waits without a time limit
// for the check under way.
TKeepAliveThread::~TKeepAliveThread() {
    if (isRunning())
        TerminateAndWait();
}

void TKeepAliveThread::SetServlet(const QString& servlet) {
    QMutexLocker lock(&FLock);
    FServLet = servlet;
}

void TKeepAliveThread::SetVersion(const QString& version) {
    QMutexLocker lock(&FLock);
    FVersion = version;
}

// The user is replaced as a whole under the lock, so the worker cannot pair one account's id with
// another's session key.
void TKeepAliveThread::SetUser(const TUser& user) {
    QMutexLocker lock(&FLock);
    FUser = user;
}

// run() copies these settings once, before its loop, so a later change does not reach a thread
// that is already running.
void TKeepAliveThread::SetWebSettings(const TWebSettings& web) {
    QMutexLocker lock(&FLock);
    FWeb = web;
}

void TKeepAliveThread::SetMaxMessagesPerCheck(int n) {
    QMutexLocker lock(&FLock);
    FMaxMessages = n;
}

TUser TKeepAliveThread::User() const {
    QMutexLocker lock(&FLock);
    return FUser;
}

void TKeepAliveThread::Pause() {
    QMutexLocker lock(&FLock);
    FPaused = true;
}

// FCycle is left alone: if the interval ran out during the pause, the pass woken here starts a
// check at once.
void TKeepAliveThread::Resume() {
    QMutexLocker lock(&FLock);
    FPaused = false;
    FWake.wakeAll();
}

bool TKeepAliveThread::IsPaused() const {
    QMutexLocker lock(&FLock);
    return FPaused;
}

// The worker holds FLock from its test of FStop until it sleeps, so this wake-up cannot fall
// between the two and be lost. Nothing sets FStop back, so a thread object ended once cannot be
// started again to any effect.
void TKeepAliveThread::Terminate() {
    QMutexLocker lock(&FLock);
    FStop = true;
    FWake.wakeAll();
}

bool TKeepAliveThread::TerminateAndWait(int timeoutMs) {
    Terminate();
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever
                                          : QDeadlineTimer(std::chrono::milliseconds(timeoutMs)));
    // Waits in slices of 5 ms instead of one long wait. The worker may be blocked in a signal
    // until the UI thread handles it, and a UI thread stuck in wait() would never do so.
    while (!wait(QDeadlineTimer(5))) {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents();
        // Tested after the slice and the event round, so even a timeout of 0 gives the worker one
        // short chance to finish.
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

QString TKeepAliveThread::FormatAddTime(const QString& addTime) {
    // "20120503142033" is rewritten; "2012-05-03" has 10 characters and comes back unchanged.
    if (addTime.size() != 14)
        return addTime;
    for (const QChar c : addTime)
        if (!c.isDigit())
            return addTime;
    return addTime.mid(0, 4) + QStringLiteral("年") + addTime.mid(4, 2) + QStringLiteral("月") +
           addTime.mid(6, 2) + QStringLiteral("日") + addTime.mid(8, 2) + QStringLiteral("时") +
           addTime.mid(10, 2) + QStringLiteral("分") + addTime.mid(12, 2) + QStringLiteral("秒");
}

void TKeepAliveThread::run() {
    TWebSettings web;
    {
        QMutexLocker lock(&FLock);
        web = FWeb;
    }
    // Created inside run() so that the client belongs to the worker thread that uses it.
    THttpClient http(web, THttpClient::KeepAliveUserAgent);
    for (;;) {
        TUser user;
        QString servlet, version;
        bool due = false;
        {
            QMutexLocker lock(&FLock);
            if (FStop)
                break;
            if (!FPaused) {
                const uint32_t now = FTicks();
                // Unsigned difference: the wrap of the tick counter does no harm.
                if (static_cast<uint32_t>(now - FCycle) > CheckInterval) {
                    // Set before the requests, so the interval runs from the start of one check to
                    // the start of the next. The test is strict: a difference of exactly 600000 is
                    // not yet due.
                    FCycle = now;
                    due = true;
                    user = FUser;
                    servlet = FServLet;
                    version = FVersion;
                }
            }
        }
        if (due) {
            Verify(http, user, servlet, version);
            FetchMessages(http, user, servlet);
        }
        // Emitted on each pass, whether paused, due or neither, and without the lock, so that a
        // receiver may call the setters.
        Q_EMIT Polled();
        QMutexLocker lock(&FLock);
        // Catches a Terminate() that came during the check, before the thread goes to sleep. The
        // wait below releases the lock while sleeping.
        if (FStop)
            break;
        FWake.wait(&FLock, QDeadlineTimer(PollIntervalMs));
    }
}

void TKeepAliveThread::Verify(THttpClient& http, const TUser& user, const QString& servlet,
                              const QString& version) {
    const QString t = TimeStamp();
    const QString sign = Sign({user.id, user.sessionKey, ProductTag, version, t});
    const TAnswer answer = ReadAnswer(http.Get(BuildUrl(servlet, QStringLiteral("verify"),
                                                        {{QStringLiteral("u"), user.id},
                                                         {QStringLiteral("k"), user.sessionKey},
                                                         {QStringLiteral("pt"), ProductTag},
                                                         {QStringLiteral("v"), version},
                                                         {QStringLiteral("t"), t},
                                                         {QStringLiteral("sign"), sign}})));
    TKeepAliveState state;
    state.r = answer.code;
    // Emitted for failures too: with no answer from the service, r is -999.
    Q_EMIT KeepAliveState(state);
}

void TKeepAliveThread::FetchMessages(THttpClient& http, const TUser& user, const QString& servlet) {
    int max = 0;
    {
        QMutexLocker lock(&FLock);
        max = FMaxMessages;
    }
    for (int i = 0; i < max; ++i) {
        // A fresh time stamp and signature each time: the service refuses a repeated request.
        const QString t = TimeStamp();
        // Signs without the version, unlike Verify, and accordingly sends no v parameter.
        const QString sign = Sign({user.id, user.sessionKey, ProductTag, t});
        const TAnswer answer = ReadAnswer(http.Get(BuildUrl(servlet, QStringLiteral("msg"),
                                                            {{QStringLiteral("u"), user.id},
                                                             {QStringLiteral("k"), user.sessionKey},
                                                             {QStringLiteral("pt"), ProductTag},
                                                             {QStringLiteral("t"), t},
                                                             {QStringLiteral("sign"), sign}})));
        // Any other code ends the round, a network failure included; messages still waiting are
        // left for the next check.
        if (answer.code != 1)
            return;
        // An unreadable message is skipped but still uses up one of the max requests.
        if (const std::optional<TFAQMessage> msg = ReadMessage(answer))
            Q_EMIT ServiceMessage(1, *msg);
    }
}

// Takes v as text and parses that text as a JSON object of its own. A missing mt reads as 0, so
// such an answer is skipped like one of another type.
std::optional<TFAQMessage> TKeepAliveThread::ReadMessage(const TAnswer& answer) {
    if (answer.Int(u"mt") != 1)
        return std::nullopt;
    const std::optional<TJsonValue> v = LenientJson::Parse(answer.Text(u"v"));
    if (!v || !v->isObject())
        return std::nullopt;
    TFAQMessage msg;
    msg.msgId = GetJsonText(*v, u"id");
    msg.msgType = 1;
    msg.author = GetJsonText(*v, u"replyer");
    msg.content = GetJsonText(*v, u"qc");
    msg.msgTime = FormatAddTime(GetJsonText(*v, u"addTime"));
    return msg;
}
