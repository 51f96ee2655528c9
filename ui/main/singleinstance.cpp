#include "ui/main/singleinstance.h"

#include "core/savefile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

TSingleInstance::TSingleInstance(const QString& programFolder, QObject* parent) : QObject(parent) {
    QFileInfo info(programFolder);
    const QString folder =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    FLockPath = QDir(folder).filePath(QStringLiteral("trovex.lock"));
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    FServerName = QStringLiteral("trovex-") + QString::fromLatin1(hash);
}

TSingleInstance::~TSingleInstance() {
    if (FServer != nullptr)
        FServer->close();
    if (FLock != nullptr)
        FLock->unlock();
}

TSingleInstance::TResult TSingleInstance::Acquire(int answerTimeoutMs) {
    if (IsFirst())
        return TResult::First;
    FLock = std::make_unique<QLockFile>(FLockPath);
    // Held for the whole run, however long: only a lock whose process is gone is stale.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) {
        Listen();
        return TResult::First;
    }
    // Only a lock held by another process is another instance; anything else is the folder.
    const QLockFile::LockError error = FLock->error();
    FLock.reset();
    if (error != QLockFile::LockFailedError) {
        const QString folder = QFileInfo(FLockPath).absolutePath();
        FProblem = SaveFile::FolderProblem(folder);
        if (FProblem.isEmpty())
            FProblem = QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(FLockPath));
        return TResult::Unwritable;
    }
    return AskFirstToShow(answerTimeoutMs) ? TResult::Raised : TResult::Unreachable;
}

bool TSingleInstance::Listen() {
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket of that name is a leftover of a crashed run.
    QLocalServer::removeServer(FServerName);
    if (!FServer->listen(FServerName))
        return false;
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine() && socket->bytesAvailable() < 64)
                    return;
                // Only our own command counts; anything else is dropped with the connection.
                const QByteArray line = socket->readLine(64);
                if (line == ShowCommand)
                    Q_EMIT ShowRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool TSingleInstance::AskFirstToShow(int timeoutMs) {
    // The first process may still be starting and not listen yet.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(FServerName);
        if (socket.waitForConnected(qMax<qint64>(1, deadline.remainingTime()))) {
            socket.write(ShowCommand);
            const bool sent = socket.waitForBytesWritten(qMax<qint64>(1, deadline.remainingTime()));
            socket.waitForDisconnected(
                qMax<qint64>(1, qMin<qint64>(500, deadline.remainingTime())));
            if (sent)
                return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}
