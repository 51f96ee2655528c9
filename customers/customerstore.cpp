/*
 * Writes customers and their trades to SQLite, either one customer at a time or as a batch inside
 * one transaction. Both batch entry points lead into one routine, which settles the target class
 * and gives the source a callback that looks up the customer's saved class and then runs the
 * single save. That save leaves its trade counts and error text in fields, which the batch must
 * read before the next customer overwrites them. The prepared statements are members too, and are
 * finished before the batch commits or gives up.
 */
#include "customers/customerstore.h"

#include "store/classstore.h"
#include "store/swconnection.h"
#include "store/swunidriver.h"

#include <QSet>

namespace {

// The literal 0 for online takes no parameter, so from vipGrade on the bind number is one below
// the column's position: vipGrade is column 7 but parameter 6.
const QString InsertCustomer = QStringLiteral(
    "insert or replace into customer_base(userId,taobaoID,userLink,creditGrade,creditCores,"
    "online,vipGrade,rateTime,rateCash,rateGoods,shopName,shopId,shopType,classId) "
    "values(?,?,?,?,?,0,?,?,?,?,?,?,?,?)");
const QString InsertTrade = QStringLiteral(
    "insert or replace into customer_trade(recordId,userId,taobaoID,creditGrade,creditCores,"
    "vipGrade,rateTime,rateCash,auctionTitle,auctionSku,auctionLink,rateResult,shopName,shopId,"
    "industry,industryCn,shopTaobaoID,shopUrl) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

const QString SelectClass = QStringLiteral("select classId from customer_base where userId=?");
const QString SelectTrade = QStringLiteral("select 1 from customer_trade where recordId=?");

} // namespace

// Only the customer row decides the result: true can still mean that no trade was written. The
// counters are cleared first, so a failed save leaves both at 0.
bool TCustomerStore::SaveOne(const TCustomer& c, const TTradeRecordList& trades) {
    FTradesWritten = 0;
    FTradesAdded = 0;
    if (!FConn)
        return false;
    TSWConnection* cnn = FConn->GetConnection();
    TSWStatement& cu = FSaveCustomer;
    const bool ok = cu.Ready(cnn, InsertCustomer) && [&] {
        cu.Int(1, c.userId);
        cu.Text(2, c.taobaoID);
        cu.Text(3, c.userLink);
        cu.Int(4, c.creditGrade);
        cu.Int(5, c.creditCores);
        cu.Int(6, c.vipGrade);
        cu.Text(7, c.rateTime);
        cu.Real(8, c.rateCash);
        cu.Text(9, c.rateGoods);
        cu.Text(10, c.shopName);
        cu.Int(11, c.shopId);
        cu.Text(12, c.shopType);
        cu.Int(13, c.classId);
        return cu.Run();
    }();
    if (!ok) {
        FLastError = FConn->LastDbError();
        return false;
    }
    TSWStatement& tr = FSaveTrade;
    TSWStatement& known = FFindTrade;
    // If this lookup can't be prepared, trades are still written, but none is counted as added.
    const bool canLook = known.Ready(cnn, SelectTrade);
    if (tr.Ready(cnn, InsertTrade)) {
        for (const TTradeRecord& t : trades.datas) {
            // A trade read again replaces its row: only one without a row is new.
            bool looked = false;
            bool had = false;
            if (canLook) {
                // The lookup has to come before the insert, after which the row would be found
                // every time. With five trades of which two are already saved, written ends at 5
                // and added at 3.
                known.Int(1, t.recordId);
                had = known.RunForInt(looked).has_value();
            }
            tr.Int(1, t.recordId);
            tr.Int(2, t.userId);
            tr.Text(3, t.taobaoID);
            tr.Int(4, t.creditGrade);
            tr.Int(5, t.creditCores);
            tr.Int(6, t.vipGrade);
            tr.Text(7, t.rateTime);
            tr.Real(8, t.rateCash);
            tr.Text(9, t.auctionTitle);
            tr.Text(10, t.auctionSku);
            tr.Text(11, t.auctionLink);
            tr.Int(12, t.rateResult);
            tr.Text(13, t.shopName);
            tr.Int(14, t.shopId);
            tr.Int(15, t.industry);
            tr.Text(16, t.industryCn);
            tr.Text(17, t.shopTaobaoID);
            tr.Text(18, t.shopUrl);
            if (!tr.Run())
                continue;
            ++FTradesWritten;
            if (looked && !had)
                ++FTradesAdded;
        }
    }
    return true;
}

TSaveTally TCustomerStore::SaveBatch(int32_t classId, const TSource& source,
                                     const TOptions& options) {
    return SaveInto(classId, QString(), source, options);
}

TSaveTally TCustomerStore::SaveBatch(const QString& className, const TSource& source) {
    return SaveInto(ClassIds::NothingChosen, className, source, TOptions());
}

TSaveTally TCustomerStore::SaveInto(int32_t classId, const QString& className,
                                    const TSource& source, const TOptions& options) {
    TSaveTally tally;
    // Returns a fresh tally with only the class and the error, because the counts gathered so far
    // describe rows that won't be kept.
    const auto fail = [&](const QString& error) {
        FLastError = error;
        FSaveCustomer.Finish();
        FSaveTrade.Finish();
        FFindTrade.Finish();
        FFindClass.Finish();
        TSaveTally failed;
        failed.classId = tally.classId;
        failed.error = error;
        return failed;
    };
    TSaveTransaction batch(FConn);
    if (!batch.Begun())
        return fail(batch.Error());
    QString classError;
    const auto target =
        BatchClass(FConn, TClassStore::TKind::Customers, classId, className, tally, classError);
    if (!target)
        return fail(classError);
    classId = *target;

    // Each customer is written as the source hands it over; what a failure left is undone.
    bool lost = false;
    QSet<qint64> moved;
    TSWStatement& lookup = FFindClass;
    TSWConnection* cnn = FConn->GetConnection();
    if (source)
        source([&](const TCustomer& customer, const TTradeRecordList& trades) {
            // Once SQLite has ended the transaction, a write would stand on its own.
            if (lost)
                return false;
            bool ok = lookup.Ready(cnn, SelectClass);
            std::optional<int64_t> was;
            if (ok) {
                lookup.Int(1, customer.userId);
                was = lookup.RunForInt(ok);
            }
            TCustomer one = customer;
            // The saved class was read before the replace overwrites it. For a customer saved in
            // class 3 and a batch for class 7, keepSavedClass writes 3 and counts no move; without
            // it 7 is written and 3 goes into movedFrom.
            one.classId = was && options.keepSavedClass ? static_cast<int32_t>(*was) : classId;
            if (!ok || !SaveOne(one, trades)) {
                if (!ok)
                    FLastError = FConn->LastDbError();
                // One failed customer is skipped and the batch goes on, unless the error also
                // ended the transaction. The tally keeps the last such error, even when the batch
                // later commits.
                lost = !batch.Open();
                ++tally.skipped;
                tally.error = FLastError;
                return !lost;
            }
            ++tally.saved;
            tally.trades += FTradesWritten;
            tally.newTrades += FTradesAdded;
            if (was) {
                ++tally.known;
                const auto from = static_cast<int32_t>(*was);
                if (from != one.classId && !moved.contains(one.userId)) {
                    ++tally.moved;
                    moved.insert(one.userId);
                    if (!tally.movedFrom.contains(from))
                        tally.movedFrom.append(from);
                }
            }
            return true;
        });
    if (lost)
        return fail(FLastError);
    QString error;
    // Runs before the commit, so what it writes in this transaction stands or falls with the
    // customers.
    if (options.alsoInBatch && !options.alsoInBatch(tally, error))
        return fail(error);
    // A class made for rows that all failed would be left empty.
    if (tally.classCreated && tally.saved == 0 && tally.skipped > 0)
        return fail(tally.error);
    // A statement still in progress could make the commit fail or hold its lock afterwards.
    FSaveCustomer.Finish();
    FSaveTrade.Finish();
    FFindTrade.Finish();
    FFindClass.Finish();
    if (!batch.Commit())
        return fail(batch.Error());
    // Set only after a successful commit. It can be true with saved at 0, for instance when the
    // source was empty.
    tally.committed = true;
    return tally;
}
