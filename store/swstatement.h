#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <cstdint>
#include <optional>
#include <vector>

class TSWConnection;
struct sqlite3;
struct sqlite3_stmt;

// One prepared statement that a batch keeps and runs many times, its values bound straight
// from the caller's fields. Binds as TSWConnection::Exec does (a null text as an empty text).
// A failure is also the connection's LastError. Prepared again when the connection was
// reopened in between.
class TSWStatement {
public:
    TSWStatement() = default;
    ~TSWStatement();
    TSWStatement(const TSWStatement&) = delete;
    TSWStatement& operator=(const TSWStatement&) = delete;

    // True when ready on the connection's open handle (preparing it when needed).
    bool Ready(TSWConnection* connection, const QString& sql);
    void Finish();

    // Positions count from 1.
    void Int(int pos, int64_t value);
    void Real(int pos, double value);
    void Text(int pos, const QString& value);
    // Steps through the statement, then resets it and clears the values.
    bool Run();
    // Like Run, for a select: the first row's first column, nothing when there is no row
    // or the statement fails (ok tells which).
    std::optional<int64_t> RunForInt(bool& ok);

private:
    void Check(int rc);

    TSWConnection* FConnection = nullptr;
    sqlite3* FHandle = nullptr;
    sqlite3_stmt* FStmt = nullptr;
    bool FBound = true;
    // The UTF-8 of each text position, kept until the next run: no allocation per value.
    std::vector<QByteArray> FTexts;
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};
