#pragma once

#include "account/serviceprotocol.h"
#include "core/records.h"
#include "core/swglobal.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <cstdint>
#include <functional>
#include <optional>

// One verification result handed to the main window; r is the service's result code.
struct TKeepAliveState {
    int32_t r = 0;
};

// Verifies the login and fetches the waiting service messages, the first time at once and
// then every ten minutes. Both results are signals that the receiver must connect with
// Qt::BlockingQueuedConnection from the UI thread: the worker waits until they are handled,
// so the references are valid only during the call and the receiver copies what it keeps.
class TKeepAliveThread : public QThread {
    Q_OBJECT
public:
    // A millisecond tick count that wraps at 2^32 (like the system's tick counter).
    using TTickSource = std::function<uint32_t()>;

    static constexpr uint32_t CheckInterval = 600000;
    static constexpr int PollIntervalMs = 50;
    // A service that never says "no more" must not hold the check forever.
    static constexpr int MaxMessagesPerCheck = 200;
    void SetMaxMessagesPerCheck(int n);

    explicit TKeepAliveThread(QObject* parent = nullptr, TTickSource ticks = {});
    ~TKeepAliveThread() override;

    // Before start, or while paused.
    void SetServlet(const QString& servlet);
    void SetVersion(const QString& version);
    void SetUser(const TUser& user);
    void SetWebSettings(const TWebSettings& web);
    TUser User() const;

    // No check starts while paused; a check under way completes first.
    void Pause();
    void Resume();
    bool IsPaused() const;

    // Asks the thread to end after the check under way and wakes it.
    void Terminate();
    // Terminate() and wait, running the caller's event loop so that the blocking signals the
    // thread sends meanwhile are delivered. False when timeoutMs ran out first.
    bool TerminateAndWait(int timeoutMs = -1);

    // Rewrites an addTime of 14 digits as 2012年05月03日14时20分33秒; others stay unchanged.
    static QString FormatAddTime(const QString& addTime);
    // The message of one msg answer with code 1: none when its mt is not 1 or its v is no
    // JSON object (the fetch skips it and goes on).
    static std::optional<TFAQMessage> ReadMessage(const ServiceProtocol::TAnswer& answer);

Q_SIGNALS:
    void KeepAliveState(const TKeepAliveState& state);
    void ServiceMessage(int messageType, const TFAQMessage& message);
    // One pass of the loop went by (tests drive the clock by it).
    void Polled();

protected:
    void run() override;

private:
    void Verify(class THttpClient& http, const TUser& user, const QString& servlet,
                const QString& version);
    void FetchMessages(class THttpClient& http, const TUser& user, const QString& servlet);

    TTickSource FTicks;
    mutable QMutex FLock;
    QWaitCondition FWake;
    bool FPaused = false;
    bool FStop = false;
    uint32_t FCycle = 0;
    int FMaxMessages = MaxMessagesPerCheck;
    TUser FUser;
    QString FServLet;
    QString FVersion;
    TWebSettings FWeb;
};
