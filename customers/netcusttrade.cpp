/*
 * Collects trade records in memory sets and derives from them the buyers and trades on view. A new
 * trade goes into FOriginTrade, which keeps all that was collected, and into the views FCustomer
 * and FTrades, which DoFilterTrade empties and refills with the matching trades. FByBuyer holds
 * row numbers of FOriginTrade, so outside of filtering that set must stay unfiltered with its rows
 * in place. FOriginIds and FTradeIds mirror the record ids of the two trade sets and must change
 * with them.
 */
#include "customers/netcusttrade.h"

#include "store/dshelpers.h"
#include "store/swunidriver.h"

#include <QLocale>

namespace {

// The condition is never true, so the query brings the table's columns without its stored rows.
const QString CustomerTemplate = QStringLiteral("select * from customer_base where 1<0");
const QString TradeTemplate = QStringLiteral("select * from customer_trade where 1<0");
const QString CashFormat = QStringLiteral("0.00元");

QString Num(double v) {
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

} // namespace

TNetCustTradeObj::TNetCustTradeObj(TSWUniDriver* AConn, TSWObject* AOwner) : TSWObject(AOwner) {
    TSWConnection* cnn = AConn ? AConn->GetConnection() : nullptr;
    FCustomer = TSWSystem::CreateDS(cnn, true, QStringLiteral("userId"));
    FOriginTrade = TSWSystem::CreateDS(cnn, true, QStringLiteral("recordId"));
    FTrades = TSWSystem::CreateDS(cnn, true, QStringLiteral("recordId"));
    // Stays false when a set is missing or does not open; adding, ticking and filtering then leave
    // the sets alone.
    FReady = FCustomer && FOriginTrade && FTrades && ClearDataSet();
    if (!FReady)
        SetLastError(QStringLiteral("无法打开客户数据集。"));
}

TNetCustTradeObj::~TNetCustTradeObj() {
    // The detail follows the customer set: unlink before either goes.
    if (FTrades)
        FTrades->SetMaster(nullptr, QString(), QString());
}

bool TNetCustTradeObj::OpenSet(TSWDataSet* ds) {
    if (!ds)
        return false;
    if (ds->Active()) {
        // A set already open is reused: filter and rows go, the columns stay.
        ds->SetFiltered(false);
        ds->EmptyDataSet();
        return true;
    }
    return TSWSystem::BuildDS(ds, ds == FCustomer.get() ? CustomerTemplate : TradeTemplate) >= 0;
}

bool TNetCustTradeObj::ClearDataSet() {
    FRowSelect = 0;
    // These describe rows that are about to go. An id left behind would make AddTradeRecord refuse
    // its trade as a duplicate.
    FOriginIds.clear();
    FTradeIds.clear();
    FByBuyer.clear();
    const bool ok =
        OpenSet(FCustomer.get()) && OpenSet(FOriginTrade.get()) && OpenSet(FTrades.get());
    if (!ok)
        return false;
    FOriginTrade->SetDisplayFormat(QStringLiteral("rateCash"), CashFormat);
    FTrades->SetDisplayFormat(QStringLiteral("rateCash"), CashFormat);
    FCustCols.Resolve(*FCustomer);
    // Serves FTrades too, as both trade sets are opened from the same template.
    FTradeCols.Resolve(*FOriginTrade);
    return true;
}

void TNetCustTradeObj::SetMasterSrc(TSWDataSet* master) {
    if (FTrades)
        FTrades->SetMaster(master, QStringLiteral("userId"), QStringLiteral("userId"));
}

// Two trades of one buyer give one customer row and two trade rows. A record already on view
// counts as success.
bool TNetCustTradeObj::AddToViews(const TTradeRecord& trade) {
    if (FCustomer->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(trade.userId)) < 0 &&
        !CustRows::AppendCustomerFromTrade(*FCustomer, trade, FCustCols))
        return false;
    if (FTradeIds.contains(trade.recordId))
        return true;
    if (!CustRows::AppendTrade(*FTrades, trade, FTradeCols))
        return false;
    FTradeIds.insert(trade.recordId);
    return true;
}

bool TNetCustTradeObj::AddTradeRecord(const TTradeRecord& trade) {
    if (!FReady)
        return false;
    // False for a known record lets the list overload count new ones only: 20 records with 5 known
    // give 15.
    if (FOriginIds.contains(trade.recordId))
        return false;
    // The customer comes first, so every collected trade has its buyer.
    if (FCustomer->Find(QStringLiteral("userId"), QVariant::fromValue<qint64>(trade.userId)) < 0 &&
        !CustRows::AppendCustomerFromTrade(*FCustomer, trade, FCustCols))
        return false;
    if (!CustRows::AppendTrade(*FOriginTrade, trade, FTradeCols))
        return false;
    FOriginIds.insert(trade.recordId);
    // The row just appended, 0 for the first trade. RecordCount gives it only while the set is
    // unfiltered.
    FByBuyer[trade.userId].append(FOriginTrade->RecordCount() - 1);
    // The view comes second: if this append fails, the trade still counts as collected and a later
    // filtering can show it.
    if (!FTradeIds.contains(trade.recordId) && CustRows::AppendTrade(*FTrades, trade, FTradeCols))
        FTradeIds.insert(trade.recordId);
    return true;
}

