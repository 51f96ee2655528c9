#pragma once

#include <QString>

// The log for support: $XDG_STATE_HOME/Trovex/trovex.log (~/.local/state/Trovex/trovex.log),
// rotated at 1 MiB with three older files kept (trovex.log.1 to .3). It says what was
// tried and how it ended (crawls, service requests), never a password, key, signature or
// session key: callers pass names and codes, and values of such names are masked anyway.
// Thread-safe; writes nothing until Open.
namespace SupportLog {

enum class TLevel { Off, Error, Info, Debug };

inline constexpr qint64 kRotateBytes = 1024 * 1024;
inline constexpr int kKeptFiles = 3;

QString DefaultPath();

// "off", "error", "info" (the default for anything else) or "debug": [sys] loglevel.
TLevel LevelFromText(const QString& text);

// Starts writing to `path` (created with its folder) at `level`; false when it cannot.
bool Open(const QString& path, TLevel level);
void Close();
bool IsOpen();

void Write(TLevel level, const QString& area, const QString& text);
inline void Error(const QString& area, const QString& text) {
    Write(TLevel::Error, area, text);
}
inline void Info(const QString& area, const QString& text) {
    Write(TLevel::Info, area, text);
}

// The text with the value of every secret-looking name=value or "name":"value" pair masked.
QString Masked(QString text);

// A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes a short backtrace into the
// open log, then ends the program as the signal would.
void InstallCrashHandler();

} // namespace SupportLog
