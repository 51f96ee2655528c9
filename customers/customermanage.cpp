/*
 * Loads saved buyers with their trades and lets them be filtered, ticked, deleted, moved between
 * classes and annotated. One select reads the trades ordered by buyer into FOriginTrade; a pass
 * over them builds the customers in FOriginCust, which are copied to FCust, while FTrade holds the
 * trades on show. Filtering rebuilds the two shown sets from the two loaded ones, so a change that
 * must outlast a filter goes to the loaded side as well, or into FGone or FContacts. The trade
 * rows may have moved to FTrade, so OriginTrades must bring them back before FOriginTrade is read
 * again.
 */
#include "customers/customermanage.h"

#include "customers/peercount.h"
#include "customers/tradeselect.h"
#include "store/dshelpers.h"
#include "store/swconnection.h"
#include "store/swunidriver.h"

#include <algorithm>

namespace {

// The condition holds for no row, so the select yields the table's columns without data: the
// layout of an empty set.
const QString CustomerTemplate = QStringLiteral("select * from customer_base where 1<0");
const QString TradeTemplate = QStringLiteral("select * from customer_trade where 1<0");
const QString CashFormat = QStringLiteral("0.00元");
const QString PeerField = QStringLiteral("peerCount");
// In a customer-from-trade map: a column written although the trades lack it.
constexpr int NoTradeColumn = -2;

// int64_t is long on some platforms while qint64 is long long; naming the type gives the variant
// the same integer type everywhere.
QVariant I(int64_t v) {
    return QVariant::fromValue<qint64>(v);
}

// The formatter returns a quoted SQL literal; without the quotes the day can be compared as text
// with a trade's rateTime.
QString DateText(const QDateTime& dt) {
    return TSWSystem::FormatSqlDateTime(TSWSystem::dtSqlite, QStringLiteral("yyyy.mm.dd"), dt)
        .remove(QLatin1Char('\''));
}

} // namespace

TCustomerManageObj::TCustomerManageObj(TSWUniDriver* AConn, TSWObject* AOwner)
    : TSWObject(AOwner), FConn(AConn) {
    TSWConnection* cnn = AConn ? AConn->GetConnection() : nullptr;
    FCust = TSWSystem::CreateDS(cnn, true, QStringLiteral("userId"));
    FOriginCust = TSWSystem::CreateDS(cnn, true, QStringLiteral("userId"));
    FTrade = TSWSystem::CreateDS(cnn, true, QStringLiteral("recordId"));
    FOriginTrade = TSWSystem::CreateDS(cnn, true, QStringLiteral("recordId"));
    // The order matters: AddComputedColumns extends the fields a set already has, so both customer
    // sets must have been opened from the template first. FOriginTrade is not opened here, as the
    // query's own select does that.
    FReady = FCust && FOriginCust && FTrade && FOriginTrade &&
             ReopenEmpty(FCust.get(), CustomerTemplate) &&
             ReopenEmpty(FOriginCust.get(), CustomerTemplate) &&
             ReopenEmpty(FTrade.get(), TradeTemplate) && AddComputedColumns(FCust.get()) &&
             AddComputedColumns(FOriginCust.get());
    // FReady stays false from here on, and the loading, filtering and ticking methods return early
    // on it instead of touching a null set or an unresolved column.
    if (!FReady) {
        SetLastError(QStringLiteral("无法打开客户数据集。"));
        return;
    }
    FOriginTrade->SetFetchBlock(FetchBlockRows);
    FOriginTrade->SetAfterFetch([this](TSWDataSet& ds) { OnFetchRows(ds); });
    // Resolved on FCust but used on FOriginCust too. That holds because both sets are built from
    // the same template and the same added columns, so a change to one layout must be made to the
    // other.
    FCustCols.Resolve(*FCust);
    FPeerCol = FCust->FieldIndex(PeerField);
    FLastContactCol = FCust->FieldIndex(QStringLiteral("lastContact"));
    FContactsCol = FCust->FieldIndex(QStringLiteral("contacts"));
    FFlagCol = FCust->FieldIndex(QStringLiteral("doNotContact"));
    FNoteCol = FCust->FieldIndex(QStringLiteral("note"));
}

// The customer sets carry the peer count and the contacts beside the table's columns (they
// are not stored in customer_base).
bool TCustomerManageObj::AddComputedColumns(TSWDataSet* ds) {
    // OpenFields is given the complete field list, so the table's own columns are copied first and
    // keep their positions; the added ones follow them.
    std::vector<TSWFieldDef> fields;
    for (int c = 0; c < ds->FieldCount(); ++c)
        fields.push_back(ds->Field(c));
    fields.push_back({PeerField, TSWFieldType::Integer, {}});
    fields.push_back({QStringLiteral("lastContact"), TSWFieldType::Text, {}});
    fields.push_back({QStringLiteral("contacts"), TSWFieldType::Integer, {}});
    fields.push_back({QStringLiteral("doNotContact"), TSWFieldType::Integer, {}});
    fields.push_back({QStringLiteral("note"), TSWFieldType::Text, {}});
    return ds->OpenFields(fields);
}

