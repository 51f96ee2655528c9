#include "core/smsystem.h"

#include "core/apppath.h"

#include <QMutex>

namespace TSWSystem {

namespace {
QMutex gPathLock;
QString gAppPath;
} // namespace

QString GetAppPath() {
    QMutexLocker lock(&gPathLock);
    if (gAppPath.isEmpty())
        gAppPath = AppPath::Resolve();
    return gAppPath;
}

void ResetAppPath() {
    QMutexLocker lock(&gPathLock);
    gAppPath.clear();
}

int64_t DateTimeToUnixEx(const QDateTime& ADateTime) {
    // Read the calendar time as if it were UTC, then shift by the fixed UTC+8 zone.
    const QDateTime plain(ADateTime.date(), ADateTime.time(), Qt::UTC);
    const int64_t ms = plain.toMSecsSinceEpoch();
    const int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return (s - 28800) * 1000 + ADateTime.time().msec();
}

} // namespace TSWSystem
