/*
 * Opens an account's local database and, when an existing file will not connect, offers to set it
 * aside and start over. Open first has PrepareSession put the message store into the session, then
 * tries the database through TSWAccountDB. For the one failure it can recover from, it asks the
 * user, lets MoveAside rename the files and tries a second and last time.
 */
#include "ui/account/accountdata.h"

#include "account/msgmanage.h"
#include "core/swglobal.h"
#include "store/accountdb.h"
#include "store/swunidriver.h"
#include "ui/uisystem.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>

namespace TAccountData {

void PrepareSession(TSWGlobal& session) {
    // The driver is fetched first because a new message store is built on it. A store the session
    // already has stays in place, so a repeated call replaces nothing.
    TSWUniDriver* db = TSWAccountDB::Driver(session);
    if (session.Get<TMsgManageObj>(TSWGlobal::SysMsgObj) == nullptr)
        session.SetMember(TSWGlobal::SysMsgObj, new TMsgManageObj(db, &session));
}

QString BrokenName(const QString& dbPath, const QDateTime& when) {
    return dbPath + QStringLiteral(".broken-") + when.toString(QStringLiteral("yyyyMMdd-hhmmss"));
}

bool MoveAside(const QString& dbPath, const QDateTime& when, QString* error) {
    const QString aside = BrokenName(dbPath, when);
    if (QFileInfo::exists(aside)) {
        if (error != nullptr)
            *error = QStringLiteral("%1 已存在").arg(aside);
        return false;
    }
    QList<QPair<QString, QString>> moved;
    // SQLite finds the -wal and -shm files by the database's name, so they must move with it; left
    // behind, they would sit beside the new database. A file that does not exist is skipped.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString from = dbPath + QLatin1String(suffix);
        const QString to = aside + QLatin1String(suffix);
        if (!QFileInfo::exists(from))
            continue;
        if (!QFile::rename(from, to)) {
            if (error != nullptr)
                *error = QStringLiteral("无法将 %1 改名为 %2").arg(from, to);
            // Undoes the renames already made, so a failure at -shm puts the database and its -wal
            // back under their old names.
            for (const auto& [a, b] : moved)
                QFile::rename(b, a);
            return false;
        }
        moved.append({from, to});
    }
    return true;
}

namespace {
const QString FailedTips = QStringLiteral("本地资源初始化失败");
}

bool Open(TSWGlobal& session, const QString& account,
          const std::function<void(const QString&)>& tips) {
    PrepareSession(session);
    QString message;
    if (TSWAccountDB::OpenAccountData(session, account, &message))
        return true;
    tips(FailedTips);
    TSWSystem::MessageBox(message, TSWSystem::MB_ICONSTOP);
    const QString path = TSWAccountDB::AccountDbPath(session, account);
    // Moving the file aside is offered just for a failed connection to a file that is there. Any
    // other failure ends here, after its error box.
    if (message != TSWAccountDB::ConnectFailedText || !QFileInfo::exists(path))
        return false;

    // Taken once, so the name shown in the question is the name MoveAside uses, even if the user
    // answers minutes later.
    const QDateTime now = QDateTime::currentDateTime();
    const QString question =
        QStringLiteral("帐号%1的本地数据文件无法打开。\n\n是否将它移到一旁（改名为%2）并新建一个"
                       "空的本地数据？原文件不会被删除。")
            .arg(account, QFileInfo(BrokenName(path, now)).fileName());
    if (TSWSystem::MessageBox(question, TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION) !=
        TSWSystem::IDYES)
        return false;
    QString error;
    if (!MoveAside(path, now, &error)) {
        TSWSystem::MessageBox(QStringLiteral("无法移走本地数据文件：%1").arg(error),
                              TSWSystem::MB_ICONSTOP);
        return false;
    }
    tips(QStringLiteral("正在初始化本地资源..."));
    if (TSWAccountDB::OpenAccountData(session, account, &message))
        return true;
    tips(FailedTips);
    TSWSystem::MessageBox(message, TSWSystem::MB_ICONSTOP);
    return false;
}

} // namespace TAccountData