// Writes by row position and leaves the cursor alone. The contact columns must have been resolved,
// which callers check through FNoteCol.
void TCustomerManageObj::ApplyContact(TSWDataSet* ds, int row, const TContactStore::TInfo& info) {
    ds->SetValueAt(row, FLastContactCol, info.lastContact);
    ds->SetInt64At(row, FContactsCol, info.contacts);
    ds->SetInt64At(row, FFlagCol, info.doNotContact ? 1 : 0);
    ds->SetValueAt(row, FNoteCol, info.note);
}

// Brings both customer sets in line with FContacts for one buyer. FOriginCust is updated even when
// a filter hides the buyer, since the next filter copies its rows from there.
void TCustomerManageObj::ApplyContactTo(int64_t userId) {
    if (FNoteCol < 0)
        return;
    // A buyer missing from the map yields a default summary, which writes an empty contact, 0
    // contacts, no flag and no note.
    const TContactStore::TInfo info = FContacts.value(userId);
    for (TSWDataSet* ds : {FOriginCust.get(), FCust.get()}) {
        const int row = ds->Find(QStringLiteral("userId"), I(userId));
        if (row < 0)
            continue;
        ds->DisableControls();
        ApplyContact(ds, row, info);
        ds->EnableControls();
    }
}

// Fills the peer count and the contacts of every generated customer (of FOriginCust, before
// FCust is copied from it). Buyers without contacts get the empty ones column by column.
void TCustomerManageObj::ApplyPeerCounts() {
    if (FPeerCol < 0 || FCustCols.userId < 0)
        return;
    TSWDataSet* ds = FOriginCust.get();
    ds->DisableControls();
    // The defaults go in first, so the loop below needs to write contact cells for just those
    // buyers found in FContacts.
    if (FNoteCol >= 0) {
        const TContactStore::TInfo none;
        ds->FillNulls(FLastContactCol, none.lastContact);
        ds->FillNulls(FContactsCol, I(none.contacts));
        ds->FillNulls(FFlagCol, I(none.doNotContact ? 1 : 0));
        ds->FillNulls(FNoteCol, none.note);
    }
    const int n = ds->RecordCount();
    for (int row = 0; row < n; ++row) {
        const int64_t uid = ds->Int64At(row, FCustCols.userId);
        ds->SetInt64At(row, FPeerCol, FPeerCounts.value(uid, 0));
        if (FNoteCol < 0)
            continue;
        const auto it = FContacts.constFind(uid);
        if (it != FContacts.cend())
            ApplyContact(ds, row, *it);
    }
    ds->EnableControls();
}

// The fetch handler captures this, so it is taken off before the object is gone; the link to the
// master set, which belongs to the caller's side, is cut as well.
TCustomerManageObj::~TCustomerManageObj() {
    if (FTrade)
        FTrade->SetMaster(nullptr, QString(), QString());
    if (FOriginTrade)
        FOriginTrade->SetAfterFetch({});
}

// Makes FTrade the detail of master, joined on userId, so it shows the trades of the master's
// current buyer. Code that needs every shown trade has to lift this link first, as ForEachCustomer
// does.
void TCustomerManageObj::SetMasterSrc(TSWDataSet* master) {
    if (FTrade)
        FTrade->SetMaster(master, QStringLiteral("userId"), QStringLiteral("userId"));
}

// A set that already has fields is emptied in place, which keeps the computed columns; running the
// template again would bring back the table's columns alone. The filter is switched off so that it
// does not carry over to the next rows.
bool TCustomerManageObj::ReopenEmpty(TSWDataSet* ds, const QString& sql) {
    if (ds->Active() && ds->FieldCount() > 0) {
        ds->SetFiltered(false);
        ds->EmptyDataSet();
        return true;
    }
    // BuildDS gives a row count, negative on failure. The templates select nothing, so 0 is
    // success here.
    return TSWSystem::BuildDS(ds, sql) >= 0;
}

// ---- saving --------------------------------------------------------------------------------

bool TCustomerManageObj::DoAddCustomer(const TCustomer& c, const TTradeRecordList& trades) {
    if (!FConn)
        return false;
    // The store is created at the first save and kept for the following ones.
    if (!FStore)
        FStore = std::make_unique<TCustomerStore>(FConn);
    if (FStore->SaveOne(c, trades))
        return true;
    SetLastError(FStore->LastError());
    return false;
}

// ---- loading -------------------------------------------------------------------------------

