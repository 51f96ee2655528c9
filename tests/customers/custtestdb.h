#pragma once

#include "core/records.h"
#include "store/swunidriver.h"

#include <QString>
#include <QTemporaryDir>

// A new account database from the shipped template, in a temporary folder.
struct TCustTestDb {
    QTemporaryDir dir;
    TSWUniDriver db;

    bool Open() {
        const QString share = qEnvironmentVariableIsSet("TROVEX_SHARE")
                                  ? qEnvironmentVariable("TROVEX_SHARE")
                                  : QStringLiteral(TROVEX_BINARY_DIR "/share");
        db.SetProgramFolder(share);
        db.SetConnectionString(dir.filePath(QStringLiteral("data.db")));
        return dir.isValid() && db.Conntect() && db.InitDatabase();
    }

    // The single integer of a select through the driver's cursor, -1 on failure.
    int64_t Scalar(const QString& sql) {
        if (db.BuildDS(sql) != 1)
            return -1;
        const int64_t v = db.GetFieldValue(QStringLiteral("v")).toLongLong();
        db.CloseDS();
        return v;
    }
};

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
