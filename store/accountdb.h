#pragma once

#include <QString>

class TSWGlobal;
class TSWUniDriver;

// Opening the account database of the session (TSWGlobal): its path, creation from the
// template, connection, and the step the login and registration screens run after success.
namespace TSWAccountDB {

inline const QString InitFailedText = QStringLiteral("初始化用户数据失败！");
inline const QString ConnectFailedText = QStringLiteral("访问本地用户账户数据失败！");

// Whether an account name may become a folder name below "account/": refuses empty names,
// "/", "\", NUL and control characters, "." and "..", and a leading "."; e-mail addresses
// pass. On refusal error holds the message to show.
bool CheckAccountName(const QString& name, QString* error = nullptr);

// AppPath + "account/" + name + "/data.db" (no check).
QString AccountDbPath(const TSWGlobal& session, const QString& account);

// The session's driver, created (unconnected) and handed to the session when it has none.
TSWUniDriver* Driver(TSWGlobal& session);

// Creates the account database from the template; on failure no data.db is left. A name
// that fails CheckAccountName gives false without touching any file.
bool InitDB(TSWGlobal& session, const QString& account);
// Connects the driver to the account database and emits session.DatabaseConnected(). A file
// that is not a database or fails the integrity check gives false and is left as it is.
bool ConnectDB(TSWGlobal& session, const QString& account);

// The tables added after the template (CREATE TABLE IF NOT EXISTS, so databases made by
// older templates gain them and the template's tables are untouched): what the repeated
// harvest of saved peers remembers. ConnectDB runs it; false when a statement failed.
bool EnsureHarvestTables(TSWUniDriver& db);

// InitDB when data.db does not exist, then ConnectDB. On failure message holds the text to
// show: the name check's message, InitFailedText or ConnectFailedText.
bool OpenAccountData(TSWGlobal& session, const QString& account, QString* message);

} // namespace TSWAccountDB