int TCustomerManageObj::DoQueryCustomer(int32_t classId) {
    // Everything tied to the previous load is reset before the FReady check, so even a refused
    // query leaves no old counts behind. The result is the number of customer_base rows in the
    // class, or -1 when it could not be counted; it is not the number of trades.
    FRowFetched = 0;
    FRowSelect = 0;
    FGenerated = false;
    FGone.clear();
    // The select below refills FOriginTrade, so rows moved to FTrade by an earlier load need not
    // be taken back.
    FTradesMoved = false;
    // Remembered for DoUpdateCustClass, which decides by it whether a moved buyer leaves the list.
    FQueryClass = classId;
    FClassCount = -1;
    if (!FReady)
        return -1;

    FCust->DisableControls();
    ReopenEmpty(FTrade.get(), TradeTemplate);
    ReopenEmpty(FCust.get(), CustomerTemplate);
    ReopenEmpty(FOriginCust.get(), CustomerTemplate);
    FTrade->SetDisplayFormat(QStringLiteral("rateCash"), CashFormat);
    WatchOnline(true);
    FCust->EnableControls();

    QString count = QStringLiteral("select count(*) as nRec from customer_base where 1>0");
    // A negative class id adds no condition, so the buyers of all classes are counted.
    if (classId >= 0)
        count += QStringLiteral(" and classId=") + QString::number(classId);
    int result = -1;
    // A count select returns exactly one row; any other result leaves the answer at -1.
    if (FConn->BuildDS(count) == 1)
        result = static_cast<int>(FConn->GetFieldValue(QStringLiteral("nRec")).toLongLong());
    FConn->CloseDS();
    FClassCount = result;
    FPeerCounts.clear(); // counted while the customers are generated
    // When the contacts cannot be loaded the map is empty and the query goes on without them.
    FContacts = TContactStore(FConn).Load().value_or(QHash<int64_t, TContactStore::TInfo>());

    const QString sql = TradeSelect::Sql(classId);

    // Progress is reported per block while reading; generation waits for the last block.
    FFetching = true;
    // While FFetching is set, OnFetchRows reports progress but does not finish the query.
    // Otherwise generation could start inside this call, before the column positions are resolved
    // below.
    const int total = TSWSystem::BuildDS(FOriginTrade.get(), sql);
    if (total < 0) {
        FFetching = false;
        SetLastError(FOriginTrade->LastError());
        return result;
    }
    FTradeCols.Resolve(*FOriginTrade);
    // Going to the last row makes the set read its remaining blocks, each passing through
    // OnFetchRows.
    if (!FOriginTrade->FullyFetched())
        FOriginTrade->Last();
    FFetching = false;
    FinishQuery(total <= FetchBlockRows);
    return result;
}

// Takes the buyers deleted or moved away since the load off the counted total: 120 counted and 3
// in FGone give 117. FGone is a set, so a buyer is subtracted once, and an unknown total stays -1.
int TCustomerManageObj::ClassRows() const {
    return FClassCount < 0 ? -1 : std::max(0, FClassCount - static_cast<int>(FGone.size()));
}

// Progress grows by whole blocks and is capped at the total: with blocks of 100 and 250 trades it
// reports 100, 200 and 250. An empty result reports nothing.
void TCustomerManageObj::OnFetchRows(TSWDataSet& ds) {
    // The last block may be short: the count never passes the total.
    FRowFetched = std::min(FRowFetched + FetchBlockRows, ds.TotalCount());
    if (ds.TotalCount() == 0)
        return;
    Q_EMIT AfterFetchRows(&ds, FRowFetched);
    // During DoQueryCustomer the query finishes itself after its last block. This path serves a
    // fetch that completes outside it.
    if (FRowFetched < ds.TotalCount() || FFetching)
        return;
    FinishQuery(false);
}

// Runs once per query, guarded by FGenerated, because both the query and the fetch handler can
// reach it.
void TCustomerManageObj::FinishQuery(bool oneBlock) {
    if (FGenerated)
        return;
    FGenerated = true;
    // One block: the customers exist before "all trades are in" is told.
    if (!oneBlock)
        Q_EMIT AfterFetchRecordSet(FOriginTrade.get());
    // Must come before ShowAllTrades, which may move the rows out of FOriginTrade and leave
    // nothing to generate from.
    GenerateCustomerFromTrade();
    if (oneBlock)
        Q_EMIT AfterFetchRecordSet(FOriginTrade.get());
    ShowAllTrades();
    Q_EMIT AfterBuffed(FCust.get());
}

// One pass over the trades, which come ordered by buyer: each buyer's first trade gives its
// customer, and its run of trades its peer count.
void TCustomerManageObj::GenerateCustomerFromTrade() {
    if (!FReady || !FOriginTrade->Active())
        return;
    FTradeCols.Resolve(*FOriginTrade);
    FCust->DisableControls();
    FOriginCust->DisableControls();
    // While the loaded set is being filled, an online value written to it would otherwise send
    // OnlineChanged looking for a row in the still empty FCust.
    WatchOnline(false); // the shown set gets its copy of them all at the end
    const int n = FOriginTrade->RecordCount();
    const TTradeCols& c = FTradeCols;
    // Without a userId column each trade reads as buyer 0, so they would all form a single run.
    auto userAt = [&](int row) {
        return c.userId >= 0 ? FOriginTrade->Int64At(row, c.userId) : int64_t(0);
    };
    // A quarter of the trades is an estimate of the number of buyers. It sets the initial capacity
    // and limits nothing.
    FPeerCounts.reserve(n / 4);
    std::vector<int> firsts; // each buyer's first trade
    firsts.reserve(static_cast<size_t>(n / 4));
    PeerCount::TTally tally; // views into FOriginTrade, which stays as it is meanwhile
    // Holds the buyer of the row about to be read. The inner loop's condition fetches it and the
    // outer loop reuses it, so each row's id is read once. For buyers 7, 7, 9 the first run covers
    // rows 0 and 1 and stops with next at 9, and firsts becomes 0, 2.
    int64_t next = n > 0 ? userAt(0) : 0;
    for (int row = 0; row < n;) {
        const int64_t user = next;
        // If a buyer's id came up in a second, separate run, it would still get one customer, and
        // the counts of its runs would be added together.
        if (!FPeerCounts.contains(user)) {
            firsts.push_back(row);
            FPeerCounts.insert(user, 0);
        }
        tally.Clear();
        do {
            tally.Add(c.shopTaobaoID >= 0 ? FOriginTrade->Utf8At(row, c.shopTaobaoID)
                                          : QByteArrayView(),
                      c.shopId >= 0 ? FOriginTrade->Int64At(row, c.shopId) : 0);
            // Sent for each trade, not each buyer, with the number of buyers met so far. FCust is
            // still empty at this point.
            Q_EMIT OnFindCustomer(FCust.get(), static_cast<int>(firsts.size()));
            ++row;
        } while (row < n && (next = userAt(row)) == user);
        FPeerCounts[user] += tally.Count();
    }
    AppendCustomers(firsts);
    ApplyPeerCounts();
    FOriginCust->EnableControls();
    FCust->AppendRowsOf(*FOriginCust);
    WatchOnline(true);
    FCust->EnableControls();
    FCust->First();
}

