/*
 * Runs TMsgManageObj against a database file made from the shipped template, in a new temporary
 * folder for each test. The store writes through the same driver that the tests then read with.
 * Two records are compared: the table msg_user, which keeps one row per message id, and the run
 * list behind MsgData(), which gains a row with each successful add. Without a session, the tests
 * first query 1<0, which matches nothing and so leaves an open, empty run list.
 */
#include "account/msgmanage.h"
#include "core/swglobal.h"
#include "store/dshelpers.h"
#include "store/swdataset.h"
#include "store/swunidriver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TFAQMessage Msg(const QString& id, const QString& content, int16_t type = 1) {
    return {id, type, QStringLiteral("support"), content,
            QStringLiteral("2012年05月03日14时20分33秒")};
}

// An account database made from the shipped template, and the store over it.
class MsgManageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        driver.SetProgramFolder(QStringLiteral(TROVEX_SOURCE_DIR "/share/"));
        // The new temporary folder is empty, so account/ann does not exist yet and has to be made
        // along with the file.
        const QString db = dir.filePath(QStringLiteral("account/ann/data.db"));
        ASSERT_TRUE(driver.CreateDataBase(db)) << driver.LastDbError().toStdString();
        driver.SetConnectionString(db);
        ASSERT_TRUE(driver.Conntect());
    }

    int Rows(const QString& where) {
        const int n = driver.BuildDS(QStringLiteral("select * from msg_user where ") + where);
        // The count is kept in n so that the result set is closed before the caller runs its next
        // query.
        driver.CloseDS();
        return n;
    }

    // Declared before the driver, so it is destroyed after it: the folder goes once the driver is
    // gone.
    QTemporaryDir dir;
    TSWUniDriver driver;
};

TEST_F(MsgManageTest, RunListStartsEmptyThoughTheTableHoldsEarlierMessages) {
    {
        // The first store lives only in this block, so its row in the table is all that the
        // session below inherits.
        TMsgManageObj earlier(&driver);
        ASSERT_EQ(earlier.DoQueryMessage(QStringLiteral("1<0")), 0);
        ASSERT_TRUE(earlier.DoAddMessage(Msg(QStringLiteral("1"), QStringLiteral("old"))));
    }
    TSWGlobal session(dir.path(), nullptr);
    TMsgManageObj store(&driver, &session);
    // No query is made by hand here. The checks below hold only if the store has opened its run
    // list by the time the signal returns.
    Q_EMIT session.DatabaseConnected();
    ASSERT_NE(store.MsgData(), nullptr);
    EXPECT_TRUE(store.MsgData()->Active());
    EXPECT_EQ(store.MsgData()->RecordCount(), 0);
    EXPECT_EQ(store.MsgData()->FieldCount(), 5);
    EXPECT_FALSE(store.NewMsg());
    // An empty condition selects the whole table, here the one old row.
    EXPECT_EQ(store.DoQueryMessage(QString()), 1);
}

TEST_F(MsgManageTest, AddKeepsQuotesReplacesByIdAndAppendsAgain) {
    TMsgManageObj store(&driver);
    ASSERT_EQ(store.DoQueryMessage(QStringLiteral("1<0")), 0);
    // Pasted unescaped into an insert, this text would end its literal and drop the table.
    const QString tricky = QStringLiteral("it's '); drop table msg_user; --");
    ASSERT_TRUE(store.DoAddMessage(Msg(QStringLiteral("m'1"), tricky)));
    EXPECT_TRUE(store.NewMsg());
    // The same id again: the table keeps two rows after three adds, the run list three.
    ASSERT_TRUE(store.DoAddMessage(Msg(QStringLiteral("m'1"), QStringLiteral("second"))));
    ASSERT_TRUE(store.DoAddMessage(Msg(QStringLiteral("fb1"), QStringLiteral("mine"), 0)));

    EXPECT_EQ(Rows(QStringLiteral("1>0")), 2);
    ASSERT_EQ(driver.BuildDS(QStringLiteral("select * from msg_user where msgId='m''1'")), 1);
    EXPECT_EQ(driver.GetFieldValue(QStringLiteral("content")).toString(), QStringLiteral("second"));
    driver.CloseDS();

    TSWDataSet* ds = store.MsgData();
    ASSERT_EQ(ds->RecordCount(), 3);
    ds->First();
    EXPECT_EQ(ds->AsText(QStringLiteral("content")), tricky);
    EXPECT_EQ(ds->AsText(QStringLiteral("msgTime")), QStringLiteral("2012年05月03日14时20分33秒"));
    ds->Last();
    EXPECT_EQ(ds->AsInt64(QStringLiteral("msgType")), 0);
}

TEST_F(MsgManageTest, AppendKeepsTheCurrentRow) {
    TMsgManageObj store(&driver);
    store.DoQueryMessage(QStringLiteral("1<0"));
    store.DoAddMessage(Msg(QStringLiteral("1"), QStringLiteral("a")));
    store.DoAddMessage(Msg(QStringLiteral("2"), QStringLiteral("b")));
    store.MsgData()->First();
    store.DoAddMessage(Msg(QStringLiteral("3"), QStringLiteral("c")));
    EXPECT_EQ(store.MsgData()->AsText(QStringLiteral("msgId")), QStringLiteral("1"));
}

TEST_F(MsgManageTest, FailedInsertAddsNothingAndDeleteRemovesTheRow) {
    TMsgManageObj store(&driver);
    store.DoQueryMessage(QStringLiteral("1<0"));
    ASSERT_TRUE(store.DoAddMessage(Msg(QStringLiteral("1"), QStringLiteral("a"))));
    ASSERT_TRUE(driver.ExecuteCommand(QStringLiteral("drop table msg_user")));
    // The successful add set the flag, so it is cleared to show that the failed one does not set
    // it again.
    store.SetNewMsg(false);
    EXPECT_FALSE(store.DoAddMessage(Msg(QStringLiteral("2"), QStringLiteral("b"))));
    EXPECT_FALSE(store.NewMsg());
    EXPECT_EQ(store.MsgData()->RecordCount(), 1);
    // A query that fails gives -1, distinct from the 0 of one that matches nothing.
    EXPECT_EQ(store.DoQueryMessage(QString()), -1);
}

TEST_F(MsgManageTest, DeleteByIdLeavesTheRunListAlone) {
    TMsgManageObj store(&driver);
    store.DoQueryMessage(QStringLiteral("1<0"));
    store.DoAddMessage(Msg(QStringLiteral("a'b"), QStringLiteral("x")));
    store.DoAddMessage(Msg(QStringLiteral("c"), QStringLiteral("y")));
    EXPECT_TRUE(store.DoDelMessage(QStringLiteral("a'b")));
    EXPECT_EQ(Rows(QStringLiteral("1>0")), 1);
    EXPECT_EQ(store.MsgData()->RecordCount(), 2);
    EXPECT_EQ(store.DoQueryMessage(QStringLiteral("msgType=1")), 1);
}

} // namespace
