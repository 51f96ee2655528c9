#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class TSWGlobal;

// Opening the account's local data after a successful login or registration, as the account
// dialogs do it: with the progress text, the error box, and for a database that exists but
// cannot be opened the offer to move it aside and start a new one. Nothing is ever deleted.
namespace TAccountData {

// The session members the dialogs work with (the database driver and the message store),
// created when the session has none yet.
void PrepareSession(TSWGlobal& session);

// The name a database that cannot be opened is moved to: data.db.broken-<yyyyMMdd-hhmmss>.
QString BrokenName(const QString& dbPath, const QDateTime& when);
// Moves data.db and its -wal and -shm files aside under BrokenName. On failure what was
// moved is moved back and error says why.
bool MoveAside(const QString& dbPath, const QDateTime& when, QString* error);

// Creates (when missing) and connects the account database. On failure `tips` receives
// "本地资源初始化失败" and the reason is shown in an error box; a database that does not
// open is then offered to be moved aside, and accepting opens a new one.
bool Open(TSWGlobal& session, const QString& account,
          const std::function<void(const QString&)>& tips);

} // namespace TAccountData
