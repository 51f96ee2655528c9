// The row cursor reads cells as the datasets read them, one row at a time.
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "store/swrowcursor.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Compares a row cursor with a dataset reading the same SQLite table, then checks column lookup
// and error reporting. Each test starts from its own database file, with a two-row table t whose
// second row is null except for id and loose. The cursor only steps forward, so the comparison
// advances it once per dataset row.
class RowCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(FDb.Open(FDir.filePath(QStringLiteral("c.db"))));
        ASSERT_TRUE(FDb.Exec(QStringLiteral("create table t (id integer, Name text, cash real, "
                                            "name2 varchar(10), raw blob, loose)")));
        ASSERT_TRUE(FDb.Exec(QStringLiteral("insert into t values (1,'买家',1.5,'x',x'00ff',7),"
                                            "(2,null,null,null,null,'w')")));
    }
    // Declared before FDb so that the connection is destroyed before its folder is removed.
    QTemporaryDir FDir;
    TSWConnection FDb;
};

} // namespace

TEST_F(RowCursorTest, CellsReadAsTheDatasetHoldsThem) {
    TSWRowCursor rows;
    ASSERT_TRUE(
        rows.Open(&FDb, QStringLiteral("select * from t where id>=? order by id"), {qlonglong{1}}));
    TSWDataSet ds(&FDb);
    ASSERT_TRUE(ds.Open(QStringLiteral("select * from t order by id")));
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(rows.Next());
        for (int col = 0; col < ds.FieldCount(); ++col) {
            const QVariant v = rows.Value(col);
            const QVariant want = ds.ValueAt(row, col);
            // QVariant equality can convert between numeric types, so 1 and 1.0 would pass without
            // this check.
            EXPECT_EQ(v.metaType(), want.metaType()) << row << ' ' << col;
            EXPECT_EQ(v, want) << row << ' ' << col;
        }
    }
    // Still on row 2, where Name is null.
    EXPECT_TRUE(rows.IsNull(rows.Column("name")));
    // -1 is what Column gives for an unknown name.
    EXPECT_EQ(rows.Int(-1), 0);
    EXPECT_TRUE(rows.Text(-1).empty());
    EXPECT_FALSE(rows.Next());
    EXPECT_FALSE(rows.Failed());
    // The end must hold, as stepping a finished SQLite statement again can restart it.
    EXPECT_FALSE(rows.Next());
}

TEST_F(RowCursorTest, ColumnsAreFoundByExactNameFirstAndFailuresSaySo) {
    TSWRowCursor rows;
    ASSERT_TRUE(rows.Open(&FDb, QStringLiteral("select name2 as NAME, Name from t")));
    EXPECT_EQ(rows.Column("Name"), 1);
    // Neither column matches exactly, so the first match ignoring case wins.
    EXPECT_EQ(rows.Column("name"), 0);
    EXPECT_EQ(rows.Column("nothing"), -1);

    TSWRowCursor bad;
    EXPECT_FALSE(bad.Open(&FDb, QStringLiteral("select * from missing")));
    EXPECT_TRUE(bad.Failed());
    EXPECT_TRUE(bad.Error().contains(QStringLiteral("missing"))) << bad.Error().toStdString();
    EXPECT_FALSE(bad.Next());
}
