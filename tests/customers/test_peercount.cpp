// Buyers who bought from several peers: the count per buyer over the saved trades, and the
// advanced filter's lower bound on it.
#include "customers/customermanage.h"
#include "custtestdb.h"
#include "store/swdataset.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// (buyer, peer shop id) per saved trade; a mall peer is saved with shop id 0 (its seller is
// "peer0"), and -1 is a trade saved without its shop (no id, no seller).
struct TBuy {
    int64_t buyer;
    int64_t shop;
};
const TBuy Buys[] = {{1, 42}, {1, 42},          // one peer, twice
                     {2, 42}, {2, 43}, {2, 43}, // two peers
                     {3, 44}, {3, 42}, {3, 43}, // three peers
                     {4, 0},  {4, 42}, {4, -1}, // a mall peer and another peer
                     {5, -1}};                  // no known peer
const int32_t ClassOf[] = {0, 1, 1, 2, 2, 0};   // by buyer

class PeerCounts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.Open()) << t.db.LastDbError().toStdString();
        model = std::make_unique<TCustomerManageObj>(&t.db);
        ASSERT_TRUE(model->IsReady());
        std::map<int64_t, TTradeRecordList> byBuyer;
        int64_t record = 1000;
        for (const TBuy& b : Buys) {
            TTradeRecord x = MakeTrade(++record, b.buyer, QStringLiteral("buyer%1").arg(b.buyer));
            x.shopId = std::max<int64_t>(b.shop, 0);
            x.shopTaobaoID = b.shop < 0 ? QString() : QStringLiteral("peer%1").arg(b.shop);
            byBuyer[b.buyer].datas.append(x);
        }
        for (auto& [buyer, list] : byBuyer) {
            list.count = static_cast<int32_t>(list.datas.size());
            Save(list, ClassOf[buyer]);
        }
    }
    void Save(const TTradeRecordList& list, int32_t classId) {
        const TTradeRecord& first = list.datas.at(0);
        TCustomer c;
        c.userId = first.userId;
        c.taobaoID = first.taobaoID;
        c.classId = classId;
        ASSERT_TRUE(model->DoAddCustomer(c, list));
    }
    // buyer -> the "peerCount" column of a customer set.
    static std::map<int64_t, int> Column(TSWDataSet* ds) {
        std::map<int64_t, int> out;
        const int user = ds->FieldIndex(QStringLiteral("userId"));
        const int peers = ds->FieldIndex(QStringLiteral("peerCount"));
        for (int r = 0; r < ds->RecordCount(); ++r)
            out[ds->Int64At(r, user)] = static_cast<int>(ds->Int64At(r, peers, -1));
        return out;
    }
    static std::set<int64_t> Buyers(TSWDataSet* ds) {
        std::set<int64_t> out;
        for (const auto& [buyer, n] : Column(ds))
            out.insert(buyer);
        return out;
    }
    TCustTestDb t;
    std::unique_ptr<TCustomerManageObj> model;
};

} // namespace

TEST_F(PeerCounts, EachBuyerShowsTheDifferentPeersOfItsSavedTrades) {
    ASSERT_EQ(model->DoQueryCustomer(-1), 5);
    const std::map<int64_t, int> all = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 0}};
    EXPECT_EQ(Column(model->Customers()), all);
    EXPECT_EQ(Column(model->OrginCust()), all);
    EXPECT_EQ(model->PeerCount(3), 3);

    // One class: its buyers, still counted over all their saved trades.
    model->DoQueryCustomer(2);
    EXPECT_EQ(Column(model->Customers()), (std::map<int64_t, int>{{3, 3}, {4, 2}}));
    EXPECT_EQ(model->PeerCount(2), 0); // not loaded

    // A later purchase from a fourth peer counts at the next load.
    TTradeRecord more = MakeTrade(5000, 3, QStringLiteral("buyer3"));
    more.shopId = 45;
    TTradeRecordList l;
    l.datas = {more};
    l.count = 1;
    Save(l, 2);
    model->DoQueryCustomer(2);
    EXPECT_EQ(Column(model->Customers())[3], 4);

    model->DoQueryCustomer(-2);
    EXPECT_TRUE(Column(model->Customers()).empty());
    EXPECT_EQ(model->PeerCount(3), 0);
}

TEST_F(PeerCounts, TheFilterBoundKeepsBuyersOfAtLeastThatManyPeers) {
    struct TCase {
        const char* name;
        int minPeers;
        QString ware;
        bool byKey;
        std::set<int64_t> buyers;
    };
    const std::vector<TCase> cases = {
        {"no bound", 0, {}, false, {1, 2, 3, 4, 5}},
        {"one peer", 1, {}, false, {1, 2, 3, 4}},
        {"two, a mall peer among them", 2, {}, false, {2, 3, 4}},
        {"three", 3, {}, false, {3}},
        {"more than anyone", 4, {}, false, {}},
        // Beside another criterion, whose meaning stays: buyer 3's first trade only.
        {"with an item", 2, QStringLiteral("item 1006"), false, {3}},
        // The quick key filter takes only the peer key.
        {"quick filter ignores it", 3, {}, true, {1, 2, 3, 4, 5}},
    };
    model->DoQueryCustomer(-1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCustSearch s;
        s.minPeers = c.minPeers;
        s.ware = c.ware;
        model->DoFilterCustomer(c.byKey, s);
        EXPECT_EQ(Buyers(model->Customers()), c.buyers);
        EXPECT_EQ(model->Filter().minPeers, c.minPeers);
    }
    // The buyers kept keep their count and every trade that passed.
    TCustSearch two;
    two.minPeers = 2;
    model->DoFilterCustomer(false, two);
    EXPECT_EQ(Column(model->Customers()), (std::map<int64_t, int>{{2, 2}, {3, 3}, {4, 2}}));
    model->SetMasterSrc(nullptr);
    EXPECT_EQ(model->Trades()->RecordCount(), 9);
}
