/*
 * Gives the customer tests their account database type and a builder for complete trade records.
 */
#pragma once

#include "accounttestdb.h"
#include "core/records.h"

#include <QString>

using TCustTestDb = TAccountTestDb;

/* Only the arguments vary; the peer shop is fixed, so tests can search for "peer". The score
   follows the grade: grade 3 gives 30. Callers change other fields, such as rateResult, on the
   returned record. */
inline TTradeRecord MakeTrade(int64_t recordId, int64_t userId, const QString& nick,
                              double cash = 10, const QString& date = QStringLiteral("2012.02.27"),
                              int grade = 1, int vip = 0) {
    TTradeRecord t;
    t.recordId = recordId;
    t.userId = userId;
    t.taobaoID = nick;
    t.creditGrade = static_cast<int16_t>(grade);
    t.creditCores = grade * 10;
    t.vipGrade = static_cast<int16_t>(vip);
    t.rateTime = date;
    t.rateCash = cash;
    t.auctionTitle = QStringLiteral("item ") + QString::number(recordId);
    t.auctionLink = QStringLiteral("http://item/") + QString::number(recordId);
    t.rateResult = 1;
    t.shopName = QStringLiteral("Peer shop");
    t.shopId = 42;
    t.shopTaobaoID = QStringLiteral("peer");
    t.shopUrl = QStringLiteral("http://shop42.taobao.com");
    return t;
}
