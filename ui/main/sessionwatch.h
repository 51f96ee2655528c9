#pragma once

#include "account/keepalive.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TSWGlobal;

// The keep-alive of the session, for the main window: runs the thread, stores the service's
// messages in the session, and says when a verification succeeds after none or a failed one,
// when one fails after a success, and when one ends the session. Without a session it does
// nothing.
class TSessionWatch : public QObject {
    Q_OBJECT
public:
    TSessionWatch(TSWGlobal* session, TKeepAliveThread::TTickSource ticks,
                  QObject* parent = nullptr);
    ~TSessionWatch() override;

    // Starts the thread once; Stop ends it and waits, delivering what it still sends.
    void Start();
    void Stop();
    TKeepAliveThread* KeepAlive() const { return FKeepAlive; }
    bool Connected() const { return FConnected; }

    // Holds the verifications while the session's user changes (a new password); Resume
    // hands the thread the session's user when it changed.
    void Pause();
    void Resume(bool userChanged);

public Q_SLOTS:
    void OnKeepAliveState(const TKeepAliveState& state);
    void OnServiceMessage(int messageType, const TFAQMessage& message);

Q_SIGNALS:
    // A verification succeeded, the first or the first after a failed one.
    void ConnectionConfirmed();
    // A verification failed (no answer, or not a known one) after one had succeeded.
    void ConnectionLost();
    // A verification ended the session (-2, -3, -4); text says why, for the user.
    void Refused(int code, const QString& text);

private:
    TSWGlobal* FSession = nullptr;
    TKeepAliveThread::TTickSource FTicks;
    bool FConnected = false;
    QPointer<TKeepAliveThread> FKeepAlive;
};
