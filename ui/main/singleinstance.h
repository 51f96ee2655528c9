#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One running program per program folder: the first start holds a lock file in the folder
// and listens on a local socket; a later start finds the lock taken and asks the first one,
// through the socket, to show its window. A lock left by a crashed run is taken over.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& programFolder, QObject* parent = nullptr);
    ~TSingleInstance() override;

    enum class TResult {
        First,       // this process holds the folder; ShowRequested tells of later starts
        Raised,      // another process holds it and was asked to show itself
        Unreachable, // another process holds it but did not answer
        Unwritable   // the lock file cannot be made there (Problem() says why)
    };
    TResult Acquire(int answerTimeoutMs = 3000);

    // Why the lock file could not be made: the system's reason (a read-only folder, a full
    // disk); empty unless Acquire answered Unwritable.
    QString Problem() const { return FProblem; }

    bool IsFirst() const { return FLock != nullptr && FLock->isLocked(); }
    QString LockPath() const { return FLockPath; }
    // The local socket's name: derived from the folder, so two folders never meet.
    QString ServerName() const { return FServerName; }

    static inline const QByteArray ShowCommand = QByteArrayLiteral("show\n");

Q_SIGNALS:
    // A second start of the same folder asked for the window.
    void ShowRequested();

private:
    bool Listen();
    bool AskFirstToShow(int timeoutMs);

    QString FLockPath;
    QString FProblem;
    QString FServerName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
};
