#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

class TSWDataSet;
struct sqlite3;
struct sqlite3_stmt;

// One SQLite database file. Datasets keep a pointer to the connection they were opened on,
// so the object lives as long as its owner (the driver); only the handle inside is reopened.
class TSWConnection {
public:
    TSWConnection();
    ~TSWConnection();
    TSWConnection(const TSWConnection&) = delete;
    TSWConnection& operator=(const TSWConnection&) = delete;

    // Looks at a file just opened, before anything writes to it: the reason it cannot be
    // used, empty when it can.
    using TOpenCheck = std::function<QString(TSWConnection&)>;

    // Opens (creating the file when missing), checks that its header, its schema and the first
    // page of every table read, runs `check`, and sets WAL, synchronous=NORMAL and the busy
    // timeout. A file that is not a database or fails a check is closed again untouched and
    // the result is false (LastError says why).
    bool Open(const QString& path, const TOpenCheck& check = {});
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    const QString& Path() const { return FPath; }
    sqlite3* Handle() const { return FDb; }

    // Runs one statement. With values, "?" placeholders in the shape are bound in order
    // (qint64/int/bool as integers, double as real, QByteArray as blob, invalid or null as
    // NULL, everything else as text). Rows of a select are stepped over. Trailing text after
    // the first statement (other than blanks and ";") is refused.
    bool Exec(const QString& sql, const QVariantList& values = {});

    // Prepares one statement and binds the values; null on failure (LastError says why).
    sqlite3_stmt* Prepare(const QString& sql, const QVariantList& values = {});

    // The text of the last SQLite failure on this connection.
    const QString& LastError() const { return FLastError; }
    void SetLastError(const QString& text) { FLastError = text; }

    // Milliseconds a statement waits for a lock held by another connection.
    static constexpr int BusyTimeoutMs = 5000;

    // Datasets that read a select in blocks register here; closing the connection ends
    // their reading first (they keep the rows read so far).
    void AddReader(TSWDataSet* ds);
    void RemoveReader(TSWDataSet* ds);

private:
    // A bound statement shape prepared before, reset and rebound; null when not cached.
    sqlite3_stmt* Cached(const QString& sql, const QVariantList& values);
    void ClearCache();

    // Prepared bound shapes: the models run the same few statements thousands of times in a
    // batch save, and preparing each time costs more than running them.
    static constexpr int MaxCachedStatements = 32;
    QHash<QString, sqlite3_stmt*> FCache;
    std::vector<TSWDataSet*> FReaders;
    sqlite3* FDb = nullptr;
    QString FPath;
    QString FLastError;
};
