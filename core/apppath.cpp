#include "core/apppath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

namespace AppPath {

namespace {
const QLatin1String kProgramName("Trovex");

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

// A program run from its build tree finds the tree's share folder above it; an installed
// program has no such tree around it, so no build path is compiled in.
QString buildTreeShare() {
    QDir dir(exeDir());
    for (int up = 0; up < 6; ++up) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt"))) &&
            QFileInfo::exists(dir.filePath(QStringLiteral("share/system.ini"))))
            return withSlash(dir.filePath(QStringLiteral("share")));
        if (!dir.cdUp())
            break;
    }
    return {};
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex();
}

// The manifest: "HASH  PATH" per line, as sha256sum writes it.
QHash<QString, QByteArray> readManifest(const QString& path) {
    QHash<QString, QByteArray> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const int gap = line.indexOf("  ");
        if (gap == 64)
            entries.insert(QString::fromUtf8(line.mid(gap + 2)), line.left(gap));
    }
    return entries;
}

bool writeManifest(const QString& path, const QHash<QString, QByteArray>& entries) {
    QStringList names = entries.keys();
    names.sort();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString& name : names)
        f.write(entries.value(name) + "  " + name.toUtf8() + '\n');
    return f.commit();
}

bool copyShipped(const QString& src, const QString& dst) {
    QDir().mkpath(QFileInfo(dst).path());
    // Written beside and renamed, so that a cut-short copy never stands in for the file.
    const QString part = dst + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(src, part))
        return false;
    // Shipped files are read-only in the share folder; the copies belong to the user.
    QFile::setPermissions(part, QFile::permissions(part) | QFileDevice::WriteOwner);
    QFile::remove(dst);
    return QFile::rename(part, dst);
}
} // namespace

void NameProgram() {
    QCoreApplication::setApplicationName(kProgramName);
    QCoreApplication::setOrganizationName(kProgramName);
}

QString ShareDir() {
    const QString env = qEnvironmentVariable("TROVEX_SHARE");
    if (!env.isEmpty())
        return withSlash(QFileInfo(env).absoluteFilePath());
    const QString installed = exeDir() + QStringLiteral("/../share/trovex");
    if (QFileInfo(installed + QStringLiteral("/system.ini")).exists())
        return withSlash(installed);
    return buildTreeShare();
}

bool SeedProgramFolder(const QString& folder, const QString& shareDir) {
    if (!QDir().mkpath(folder))
        return false;
    if (shareDir.isEmpty() || !QFileInfo(shareDir).isDir())
        return true;
    const QString base = withSlash(folder);
    const QString manifestPath = base + QLatin1String(kManifestName);
    const QHash<QString, QByteArray> shipped = readManifest(manifestPath);
    QHash<QString, QByteArray> manifest = shipped;
    bool ok = true;
    const QDir share(shareDir);
    QDirIterator it(shareDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = share.relativeFilePath(src);
        const QString dst = base + rel;
        const QByteArray now = fileHash(src);
        if (now.isEmpty()) {
            ok = false;
            continue;
        }
        if (!QFileInfo::exists(dst)) {
            if (copyShipped(src, dst))
                manifest.insert(rel, now);
            else
                ok = false;
            continue;
        }
        // The user's settings: new keys take their defaults.
        if (rel == QLatin1String("system.ini"))
            continue;
        const QByteArray mine = fileHash(dst);
        if (mine == now) {
            manifest.insert(rel, now);
            continue;
        }
        if (!mine.isEmpty() && mine == shipped.value(rel)) {
            // Untouched since it was shipped: the new one replaces it.
            if (copyShipped(src, dst))
                manifest.insert(rel, now);
            else
                ok = false;
            continue;
        }
        // Changed by the user (or shipped before the manifest): kept, the new one beside it.
        const QString beside = dst + QStringLiteral(".new");
        if (fileHash(beside) != now && !copyShipped(src, beside)) {
            ok = false;
            continue;
        }
        manifest.insert(rel, now);
    }
    if (manifest != shipped && !writeManifest(manifestPath, manifest))
        ok = false;
    return ok;
}

QString UserFolder() {
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return withSlash(data + QLatin1Char('/') + kProgramName + QLatin1Char('/') + kProgramName);
}

QString AdoptOldFolder(const QString& oldFolder, const QString& folder) {
    const QString from = withSlash(oldFolder);
    const QString to = withSlash(folder);
    if (!QFileInfo::exists(from + QStringLiteral("system.ini")))
        return to;
    QDir().mkpath(to);
    const QDir old(from);
    if (!QFileInfo::exists(to + QStringLiteral("system.ini"))) {
        // The whole old program folder moves, except the folders that live beside it there:
        // the per-user folder itself and the demo's.
        const QString self = QFileInfo(QDir::cleanPath(to)).fileName();
        bool moved = true;
        const QStringList entries =
            old.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // system.ini last: while it is still there, a cut-short move is taken up again.
        QStringList order = entries;
        order.removeAll(QStringLiteral("system.ini"));
        order.append(QStringLiteral("system.ini"));
        for (const QString& name : order) {
            if (name == self || name == QLatin1String("demo") || !entries.contains(name))
                continue;
            if (QFileInfo::exists(to + name) && name != QLatin1String("system.ini") &&
                QFileInfo(to + name).isDir() && QDir(to + name).isEmpty())
                QDir().rmdir(to + name);
            if (!QFileInfo::exists(to + name) && QDir().rename(from + name, to + name))
                continue;
            moved = false;
        }
        return moved || QFileInfo::exists(to + QStringLiteral("system.ini")) ? to : from;
    }
    // Both folders in use: the accounts only the old one has move over.
    const QDir accounts(from + QStringLiteral("account"));
    const QStringList names = accounts.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!names.isEmpty())
        QDir().mkpath(to + QStringLiteral("account"));
    for (const QString& name : names) {
        const QString target = to + QStringLiteral("account/") + name;
        if (!QFileInfo::exists(target))
            QDir().rename(accounts.filePath(name), target);
    }
    return to;
}

QString Resolve() {
    QString folder;
    const QString env = qEnvironmentVariable("TROVEX_HOME");
    if (!env.isEmpty())
        // Absolute, so that a later change of the working folder cannot move it.
        folder = QFileInfo(env).absoluteFilePath();
    else if (QFileInfo::exists(exeDir() + QStringLiteral("/system.ini")))
        return withSlash(exeDir());
    else {
        folder = UserFolder();
        folder = AdoptOldFolder(QFileInfo(QDir::cleanPath(folder)).path(), folder);
    }
    folder = withSlash(folder);
    SeedProgramFolder(folder, ShareDir());
    return folder;
}

} // namespace AppPath