int TNetCustTradeObj::AddTradeRecord(const TTradeRecordList& trades) {
    if (!FReady)
        return 0;
    int added = 0;
    // Bound controls are held still for the whole batch; each disable needs its enable below.
    FCustomer->DisableControls();
    FTrades->DisableControls();
    for (const TTradeRecord& t : trades.datas)
        added += AddTradeRecord(t) ? 1 : 0;
    FTrades->EnableControls();
    FCustomer->EnableControls();
    return added;
}

void TNetCustTradeObj::SelectRow(bool selected) {
    if (!FReady || FCustCols.check < 0 || FCustomer->RecNo() < 0)
        return;
    const int want = selected ? 1 : 0;
    // Asking again for the state a row already has changes nothing, the count included.
    if (FCustomer->AsInt64(FCustCols.check) == want &&
        FCustomer->State() == TSWDataSetState::Browse)
        return;
    // The count moves only once the row is posted; a failed write is cancelled and leaves
    // FRowSelect alone.
    if (FCustomer->SetInt64(FCustCols.check, want) && FCustomer->Post())
        FRowSelect += selected ? 1 : -1;
    else
        FCustomer->Cancel();
}

void TNetCustTradeObj::SelectAll(bool selected) {
    if (!FReady || FCustCols.check < 0)
        return;
    // Settles an open edit before the rows are written by index.
    if (FCustomer->State() != TSWDataSetState::Browse)
        FCustomer->Post();
    FCustomer->DisableControls();
    const int n = FCustomer->RecordCount();
    for (int row = 0; row < n; ++row)
        FCustomer->SetValueAt(row, FCustCols.check, selected ? 1 : 0);
    FCustomer->EnableControls();
    // Set outright, so earlier ticks do not matter: 30 rows give 30 or 0.
    FRowSelect = selected ? n : 0;
}

bool TNetCustTradeObj::RowInSelected() const {
    return FReady && FCustomer->Active() && FCustomer->RecNo() >= 0 && !FCustomer->Eof() &&
           FCustCols.check >= 0 && FCustomer->AsInt64(FCustCols.check) == 1;
}

bool TNetCustTradeObj::DataSetToModel(TSWDataSet* data, TTradeRecord& trade) const {
    if (!data || !data->Active() || data->IsEmpty() || data->RecNo() < 0)
        return false;
    // Resolved anew, as the set passed in may order its columns differently from FTradeCols.
    TTradeCols c;
    c.Resolve(*data);
    trade = CustRows::ReadTrade(*data, data->RecNo(), c);
    return true;
}

bool TNetCustTradeObj::DataSetToModel(TSWDataSet* data, TTradeRecordList& trades) const {
    trades = {};
    if (!data || !data->Active())
        return false;
    TTradeCols c;
    c.Resolve(*data);
    const int n = data->RecordCount();
    trades.datas.reserve(n);
    for (int row = 0; row < n; ++row)
        trades.datas.append(CustRows::ReadTrade(*data, row, c));
    trades.count = static_cast<int32_t>(trades.datas.size());
    // An open set without rows gives an empty list and true; a set not open gives an empty list
    // and false.
    return trades.count == data->RecordCount();
}

// Reads the collected trades, not the view, so a buyer shown for one matching trade still comes
// with all of theirs. An unknown buyer gives an empty list.
TTradeRecordList TNetCustTradeObj::TradesOf(int64_t userId) const {
    TTradeRecordList list;
    const auto it = FByBuyer.constFind(userId);
    if (it == FByBuyer.constEnd())
        return list;
    list.datas.reserve(it->size());
    for (int row : *it)
        list.datas.append(CustRows::ReadTrade(*FOriginTrade, row, FTradeCols));
    list.count = static_cast<int32_t>(list.datas.size());
    return list;
}

bool TNetCustTradeObj::DataSetToModel(TTradeRecordList& trades) const {
    trades = {};
    if (!FReady || FCustomer->RecNo() < 0)
        return false;
    trades = TradesOf(FCustomer->AsInt64(FCustCols.userId));
    return true;
}

bool TNetCustTradeObj::DataSetToModel(TCustomer& customer) const {
    if (!FReady || !FCustomer->Active() || FCustomer->IsEmpty() || FCustomer->RecNo() < 0)
        return false;
    customer = CustRows::ReadCustomer(*FCustomer, FCustomer->RecNo(), FCustCols);
    return true;
}

