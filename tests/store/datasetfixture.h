#pragma once

// The dataset tests' fixture: an account database and an empty trade set over its template.
#include "store/dshelpers.h"
#include "store/swconnection.h"
#include "store/swdataset.h"
#include "storefixture.h"

using namespace TSWSystem;

inline const QString TradeTemplate = QStringLiteral("select * from customer_trade where 1<0");
inline const QString CustTemplate = QStringLiteral("select * from customer_base where 1<0");

class DataSet : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        OpenAccountDb();
        Trades = CreateDS(Db.GetConnection(), true, QStringLiteral("recordId"));
        ASSERT_EQ(BuildDS(Trades.get(), TradeTemplate), 0);
    }

    void AddTrade(int64_t recordId, int64_t userId, const QString& time, double cash,
                  const QString& title = QString(), int64_t shopId = 1) {
        ASSERT_TRUE(Trades->Append());
        SetFieldValue(Trades.get(), QStringLiteral("recordId"), QVariant::fromValue(recordId));
        SetFieldValue(Trades.get(), QStringLiteral("userId"), QVariant::fromValue(userId));
        SetFieldValue(Trades.get(), QStringLiteral("rateTime"), time);
        SetFieldValue(Trades.get(), QStringLiteral("rateCash"), cash);
        SetFieldValue(Trades.get(), QStringLiteral("auctionTitle"), title);
        SetFieldValue(Trades.get(), QStringLiteral("shopId"), QVariant::fromValue(shopId));
        SetFieldValue(Trades.get(), QStringLiteral("online"), 0);
        ASSERT_TRUE(Trades->Post());
    }

    std::vector<int64_t> Ids(TSWDataSet* ds, const QString& field = QStringLiteral("recordId")) {
        std::vector<int64_t> ids;
        const int col = ds->FieldIndex(field);
        for (int r = 0; r < ds->RecordCount(); ++r)
            ids.push_back(ds->Int64At(r, col));
        return ids;
    }

    // Buyers 10 and 20 in `cust`, and trades 1..`trades` in `detail`, odd ones of buyer 10.
    static void AddBuyersAndTrades(TSWDataSet* cust, TSWDataSet* detail, int trades) {
        for (int u : {10, 20}) {
            cust->Append();
            cust->SetValue(QStringLiteral("userId"), u);
            cust->Post();
        }
        for (int r = 1; r <= trades; ++r) {
            detail->Append();
            detail->SetValue(QStringLiteral("recordId"), r);
            detail->SetValue(QStringLiteral("userId"), r % 2 ? 10 : 20);
            detail->Post();
        }
    }

    std::unique_ptr<TSWDataSet> Trades;
};
