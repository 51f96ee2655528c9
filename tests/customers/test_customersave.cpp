// Saving customers binds straight from the records: the stored values are those of the
// bound-values path, also across a reconnect of the database.
#include "customers/customermanage.h"
#include "custtestdb.h"
#include "store/swconnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Each column's type and bytes of one row, as SQLite holds them.
QStringList StoredRow(TSWUniDriver& db, const char* table, int64_t key) {
    // The raw handle is used so that the storage class and bytes are compared as SQLite keeps
    // them, before the driver turns them into a QVariant.
    sqlite3* h = db.GetConnection()->Handle();
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("select * from ") + table + " where rowid=?";
    sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, key);
    QStringList out;
    // The key matches one row at most, so a single step is enough. Without a match the list stays
    // empty, which the caller must check for.
    if (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The type is asked for first: reading an integer or real as a blob converts it, after
            // which its type is no longer defined. An integer 20 gives type 1 and the bytes 3230,
            // the hex of its digits.
            const int type = sqlite3_column_type(st, i);
            // The pointer is null for NULL and for an empty value alike; the type tells them
            // apart, NULL being 5 and empty text 3, both with no bytes.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, i));
            out << QStringLiteral("%1:%2:%3")
                       .arg(QString::fromUtf8(sqlite3_column_name(st, i)))
                       .arg(type)
                       .arg(QString::fromLatin1(
                           QByteArray(bytes, sqlite3_column_bytes(st, i)).toHex()));
        }
    sqlite3_finalize(st);
    return out;
}

// Two databases get the same records, one through SaveBatch and the other through plain inserts
// with QVariant values, and their rows are then compared column by column.
TEST(CustomerSave, StoresWhatTheBoundValuesPathStores) {
    // Null and empty texts, quotes, a surrogate pair and an unpaired half, a long text.
    const QStringList texts = {QString(),
                               QStringLiteral(""),
                               QStringLiteral("o'brien \"x\""),
                               QString::fromUtf8("买家 \xF0\x9F\x98\x80"),
                               QString(QChar(0xDC00)) + QStringLiteral("half"),
                               QString(5000, QChar(0x8863))};
    TCustTestDb t;
    ASSERT_TRUE(t.Open());
    TCustTestDb reference;
    ASSERT_TRUE(reference.Open());
    QVector<std::pair<TCustomer, TTradeRecordList>> batch;
    int64_t id = 1;
    for (const QString& s : texts) {
        // Customer id and trade id go in step, customer 3 with trade 30, so one counter finds both
        // rows later.
        TTradeRecord tr = MakeTrade(id * 10, id, s, -1.5 * static_cast<double>(id), s);
        tr.auctionSku = s;
        tr.industryCn = s;
        TCustomer c;
        c.userId = id;
        c.taobaoID = s;
        c.userLink = s;
        c.rateTime = s;
        c.rateGoods = s;
        c.shopName = s;
        c.shopType = s;
        // Must be the class given to SaveBatch below, since the reference insert writes this field
        // as it stands.
        c.classId = 2;
        c.creditGrade = 20;
        c.creditCores = -7;
        TTradeRecordList l;
        l.datas = {tr};
        l.count = 1;
        batch.append({c, l});

        auto q = [](int64_t v) { return QVariant::fromValue<qint64>(v); };
        ASSERT_TRUE(reference.db.ExecuteCommand(
            QStringLiteral("insert or replace into customer_base(userId,taobaoID,userLink,"
                           "creditGrade,creditCores,online,vipGrade,rateTime,rateCash,rateGoods,"
                           "shopName,shopId,shopType,classId) values(?,?,?,?,?,0,?,?,?,?,?,?,?,?)"),
            {q(c.userId), c.taobaoID, c.userLink, q(c.creditGrade), q(c.creditCores), q(c.vipGrade),
             c.rateTime, c.rateCash, c.rateGoods, c.shopName, q(c.shopId), c.shopType,
             q(c.classId)}));
        ASSERT_TRUE(reference.db.ExecuteCommand(
            QStringLiteral("insert or replace into customer_trade(recordId,userId,taobaoID,"
                           "creditGrade,creditCores,vipGrade,rateTime,rateCash,auctionTitle,"
                           "auctionSku,auctionLink,rateResult,shopName,shopId,industry,"
                           "industryCn,shopTaobaoID,shopUrl) "
                           "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {q(tr.recordId), q(tr.userId), tr.taobaoID, q(tr.creditGrade), q(tr.creditCores),
             q(tr.vipGrade), tr.rateTime, tr.rateCash, tr.auctionTitle, tr.auctionSku,
             tr.auctionLink, q(tr.rateResult), tr.shopName, q(tr.shopId), q(tr.industry),
             tr.industryCn, tr.shopTaobaoID, tr.shopUrl}));
        ++id;
    }
    const TSaveTally tally =
        TCustomerStore(&t.db).SaveBatch(2, [&](const TCustomerStore::TVisit& visit) {
            for (const auto& [c, l] : batch)
                visit(c, l);
        });
    ASSERT_TRUE(tally.committed);
    EXPECT_EQ(tally.saved, texts.size());
    // id has ended one past the last customer: 7 after six texts, so k runs from 1 to 6.
    for (int64_t k = 1; k < id; ++k) {
        const QStringList got = StoredRow(t.db, "customer_base", k);
        // Two missing rows would give two empty lists and compare equal, so one side has to be
        // shown to exist.
        ASSERT_FALSE(got.isEmpty());
        EXPECT_EQ(got, StoredRow(reference.db, "customer_base", k)) << "customer " << k;
        // customer_trade's rowid is its recordId
        EXPECT_EQ(StoredRow(t.db, "customer_trade", k * 10),
                  StoredRow(reference.db, "customer_trade", k * 10))
            << "trade " << k * 10;
    }
}

