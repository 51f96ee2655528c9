/*
 * Finishes the atomic replacement of a file and turns system failures into text for the user.
 * Commit takes a QSaveFile that the caller has opened and written, pushes its bytes out stage by
 * stage and stops at the first stage that fails. The reason comes from the device or from errno,
 * and a full disk is reported with its folder. The only state kept between calls is the fault
 * handler, which SetFaultHandler swaps and Commit asks first.
 */
#include "core/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveFile {

namespace {

TFaultHandler& Fault() {
    static TFaultHandler handler;
    return handler;
}

QString SystemText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString Folder(const QFileDevice& file) {
    return QFileInfo(file.fileName()).absolutePath();
}

// The caller works out why before this runs: cancelWriting() puts an error of its own on a device
// that had none.
bool Fail(QSaveFile& file, const QString& why, QString* error) {
    file.cancelWriting();
    if (error)
        *error = why;
    return false;
}

} // namespace

QString DiskFullText(const QString& folder, const QString& why) {
    return QStringLiteral("%1 所在的磁盘已满（%2）").arg(QDir::toNativeSeparators(folder), why);
}

bool IsDiskFull(const QString& folder) {
    const QStorageInfo disk(folder);
    // A folder whose volume cannot be determined counts as not full. The limit is 16384 bytes:
    // 16383 available is full, 16384 is not.
    return disk.isValid() && disk.bytesAvailable() < 16 * 1024;
}

QString FailureText(const QFileDevice& file) {
    const QString why = file.errorString();
    // Qt files ENOSPC as a resource error; the text is the system's in every case.
    if (file.error() == QFileDevice::ResourceError || why == SystemText(ENOSPC))
        return DiskFullText(Folder(file), why);
    return why;
}

bool Commit(QSaveFile& file, QString* error) {
    if (Fault()) {
        if (const QString why = Fault()(file.fileName()); !why.isEmpty())
            return Fail(file, why, error);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return Fail(file, FailureText(file), error);
    // Some file systems report a full disk only when the data goes out.
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0 && errno != EINVAL) {
        // Saved at once, since the calls below may change errno. EINVAL was let through above:
        // fsync gives it for files that do not support syncing.
        const int code = errno;
        const QString why = SystemText(code);
        return Fail(file, code == ENOSPC || code == EDQUOT ? DiskFullText(Folder(file), why) : why,
                    error);
    }
    if (!file.commit()) {
        if (error)
            *error = FailureText(file);
        return false;
    }
    return true;
}

bool MakeFolder(const QString& folder, QString* why) {
    // Cleaned before the split, so "/a//b/../c" is built as "/a", then "/a/c".
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString path;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isDir())
            continue;
        // EEXIST is no failure yet: another process may have made the folder since the check
        // above. The isDir() test below decides, and turns a plain file of that name into ENOTDIR.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
            if (why)
                *why = SystemText(errno);
            return false;
        }
        if (!QFileInfo(path).isDir()) {
            if (why)
                *why = SystemText(ENOTDIR);
            return false;
        }
    }
    return true;
}

QString FolderProblem(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // A missing folder fails here too, with the text for ENOENT.
    if (::access(path.constData(), W_OK) != 0)
        return SystemText(errno);
    if (IsDiskFull(folder))
        return DiskFullText(folder, SystemText(ENOSPC));
    return {};
}

TFaultHandler SetFaultHandler(TFaultHandler handler) {
    TFaultHandler previous = std::move(Fault());
    Fault() = std::move(handler);
    return previous;
}

} // namespace SaveFile
