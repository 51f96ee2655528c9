/*
 * Keeps service messages in two places: permanently in the msg_user table and, for the current
 * run, in a dataset. DoAddMessage writes the table first and then appends to the dataset, which
 * must have been opened by DoQueryMessage for that second step to happen. The table decides the
 * result; trouble with the list does not turn a stored message into a failure.
 */
#include "account/msgmanage.h"

#include "core/swglobal.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"

namespace {
const QString kKeyFields = QStringLiteral("msgId,msgType");
// Same order as the values list in DoAddMessage, which is paired with these names by index.
const QString kFields[] = {QStringLiteral("msgId"), QStringLiteral("msgType"),
                           QStringLiteral("author"), QStringLiteral("content"),
                           QStringLiteral("msgTime")};
} // namespace

TMsgManageObj::TMsgManageObj(TSWUniDriver* AConn, TSWGlobal* session, QObject* parent)
    : QObject(parent), FConn(AConn) {
    EnsureDataSet();
    // The condition "1<0" matches no row, so the dataset opens with the table's columns but empty.
    if (session)
        connect(session, &TSWGlobal::DatabaseConnected, this,
                [this] { DoQueryMessage(QStringLiteral("1<0")); });
}

TMsgManageObj::~TMsgManageObj() = default;

// Also called by each query, so a dataset that could not be created in the constructor gets
// another try.
bool TMsgManageObj::EnsureDataSet() {
    if (!FMsgData && FConn)
        FMsgData = TSWSystem::CreateDS(FConn->GetConnection(), true, kKeyFields);
    return FMsgData != nullptr;
}

bool TMsgManageObj::DoAddMessage(const TFAQMessage& message) {
    if (!FConn)
        return false;
    // Bound to the placeholders in column order, so quotation marks in a message cannot alter the
    // SQL.
    const QVariantList values{message.msgId, static_cast<qint64>(message.msgType), message.author,
                              message.content, message.msgTime};
    if (!FConn->ExecuteCommand(QStringLiteral("insert or replace into msg_user(msgId,msgType,"
                                              "author,content,msgTime)values(?,?,?,?,?)"),
                               values))
        return false;

    // The run's list keeps its current row; a failed append leaves it as it was.
    if (!FMsgData || !FMsgData->Active())
        return true;
    const TSWBookmark here = FMsgData->GetBookmark();
    // The first step that fails stops the rest, and the half-filled row is then cancelled.
    bool appended = FMsgData->Append();
    for (int i = 0; appended && i < 5; ++i)
        appended = FMsgData->SetValue(kFields[i], values[i]);
    appended = appended && FMsgData->Post();
    if (!appended)
        FMsgData->Cancel();
    if (here.IsValid())
        FMsgData->GotoBookmark(here);
    if (appended)
        FNewMsg = true;
    return true;
}

bool TMsgManageObj::DoDelMessage(const QString& msgId) {
    return FConn &&
           FConn->ExecuteCommand(QStringLiteral("delete from msg_user where msgId=?"), {msgId});
}

int TMsgManageObj::DoQueryMessage(const QString& condition) {
    if (!EnsureDataSet())
        return -1;
    // "1>0" is true for each row and only gives the condition something to follow: "1<0" yields
    // "where 1>0 and 1<0".
    QString sql = QStringLiteral("select * from msg_user where 1>0");
    if (!condition.isEmpty())
        sql += QStringLiteral(" and ") + condition;
    return TSWSystem::BuildDS(FMsgData.get(), sql);
}
