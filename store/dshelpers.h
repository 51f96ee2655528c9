#pragma once

#include "core/smsystem.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>

class TSWConnection;
class TSWDataSet;

// Dataset creation, reading, writing and copying shared by the models.
namespace TSWSystem {

// Database kinds for FormatSqlDateTime, in this order.
enum TDbType { dtACS, dtXLS, dtSQL, dtORA, dtSYB, dtSqlite };

// A new dataset on the connection (not opened), reading in blocks of 40 rows, with the key
// fields (names separated by ","). Datasets are always edited in memory only: cachedUpdates
// false (write-back) is not offered and gives null, as does a null connection.
std::unique_ptr<TSWDataSet> CreateDS(TSWConnection* cnnUni, bool cachedUpdates,
                                     const QString& keyFields);

// Closes the dataset if open, opens strSql: its record count (the total when read in
// blocks), or -1 with the dataset closed. A null dataset gives -1.
int BuildDS(TSWDataSet* data, const QString& strSql);
// The same with "?" placeholders bound to the values (outside input in selects).
int BuildDS(TSWDataSet* data, const QString& strSql, const QVariantList& values);

// The value of the field in the current row; invalid (unassigned) for a null or closed
// dataset, an unknown field and NULL. Callers read invalid as 0 or "".
QVariant GetFieldValue(const TSWDataSet* data, const QString& fieldName);
// Typed forms of the same: 0 / 0.0 / "" where GetFieldValue gives invalid.
int64_t GetFieldInt64(const TSWDataSet* data, const QString& fieldName);
double GetFieldDouble(const TSWDataSet* data, const QString& fieldName);
QString GetFieldText(const TSWDataSet* data, const QString& fieldName);

// Sets the field of the current row (a browsing dataset goes into Edit; does not post). False
// when the dataset is null or closed, the field missing, or the value does not convert.
bool SetFieldValue(TSWDataSet* data, const QString& fieldName, const QVariant& value);

// Appends one row to dst filled from src's current row by field name (missing fields stay
// NULL) and posts it. False (nothing appended) when src has no current row or dst fails.
bool CloneRecord(TSWDataSet* srcDataSet, TSWDataSet* dstDataSet);
// Appends every visible row of src, from its first, to dst; leaves src at its end and dst at
// its first row; returns dst's record count, 0 when either is null or closed.
int CloneRecordSet(TSWDataSet* srcData, TSWDataSet* dstData);

// dt formatted with sFormat ("yyyy" year, "mm" month, "dd" day, "hh" hour, "nn" minute, "ss"
// second, other characters copied) as a literal of the database kind: #f# for dtACS, 'f' for
// dtSQL, dtORA and dtSqlite, "" for dtSYB and dtXLS.
QString FormatSqlDateTime(TDbType dbType, const QString& sFormat, const QDateTime& dt);

// A text as an SQL string literal: in single quotes, every single quote doubled.
QString QuotedStr(const QString& text);

} // namespace TSWSystem
