/*
 * Steps through a select's rows on a prepared SQLite statement and reads cells of the current row
 * in place. Opening prepares the statement, and the first successful step fixes the column types
 * that later decide how a cell becomes a QVariant. The statement pointer is the shared state: once
 * it is null, through the end of the rows, an error or a close, reads give 0, empty text or no
 * value.
 */
#include "store/swrowcursor.h"

#include "store/swconnection.h"

#include <sqlite3.h>

TSWFieldType SqliteFieldType(const char* decl, int valueType) {
    if (!decl || !*decl) {
        switch (valueType) {
        case SQLITE_INTEGER:
            return TSWFieldType::Integer;
        case SQLITE_FLOAT:
            return TSWFieldType::Real;
        case SQLITE_BLOB:
            return TSWFieldType::Blob;
        default:
            return TSWFieldType::Text;
        }
    }
    const QByteArray d = QByteArray(decl).toUpper();
    // The order decides names that match twice: "FLOATING POINT" contains "INT" and so becomes
    // Integer before "FLOA" is tried.
    if (d.contains("INT"))
        return TSWFieldType::Integer;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT"))
        return TSWFieldType::Text;
    if (d.contains("BLOB"))
        return TSWFieldType::Blob;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUM") ||
        d.contains("DEC"))
        return TSWFieldType::Real;
    return TSWFieldType::Text;
}

TSWRowCursor::~TSWRowCursor() {
    Close();
}

void TSWRowCursor::Close() {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
}

bool TSWRowCursor::Open(TSWConnection* connection, const QString& sql, const QVariantList& values) {
    // Types and error belong to the previous select, so a cursor opened again must drop them
    // before its first row.
    Close();
    FError.clear();
    FTypes.clear();
    if (!connection) {
        FError = QStringLiteral("no database");
        return false;
    }
    FStmt = connection->Prepare(sql, values);
    if (!FStmt) {
        FError = connection->LastError();
        return false;
    }
    return true;
}

bool TSWRowCursor::Next() {
    if (!FStmt)
        return false;
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) {
        // The field types are those of the first row, as a dataset opened on it takes them.
        if (FTypes.empty())
            for (int i = 0; i < sqlite3_column_count(FStmt); ++i)
                FTypes.push_back(SqliteFieldType(sqlite3_column_decltype(FStmt, i),
                                                 sqlite3_column_type(FStmt, i)));
        return true;
    }
    // The message is read through the statement's own connection handle, so this must come before
    // Close.
    if (rc != SQLITE_DONE)
        FError = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(FStmt)));
    // Closing here keeps a further Next returning false; stepping a finished statement again could
    // restart the select.
    Close();
    return false;
}

int TSWRowCursor::Column(std::string_view name) const {
    if (!FStmt)
        return -1;
    // The first exact match, else the first in another case (as the datasets find fields).
    const std::string wanted(name);
    const int n = sqlite3_column_count(FStmt);
    int other = -1;
    for (int i = 0; i < n; ++i) {
        const char* column = sqlite3_column_name(FStmt, i);
        // With columns "ID" and "id", asking for "id" gives 1, while "Id" gives 0.
        if (wanted == column)
            return i;
        if (other < 0 && sqlite3_stricmp(column, wanted.c_str()) == 0)
            other = i;
    }
    return other;
}

bool TSWRowCursor::IsNull(int col) const {
    return col < 0 || !FStmt || sqlite3_column_type(FStmt, col) == SQLITE_NULL;
}

int64_t TSWRowCursor::Int(int col) const {
    return col < 0 || !FStmt ? 0 : sqlite3_column_int64(FStmt, col);
}

double TSWRowCursor::Real(int col) const {
    return col < 0 || !FStmt ? 0 : sqlite3_column_double(FStmt, col);
}

QVariant TSWRowCursor::Value(int col) const {
    // This also keeps -1 from indexing FTypes below.
    if (IsNull(col))
        return {};
    switch (FTypes[static_cast<size_t>(col)]) {
    case TSWFieldType::Integer:
        return QVariant(static_cast<qlonglong>(Int(col)));
    case TSWFieldType::Real:
        return QVariant(Real(col));
    case TSWFieldType::Blob:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(FStmt, col)),
                                   sqlite3_column_bytes(FStmt, col)));
    case TSWFieldType::Text:
        break;
    }
    const std::string_view text = Text(col);
    return QVariant(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string_view TSWRowCursor::Text(int col) const {
    if (col < 0 || !FStmt)
        return {};
    // Text is fetched before its length, because the fetch may convert the cell and the byte count
    // must be that of the UTF-8 form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, col));
    if (!p)
        return {};
    return {p, static_cast<size_t>(sqlite3_column_bytes(FStmt, col))};
}
