/*
 * Copies a live SQLite database into a dated file in a backups folder, thins out old copies, and
 * puts a chosen copy back in place of the database. Make and Restore both fill a side file and
 * rename it as their last file step, so a half-written file never carries a final name. The time
 * of a copy is kept in its file name alone: Copies reads it back through TimeOf, and rotation, the
 * daily check and the listing build on that. TBackupJob runs the copying on a worker thread and
 * returns the result by a queued call.
 */
#include "store/accountbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>

namespace TAccountBackup {

namespace {

// Used both to write and to parse names, and the pattern in TimeOf expects the same shape. With
// another format the copies already on disk would no longer be recognised, listed or rotated.
const QString kStamp = QStringLiteral("yyyyMMdd-hhmmss");
constexpr int KeepDays = 7;
constexpr int KeepWeeks = 4;

// A null handle is what sqlite3_open_v2 leaves when it could not allocate one, so there is no
// connection to ask for a message.
QString ErrorOf(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// SQLITE_OPEN_NOMUTEX means a connection may be used by one thread at a time; the functions here
// open, use and close their own.
sqlite3* OpenFile(const QString& path, int flags, QString* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error)
            *error = ErrorOf(db);
        // A failed open can still leave a handle that must be closed. Its message is read first,
        // because the text belongs to the handle.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Every page of `from` into `to` in one step: one read transaction, so a writer on another
// connection (WAL) neither waits nor makes the copy start over.
bool CopyPages(sqlite3* from, sqlite3* to, QString* error) {
    // SQLite records a failed init on the destination connection, hence the message from `to`.
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        if (error)
            *error = ErrorOf(to);
        return false;
    }
    int rc;
    // -1 asks for all remaining pages in one call. Busy and locked are passing states and are
    // tried again after 50 ms; of the results that end the loop, only SQLITE_DONE means a whole
    // copy.
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED)
        sqlite3_sleep(50);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    // Finishing the backup can itself leave an error on the destination, so its code is read once
    // more after the steps succeeded.
    const int done = sqlite3_errcode(to);
    if (done != SQLITE_OK) {
        if (error)
            *error = ErrorOf(to);
        return false;
    }
    return true;
}

// Returns an empty text when the check passed. A sound database gives the single row "ok";
// otherwise the first row describes a problem and becomes the reason.
QString QuickCheck(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    QString why;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) {
        why = ErrorOf(db);
    } else if (sqlite3_step(stmt) != SQLITE_ROW) {
        why = ErrorOf(db);
    } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!text || qstrcmp(text, "ok") != 0)
            why = QStringLiteral("integrity check failed: ") + QString::fromUtf8(text ? text : "");
    }
    sqlite3_finalize(stmt);
    return why;
}

