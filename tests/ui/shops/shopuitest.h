/*
 * Gives the shop page tests a disposable environment and ready-made shop records. Start() brings
 * up the simulator and the account database, writes a system.ini pointing at the simulator's
 * proxy, then creates the session and publishes it through the global SWGlobal. Tests must check
 * its result before using the session, which stays null on failure.
 */
#pragma once

// A session for the peer screens: a program folder of its own whose [web] proxy is the
// marketplace simulator (so every request, the status refresher's too, stays on loopback),
// the shipped category file, and a new account database.
#include "core/swglobal.h"
#include "shops/shopmanage.h"
#include "tests/support/accounttestdb.h"
#include "tools/sim/simserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

struct TShopUiSession {
    QTemporaryDir folder;
    std::unique_ptr<Sim::TSimServer> sim;
    std::unique_ptr<TSWGlobal> session;
    TAccountTestDb account;

    bool Start() { return Start(DefaultOptions()); }
    bool Start(const Sim::TServerOptions& options) {
        sim = std::make_unique<Sim::TSimServer>(options);
        if (!folder.isValid() || !sim->start(0) || !account.Open())
            return false;
        QFile ini(folder.filePath(QStringLiteral("system.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // The temporary stream flushes when it is destroyed at the end of this statement, so the
        // text reaches the file before close().
        QTextStream(&ini) << "[web]\nproxy=" << sim->proxy()
                          << "\nconnecttimeout=5\ntotaltimeout=10\n";
        ini.close();
        const QString share = qEnvironmentVariable("TROVEX_SHARE");
        // QFile::copy does not create directories, so the target folder has to exist first.
        QDir(folder.path()).mkpath(QStringLiteral("xml"));
        QFile::copy(share + QStringLiteral("/xml/goodlist.xml"),
                    folder.filePath(QStringLiteral("xml/goodlist.xml")));
        session = std::make_unique<TSWGlobal>(folder.path(), nullptr);
        SWGlobal = session.get();
        return true;
    }
    ~TShopUiSession() {
        // The global is cleared before its object dies, and the session goes before the simulator
        // it talks to. The account and then the folder follow as members, after this body.
        SWGlobal = nullptr;
        session.reset();
        sim.reset();
    }

    static Sim::TServerOptions DefaultOptions(int shops = 100) {
        Sim::TServerOptions o;
        o.data.shops = shops;
        o.slowMs = 60000;
        return o;
    }

    TSWUniDriver* Db() { return &account.db; }
};

inline TShop SavedShop(int64_t userId, int32_t classId,
                       const QString& area = QStringLiteral("广东 深圳"),
                       const QString& industryCn = QStringLiteral("女装/女士精品")) {
    TShop s;
    s.userId = userId;
    s.taobaoID = QStringLiteral("掌柜%1").arg(userId);
    // Keeps the grade within 1 to 20 for non-negative ids: 40 gives 1 and 59 gives 20.
    s.creditGrade = static_cast<int16_t>(userId % 20 + 1);
    s.shopName = QStringLiteral("店铺%1").arg(userId);
    // The same product appears in shopUrl, so both agree: user 7 gets shop 70 in each.
    s.shopId = userId * 10;
    s.industry = 16;
    s.industryCn = industryCn;
    s.area = area;
    s.goodsList = QStringLiteral("连衣裙");
    s.goodsAmount = 10;
    s.shopUrl = QStringLiteral("http://shop%1.taobao.com").arg(userId * 10);
    s.classId = classId;
    return s;
}
