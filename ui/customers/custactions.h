#pragma once

class TSWDataSet;

// The buyer actions of both customer lists, on the current rows of their sets. Each says why
// it cannot run (no buyer, no trade) and opens an address only when it is http or https.
namespace CustActions {

// "发起旺旺聊天": a chat with the current buyer.
void Chat(const TSWDataSet* customers);
// "查看买家档案": the current buyer's rating page.
void BuyerPage(const TSWDataSet* customers);
// "查看宝贝详情": the item page of the current trade.
void ItemPage(const TSWDataSet* trades);

} // namespace CustActions
