#pragma once

class TSWDataSet;
class TSWUniDriver;

// The buyer actions of both customer lists, on the current rows of their sets. Each says why
// it cannot run (no buyer, no trade) and opens an address only when it is http or https.
namespace CustActions {

inline constexpr const char16_t* FlaggedQuestion = u"该买家已标记为勿扰，是否仍要联系？";

// "发起旺旺聊天": a chat with the current buyer. A buyer flagged "勿扰" (the row's field
// doNotContact, else the database's flag) is asked about first. With a database, an opened chat is
// recorded as a contact with the buyer. True when the chat was opened.
bool Chat(const TSWDataSet* customers, TSWUniDriver* contacts = nullptr);
// "查看买家档案": the current buyer's rating page.
void BuyerPage(const TSWDataSet* customers);
// "查看宝贝详情": the item page of the current trade.
void ItemPage(const TSWDataSet* trades);

} // namespace CustActions
