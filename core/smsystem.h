#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// General operations every subsystem uses. Further groups of operations live beside the
// subsystems that own them (datasets in store/, downloads in web/, dialogs in ui/).
namespace TSWSystem {

// The program folder, with a trailing "/": TROVEX_HOME when set; else the executable's
// folder when it holds system.ini; else the per-user data folder. A new folder is seeded
// with the shipped read-only files.
QString GetAppPath();

// Forget the resolved folder (tests that change TROVEX_HOME).
void ResetAppPath();

// Milliseconds since 1970-01-01 UTC, taking the given calendar time to be UTC+8.
int64_t DateTimeToUnixEx(const QDateTime& ADateTime);

} // namespace TSWSystem
