#pragma once

#include "core/records.h"
#include "store/swunidriver.h"

#include <QString>
#include <QTemporaryDir>

// A new account database from the shipped template, in a temporary folder.
struct TShopTestDb {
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

    int64_t Scalar(const QString& sql) {
        if (db.BuildDS(sql) != 1)
            return -1;
        const int64_t v = db.GetFieldValue(QStringLiteral("v")).toLongLong();
        db.CloseDS();
        return v;
    }

    QString Text(const QString& sql) {
        if (db.BuildDS(sql) != 1)
            return QStringLiteral("<none>");
        const QString v = db.GetFieldValue(QStringLiteral("v")).toString();
        db.CloseDS();
        return v;
    }
};

inline TShop MakeShop(int64_t userId, int grade = 1, const QString& name = QString(),
                      int32_t classId = 0) {
    TShop s;
    s.userId = userId;
    s.taobaoID = QStringLiteral("nick") + QString::number(userId);
    s.creditGrade = static_cast<int16_t>(grade);
    s.shopName = name.isEmpty() ? QStringLiteral("shop ") + QString::number(userId) : name;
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
