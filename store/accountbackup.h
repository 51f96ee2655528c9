#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class QThread;

// Copies of an account database in account/<name>/backups/data-yyyyMMdd-hhmmss.db: made with
// SQLite's online backup API on a connection of their own (a live database is never copied
// as a file), each checked whole with "PRAGMA quick_check", the last 7 daily and 4 weekly
// kept, and a copy put back in place of the database with the current one moved aside.
namespace TAccountBackup {

// <folder of dbPath>/backups/
QString Folder(const QString& dbPath);
// data-yyyyMMdd-hhmmss.db
QString FileName(const QDateTime& when);
// The time in a copy's file name; nothing for another name.
std::optional<QDateTime> TimeOf(const QString& fileName);

// Copies the database at dbPath to Folder(dbPath) + FileName(when), then checks the copy.
// A copy that fails the check is removed. The copy's path, or nothing (error says why).
std::optional<QString> Make(const QString& dbPath, const QDateTime& when, QString* error);

// Of the copies' times, those kept: the newest of each of the 7 newest days that have a copy,
// and the newest of each of the 4 newest weeks (ISO weeks) that have one.
QVector<QDateTime> Keep(const QVector<QDateTime>& copies);
// Removes the copies Keep does not keep; the names removed.
QStringList Rotate(const QString& dbPath);

// Whether a copy was made on `day`.
bool HasCopyOf(const QString& dbPath, const QDate& day);
// Make and Rotate when no copy was made today. Nothing when none was due; else the result
// of Make (error set on failure).
std::optional<QString> DailyIfDue(const QString& dbPath, const QDateTime& now, QString* error,
                                  bool* due = nullptr);

struct TCopyInfo {
    QString path;
    QDateTime when;
    qint64 peers = -1; // -1: the copy could not be read
    qint64 customers = -1;
};
// The copies, newest first, with their peer and customer counts.
QVector<TCopyInfo> List(const QString& dbPath);

// The name the current database is moved to by a restore: data.db.before-restore-<stamp>.
QString AsideName(const QString& dbPath, const QDateTime& when);
// Moves the database file and its -wal and -shm files to `aside` (+ the same suffixes). On
// failure what was moved is moved back and error says why. Nothing is deleted.
bool MoveAside(const QString& dbPath, const QString& aside, QString* error);

// Puts the copy in place of the database at dbPath: the copy is checked first, the current
// database (when there is one) is moved to AsideName(dbPath, when), and the copy's pages are
// written to a new dbPath. The caller has closed its connection and reconnects afterwards.
// On failure the current database is back in place (error says why); `aside` gets the name
// it was moved to.
bool Restore(const QString& dbPath, const QString& copy, const QDateTime& when, QString* aside,
             QString* error);

// The whole-file check of a database file that no one writes: empty when it passed, else why.
QString Check(const QString& path);

} // namespace TAccountBackup

// The daily copy (or a copy now) on a worker thread with its own connection, so that the
// window never waits for it. Finished comes on the thread that started the job.
class TBackupJob : public QObject {
    Q_OBJECT
public:
    explicit TBackupJob(QObject* parent = nullptr);
    ~TBackupJob() override; // waits for a copy under way

    // daily: only when no copy was made today. False when a job is under way.
    bool Start(const QString& dbPath, const QDateTime& now, bool daily);
    bool Running() const { return FThread != nullptr; }
    // Blocks until the job under way ended (tests, shutdown).
    void Wait();

Q_SIGNALS:
    // made: a copy was written and passed the check (path set); error: it failed (the bad
    // copy is removed). Neither: a daily copy was not due.
    void Finished(bool made, const QString& path, const QString& error);

private:
    QThread* FThread = nullptr;
    int FJob = 0; // the job the thread runs; a later Start may follow a Wait
};