TEST(CustomerSave, KeepsSavingAfterTheDatabaseIsReopenedAndReportsAFailedRow) {
    TCustTestDb t;
    ASSERT_TRUE(t.Open());
    // The model is made once and kept over the disconnect, so the save of user 3 shows that it
    // works on a connection opened after it was made.
    TCustomerManageObj model(&t.db);
    auto save = [&](int64_t user) {
        TTradeRecordList l;
        l.datas = {MakeTrade(user * 10, user, QStringLiteral("b%1").arg(user))};
        l.count = 1;
        TCustomer c;
        c.userId = user;
        c.taobaoID = l.datas[0].taobaoID;
        return model.DoAddCustomer(c, l);
    };
    ASSERT_TRUE(save(1));
    ASSERT_TRUE(t.db.Disconnect());
    EXPECT_FALSE(save(2)); // no database
    ASSERT_TRUE(t.db.Conntect());
    ASSERT_TRUE(save(3));
    // Users 1 and 3: the first row outlived the reconnect and the failed save left nothing.
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_base")), 2);
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_trade")), 2);

    // A row the table refuses is skipped with the database's reason.
    ASSERT_TRUE(t.db.ExecuteCommand(
        QStringLiteral("create trigger no_five before insert on customer_base when new.userId=5 "
                       "begin select raise(abort, 'refused five'); end")));
    // User 5 comes before 6, so the save of 6 shows that the batch goes on after a refused row.
    const TSaveTally tally =
        TCustomerStore(&t.db).SaveBatch(0, [&](const TCustomerStore::TVisit& visit) {
            for (int64_t user : {5, 6}) {
                TTradeRecordList l;
                l.datas = {MakeTrade(user * 10, user, QStringLiteral("b%1").arg(user))};
                l.count = 1;
                TCustomer c;
                c.userId = user;
                c.taobaoID = l.datas[0].taobaoID;
                visit(c, l);
            }
        });
    ASSERT_TRUE(tally.committed);
    EXPECT_EQ(tally.skipped, 1);
    EXPECT_EQ(tally.saved, 1);
    EXPECT_TRUE(tally.error.contains(QStringLiteral("refused five")));
    // A single save has no other row to go on with, so the same refusal makes it return false,
    // with the reason in GetLastError.
    EXPECT_FALSE(save(5));
    EXPECT_TRUE(model.GetLastError().contains(QStringLiteral("refused five")));
    // Users 1, 3 and 6; neither attempt at 5 left a row.
    EXPECT_EQ(t.Scalar(QStringLiteral("select count(*) as v from customer_base")), 3);
}

} // namespace