// For each column of the customer sets, the trade column that gives it (-1: none).
std::vector<int> TCustomerManageObj::CustomerFromTradeMap() const {
    // Three kinds of entry: a trade column to copy from, -1 for a column the trades have no part
    // in, such as check, and NoTradeColumn for one that should come from the trade but is absent
    // there. The last kind is still given a 0 or empty text afterwards.
    std::vector<int> map(static_cast<size_t>(FOriginCust->FieldCount()), -1);
    const TTradeCols& t = FTradeCols;
    const TCustCols& c = FCustCols;
    const std::pair<int, int> pairs[] = {{c.userId, t.userId},
                                         {c.taobaoID, t.taobaoID},
                                         {c.creditGrade, t.creditGrade},
                                         {c.creditCores, t.creditCores},
                                         {c.vipGrade, t.vipGrade},
                                         {c.rateTime, t.rateTime},
                                         {c.rateCash, t.rateCash},
                                         {c.rateGoods, t.auctionTitle},
                                         {c.shopName, t.shopName},
                                         {c.shopId, t.shopId},
                                         {c.shopTaobaoID, t.shopTaobaoID},
                                         {c.shopUrl, t.shopUrl},
                                         {c.online, t.online}};
    // A customer column that was not found has position -1 and cannot index the map, so it is
    // skipped.
    for (const auto& [cust, trade] : pairs)
        if (cust >= 0)
            map[static_cast<size_t>(cust)] = trade >= 0 ? trade : NoTradeColumn;
    return map;
}

// The customers the buyers' first trades give, as CustRows::AppendCustomerFromTrade writes
// them (check 0, no NULL among the columns taken from the trade), copied column by column.
void TCustomerManageObj::AppendCustomers(const std::vector<int>& tradeRows) {
    TSWDataSet& cust = *FOriginCust;
    const std::vector<int> map = CustomerFromTradeMap();
    // The copy is given -1 for "no source", so NoTradeColumn is raised to it: max(-2, -1) is -1,
    // while a real position such as 4 stays 4. The unclamped map is kept to tell the two cases
    // apart when NULLs are filled.
    std::vector<int> copied = map;
    for (int& from : copied)
        from = std::max(from, -1);
    if (cust.AppendRowsOf(*FOriginTrade, tradeRows, copied) <= 0)
        return;
    // The map has no source for check, so the loop below passes over it and its 0 is set here. The
    // peer count and contact columns are likewise passed over and wait for ApplyPeerCounts.
    cust.FillNulls(FCustCols.check, I(0));
    for (size_t col = 0; col < map.size(); ++col) {
        // A column the trades lack, or a NULL cell, reads as 0 or empty text.
        if (map[col] == -1)
            continue;
        const int to = static_cast<int>(col);
        // The filler follows the customer column's type, so numeric columns do not end up holding
        // text.
        switch (cust.Field(to).type) {
        case TSWFieldType::Integer:
            cust.FillNulls(to, I(0));
            break;
        case TSWFieldType::Real:
            cust.FillNulls(to, QVariant(0.0));
            break;
        default:
            cust.FillNulls(to, QVariant(QString()));
            break;
        }
    }
    cust.Last(); // where appending each row left the cursor
}

// After a load every trade is shown: the shown set takes the rows read, so that each is held
// once. A filter takes them back first (OriginTrades).
void TCustomerManageObj::ShowAllTrades() {
    // When the rows cannot be moved they are copied. Both sets then hold them, FTradesMoved is not
    // set, and OriginTrades has nothing to bring back.
    FTrade->DisableControls();
    if (FTrade->TakeRowsOf(*FOriginTrade) >= 0)
        FTradesMoved = true;
    else
        FTrade->AppendRowsOf(*FOriginTrade);
    FTrade->EnableControls();
}

