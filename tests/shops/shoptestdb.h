/*
 * Gives the shop tests their database type and a maker of filled shop records whose identifying
 * values derive from the user id, so different ids give different shops.
 */
#pragma once

#include "accounttestdb.h"
#include "core/records.h"

#include <QString>

using TShopTestDb = TAccountTestDb;

inline TShop MakeShop(int64_t userId, int grade = 1, const QString& name = QString(),
                      int32_t classId = 0) {
    TShop s;
    s.userId = userId;
    s.taobaoID = QStringLiteral("nick") + QString::number(userId);
    s.creditGrade = static_cast<int16_t>(grade);
    s.shopName = name.isEmpty() ? QStringLiteral("shop ") + QString::number(userId) : name;
    /* User 4 gets shop id 40, and its address below carries the same 40. */
    s.shopId = userId * 10;
    s.industry = 16;
    s.industryCn = QStringLiteral("女装/女士精品");
    s.area = QStringLiteral("广东 深圳");
    s.goodsList = QStringLiteral("连衣裙、T恤");
    s.goodsAmount = 100;
    s.shopUrl = QStringLiteral("http://shop%1.taobao.com").arg(userId * 10);
    s.logoUrl = QStringLiteral("http://img/%1.jpg").arg(userId);
    s.classId = classId;
    return s;
}
