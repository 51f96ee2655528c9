#pragma once

#include "core/lenientjson.h"
#include "core/records.h"
#include "core/swglobal.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

// Reading one page of a seller's rating list: pure functions, no network, any thread.

// The watershed of the marketplace's rating list, learned once from the first page that
// reports one and kept for the rest of the run (later crawls reuse it). 0 = not known yet.
extern std::atomic<int32_t> RateWatershed;

namespace RatePage {

// "http://" RateHost "/member_rate.htm?user_id=..&identity=..&&page=..&current_page=.."
QString RateListUrl(int64_t userId, int32_t shopType, int32_t pageIndex);

// A run of asterisks with a non-asterisk character on each side: the marketplace hid part
// of the nickname, so the buyer can be neither contacted nor identified.
bool IsMaskedNick(const QString& nick);

// Buyer credit grade 0..20 from the rating's grade picture URL (".../b_red_3.gif" is 3).
int16_t GradeFromRatePic(const QString& url);

// The script text after the rating-list marker up to the end of its line, or nothing when
// the page has no marker. Carriage-return-line-feed pairs are removed first.
std::optional<QString> CutRateList(const QString& page);

// One rating of "rateList.rateListDetail" as a trade record (crawler fields only).
TTradeRecord TradeFromJson(const TJsonValue& rating);

struct TRatePageResult {
    bool read = false;    // the rating array was reached: the next page is due
    bool hasList = false; // the page carried a rating array: a batch follows
    bool stop = true;     // the crawl is over after this page
    int32_t currentPageNum = 0;
    int32_t maxPage = 0;
    TTradeRecordList batch; // unmasked ratings in page order, online still 0
    QString nicks;          // the batch's nicknames, each followed by ";"
    QString unreadable;     // why the page could not be read as a rating list; empty if read
    int32_t cutAt = 0;      // the page listed more ratings than this, and only these were read
};

// "本页评价超过%1条，只读取前%1条": the status of a page cut at cutAt ratings.
QString CutText(int32_t cutAt);

// Parses a decoded page. A watershed of 0 is replaced by the page's own (when it has one);
// the stop rule then compares with the updated value. At most maxRatings ratings are read;
// a hostile page may list any number, a real one lists 20.
TRatePageResult ParseRatePage(const QString& page, int32_t& watershed,
                              int maxRatings = Defaults::MaxRatings);

// Gives record i the state of answer entry i; only an answer with exactly one state per
// record is applied (a nickname holding ";" would shift every later state).
void ApplyOnlineStates(TTradeRecordList& batch, const TWWStateList& states);

// The peer-shop fields of every record, from the shop being crawled (the receiver does this
// before adding a batch to the collected trades).
void StampShop(TTradeRecordList& batch, const TShop& shop);

} // namespace RatePage
