/*
 * Runs SQL on one SQLite connection and serves results in two ways: through a built-in read-only
 * dataset that BuildDS fills and MoveNext steps, or through separate datasets from Query. Opening
 * and closing go through ConnectChecked and Disconnect, which close the built-in dataset before
 * the connection it works on. The last part builds a new database from a script template, reusing
 * the same connection for the work, so CreateDataBase ends whatever session was open.
 */
#include "store/swunidriver.h"

#include "core/smsystem.h"
#include "core/swregex.h"
#include "store/dshelpers.h"
#include "store/swconnection.h"
#include "store/swdataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <sqlite3.h>

namespace {

// Table and column names cannot be bound as SQL parameters, so the two blob methods check them
// here before joining them into the statement. Names such as "1x" or "a b" are refused.
bool PlainIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Cuts every character up to code 32 from both ends, which covers blanks, tabs and line ends.
// Wider Unicode blanks stay, unlike with QString::trimmed.
QString TrimControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// The template's text: a byte-order mark decides; else UTF-8 when it decodes cleanly, else GBK.
QString DecodeScript(const QByteArray& bytes) {
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*bom);
        return dec.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    // hasError reports on the decode just done, so it must be asked afterwards. When Qt offers no
    // GBK decoder, the UTF-8 reading is returned with its replacement characters.
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    return gbk.isValid() ? QString(gbk.decode(bytes)) : text;
}

