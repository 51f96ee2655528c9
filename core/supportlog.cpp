/*
 * Appends events to a log file through a raw descriptor, and a backtrace when a fatal signal
 * arrives. Open sets the path, level and descriptor; Write then filters by level, rotates a file
 * that has grown too large, masks the text and appends one line. They share this state under
 * gLock, but the crash handler reads gFd without it, because a signal handler must not wait for a
 * mutex. With no log open, the handler writes nothing and just passes the signal on.
 */
#include "core/supportlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace SupportLog {

namespace {

// Not recursive: rotateLocked relies on its caller holding it and must not lock again.
QMutex gLock;
QString gPath;
TLevel gLevel = TLevel::Off;
// Kept for the crash handler, which may only use async-signal-safe calls.
volatile sig_atomic_t gFd = -1;

const char* levelName(TLevel level) {
    switch (level) {
    case TLevel::Error:
        return "error";
    case TLevel::Info:
        return "info";
    case TLevel::Debug:
        return "debug";
    case TLevel::Off:
        break;
    }
    return "off";
}

// O_CLOEXEC keeps the descriptor from programs started by this one. Mode 0600 counts only when the
// file is created; an existing file keeps its own.
int openFd(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                  0600);
}

// trovex.log.2 -> .3, .1 -> .2, trovex.log -> .1; the oldest is dropped.
void rotateLocked() {
    // Tested before a line is written, so a file may pass the limit by its last line.
    if (QFileInfo(gPath).size() < kRotateBytes)
        return;
    const auto numbered = [](int n) { return gPath + QLatin1Char('.') + QString::number(n); };
    // QFile::rename does not overwrite, so the oldest goes first and the loop runs downwards, each
    // step freeing the name the next one needs.
    QFile::remove(numbered(kKeptFiles));
    for (int n = kKeptFiles - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    if (gFd >= 0)
        ::close(gFd);
    QFile::rename(gPath, numbered(1));
    // If this fails, gFd is -1: Write drops its line, and logging stays off until the next Open.
    gFd = openFd(gPath);
}

void crashHandler(int sig) {
    const int fd = gFd;
    if (fd >= 0) {
        static const char head[] = "fatal signal ";
        (void)!::write(fd, head, sizeof head - 1);
        const char* name = strsignal(sig); // not listed as safe, but only reads a table
        (void)!::write(fd, name, std::strlen(name));
        (void)!::write(fd, "; backtrace:\n", 13);
        void* frames[32];
        const int n = backtrace(frames, 32);
        // Writes straight to the descriptor, where backtrace_symbols would call malloc, which may
        // be unusable after a crash.
        backtrace_symbols_fd(frames, n, fd);
    }
    // Without the default action back in place, the raised signal would enter this handler again.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

QString DefaultPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Trovex/trovex.log");
}

TLevel LevelFromText(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"off")
        return TLevel::Off;
    if (t == u"error")
        return TLevel::Error;
    if (t == u"debug")
        return TLevel::Debug;
    return TLevel::Info;
}

bool Open(const QString& path, TLevel level) {
    QMutexLocker lock(&gLock);
    if (gFd >= 0)
        ::close(gFd);
    gFd = -1;
    gPath = path;
    gLevel = level;
    // Off counts as success although no folder or file is made; IsOpen() then says false.
    if (level == TLevel::Off)
        return true;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    gFd = openFd(path);
    return gFd >= 0;
}

void Close() {
    QMutexLocker lock(&gLock);
    if (gFd >= 0)
        ::close(gFd);
    gFd = -1;
    gLevel = TLevel::Off;
}

bool IsOpen() {
    QMutexLocker lock(&gLock);
    return gFd >= 0;
}

QString Masked(QString text) {
    // name=value, name: value and "name":"value" of anything that names a secret.
    static const QRegularExpression secret(
        QStringLiteral(R"((\"?\b[A-Za-z_]*(?:pass(?:word)?|pwd|secret|token|sign(?:ature)?|)"
                       R"(sessionkey|session_key|sn|key)\b\"?\s*[:=]\s*)(\"[^\"]*\"|[^\s&,;}]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Group 1 keeps the name and separator: token=abc&page=2 becomes token=***&page=2. A name need
    // only end in one of the words, so appkey=1 is masked but keyboard=1 is not.
    text.replace(secret, QStringLiteral("\\1***"));
    return text;
}

void Write(TLevel level, const QString& area, const QString& text) {
    QMutexLocker lock(&gLock);
    // Relies on the order of TLevel: at Info, Error and Info pass and Debug is dropped.
    if (gFd < 0 || level == TLevel::Off || static_cast<int>(level) > static_cast<int>(gLevel))
        return;
    rotateLocked();
    if (gFd < 0)
        return;
    QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                   QLatin1String(levelName(level)) + QLatin1Char(' ') + area +
                   QStringLiteral(": ") + Masked(text);
    // Keeps one event on one line, even when the text has several.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8() + '\n';
    (void)!::write(gFd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void InstallCrashHandler() {
    // The backtrace functions load their library on first use: not inside a handler.
    void* warm[1];
    backtrace(warm, 1);
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, crashHandler);
}

} // namespace SupportLog
