/*
 * Takes an exclusive flock on a file beside the database and writes its own pid and program name
 * into it, so that a refused caller can be told who is running. The lock belongs to the open
 * descriptor; the text serves the message alone and decides nothing. Take opens, locks, then
 * writes; Release empties and closes, and the file itself stays on disk.
 */
#include "customers/harvestlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a holder writes into the file, for the message of the one refused.
QByteArray SelfDescription() {
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QString();
    return QStringLiteral("%1\n%2\n").arg(::getpid()).arg(program).toUtf8();
}

// Empty when the first line is no positive number, as with a file whose holder has locked it but
// not yet written.
QString ReadHolder(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.read(512).split('\n');
    bool number = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&number);
    if (!number || pid <= 0)
        return {};
    const QString program = QString::fromUtf8(lines.value(1).trimmed());
    return program.isEmpty() ? QStringLiteral("进程 %1").arg(pid)
                             : QStringLiteral("%1，进程 %2").arg(program).arg(pid);
}

} // namespace

THarvestLock::THarvestLock(const QString& databasePath) : FPath(PathFor(databasePath)) {}

THarvestLock::~THarvestLock() {
    Release();
}

QString THarvestLock::PathFor(const QString& databasePath) {
    if (databasePath.isEmpty() || databasePath == QLatin1String(":memory:"))
        return {};
    // Databases in one directory share one lock: /a/x.db gives /a/harvest.lock.
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("harvest.lock"));
}

THarvestLock::TTake THarvestLock::Take() {
    FHolder.clear();
    FError.clear();
    if (FHeld || FPath.isEmpty()) {
        // Without a lock file FFd stays -1, so Release has just this flag to clear.
        FHeld = true;
        return TTake::Taken;
    }
    const QByteArray path = QFile::encodeName(FPath);
    // Not truncated here, since a refused attempt must leave the holder's text readable. O_CLOEXEC
    // keeps a program started later from inheriting the descriptor and with it the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        FError = QStringLiteral("%1: %2").arg(FPath, SystemReason(errno));
        return TTake::Failed;
    }
    int rc = 0;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            FHolder = ReadHolder(FPath);
            return TTake::Busy;
        }
        FError = QStringLiteral("%1: %2").arg(FPath, SystemReason(error));
        return TTake::Failed;
    }
    // Who holds it, for the message of the one refused; held also when this is not written.
    const QByteArray self = SelfDescription();
    // Emptied first, or the tail of a longer earlier text would remain.
    [[maybe_unused]] const bool named =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, self.constData(), self.size(), 0) == self.size();
    FFd = fd;
    FHeld = true;
    return TTake::Taken;
}

void THarvestLock::Release() {
    if (FFd >= 0) {
        // Emptied first, so that it names no holder that has gone; released all the same.
        [[maybe_unused]] const int emptied = ::ftruncate(FFd, 0);
        ::close(FFd);
        FFd = -1;
    }
    FHeld = false;
}
