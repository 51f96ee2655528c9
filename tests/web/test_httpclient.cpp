/*
 * Sends requests through THttpClient over real sockets to a simulator that the fixture starts anew
 * for each test. A test judges the client by the THttpResponse it gets back and, where the route
 * matters, by the requests the simulator recorded. Most tests reach the simulator directly through
 * a loopback address; the proxy test asks for a marketplace host and has the simulator answer as
 * its proxy. Limits and proxy are given to the client at construction, so a test fills its
 * TWebSettings first.
 */
#include "tools/sim/simserver.h"
#include "web/httpclient.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::TServerOptions o;
        o.data.shops = 20;
        o.data.buyers = 50;
        server = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(server->start());
        // A failed start leaves SetUp at the assertion above and the test body is not run, so a
        // running test can rely on this address.
        base = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    }
    QString Url(const char* path) const { return base + QString::fromLatin1(path); }

    std::unique_ptr<Sim::TSimServer> server;
    QString base;
};

TEST_F(HttpClientTest, SendsProfileUserAgentAndHttp11) {
    struct Case {
        QString agent;
    } cases[] = {{THttpClient::DefaultUserAgent}, {THttpClient::KeepAliveUserAgent}};
    for (const Case& c : cases) {
        THttpClient client({}, c.agent);
        const THttpResponse r = client.Get(Url("/_sim/echo"));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // The closing newline makes the match cover the header to its end: an agent with anything
        // added after it would fail.
        EXPECT_TRUE(r.body.contains("user-agent: " + c.agent.toUtf8() + "\n"));
        EXPECT_TRUE(r.body.contains("version: HTTP/1.1\n"));
        EXPECT_EQ(r.status, 200);
    }
}

TEST_F(HttpClientTest, ReusesHandleAcrossRequestsAndSendsContentType) {
    THttpClient client;
    client.SetContentType(QStringLiteral("application/x-www-form-urlencoded"));
    // The content type is set once, before the loop, and must still be sent with the second and
    // third request on the same client.
    for (int i = 0; i < 3; ++i) {
        const THttpResponse r = client.Get(Url("/_sim/echo"));
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.body.contains("content-type: application/x-www-form-urlencoded\n"));
    }
}

TEST_F(HttpClientTest, FollowsUpToTenRedirects) {
    THttpClient client;
    // The number is the count of redirects still to come: 10 steps down to 0 in ten hops and is
    // answered there, while 11 needs one hop more than the client allows.
    THttpResponse r = client.Get(Url("/_sim/redirect?n=10"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.finalUrl.endsWith(QStringLiteral("/_sim/redirect?n=0")));
    r = client.Get(Url("/_sim/redirect?n=11"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST_F(HttpClientTest, RefusesRedirectToOtherSchemes) {
    THttpClient client;
    for (const char* to : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        const THttpResponse r =
            client.Get(Url("/_sim/redirect?to=") + QString::fromLatin1(to).toHtmlEscaped());
        EXPECT_FALSE(r.ok) << to;
        // A Unix password file has an entry beginning with this text, so finding it would mean
        // that the local file had been read.
        EXPECT_TRUE(r.body.isEmpty() || !r.body.contains("root:")) << to;
    }
}

TEST_F(HttpClientTest, ErrorStatusIsAFailureWithBodyKept) {
    THttpClient client;
    const THttpResponse r = client.Get(Url("/_sim/status?code=503"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, QByteArray("status"));
    EXPECT_TRUE(r.error.contains(QStringLiteral("503")));
}

TEST_F(HttpClientTest, BodyOverCapFailsWithoutContentLength) {
    TWebSettings s;
    // The cap is 102400 bytes: 100000 fits and must arrive whole, 300000 does not. The refused
    // answer may leave a partial body, but never one above the cap.
    s.maxBodyBytes = 100 * 1024;
    THttpClient client(s);
    THttpResponse r = client.Get(Url("/_sim/big?bytes=100000"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body.size(), 100000);
    r = client.Get(Url("/_sim/big?bytes=300000"));
    EXPECT_FALSE(r.ok);
    EXPECT_LE(r.body.size(), s.maxBodyBytes);
    EXPECT_TRUE(r.error.contains(QStringLiteral("larger")));
    // The client stays usable after a refused body.
    EXPECT_TRUE(client.Get(Url("/_sim/echo")).ok);
}

TEST_F(HttpClientTest, TotalTimeoutEndsASlowAnswer) {
    TWebSettings s;
    s.totalTimeoutSec = 1;
    THttpClient client(s);
    // The answer is held for 2.5 seconds against a limit of one, so the request can fail only by
    // running out of time.
    const THttpResponse r = client.Get(Url("/_sim/slow?ms=2500"));
    EXPECT_FALSE(r.ok);
}

TEST_F(HttpClientTest, LowSpeedAbortEndsAStalledBody) {
    TWebSettings s;
    s.lowSpeedTimeSec = 1;
    THttpClient client(s);
    const THttpResponse r = client.Get(Url("/_sim/stall?ms=2500"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(HttpClientTest, AbortFromAnotherThreadStopsTheRequest) {
    THttpClient client;
    // The delay lets the main thread get into its request first, so that the abort meets a
    // transfer under way.
    std::thread t([&client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client.Abort();
    });
    const auto started = std::chrono::steady_clock::now();
    const THttpResponse r = client.Get(Url("/_sim/slow?ms=5000"));
    t.join();
    EXPECT_FALSE(r.ok);
    // The server would take 5 seconds to answer; ending in under 4 shows that the abort cut the
    // wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_TRUE(client.Aborted());
    EXPECT_FALSE(client.Get(Url("/_sim/echo")).ok); // stays aborted
    client.ResetAbort();
    EXPECT_TRUE(client.Get(Url("/_sim/echo")).ok);
}

TEST_F(HttpClientTest, ProxyCarriesMarketplaceHostsButNotLoopback) {
    TWebSettings s;
    s.proxy = server->proxy();
    THttpClient client(s);
    THttpResponse r = client.Get(QStringLiteral("http://rate.taobao.com/user-rate-1.htm"));
    EXPECT_EQ(r.status, 404); // answered by the simulator, not by the real host
    // The page of a shop that exists in the simulated market turns the 404 above into a success.
    const Sim::TShop& shop = server->market().Shops().first();
    r = client.Get(QStringLiteral("http://rate.taobao.com/user-rate-%1.htm").arg(shop.userId));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    auto reqs = server->requests();
    ASSERT_FALSE(reqs.empty());
    // A client sends the whole URL in the request line when it talks to an HTTP proxy, so this
    // form shows which way the request went.
    EXPECT_TRUE(reqs.back().absoluteForm);
    EXPECT_EQ(reqs.back().host, "rate.taobao.com");

    // A loopback URL goes straight to its server, even with a proxy that does not exist.
    s.proxy = QStringLiteral("127.0.0.1:1");
    THttpClient direct(s);
    server->clearRequests();
    r = direct.Get(Url("/_sim/echo"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.body.contains("proxied: no"));
}

TEST(HttpClientNoServer, UnreachableHostIsAFailure) {
    TWebSettings s;
    s.connectTimeoutSec = 2;
    THttpClient client(s);
    const THttpResponse r = client.Get(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_FALSE(r.ok);
    // Status 0 means that no HTTP answer came at all, unlike a 503, which fails with its status
    // set.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());
}

} // namespace
