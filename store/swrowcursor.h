#pragma once

#include "store/swdataset.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <string_view>
#include <vector>

class TSWConnection;

// The dataset field type of a select's column: by its declared type, else by the value.
TSWFieldType SqliteFieldType(const char* decl, int valueType);
struct sqlite3_stmt;

// The rows of one select, stepped one at a time from a prepared statement: only the current
// row is held, so a select of any size reads in the same memory. Cells are read as the
// datasets read them (sqlite3's own conversions; NULL as 0 or empty text); a text stays valid
// until the next step.
class TSWRowCursor {
public:
    TSWRowCursor() = default;
    ~TSWRowCursor();
    TSWRowCursor(const TSWRowCursor&) = delete;
    TSWRowCursor& operator=(const TSWRowCursor&) = delete;

    // Prepares the select with its "?" values bound; false with Error() when it cannot.
    bool Open(TSWConnection* connection, const QString& sql, const QVariantList& values = {});
    // Steps to the next row: false after the last one, or on a failure (Failed() tells).
    bool Next();
    bool Failed() const { return !FError.isEmpty(); }
    const QString& Error() const { return FError; }

    // The position of a column of the select by name, -1 when it has none; reading -1 gives
    // 0 or empty text.
    int Column(std::string_view name) const;
    bool IsNull(int col) const;
    int64_t Int(int col) const;
    double Real(int col) const;
    std::string_view Text(int col) const; // UTF-8
    // The cell as a dataset holds it (the column's declared type, else the type of its value
    // in the first row; NULL as no value).
    QVariant Value(int col) const;

private:
    void Close();

    sqlite3_stmt* FStmt = nullptr;
    QString FError;
    std::vector<TSWFieldType> FTypes;
};
