// trovex-sim as a child process, as scripts and other programs start it.
#include "tools/sim/simserver.h"
#include "web/httpclient.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Each option is looked up as a plain substring of the help text, and a missing one is named in
// the failure by the streamed opt.
TEST(SimProcess, HelpDocumentsTheFaultOptions) {
    QProcess p;
    p.start(QStringLiteral(TROVEX_SIM_EXE), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* opt :
         {"--port", "--seed", "--shops", "--buyers", "--fault-500", "--fault-drop", "--fault-slow",
          "--fault-truncate", "--fault-no-counter", "--fault-no-marker", "--fault-bad-json",
          "--fault-status-short", "--log"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(opt))) << opt;
}

// Port 0 lets the system choose a free port, so runs side by side don't collide; the child then
// has to say on its standard output which one it got.
TEST(SimProcess, PortZeroPrintsThePortAndServes) {
    QProcess p;
    p.start(QStringLiteral(TROVEX_SIM_EXE),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--shops"),
             QStringLiteral("10"), QStringLiteral("--fault-500"), QStringLiteral("1"),
             QStringLiteral("--log")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray line;
    // The port line may come in pieces, so output is gathered until a newline shows. 100 rounds of
    // at most 100 ms bound the wait to about 10 seconds.
    for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
        p.waitForReadyRead(100);
        line += p.readAllStandardOutput();
    }
    // toInt() gives 0 for empty or non-numeric text, so the check below also catches a child that
    // printed nothing or something besides the port.
    const int port = line.trimmed().toInt();
    ASSERT_GT(port, 0);
    TWebSettings s;
    // The simulator is used as an HTTP proxy: the URLs keep the public host names while the
    // connections go to loopback.
    s.proxy = QStringLiteral("127.0.0.1:%1").arg(port);
    THttpClient client(s);
    const QString url =
        QStringLiteral("http://shopsearch.taobao.com/browse/shop_search.htm?cattype=1");
    // The order counts: with --fault-500 1 the first request gets the 500 and the same URL
    // succeeds the second time.
    EXPECT_EQ(client.Get(url).status, 500);
    EXPECT_TRUE(client.Get(url).ok);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    // terminate() only asks the child to stop; an exit code of 0 expects it to shut down in order.
    // Its log is read after the exit, so the text is complete.
    EXPECT_EQ(p.exitCode(), 0);
    // One line per request, with the routed host, the target and the status.
    const QString log = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(log.contains(
        QStringLiteral("GET shopsearch.taobao.com/browse/shop_search.htm?cattype=1 -> 500\n")))
        << log.toStdString();
    // Exactly one 200 stands for the second Get; a further successful request behind the test's
    // back would raise the count.
    EXPECT_EQ(log.count(QStringLiteral(" -> 200\n")), 1) << log.toStdString();
}

TEST(SimProcess, BadOptionValueIsRefused) {
    QProcess p;
    p.start(QStringLiteral(TROVEX_SIM_EXE),
            {QStringLiteral("--fault-drop"), QStringLiteral("often")});
    // "often" is not a number, and the child must leave by itself; if it started serving, this
    // wait would run out.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_NE(p.exitCode(), 0);
}

} // namespace

TEST(SimProcess, HostileModeAnswersOnlyItsHostAndRefusesAnUnknownFault) {
    QProcess p;
    p.start(QStringLiteral(TROVEX_SIM_EXE),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--shops"),
             QStringLiteral("5"), QStringLiteral("--hostile"), QStringLiteral("stuck-counter"),
             QStringLiteral("--hostile-host"), QStringLiteral("shopsearch.taobao.com")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray line;
    for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
        p.waitForReadyRead(100);
        line += p.readAllStandardOutput();
    }
    const int port = line.trimmed().toInt();
    ASSERT_GT(port, 0);
    TWebSettings s;
    s.proxy = QStringLiteral("127.0.0.1:%1").arg(port);
    THttpClient client(s);
    const THttpResponse page = client.Get(
        QStringLiteral("http://shopsearch.taobao.com/browse/shop_search.htm?cattype=1&s=80"));
    ASSERT_TRUE(page.ok) << page.error.toStdString();
    // The request carries s=80, yet the counter still reads 1/5: the stuck counter at work.
    EXPECT_TRUE(page.body.contains("<span class=\"page-info\">1/5</span>"));
    // Other hosts are the simulator's as usual.
    EXPECT_EQ(client.Get(QStringLiteral("http://rate.taobao.com/user-rate-1.htm")).status, 404);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);

    QProcess bad;
    bad.start(QStringLiteral(TROVEX_SIM_EXE),
              {QStringLiteral("--hostile"), QStringLiteral("gentle"),
               QStringLiteral("--hostile-host"), QStringLiteral("x")});
    ASSERT_TRUE(bad.waitForFinished(10000));
    // No port is passed, as the unknown fault name has to end the child before it serves.
    EXPECT_EQ(bad.exitCode(), 1);
}

namespace {

// A second server on a port in use would take part of the requests with other data.
TEST(SimProcess, APortInUseFailsAtStart) {
    Sim::TServerOptions o;
    o.data.shops = 2;
    Sim::TSimServer first(o);
    ASSERT_TRUE(first.start(0));
    Sim::TSimServer second(o);
    // The port is taken by first, which stays in scope to the end, so the child process below
    // meets the same occupied port.
    EXPECT_FALSE(second.start(first.port()));
    EXPECT_NE(second.lastError().find("in use"), std::string::npos) << second.lastError();

    QProcess p;
    p.start(QStringLiteral(TROVEX_SIM_EXE),
            {QStringLiteral("--port"), QString::number(first.port()), QStringLiteral("--shops"),
             QStringLiteral("2")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(
        QStringLiteral("cannot listen on 127.0.0.1:%1: Address already in use").arg(first.port())))
        << err.toStdString();
}

} // namespace
