#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// A small file system of the test's own: a tmpfs (64 KiB unless told) mounted on a temporary
// folder, to be filled up (a full disk) or remounted read-only. Needs root (the test machines and
// CI run as root); elsewhere Ready() is false and SkipReason() says why, for GTEST_SKIP.
class TTinyFs {
public:
    explicit TTinyFs(const char* size = "64k") : FOptions(QByteArray("size=") + size) {
        if (::geteuid() != 0) {
            FSkip = QStringLiteral("needs root to mount a small tmpfs; skipped");
            return;
        }
        if (!FDir.isValid()) {
            FSkip = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray where = QFile::encodeName(FDir.path());
        const QByteArray options = FOptions + ",mode=0777";
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) != 0) {
            FSkip = QStringLiteral("cannot mount a tmpfs (%1); skipped")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        FMounted = true;
    }
    ~TTinyFs() {
        if (FMounted)
            ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
    TTinyFs(const TTinyFs&) = delete;
    TTinyFs& operator=(const TTinyFs&) = delete;

    bool Ready() const { return FMounted; }
    std::string SkipReason() const { return FSkip.toStdString(); }
    QString Path() const { return FDir.path(); }
    QString FilePath(const QString& name) const { return QDir(FDir.path()).filePath(name); }

    // Takes every free block, so that the next write fails with "No space left on device".
    bool Fill() {
        QFile filler(FilePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::Append))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // What is left is smaller than a block: take it byte by byte.
        while (filler.write("x", 1) == 1 && filler.flush()) {
        }
        return true;
    }
    // Gives the space back.
    void Empty() { QFile::remove(FilePath(QStringLiteral(".filler"))); }

    bool RemountReadOnly(bool readOnly) {
        const QByteArray where = QFile::encodeName(FDir.path());
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", where.constData(), "tmpfs", flags, FOptions.constData()) == 0;
    }

private:
    QByteArray FOptions;
    QTemporaryDir FDir;
    QString FSkip;
    bool FMounted = false;
};
