#include "core/apppath.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPath {

namespace {
QString withSlash(QString path) {
    path = QDir::cleanPath(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString exeDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}
} // namespace

QString ShareDir() {
    const QString env = qEnvironmentVariable("TROVEX_SHARE");
    if (!env.isEmpty())
        return withSlash(QFileInfo(env).absoluteFilePath());
    const QString installed = exeDir() + QStringLiteral("/../share/trovex");
    if (QFileInfo(installed + QStringLiteral("/system.ini")).exists())
        return withSlash(installed);
    return withSlash(QString::fromUtf8(TROVEX_BUILD_SHARE_DIR));
}

bool SeedProgramFolder(const QString& folder, const QString& shareDir) {
    if (!QDir().mkpath(folder))
        return false;
    if (shareDir.isEmpty() || !QFileInfo(shareDir).isDir())
        return true;
    bool ok = true;
    const QDir share(shareDir);
    QDirIterator it(shareDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = withSlash(folder) + share.relativeFilePath(src);
        if (QFileInfo::exists(dst))
            continue;
        QDir().mkpath(QFileInfo(dst).path());
        if (!QFile::copy(src, dst)) {
            ok = false;
            continue;
        }
        // Shipped files are read-only in the share folder; the copies belong to the user.
        QFile::setPermissions(dst, QFile::permissions(dst) | QFileDevice::WriteOwner);
    }
    return ok;
}

QString Resolve() {
    QString folder;
    const QString env = qEnvironmentVariable("TROVEX_HOME");
    if (!env.isEmpty())
        // Absolute, so that a later change of the working folder cannot move it.
        folder = QFileInfo(env).absoluteFilePath();
    else if (QFileInfo::exists(exeDir() + QStringLiteral("/system.ini")))
        return withSlash(exeDir());
    else
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.local/share/Trovex");
    folder = withSlash(folder);
    SeedProgramFolder(folder, ShareDir());
    return folder;
}

} // namespace AppPath