// The trades of the loaded ones at the rows given, in order, into the emptied shown set.
void TCustomerManageObj::ShowTrades(const std::vector<int>& rows) {
    // Every trade passed: the shown set takes them, as after a load.
    if (static_cast<int>(rows.size()) == FOriginTrade->RecordCount()) {
        // Comparing the counts is enough, because the filter lists each passing row once.
        ShowAllTrades();
        return;
    }
    // The column map is worked out once for the whole loop instead of for each row.
    const std::vector<int> map = FTrade->ColumnMapFrom(*FOriginTrade);
    for (const int row : rows)
        FTrade->AppendCopyOf(*FOriginTrade, row, map);
}

// Has to run before FTrade is emptied, since FTrade may hold the sole copy of the loaded trades.
// False means they could not be moved back.
bool TCustomerManageObj::OriginTrades() {
    if (!FTradesMoved)
        return true;
    // The shown set holds them all, whatever its master shows now.
    if (FOriginTrade->TakeRowsOf(*FTrade) < 0)
        return false;
    FTradesMoved = false;
    return true;
}

// A buyer's online state, changed among the loaded customers, goes to the shown ones too.
void TCustomerManageObj::WatchOnline(bool on) {
    // Left empty when on is false; setting an empty handler ends the watching.
    TSWDataSet::FieldChangeHandler follow;
    if (on)
        follow = [this](TSWDataSet& ds, int row, int col) { OnlineChanged(ds, row, col); };
    FOriginCust->SetOnFieldChange(QStringLiteral("online"), std::move(follow));
}

void TCustomerManageObj::OnlineChanged(TSWDataSet& ds, int row, int col) {
    const int64_t online = ds.Int64At(row, col);
    if (FCustCols.online < 0)
        return;
    // A buyer hidden by a filter has no row in FCust and needs none: the new state is already in
    // FOriginCust, from which a later filter copies it.
    const int target = FCust->Find(QStringLiteral("userId"), I(ds.Int64At(row, FCustCols.userId)));
    if (target < 0)
        return;
    FCust->DisableControls();
    if (!FCust->SetValueAt(target, FCustCols.online, I(online))) {
        // The row is being edited: go through the cursor and come back.
        const TSWBookmark bm = FCust->GetBookmark();
        if (FCust->MoveTo(target) && FCust->SetValue(FCustCols.online, I(online)))
            FCust->Post();
        TSWBookmark back = bm;
        FCust->GotoBookmark(back);
        FCust->FreeBookmark(back);
    }
    FCust->EnableControls();
}

// ---- filtering -----------------------------------------------------------------------------

bool TCustomerManageObj::TradePasses(int row, bool byKey, const TCustSearch& s) const {
    // With byKey the key word alone decides, looked for in the shop name, the shop's account and
    // the buyer's note. Otherwise every criterion that is set must hold, and the note is not
    // searched.
    const TSWDataSet& t = *FOriginTrade;
    const TTradeCols& c = FTradeCols;
    // The quick filter's word also finds the buyer's note.
    if (!s.shopKey.isEmpty() && !t.TextAt(row, c.shopName).contains(s.shopKey) &&
        !t.TextAt(row, c.shopTaobaoID).contains(s.shopKey) &&
        !(byKey && FContacts.value(t.Int64At(row, c.userId)).note.contains(s.shopKey)))
        return false;
    if (byKey)
        return true;
    const QString when = t.TextAt(row, c.rateTime);
    // Text order works as date order here, and a time following the day makes the text longer and
    // so greater. A trade on the starting day itself therefore passes.
    if (s.fromTime.isValid() && when < DateText(s.fromTime))
        return false;
    // The bound is the start of the day after, not included, so the whole end day counts. With an
    // end day of the 5th, a trade at 23:59 on the 5th passes and one at 00:00 on the 6th does not.
    if (s.endTime.isValid() && !(when < DateText(s.endTime.addDays(1))))
        return false;
    if (!s.ware.isEmpty() && !t.TextAt(row, c.auctionTitle).contains(s.ware))
        return false;
    const double cash = t.DoubleAt(row, c.rateCash);
    // A bound of 0 is no bound, and both ends are included: from 50 with an end of 0 accepts 50
    // and everything above, and refuses 49.99.
    if ((s.cashFrom != 0 && cash < s.cashFrom) || (s.cashEnd != 0 && cash > s.cashEnd))
        return false;
    if (!s.rank.accepts(static_cast<int>(t.Int64At(row, c.creditGrade))))
        return false;
    if (!s.vipGrade.accepts(static_cast<int>(t.Int64At(row, c.vipGrade))))
        return false;
    // The state is read from the loaded customer, not from the trade, because it can change there
    // after the load.
    if (s.online) {
        const int buyer = FOriginCust->Find(QStringLiteral("userId"), I(t.Int64At(row, c.userId)));
        if (buyer < 0 || FOriginCust->Int64At(buyer, FCustCols.online) != 1)
            return false;
    }
    if (s.minPeers > 0 && PeerCount(t.Int64At(row, c.userId)) < s.minPeers)
        return false;
    return true;
}