QString TNetCustTradeObj::FilterExpression(const TCustSearch& s) {
    const QString dateFormat = QStringLiteral("yyyy.mm.dd");
    // The one condition that is always present, so the later parts can all begin with "and".
    QString e = QStringLiteral("shopId=") + QString::number(s.shopId);
    // A date left unset bounds nothing (the screens always set both).
    if (s.fromTime.isValid())
        e += QStringLiteral(" and rateTime>=") +
             TSWSystem::FormatSqlDateTime(TSWSystem::dtSqlite, dateFormat, s.fromTime);
    // The end day counts in full, as the bound is the day after it: an end on the 5th still takes
    // a trade of the 5th at 23:00.
    if (s.endTime.isValid())
        e += QStringLiteral(" and rateTime<") +
             TSWSystem::FormatSqlDateTime(TSWSystem::dtSqlite, dateFormat, s.endTime.addDays(1));
    if (s.online)
        e += QStringLiteral(" and online=1");
    if (!s.ware.isEmpty()) {
        QString w = s.ware;
        // A single quote would end the literal, so O'Neil becomes O''Neil.
        w.replace(QLatin1Char('\''), QStringLiteral("''"));
        e += QStringLiteral(" and auctionTitle like '%") + w + QStringLiteral("%'");
    }
    // 0 stands for no bound, here and for the upper one.
    if (s.cashFrom != 0)
        e += QStringLiteral(" and rateCash>=") + Num(s.cashFrom);
    if (s.cashEnd != 0)
        e += QStringLiteral(" and rateCash<=") + Num(s.cashEnd);
    return e;
}

void TNetCustTradeObj::DoFilterTrade(const TCustSearch& custSearch) {
    FRowSelect = 0;
    FCustFilter = custSearch;
    if (!FReady)
        return;
    FOriginTrade->SetFiltered(false);
    if (!FOriginTrade->SetFilter(FilterExpression(custSearch)) ||
        !FOriginTrade->SetFiltered(true)) {
        // Returns before the views are emptied, and without OnFiltered.
        SetLastError(FOriginTrade->LastError());
        FOriginTrade->SetFiltered(false);
        return;
    }
    // "%" and "_" typed in the item word are meant as text, not as like wildcards.
    const bool exactWare =
        custSearch.ware.contains(QLatin1Char('%')) || custSearch.ware.contains(QLatin1Char('_'));

    FCustomer->DisableControls();
    FTrades->DisableControls();
    FCustomer->EmptyDataSet();
    FTrades->EmptyDataSet();
    // Goes with the rows of FTrades. FOriginIds and FByBuyer stay, since the collected trades do.
    FTradeIds.clear();
    const int n = FOriginTrade->RecordCount();
    for (int row = 0; row < n; ++row) {
        Q_EMIT OnFiltering(FOriginTrade.get());
        const int grade = static_cast<int>(FOriginTrade->Int64At(row, FTradeCols.creditGrade));
        const int vip = static_cast<int>(FOriginTrade->Int64At(row, FTradeCols.vipGrade));
        // Both grades are tested here because FilterExpression leaves them out.
        if (!custSearch.rank.accepts(grade) || !custSearch.vipGrade.accepts(vip))
            continue;
        const TTradeRecord t = CustRows::ReadTrade(*FOriginTrade, row, FTradeCols);
        // As a like pattern a_b also matches axb; such rows are dropped here by comparing plain
        // text.
        if (exactWare && !t.auctionTitle.contains(custSearch.ware, Qt::CaseInsensitive))
            continue;
        AddToViews(t);
    }
    // The collected trades stay whole: saving reads every trade of a buyer from them.
    FOriginTrade->SetFiltered(false);
    FTrades->EnableControls();
    FCustomer->EnableControls();
    FCustomer->First();
    Q_EMIT OnFiltered(FOriginTrade.get());
}

// Begins a walk over the customers from the first row. DoEndCollectCust must follow with the same
// bookmark, to restore the row, free the bookmark and enable the controls.
TSWBookmark TNetCustTradeObj::DoStartCollectCust() {
    if (!FReady)
        return {};
    const TSWBookmark bm = FCustomer->GetBookmark();
    FCustomer->DisableControls();
    FCustomer->First();
    return bm;
}

void TNetCustTradeObj::DoEndCollectCust(TSWBookmark& bookMark) {
    if (!FReady)
        return;
    if (FCustomer->BookmarkValid(bookMark))
        FCustomer->GotoBookmark(bookMark);
    FCustomer->FreeBookmark(bookMark);
    // Tested so that an end without a start does not enable controls that were not disabled.
    if (FCustomer->ControlsDisabled())
        FCustomer->EnableControls();
}

int TNetCustTradeObj::ForEachCustomer(
    bool tickedOnly, const std::function<bool(const TCustomer&, const TTradeRecordList&)>& fn) {
    if (!FReady)
        return 0;
    int passed = 0;
    const int n = FCustomer->RecordCount();
    for (int row = 0; row < n; ++row) {
        // Rows are read by index, without moving the current row.
        if (tickedOnly && (FCustCols.check < 0 || FCustomer->Int64At(row, FCustCols.check) != 1))
            continue;
        const TCustomer c = CustRows::ReadCustomer(*FCustomer, row, FCustCols);
        // Counted before the call, so the customer at which fn returns false is included: stopping
        // at the third gives 3.
        ++passed;
        if (!fn(c, TradesOf(c.userId)))
            break;
    }
    return passed;
}
