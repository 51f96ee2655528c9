#pragma once

#include "core/records.h"

#include <QObject>
#include <QString>
#include <memory>

class TSWGlobal;
class TSWDataSet;
class TSWUniDriver;

// The service messages: every one ever received or sent in the account database (msg_user),
// and those of the current run in an in-memory dataset that the message viewer shows.
// UI thread only.
class TMsgManageObj : public QObject {
    Q_OBJECT
public:
    // The driver is not owned. With a session, the dataset is (re)opened empty whenever the
    // session connects the account database, so each run starts with an empty list.
    explicit TMsgManageObj(TSWUniDriver* AConn, TSWGlobal* session = nullptr,
                           QObject* parent = nullptr);
    ~TMsgManageObj() override;

    // Inserts or replaces the row of msgId, then appends the message to the run's list. The
    // result is that of the database write; the new-message mark is set only when both
    // succeeded.
    bool DoAddMessage(const TFAQMessage& message);
    // Deletes the row of msgId from msg_user; the run's list is not touched.
    bool DoDelMessage(const QString& msgId);
    // Re-opens the run's list on msg_user narrowed by condition: the row count, -1 on failure.
    // The condition is SQL text written by our own code (such as "1<0"), never user input.
    int DoQueryMessage(const QString& condition);

    TSWDataSet* MsgData() const { return FMsgData.get(); }
    bool NewMsg() const { return FNewMsg; }
    void SetNewMsg(bool value) { FNewMsg = value; }

private:
    bool EnsureDataSet();

    TSWUniDriver* FConn = nullptr;
    std::unique_ptr<TSWDataSet> FMsgData;
    bool FNewMsg = false;
};