// The companion files go too: SQLite could take a leftover journal or WAL for part of a new
// database with the same name.
void RemoveDbFiles(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

TSWUniDriver::TSWUniDriver(TSWObject* AOwner)
    : TSWDbDriver(AOwner), FConnection(std::make_unique<TSWConnection>()) {
    FDataSet = TSWSystem::CreateDS(FConnection.get(), true, QString());
    FDataSet->SetFetchAll(true);
    FDataSet->SetReadOnly(true);
}

TSWUniDriver::~TSWUniDriver() {
    // The dataset works on the connection, so it has to go before the connection closes.
    FDataSet.reset();
    FConnection->Close();
}

void TSWUniDriver::SetConnectionString(const QString& AConnectionString) {
    FConnectionString = AConnectionString;
}

bool TSWUniDriver::Conntect() {
    return ConnectChecked({});
}

// The old session is closed before anything is checked, so a failed attempt, even one with an
// empty connection string, leaves the driver disconnected.
bool TSWUniDriver::ConnectChecked(const TSWConnection::TOpenCheck& check) {
    FDataSet->Close();
    FConnection->Close();
    if (FConnectionString.isEmpty())
        return false;
    return FConnection->Open(FConnectionString, check);
}

bool TSWUniDriver::Disconnect() {
    FDataSet->Close();
    FConnection->Close();
    return true;
}

bool TSWUniDriver::IsConnected() const {
    return FConnection->IsOpen();
}

QString TSWUniDriver::LastDbError() const {
    return FConnection->LastError();
}

bool TSWUniDriver::StartTransaction() {
    return FConnection->Exec(QStringLiteral("BEGIN"));
}

bool TSWUniDriver::CommitTransaction() {
    if (FConnection->Exec(QStringLiteral("COMMIT")))
        return true;
    // A COMMIT that fails, for instance because the database is busy, can leave the transaction
    // open; autocommit is 0 in that case. Rolling back lets the next BEGIN work. The result stays
    // false, because the changes were not stored.
    if (FConnection->IsOpen() && !sqlite3_get_autocommit(FConnection->Handle()))
        FConnection->Exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool TSWUniDriver::RollbackTransaction() {
    return FConnection->Exec(QStringLiteral("ROLLBACK"));
}

bool TSWUniDriver::ExecuteCommand(const QString& ACommandText) {
    return FConnection->Exec(ACommandText);
}

bool TSWUniDriver::ExecuteCommand(const QString& AShape, const QVariantList& AValues) {
    return FConnection->Exec(AShape, AValues);
}

// SQLite has no stored procedures, so every call reports failure.
bool TSWUniDriver::ExecuteProcedure(const QString&, const QVariant&) {
    return false;
}

// The caller owns the returned dataset, which is given the driver's own connection. A negative
// result from BuildDS counts as failure and yields null.
std::unique_ptr<TSWDataSet> TSWUniDriver::Query(const QString& ASql, bool cachedUpdate,
                                                const QString& keyFields) {
    auto ds = TSWSystem::CreateDS(FConnection.get(), cachedUpdate, keyFields);
    if (!ds || TSWSystem::BuildDS(ds.get(), ASql) < 0)
        return nullptr;
    return ds;
}

int TSWUniDriver::Query(const QString& ASql, TSWDataSet* DataSet) {
    if (!DataSet)
        return -1;
    DataSet->SetConnection(FConnection.get());
    return TSWSystem::BuildDS(DataSet, ASql);
}

// Reads Buffer from its current position to the end and stores that as the blob. The inner select
// picks a single rowid, so a key shared by several rows changes one of them; a table without rowid
// makes the statement fail.
bool TSWUniDriver::UpdateBlobField(const QString& TableName, const QString& KeyFieldName,
                                   const QVariant& KeyValue, const QString& BlobFieldName,
                                   QIODevice* Buffer) {
    if (!Buffer || !PlainIdentifier(TableName) || !PlainIdentifier(KeyFieldName) ||
        !PlainIdentifier(BlobFieldName) || !FConnection->IsOpen())
        return false;
    const QByteArray data = Buffer->readAll();
    const QString where = QStringLiteral(" where ") + KeyFieldName + QStringLiteral("=?");
    // Only the first row, as the cursor form edits the first row it finds.
    const QString sql = QStringLiteral("update ") + TableName + QStringLiteral(" set ") +
                        BlobFieldName + QStringLiteral("=? where rowid=(select rowid from ") +
                        TableName + where + QStringLiteral(" limit 1)");
    // The values follow the order of the "?" marks: the blob for "set", then the key inside the
    // inner select.
    if (!FConnection->Exec(sql, {QVariant(data), KeyValue}))
        return false;
    // The statement also succeeds when no row has the key, so the change count decides.
    return sqlite3_changes(FConnection->Handle()) > 0;
}

bool TSWUniDriver::ExtractBlobField(const QString& TableName, const QString& KeyFieldName,
                                    const QVariant& KeyValue, const QString& BlobFieldName,
                                    QIODevice* Buffer) {
    if (!Buffer || !PlainIdentifier(TableName) || !PlainIdentifier(KeyFieldName) ||
        !PlainIdentifier(BlobFieldName) || !FConnection->IsOpen())
        return false;
    const QString sql = QStringLiteral("select ") + BlobFieldName + QStringLiteral(" from ") +
                        TableName + QStringLiteral(" where ") + KeyFieldName +
                        QStringLiteral("=? limit 1");
    sqlite3_stmt* stmt = FConnection->Prepare(sql, {KeyValue});
    if (!stmt)
        return false;
    bool ok = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        const int n = sqlite3_column_bytes(stmt, 0);
        // An empty or NULL blob has a null pointer and length 0; it counts as success with nothing
        // written. The bytes belong to the statement and must be written out before
        // sqlite3_finalize.
        ok = n == 0 || Buffer->write(p, n) == n;
    }
    sqlite3_finalize(stmt);
    return ok;
}

int TSWUniDriver::BuildDS(const QString& ASql) {
    return TSWSystem::BuildDS(FDataSet.get(), ASql);
}

bool TSWUniDriver::CloseDS() {
    FDataSet->Close();
    return true;
}

bool TSWUniDriver::MoveNext() {
    if (!FDataSet->Active())
        return false;
    FDataSet->Next();
    return true;
}

const TSWFieldDef* TSWUniDriver::GetField(const QString& fieldName) {
    return FDataSet->Active() ? FDataSet->FindField(fieldName) : nullptr;
}

QVariant TSWUniDriver::GetFieldValue(const QString& fieldName) {
    return TSWSystem::GetFieldValue(FDataSet.get(), fieldName);
}

bool TSWUniDriver::AppendTable(const QString&, const QString&) {
    return false;
}
bool TSWUniDriver::DeleteTable(const QString&) {
    return false;
}
bool TSWUniDriver::AppendField(const QString&, const QString&, int) {
    return false;
}
bool TSWUniDriver::DeleteField(const QString&, const QString&) {
    return false;
}
bool TSWUniDriver::FieldExists(const QString&, const QString&) {
    return false;
}

void TSWUniDriver::SetProgramFolder(const QString& folder) {
    FProgramFolder = folder;
    // The trailing slash is needed because callers append the relative path directly: "/opt/app"
    // leads to "/opt/app/template/createdb.sql".
    if (!FProgramFolder.isEmpty() && !FProgramFolder.endsWith(QLatin1Char('/')))
        FProgramFolder += QLatin1Char('/');
}

QString TSWUniDriver::ProgramFolder() const {
    return FProgramFolder.isEmpty() ? TSWSystem::GetAppPath() : FProgramFolder;
}

QStringList TSWUniDriver::SplitScript(const QString& script) {
    static const TSWRegex comment(QStringLiteral("--.+"));
    static const TSWRegex semicolon(QStringLiteral(";"));
    // Comments go before the split, so a ";" inside one does not cut a statement: "a; -- x;y", a
    // line end and "b;" give "a" and "b".
    const QString text = comment.ReplaceAll(script, QString());
    QStringList statements;
    for (const QString& piece : semicolon.Split(text)) {
        const QString s = TrimControls(piece);
        if (!s.isEmpty())
            statements << s;
    }
    return statements;
}

bool TSWUniDriver::InitDatabase() {
    QFile file(ProgramFolder() + QStringLiteral("template/createdb.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = DecodeScript(file.readAll());
    // Lines joined with CR LF, as the splitter expects.
    QString joined = text;
    // Everything is brought to LF first. Replacing LF directly would turn an existing CR LF into
    // CR CR LF.
    joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    joined.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    joined.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    for (const QString& statement : SplitScript(joined))
        if (!ExecuteCommand(statement))
            return false;
    return true;
}

// Uses the driver's own connection for the build, so a session open before the call is closed, and
// the driver ends up disconnected with its old connection string. Callers must connect again
// afterwards. If the file already exists, the method returns before any of this and leaves the
// session alone.
bool TSWUniDriver::CreateDataBase(const QString& database) {
    const QFileInfo info(database);
    if (info.exists())
        return true; // an existing database is never touched
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // Build beside the target and move it into place only when the script ran through.
    const QString building = database + QStringLiteral(".building");
    // Clears what an interrupted earlier build may have left, so the script starts on an empty
    // database.
    RemoveDbFiles(building);
    const QString saved = FConnectionString;
    FConnectionString = building;
    bool ok = Conntect();
    if (ok)
        ok = InitDatabase();
    // The connection must be closed before the rename, so that SQLite has finished with its
    // journal files and the whole database sits in the one file being moved.
    Disconnect();
    FConnectionString = saved;
    // QFile::rename does not overwrite: if the target has appeared in the meantime, it is kept and
    // the result is false.
    if (ok)
        ok = QFile::rename(building, database);
    // After a successful rename this finds at most stray companion files; after a failure it
    // removes the half-built database.
    RemoveDbFiles(building);
    return ok;
}
