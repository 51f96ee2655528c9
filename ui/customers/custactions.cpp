#include "ui/customers/custactions.h"

#include "customers/contactstore.h"
#include "store/swdataset.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"
#include "web/endpoints.h"
#include "web/wwstate.h"

namespace CustActions {

namespace {

// The set has a current row; otherwise the user is told why nothing opens.
bool HasCurrent(const TSWDataSet* data, const QString& refusal) {
    if (data != nullptr && data->Active() && !data->IsEmpty() && data->RecNo() >= 0)
        return true;
    TSWSystem::MessageBox(refusal, TSWSystem::MB_ICONINFORMATION);
    return false;
}

} // namespace

bool Chat(const TSWDataSet* customers, TSWUniDriver* contacts) {
    if (!HasCurrent(customers, QStringLiteral("无客户可发起旺旺聊天！")))
        return false;
    // The saved list carries the flag; elsewhere (the crawl's results) it is looked up.
    const int flag = customers->FieldIndex(QStringLiteral("doNotContact"));
    const int64_t userId = customers->AsInt64(QStringLiteral("userId"));
    const bool flagged = flag >= 0 ? customers->AsInt64(flag) != 0
                                   : contacts && TContactStore(contacts).Info(userId).doNotContact;
    if (flagged &&
        TSWSystem::MessageBox(QString::fromUtf16(FlaggedQuestion),
                              TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION) != TSWSystem::IDYES)
        return false;
    if (!TSWSystem::OpenBrowsableUrl(MakeImChatUrl(customers->AsText(QStringLiteral("taobaoID")))))
        return false;
    // Not fatal: the chat is open whether or not the record could be written.
    if (contacts)
        TContactStore(contacts).Record(userId);
    return true;
}

void BuyerPage(const TSWDataSet* customers) {
    if (HasCurrent(customers, QStringLiteral("无客户档案记录！")))
        TSWSystem::OpenBrowsableUrl(BuyerRateUrl(customers->AsInt64(QStringLiteral("userId"))));
}

void ItemPage(const TSWDataSet* trades) {
    // A link from the page that is not a web address is not opened.
    if (HasCurrent(trades, QStringLiteral("无客户交易记录，不可执行查看网上商品详情操作！")))
        TSWSystem::OpenBrowsableUrl(trades->AsText(QStringLiteral("auctionLink")));
}

} // namespace CustActions