// -1 stands for a failed query, which keeps it apart from a real count of 0: a copy without the
// table gives -1, one with an empty table gives 0.
qint64 Count(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

// The empty suffix is the database file itself. The side files go too, because SQLite could take a
// leftover journal as belonging to a new file of the same name.
void RemoveWithSides(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The wildcard is only a coarse filter: "data-old.db" passes it and is then dropped by TimeOf,
// while a ".part" file does not even match.
QVector<QPair<QDateTime, QString>> Copies(const QString& dbPath) {
    QVector<QPair<QDateTime, QString>> copies;
    const QDir dir(Folder(dbPath));
    for (const QString& name : dir.entryList({QStringLiteral("data-*.db")}, QDir::Files))
        if (const auto when = TimeOf(name))
            copies.append({*when, dir.filePath(name)});
    std::sort(copies.begin(), copies.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    return copies;
}

} // namespace

QString Folder(const QString& dbPath) {
    return QFileInfo(dbPath).absolutePath() + QStringLiteral("/backups/");
}

QString FileName(const QDateTime& when) {
    return QStringLiteral("data-") + when.toString(kStamp) + QStringLiteral(".db");
}

// The pattern fixes the shape and the conversion tests the values: "data-20241399-000000.db" has
// the right digits but no such month, so it gives nothing.
std::optional<QDateTime> TimeOf(const QString& fileName) {
    static const QRegularExpression shape(QStringLiteral("^data-(\\d{8}-\\d{6})\\.db$"));
    const auto m = shape.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(m.captured(1), kStamp);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

QString Check(const QString& path) {
    QString error;
    sqlite3* db = OpenFile(path, SQLITE_OPEN_READONLY, &error);
    if (!db)
        return error;
    error = QuickCheck(db);
    sqlite3_close(db);
    return error;
}

// Names have a resolution of one second, so a second copy made for the same second replaces the
// first.
std::optional<QString> Make(const QString& dbPath, const QDateTime& when, QString* error) {
    QString why;
    auto fail = [&](const QString& text) -> std::optional<QString> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (!QFileInfo::exists(dbPath))
        return fail(QStringLiteral("%1 does not exist").arg(dbPath));
    if (!QDir().mkpath(Folder(dbPath)))
        return fail(QStringLiteral("cannot create %1").arg(Folder(dbPath)));
    const QString path = Folder(dbPath) + FileName(when);
    // Written beside its name and renamed only when whole and checked: a listing never shows
    // half a copy.
    const QString part = path + QStringLiteral(".part");
    // An interrupted earlier run may have left these files, and the copy must start from an empty
    // one.
    RemoveWithSides(part);
    sqlite3* from = OpenFile(dbPath, SQLITE_OPEN_READONLY, &why);
    if (!from)
        return fail(why);
    sqlite3* to = OpenFile(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why);
    bool ok = to && CopyPages(from, to, &why);
    sqlite3_close(from);
    if (ok)
        why = QuickCheck(to);
    // Closed before the rename, so that no connection still holds the file under its old name.
    // Closing null, after a failed open, does nothing.
    sqlite3_close(to);
    ok = ok && why.isEmpty();
    if (ok) {
        // QFile::rename does not overwrite an existing file.
        QFile::remove(path);
        ok = QFile::rename(part, path);
        if (!ok)
            why = QStringLiteral("cannot rename %1 to %2").arg(part, path);
    }
    if (!ok) {
        RemoveWithSides(part);
        return fail(why);
    }
    return path;
}

// With daily copies from 1 to 10 January 2024, the days 10 back to 4 fill the seven day places.
// The 3rd, 2nd and 1st go, as their week is already represented by the 7th. A copy of 31 December
// 2023 would stay as the newest of a third week.
QVector<QDateTime> Keep(const QVector<QDateTime>& copies) {
    QVector<QDateTime> sorted = copies;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QVector<QDateTime> kept;
    QList<QDate> days;
    QList<QPair<int, int>> weeks;
    for (const QDateTime& when : sorted) {
        bool keep = false;
        const QDate day = when.date();
        // The times run from newest to oldest, so the first one met for a day is that day's
        // newest. The same copy may also take a week's place below.
        if (!days.contains(day) && days.size() < KeepDays) {
            days.append(day);
            keep = true;
        }
        // The year is that of the ISO week, not of the date: 30 December 2024 belongs to week 1 of
        // 2025. Comparing week numbers alone would merge weeks of different years.
        int year = 0;
        const int week = day.weekNumber(&year);
        if (!weeks.contains(QPair<int, int>(year, week)) && weeks.size() < KeepWeeks) {
            weeks.append({year, week});
            keep = true;
        }
        if (keep)
            kept.append(when);
    }
    return kept;
}

// A file that cannot be deleted is left out of the result and is tried again at the next rotation.
QStringList Rotate(const QString& dbPath) {
    const auto copies = Copies(dbPath);
    QVector<QDateTime> times;
    for (const auto& c : copies)
        times.append(c.first);
    const QVector<QDateTime> kept = Keep(times);
    QStringList removed;
    for (const auto& [when, path] : copies)
        if (!kept.contains(when) && QFile::remove(path))
            removed.append(QFileInfo(path).fileName());
    return removed;
}

// Goes by file names, so a copy made by hand today also counts and makes the daily one not due.
bool HasCopyOf(const QString& dbPath, const QDate& day) {
    const auto copies = Copies(dbPath);
    return std::any_of(copies.begin(), copies.end(),
                       [&](const auto& c) { return c.first.date() == day; });
}

// An empty result means either not due or failed; `due` tells the two apart.
std::optional<QString> DailyIfDue(const QString& dbPath, const QDateTime& now, QString* error,
                                  bool* due) {
    const bool isDue = !HasCopyOf(dbPath, now.date());
    if (due)
        *due = isDue;
    if (!isDue)
        return std::nullopt;
    auto made = Make(dbPath, now, error);
    // Runs after Make, so that the new copy takes its place among those counted.
    Rotate(dbPath);
    return made;
}

// A copy that cannot be opened is still listed, with both counts left at -1.
QVector<TCopyInfo> List(const QString& dbPath) {
    QVector<TCopyInfo> list;
    for (const auto& [when, path] : Copies(dbPath)) {
        TCopyInfo info;
        info.path = path;
        info.when = when;
        if (sqlite3* db = OpenFile(path, SQLITE_OPEN_READONLY, nullptr)) {
            info.peers = Count(db, "select count(*) from shop_base");
            info.customers = Count(db, "select count(*) from customer_base");
            sqlite3_close(db);
        }
        list.append(info);
    }
    return list;
}

// The name lies beside the database and not in the backups folder, so rotation never sees it.
QString AsideName(const QString& dbPath, const QDateTime& when) {
    return dbPath + QStringLiteral(".before-restore-") + when.toString(kStamp);
}

bool MoveAside(const QString& dbPath, const QString& aside, QString* error) {
    if (QFileInfo::exists(aside)) {
        if (error)
            *error = QStringLiteral("%1 已存在").arg(aside);
        return false;
    }
    QList<QPair<QString, QString>> moved;
    // The -wal file can hold committed changes not yet in the main file, so leaving it behind
    // would lose them. Side files that do not exist are skipped.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString from = dbPath + QLatin1String(suffix);
        const QString to = aside + QLatin1String(suffix);
        if (!QFileInfo::exists(from))
            continue;
        if (!QFile::rename(from, to)) {
            if (error)
                *error = QStringLiteral("无法将 %1 改名为 %2").arg(from, to);
            for (const auto& [a, b] : moved)
                QFile::rename(b, a);
            return false;
        }
        moved.append({from, to});
    }
    return true;
}

// The order matters: check the copy, build the new file, move the current database aside, then
// rename. The current database is not touched until a complete replacement exists.
bool Restore(const QString& dbPath, const QString& copy, const QDateTime& when, QString* aside,
             QString* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QFileInfo(copy).isFile())
        return fail(QStringLiteral("%1 does not exist").arg(copy));
    if (const QString bad = Check(copy); !bad.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(copy, bad));
    // Built beside data.db first, so that a failure leaves the current database in place.
    const QString part = dbPath + QStringLiteral(".restoring");
    RemoveWithSides(part);
    QString why;
    sqlite3* from = OpenFile(copy, SQLITE_OPEN_READONLY, &why);
    if (!from)
        return fail(why);
    sqlite3* to = OpenFile(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why);
    const bool copied = to && CopyPages(from, to, &why);
    sqlite3_close(from);
    sqlite3_close(to);
    if (!copied) {
        RemoveWithSides(part);
        return fail(why);
    }
    const QString asidePath = AsideName(dbPath, when);
    // Taking the old -wal and -shm away as well keeps SQLite from applying the old log to the
    // restored file. Without a current database, `aside` is left unchanged.
    if (QFileInfo::exists(dbPath)) {
        if (!MoveAside(dbPath, asidePath, &why)) {
            RemoveWithSides(part);
            return fail(why);
        }
        if (aside)
            *aside = asidePath;
    }
    if (!QFile::rename(part, dbPath)) {
        RemoveWithSides(part);
        QString back;
        // Moves the old files back under their own names. If there was no database before, nothing
        // lies under asidePath and the call moves nothing.
        MoveAside(asidePath, dbPath, &back);
        return fail(QStringLiteral("cannot rename %1 to %2").arg(part, dbPath));
    }
    return true;
}

} // namespace TAccountBackup