// Conditions that depend on the buyer and not on the single trade, so they give the same answer
// for all of a buyer's trades. A buyer without an entry in FContacts counts as never contacted,
// unflagged and without a note.
bool TCustomerManageObj::BuyerPasses(int64_t userId, const TCustSearch& s,
                                     const QSet<qint64>& negative) const {
    const auto it = FContacts.constFind(userId);
    const TContactStore::TInfo info = it == FContacts.cend() ? TContactStore::TInfo() : *it;
    if (s.neverContacted && info.contacts > 0)
        return false;
    if (s.notContactedDays > 0 &&
        !TContactStore::NotContactedFor(info, s.notContactedDays, QDateTime::currentDateTime()))
        return false;
    if (s.excludeFlagged && info.doNotContact)
        return false;
    return !(s.excludeNegative && negative.contains(userId));
}

// The buyers with a saved trade rated negative (rateResult -1).
QSet<qint64> TCustomerManageObj::NegativeBuyers() const {
    // Looks at all loaded trades, whatever the other criteria say, so a single negative one marks
    // the buyer even if that trade would be filtered out. Without a rateResult column the set
    // stays empty and excludes nobody.
    QSet<qint64> out;
    if (FTradeCols.rateResult < 0)
        return out;
    const int n = FOriginTrade->RecordCount();
    for (int row = 0; row < n; ++row)
        if (FOriginTrade->Int64At(row, FTradeCols.rateResult) == -1)
            out.insert(FOriginTrade->Int64At(row, FTradeCols.userId));
    return out;
}

void TCustomerManageObj::DoFilterCustomer(bool byKey, const TCustSearch& custSearch) {
    // The shown customers are copied anew from FOriginCust, while ticks are written to FCust, so a
    // filter clears them and the count restarts at 0.
    FRowSelect = 0;
    FByKey = byKey;
    FFilter = custSearch;
    if (!FReady)
        return;
    FCust->DisableControls();
    FTrade->DisableControls();
    // Comes before the two sets are emptied, as FTrade may be holding the loaded trades.
    const bool haveTrades = OriginTrades() && FOriginTrade->Active();
    ReopenEmpty(FCust.get(), CustomerTemplate);
    ReopenEmpty(FTrade.get(), TradeTemplate);
    FTrade->SetDisplayFormat(QStringLiteral("rateCash"), CashFormat);
    if (haveTrades) {
        const std::vector<int> custMap = FCust->ColumnMapFrom(*FOriginCust);
        // The extra pass over the trades is made just when its result will be used.
        const QSet<qint64> negative =
            !byKey && custSearch.excludeNegative ? NegativeBuyers() : QSet<qint64>();
        const int n = FOriginTrade->RecordCount();
        std::vector<int> shown;
        shown.reserve(static_cast<size_t>(n));
        for (int row = 0; row < n; ++row) {
            Q_EMIT OnFilterRecord(FCust.get());
            const int64_t uid = FOriginTrade->Int64At(row, FTradeCols.userId);
            // Buyers deleted or moved away since the load are still among the loaded trades, so
            // they are dropped first. The quick filter skips the buyer conditions altogether.
            if (FGone.contains(uid) || !TradePasses(row, byKey, custSearch) ||
                (!byKey && !BuyerPasses(uid, custSearch, negative)))
                continue;
            // The first passing trade brings its buyer in and later ones find it there. If the
            // buyer cannot be copied, the trade is left out too, so no trade is shown without its
            // customer.
            if (FCust->Find(QStringLiteral("userId"), I(uid)) < 0) {
                const int buyer = FOriginCust->Find(QStringLiteral("userId"), I(uid));
                if (buyer < 0 || !FCust->AppendCopyOf(*FOriginCust, buyer, custMap))
                    continue;
            }
            shown.push_back(row);
        }
        ShowTrades(shown);
    }
    FTrade->EnableControls();
    FCust->EnableControls();
    FCust->First();
    Q_EMIT AfterFiletered(FCust.get());
}

// ---- ticks ---------------------------------------------------------------------------------

void TCustomerManageObj::SelectRow(bool selected) {
    if (!FReady || FCustCols.check < 0 || FCust->RecNo() < 0)
        return;
    const int want = selected ? 1 : 0;
    // A tick that already has the wanted value is not counted twice. A row being edited goes on
    // regardless, because its pending change still has to be posted.
    if (FCust->AsInt64(FCustCols.check) == want && FCust->State() == TSWDataSetState::Browse)
        return;
    // The count moves after the post has succeeded; a failure cancels the edit and leaves it as it
    // was.
    if (FCust->SetInt64(FCustCols.check, want) && FCust->Post())
        FRowSelect += selected ? 1 : -1;
    else
        FCust->Cancel();
}

void TCustomerManageObj::SelectAll(bool selected) {
    if (!FReady || FCustCols.check < 0)
        return;
    // SetValueAt can refuse a row that is being edited, so a pending edit is posted before the
    // loop writes by position.
    if (FCust->State() != TSWDataSetState::Browse)
        FCust->Post();
    FCust->DisableControls();
    const int n = FCust->RecordCount();
    for (int row = 0; row < n; ++row) {
        Q_EMIT OnSlectRecord(FCust.get(), n, row + 1);
        FCust->SetValueAt(row, FCustCols.check, selected ? 1 : 0);
    }
    FCust->EnableControls();
    FRowSelect = selected ? n : 0;
    Q_EMIT AfterSelectRec(n, FRowSelect);
}

