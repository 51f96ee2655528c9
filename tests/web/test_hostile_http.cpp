// The HTTP client against hostile answers: every fault ends in a failed request, bounded in
// time and size, and no redirect reaches this machine.
#include "tools/hostile/hostile.h"
#include "tools/sim/simserver.h"
#include "web/endpoints.h"
#include "web/httpclient.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

class HostileHttp : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::TServerOptions o;
        o.data.shops = 5;
        o.data.buyers = 20;
        sim = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(sim->start());
        web.proxy = sim->proxy();
        web.totalTimeoutSec = 3;
        web.lowSpeedTimeSec = 3;
        web.maxBodyBytes = 1024 * 1024;
    }

    int LoopbackRequests() const {
        int n = 0;
        for (const Sim::TRequestRecord& r : sim->requests())
            n += r.host == "127.0.0.1";
        return n;
    }

    std::unique_ptr<Sim::TSimServer> sim;
    TWebSettings web;
};

TEST_F(HostileHttp, EveryTransportFaultIsABoundedFailure) {
    using Hostile::TFault;
    struct Case {
        TFault fault;
        const char* error; // part of the error text, or empty for curl's own
    } cases[] = {
        {TFault::SlowDrip, ""},
        {TFault::EndlessBody, "larger than"},
        {TFault::RedirectLoop, "More than 10 redirects"},
        {TFault::RedirectScheme, "file:///etc/passwd is not followed"},
        {TFault::RedirectLoopback, "local address 127.0.0.1"},
        {TFault::RedirectPrivate, "local address 10.255.255.1"},
        {TFault::TruncatedChunks, ""},
        {TFault::ShortBody, ""},
    };
    const std::string host = RateHost().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        Hostile::TOptions o;
        o.fault = c.fault;
        o.host = host;
        Hostile::THostileHook hook(*sim, o);
        sim->clearRequests();
        THttpClient client(web);
        QElapsedTimer t;
        t.start();
        const THttpResponse r =
            client.Get(QStringLiteral("http://%1/member_rate.htm?user_id=1").arg(RateHost()));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.error))) << r.error.toStdString();
        EXPECT_LE(r.body.size(), web.maxBodyBytes);
        EXPECT_FALSE(r.body.contains("root:"));
        // Bounded by the client's own limits, far below what the faults would take.
        EXPECT_LT(t.elapsed(), 15000);
        EXPECT_EQ(LoopbackRequests(), 0);
        EXPECT_GE(hook.Hits(), 1);
    }
}

TEST_F(HostileHttp, ARedirectToALocalServiceIsRefusedAlsoWithoutAProxy) {
    // A name that is no address literal, pinned to the server's address, so that only the
    // address curl connects to shows that it is local, whatever this machine calls itself.
    const std::string name = "peer-shop.example";
    const QString pinned =
        QStringLiteral("%1:%2:127.0.0.1").arg(QString::fromStdString(name)).arg(sim->port());

    const QString self =
        QStringLiteral("http://%1:%2").arg(QString::fromStdString(name)).arg(sim->port());
    Hostile::TOptions o;
    o.fault = Hostile::TFault::RedirectTo;
    o.host = name;
    o.path = "/start";
    o.location = (self + QStringLiteral("/next")).toStdString();
    Hostile::THostileHook hook(*sim, o);

    TWebSettings direct = web;
    direct.proxy.clear();
    direct.resolve = {pinned};
    THttpClient client(direct);
    const THttpResponse r = client.Get(self + QStringLiteral("/start"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("local address 127."))) << r.error.toStdString();
    // The first request reached the server; the redirected one never connected.
    EXPECT_EQ(hook.Hits(), 1);
    EXPECT_EQ(sim->requests().size(), 1u);

    // Through a proxy the proxy connects: the host of the address is what is checked, in
    // every spelling curl accepts.
    const QString port = QString::number(sim->port());
    for (const QString& to :
         {QStringLiteral("http://127.0.0.1:%1/_sim/echo"), QStringLiteral("http://127.1:%1/"),
          QStringLiteral("http://2130706433:%1/"), QStringLiteral("http://0x7f.1:%1/"),
          QStringLiteral("http://localhost.:%1/"), QStringLiteral("http://LocalHost:%1/"),
          QStringLiteral("http://[::1]:%1/"), QStringLiteral("http://[::ffff:127.0.0.1]:%1/"),
          QStringLiteral("http://169.254.169.254/latest/"), QStringLiteral("http://192.168.1.1/"),
          QStringLiteral("http://[fe80::1]/")}) {
        SCOPED_TRACE(to.toStdString());
        o.location = to.arg(port).toStdString();
        o.host = RateHost().toStdString();
        Hostile::THostileHook viaProxy(*sim, o);
        sim->clearRequests();
        THttpClient proxied(web);
        const THttpResponse p = proxied.Get(QStringLiteral("http://%1/start").arg(RateHost()));
        EXPECT_FALSE(p.ok);
        EXPECT_TRUE(p.error.contains(QStringLiteral("A redirect to the local address")))
            << p.error.toStdString();
        EXPECT_EQ(sim->requests().size(), 1u); // only the first request arrived
    }
}

TEST_F(HostileHttp, RedirectsBetweenMarketplaceHostsStillGoThroughTheProxy) {
    Hostile::TOptions o;
    o.fault = Hostile::TFault::RedirectTo;
    o.host = RateHost().toStdString();
    o.path = "/moved";
    o.location = QStringLiteral("http://%1/user-rate-%2.htm")
                     .arg(RateHost())
                     .arg(sim->market().Shops().first().userId)
                     .toStdString();
    Hostile::THostileHook hook(*sim, o);
    THttpClient client(web);
    const THttpResponse r = client.Get(QStringLiteral("http://%1/moved").arg(RateHost()));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto reqs = sim->requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_TRUE(reqs[0].absoluteForm);
    EXPECT_TRUE(reqs[1].absoluteForm);
}

} // namespace