TBackupJob::TBackupJob(QObject* parent) : QObject(parent) {}

// The worker uses `this`, so the object must outlive it.
TBackupJob::~TBackupJob() {
    Wait();
}

// Returns once the worker has ended, but its Finished still comes later through the event loop.
// With FThread null, that queued call skips the deletion and just emits.
void TBackupJob::Wait() {
    if (FThread) {
        FThread->wait();
        // Its Finished was queued to us; the thread object goes here.
        delete FThread;
        FThread = nullptr;
    }
}

// A job counts as under way until its queued call has run or Wait was called, even if the worker
// has already ended.
bool TBackupJob::Start(const QString& dbPath, const QDateTime& now, bool daily) {
    if (FThread)
        return false;
    // The worker touches only files and its own connections, never the caller's.
    const int job = ++FJob;
    FThread = QThread::create([this, job, dbPath, now, daily] {
        QString error;
        bool due = true;
        std::optional<QString> made;
        if (daily) {
            made = TAccountBackup::DailyIfDue(dbPath, now, &error, &due);
        } else {
            made = TAccountBackup::Make(dbPath, now, &error);
            TAccountBackup::Rotate(dbPath);
        }
        const bool ok = made.has_value();
        const QString path = made.value_or(QString());
        if (!due)
            error.clear();
        QMetaObject::invokeMethod(
            this,
            [this, job, ok, path, error] {
                if (FThread && job == FJob) {
                    // The call was queued from inside the thread's function, which may still be
                    // returning, and a running QThread must not be destroyed.
                    FThread->wait();
                    delete FThread;
                    // Cleared before the signal, so a slot of Finished can start the next job.
                    FThread = nullptr;
                }
                Q_EMIT Finished(ok, path, error);
            },
            Qt::QueuedConnection);
    });
    FThread->start();
    return true;
}