// ---- deleting and moving -------------------------------------------------------------------

int TCustomerManageObj::DoDelSelect() {
    if (!FReady || FCustCols.check < 0)
        return 0;
    int count = 0;
    FCust->DisableControls();
    FCust->First();
    // Each ticked buyer is deleted in a transaction of its own, customer and trades together. A
    // buyer whose delete fails stays listed and the loop moves on, whereas a transaction that
    // cannot start ends it, with the earlier deletions kept.
    while (FCust->RecNo() >= 0 && !FCust->Eof()) {
        if (FCust->AsInt64(FCustCols.check) == 0) {
            FCust->Next();
            continue;
        }
        if (!FConn->StartTransaction())
            break;
        const QString id = QString::number(FCust->AsInt64(FCustCols.userId));
        const bool ok =
            FConn->ExecuteCommand(QStringLiteral("delete from customer_base where userId=") + id) &&
            FConn->ExecuteCommand(QStringLiteral("delete from customer_trade where userId=") + id);
        if (ok && FConn->CommitTransaction()) {
            ++count;
            // A later filter must not bring the buyer back from the loaded trades.
            FGone.insert(FCust->AsInt64(FCustCols.userId));
            // Taken before the delete changes the count. Deleting a middle row brings the
            // following one under the cursor, so no Next is called; after the last there is none
            // to follow, and the loop must stop. With 3 rows, the cursor at 2 equals 3 - 1.
            const bool last = FCust->RecNo() == FCust->RecordCount() - 1;
            FCust->Delete();
            if (last)
                break;
        } else {
            if (!ok)
                FConn->RollbackTransaction();
            FCust->Next();
        }
    }
    FCust->EnableControls();
    // The deleted rows were ticked, so they leave the tick count too: 5 ticked and 3 deleted leave
    // 2.
    FRowSelect = std::max(0, FRowSelect - count);
    return count;
}

int TCustomerManageObj::DoUpdateCustClass(int32_t classId) {
    if (!FReady || FCustCols.check < 0)
        return 0;
    int count = 0;
    FCust->DisableControls();
    FCust->First();
    while (FCust->RecNo() >= 0 && !FCust->Eof()) {
        if (FCust->AsInt64(FCustCols.check) == 0) {
            FCust->Next();
            continue;
        }
        const int64_t uid = FCust->AsInt64(FCustCols.userId);
        // There is no surrounding transaction: each buyer's update stands by itself, and one that
        // fails leaves its row in place and ticked.
        if (FConn->ExecuteCommand(QStringLiteral("update customer_base set classId=") +
                                  QString::number(classId) + QStringLiteral(" where userId=") +
                                  QString::number(uid))) {
            ++count;
            if (FQueryClass == ClassIds::All) {
                // Still one of all: it stays listed, unticked, in its new class.
                const int row = FCust->RecNo();
                if (FCustCols.classId >= 0)
                    FCust->SetValueAt(row, FCustCols.classId, I(classId));
                FCust->SetValueAt(row, FCustCols.check, I(0));
                // The loaded customer gets the new class as well; otherwise the next filter would
                // copy the old one back.
                const int origin = FOriginCust->Find(QStringLiteral("userId"), I(uid));
                const int originClass = FOriginCust->FieldIndex(QStringLiteral("classId"));
                if (origin >= 0 && originClass >= 0)
                    FOriginCust->SetValueAt(origin, originClass, I(classId));
                // FRowSelect is not lowered until the loop ends, so listeners see a steady total
                // beside the growing count.
                Q_EMIT OnModCustomerClass(FCust.get(), FRowSelect, count);
                FCust->Next();
                continue;
            }
            // A buyer moved into another class must not return with a later filter. One assigned
            // the class being listed is not marked as gone, so a filter can show it again.
            if (FQueryClass != classId)
                FGone.insert(uid);
            // As in DoDelSelect, the last row is recognised before the delete, and the loop ends
            // with it.
            const bool last = FCust->RecNo() == FCust->RecordCount() - 1;
            FCust->Delete();
            Q_EMIT OnModCustomerClass(FCust.get(), FRowSelect, count);
            if (last)
                break;
        } else {
            FCust->Next();
        }
    }
    FCust->EnableControls();
    FRowSelect = std::max(0, FRowSelect - count);
    return count;
}

// Moves a whole class by one statement in the database. The loaded and shown sets are not touched,
// so a new query is needed to see the change there.
bool TCustomerManageObj::DoUpdateCustClass(int32_t oldClassId, int32_t newClassId) {
    return FConn &&
           FConn->ExecuteCommand(QStringLiteral("update customer_base set classId=") +
                                 QString::number(newClassId) + QStringLiteral(" where classId=") +
                                 QString::number(oldClassId));
}

// ---- contacts, flags and notes -------------------------------------------------------------

void TCustomerManageObj::ReloadContact(int64_t userId) {
    if (!FConn)
        return;
    // Reads the buyer's summary from the database again and replaces the cached one, then updates
    // the rows from it.
    FContacts.insert(userId, TContactStore(FConn).Info(userId));
    ApplyContactTo(userId);
}

