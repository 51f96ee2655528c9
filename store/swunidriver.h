#pragma once

#include "store/swconnection.h"
#include "store/swdbdriver.h"

#include <QStringList>
#include <memory>

// The SQLite driver. Owns its connection and its cursor dataset.
class TSWUniDriver : public TSWDbDriver {
    Q_OBJECT
public:
    explicit TSWUniDriver(TSWObject* AOwner = nullptr);
    ~TSWUniDriver() override;

    void SetConnectionString(const QString& AConnectionString) override;
    QString ConnectionString() const { return FConnectionString; }
    bool Conntect() override;
    // Conntect with a check of the file before anything writes to it (see TSWConnection::Open).
    bool ConnectChecked(const TSWConnection::TOpenCheck& check);
    bool Disconnect() override;
    bool StartTransaction() override;
    bool CommitTransaction() override;
    bool RollbackTransaction() override;
    bool ExecuteCommand(const QString& ACommandText) override;
    bool ExecuteCommand(const QString& AShape, const QVariantList& AValues) override;
    bool ExecuteProcedure(const QString& AProcName, const QVariant& Parameters) override;
    std::unique_ptr<TSWDataSet> Query(const QString& ASql, bool cachedUpdate,
                                      const QString& keyFields) override;
    int Query(const QString& ASql, TSWDataSet* DataSet) override;
    bool UpdateBlobField(const QString& TableName, const QString& KeyFieldName,
                         const QVariant& KeyValue, const QString& BlobFieldName,
                         QIODevice* Buffer) override;
    bool ExtractBlobField(const QString& TableName, const QString& KeyFieldName,
                          const QVariant& KeyValue, const QString& BlobFieldName,
                          QIODevice* Buffer) override;
    int BuildDS(const QString& ASql) override;
    bool CloseDS() override;
    bool MoveNext() override;
    const TSWFieldDef* GetField(const QString& fieldName) override;
    QVariant GetFieldValue(const QString& fieldName) override;
    bool AppendTable(const QString& TableName, const QString& KeyFieldName) override;
    bool DeleteTable(const QString& TableName) override;
    bool AppendField(const QString& TableName, const QString& FieldName, int DataType) override;
    bool DeleteField(const QString& TableName, const QString& FieldName) override;
    bool FieldExists(const QString& TableName, const QString& FieldName) override;

    // The connection models open their own datasets on (TSWSystem::CreateDS).
    TSWConnection* GetConnection() const { return FConnection.get(); }
    bool IsConnected() const;
    // Text of the last database failure (FLastError is left to the screens).
    QString LastDbError() const;

    // Folder that holds "template/createdb.sql"; defaults to TSWSystem::GetAppPath().
    void SetProgramFolder(const QString& folder);
    QString ProgramFolder() const;

    // Runs the template script on the open connection; stops at the first failing statement.
    bool InitDatabase();
    // Creates a new account database at the full path from the template. An existing file is
    // never touched (true). The script runs on a sibling temporary file that is renamed into
    // place only when every statement succeeded, so a failure or a crash leaves no data.db.
    bool CreateDataBase(const QString& database);

    // How the template text splits into statements: comments ("--" to the end of the line)
    // removed, split at every ";", trimmed, empty pieces dropped.
    static QStringList SplitScript(const QString& script);

private:
    QString FConnectionString;
    std::unique_ptr<TSWConnection> FConnection;
    std::unique_ptr<TSWDataSet> FDataSet;
    QString FProgramFolder;
};
