#pragma once

#include "core/swobject.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

class QIODevice;
class TSWConnection;
class TSWDataSet;
struct TSWFieldDef;

// The database driver interface the models persist through. Every operation reports failure by
// its result (false, -1, null) and never throws.
class TSWDbDriver : public TSWObject {
    Q_OBJECT
public:
    explicit TSWDbDriver(TSWObject* AOwner = nullptr) : TSWObject(AOwner) {}
    ~TSWDbDriver() override = default;

    // Stores the database file path; does not connect.
    virtual void SetConnectionString(const QString& AConnectionString) = 0;
    // Connects to the file of the connection string (the file is created when missing).
    virtual bool Conntect() = 0;
    virtual bool Disconnect() = 0;
    virtual bool StartTransaction() = 0;
    // A failing commit is rolled back and reported as false.
    virtual bool CommitTransaction() = 0;
    virtual bool RollbackTransaction() = 0;
    // Executes one finished SQL statement. Only for text we generate ourselves (numbers, the
    // template script): values that came from outside go through the bound form below.
    virtual bool ExecuteCommand(const QString& ACommandText) = 0;
    // Executes one statement whose "?" placeholders are bound to the values in order.
    virtual bool ExecuteCommand(const QString& AShape, const QVariantList& AValues) = 0;
    // No stored procedures in SQLite: always false.
    virtual bool ExecuteProcedure(const QString& AProcName, const QVariant& Parameters) = 0;
    // A new in-memory dataset on the connection, opened on ASql; the caller owns it.
    virtual std::unique_ptr<TSWDataSet> Query(const QString& ASql, bool cachedUpdate,
                                              const QString& keyFields) = 0;
    // Attaches the caller's dataset to the connection and opens ASql in it: record count, or
    // -1 on failure.
    virtual int Query(const QString& ASql, TSWDataSet* DataSet) = 0;
    // Replaces / appends the blob of the first row where KeyFieldName = KeyValue. KeyValue is
    // bound as a parameter (no quoting by the caller); table and field names must be plain
    // identifiers.
    virtual bool UpdateBlobField(const QString& TableName, const QString& KeyFieldName,
                                 const QVariant& KeyValue, const QString& BlobFieldName,
                                 QIODevice* Buffer) = 0;
    virtual bool ExtractBlobField(const QString& TableName, const QString& KeyFieldName,
                                  const QVariant& KeyValue, const QString& BlobFieldName,
                                  QIODevice* Buffer) = 0;
    // The driver's own cursor: n := BuildDS(sql); n times GetFieldValue ... MoveNext; CloseDS.
    // All rows are read at open, so n is exact; -1 means the select failed.
    virtual int BuildDS(const QString& ASql) = 0;
    virtual bool CloseDS() = 0;
    // False when the cursor is closed; true also when it already stands past the last row.
    virtual bool MoveNext() = 0;
    // The cursor's field of that name, or null.
    virtual const TSWFieldDef* GetField(const QString& fieldName) = 0;
    // Invalid QVariant when the cursor is closed, the field is unknown or the value is NULL.
    virtual QVariant GetFieldValue(const QString& fieldName) = 0;
    // Schema operations are not offered: all do nothing and return false.
    virtual bool AppendTable(const QString& TableName, const QString& KeyFieldName) = 0;
    virtual bool DeleteTable(const QString& TableName) = 0;
    virtual bool AppendField(const QString& TableName, const QString& FieldName, int DataType) = 0;
    virtual bool DeleteField(const QString& TableName, const QString& FieldName) = 0;
    virtual bool FieldExists(const QString& TableName, const QString& FieldName) = 0;
};
