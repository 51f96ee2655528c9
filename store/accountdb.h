#pragma once

#include <QString>

class TSWGlobal;
class TSWConnection;
class TSWUniDriver;

// Opening the account database of the session (TSWGlobal): its path, creation from the
// template, connection, and the step the login and registration screens run after success.
namespace TSWAccountDB {

inline const QString InitFailedText = QStringLiteral("初始化用户数据失败！");
inline const QString ConnectFailedText = QStringLiteral("访问本地用户账户数据失败！");

// Whether an account name may become a folder name below "account/": refuses empty names,
// "/", "\", NUL and control characters, "." and "..", a leading ".", text that does not
// survive the file system's encoding (a lone surrogate), more than 255 bytes (a folder
// name's limit), and a name whose folder path would be too long for SQLite below the
// program folder of SWGlobal (when there is a session). E-mail addresses pass. On refusal
// error holds the message to show. Run it before a name is sent to the service: a name the
// service takes and the disk refuses leaves an account that can never be used here.
bool CheckAccountName(const QString& name, QString* error = nullptr);
// The same for the given program folder (none: the path's length is not checked).
bool CheckAccountName(const QString& name, const QString& programFolder, QString* error);

// The limits: bytes of a folder name, and of the account folder's whole path. SQLite opens
// no path longer than 512 bytes; the files in the folder (data.db, the side file it is built
// in, their "-journal" and "-wal") take up to 32 more.
constexpr int MaxAccountNameBytes = 255;
constexpr int MaxAccountFolderBytes = 480;

// AppPath + "account/" + name + "/data.db" (no check).
QString AccountDbPath(const TSWGlobal& session, const QString& account);

// The session's driver, created (unconnected) and handed to the session when it has none.
TSWUniDriver* Driver(TSWGlobal& session);

// Creates the account database from the template; on failure no data.db is left. A name
// that fails CheckAccountName gives false without touching any file.
bool InitDB(TSWGlobal& session, const QString& account);
// Connects the driver to the account database and emits session.DatabaseConnected(). A file
// that is not a database, is damaged where opening reads, or lacks a table or column of the
// template (AccountSchemaProblem) gives false, is left as it is, and the driver's
// LastDbError says why. The harvest tables are added to a database without them.
bool ConnectDB(TSWGlobal& session, const QString& account);

// Why the open database is no account database: the template's tables or columns it lacks
// (the harvest tables are not asked for, ConnectDB adds them). Empty when it is one.
QString AccountSchemaProblem(TSWConnection& db);
// Why the account's existing data.db cannot be opened, checked without connecting the
// session; empty when it can or when there is none yet (the login creates it).
QString DatabaseProblem(const TSWGlobal& session, const QString& account);

// The tables added after the template (CREATE TABLE IF NOT EXISTS, so databases made by
// older templates gain them and the template's tables are untouched): what the repeated
// harvest of saved peers remembers, and its schedule. ConnectDB runs it; false when a
// statement failed. When a table is missing and the database holds peers or customers, a
// copy (TAccountBackup) is made first; without it nothing is changed (false).
bool EnsureHarvestTables(TSWUniDriver& db);
// The same for the seller's contacts with buyers, the "勿扰" flags and the notes, kept by
// buyer id.
bool EnsureContactTables(TSWUniDriver& db);

// InitDB when data.db does not exist, then ConnectDB. On failure message holds the text to
// show: the name check's message, InitFailedText or ConnectFailedText.
bool OpenAccountData(TSWGlobal& session, const QString& account, QString* message);

} // namespace TSWAccountDB