bool TCustomerManageObj::SetDoNotContact(int64_t userId, bool on) {
    TContactStore store(FConn);
    // The database comes first: when it refuses, the cached summary and both customer sets keep
    // their former flag.
    if (!store.SetFlag({userId}, on)) {
        SetLastError(store.LastError());
        return false;
    }
    // The index operator adds a default summary for a buyer that had none, and then sets the flag
    // in it.
    FContacts[userId].doNotContact = on;
    ApplyContactTo(userId);
    return true;
}

int TCustomerManageObj::SetDoNotContactTicked(bool on) {
    if (!FReady || FCustCols.check < 0)
        return 0;
    // Posts a pending edit so that a tick just made is among those collected.
    if (FCust->State() != TSWDataSetState::Browse)
        FCust->Post();
    QVector<int64_t> ids;
    const int n = FCust->RecordCount();
    for (int row = 0; row < n; ++row)
        if (FCust->Int64At(row, FCustCols.check) == 1)
            ids.append(FCust->Int64At(row, FCustCols.userId));
    TContactStore store(FConn);
    // 0 is returned both when nothing is ticked and when saving fails; the last error is set in
    // the second case.
    if (ids.isEmpty())
        return 0;
    // All ids go in one call, which the store saves in one transaction, so the cache below is
    // changed for all of them or for none.
    if (!store.SetFlag(ids, on)) {
        SetLastError(store.LastError());
        return 0;
    }
    for (const int64_t id : ids) {
        FContacts[id].doNotContact = on;
        ApplyContactTo(id);
    }
    return static_cast<int>(ids.size());
}

bool TCustomerManageObj::SetNote(int64_t userId, const QString& note) {
    TContactStore store(FConn);
    // A note the store refuses, such as one that is too long, leaves the cached note and the rows
    // unchanged.
    if (!store.SetNote(userId, note)) {
        SetLastError(store.LastError());
        return false;
    }
    FContacts[userId].note = note;
    ApplyContactTo(userId);
    return true;
}

bool TCustomerManageObj::Contactable(int row, const QDate& today) const {
    // The row is checked against the record count before its cell is read, so a stale or negative
    // row gives false.
    if (!FReady || row < 0 || row >= FCust->RecordCount() || FCustCols.check < 0 ||
        FCust->Int64At(row, FCustCols.check) != 1)
        return false;
    // Decided from the cached summary, not from the grid's columns. The buyer must be ticked,
    // carry no flag and have no last contact on the given day.
    const TContactStore::TInfo info = FContacts.value(FCust->Int64At(row, FCustCols.userId));
    return !info.doNotContact && !TContactStore::ContactedOn(info, today);
}

// Counts ticked buyers by the day of their last contact alone, so those with the flag set are
// included.
int TCustomerManageObj::TickedContactedOn(const QDate& today) const {
    if (!FReady || FCustCols.check < 0)
        return 0;
    int count = 0;
    const int n = FCust->RecordCount();
    for (int row = 0; row < n; ++row)
        if (FCust->Int64At(row, FCustCols.check) == 1 &&
            TContactStore::ContactedOn(FContacts.value(FCust->Int64At(row, FCustCols.userId)),
                                       today))
            ++count;
    return count;
}

// Hands each shown customer, or each ticked one, to fn together with its shown trades, so after a
// filter the trades left out are missing here too. Returning false from fn stops the walk, and
// that customer is still counted: a stop at the third gives 3.
int TCustomerManageObj::ForEachCustomer(
    bool tickedOnly, const std::function<bool(const TCustomer&, const TTradeRecordList&)>& fn) {
    if (!FReady)
        return 0;
    // Trades of the shown set by buyer, in their order.
    TTradeCols tc;
    // FTradeCols describes FOriginTrade; the positions in FTrade are resolved separately instead
    // of being assumed equal.
    tc.Resolve(*FTrade);
    QHash<qint64, TTradeRecordList> byBuyer;
    // The detail shows one buyer at a time: read it whole, then link it again.
    TSWDataSet* master = FTrade->Master();
    if (master)
        FTrade->SetMaster(nullptr, QString(), QString());
    for (int row = 0; row < FTrade->RecordCount(); ++row) {
        TTradeRecord t = CustRows::ReadTrade(*FTrade, row, tc);
        TTradeRecordList& l = byBuyer[t.userId];
        l.datas.append(std::move(t));
        // The list carries its length in a separate field, which has to be kept in step with
        // datas.
        l.count = static_cast<int32_t>(l.datas.size());
    }
    if (master)
        SetMasterSrc(master);
    int passed = 0;
    const int n = FCust->RecordCount();
    for (int row = 0; row < n; ++row) {
        if (tickedOnly && FCust->Int64At(row, FCustCols.check) != 1)
            continue;
        const TCustomer c = CustRows::ReadCustomer(*FCust, row, FCustCols);
        ++passed;
        // A customer without shown trades is passed with an empty list.
        if (!fn(c, byBuyer.value(c.userId)))
            break;
    }
    return passed;
}
