/*
 * Runs TWWOnlineThread over a data set of 85 buyers, with the simulator as its proxy, and checks
 * which batches it asks for and what it writes into the online column. Column 0 holds the nick
 * that is looked up and column 1 the mark. The tests wait through Until, which keeps the main
 * thread's events running while the worker makes its requests. SetData comes before Resume, so
 * that the thread has its records when passes begin.
 */
#include "store/swdataset.h"
#include "tools/sim/simserver.h"
#include "web/wwonline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// QCoreApplication keeps references to the argument count and array, so they must live as long as
// it does and cannot be locals of SetUp.
int Argc = 1;
char Arg0[] = "test_web";
char* Argv[] = {Arg0, nullptr};

class WWOnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept for the whole program: Qt's own statics must outlive it.
        static QCoreApplication* app =
            QCoreApplication::instance() ? nullptr : new QCoreApplication(Argc, Argv);
        Q_UNUSED(app);
        Sim::TServerOptions o;
        o.data.buyers = 85;
        o.data.shops = 1;
        o.data.onlinePercent = 50;
        server = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(server->start());
        data = std::make_unique<TSWDataSet>();
        ASSERT_TRUE(data->OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                                      {QStringLiteral("online"), TSWFieldType::Integer, {}}}));
        for (const Sim::TBuyer& b : server->market().Buyers()) {
            ASSERT_TRUE(data->Append());
            data->SetText(0, b.nick);
            // Every tenth record was marked online before; the answer decides it now.
            data->SetInt64(1, data->RecordCount() % 10 == 0 ? 1 : 0);
            ASSERT_TRUE(data->Post());
        }
        // Puts the current row away from the start, so that a pass which moved it would be
        // noticed.
        data->MoveTo(7);
    }
    // Runs the event loop until the condition holds (bounded).
    template <typename F> bool Until(F done, int ms = 8000) {
        // Each turn handles events for at most about 20 ms, so the limit is checked often. The
        // condition is tested once more at the end and counts if the last turn fulfilled it. With
        // a condition that is always false this simply runs events for the given time.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    std::unique_ptr<Sim::TSimServer> server;
    std::unique_ptr<TSWDataSet> data;
};

TEST_F(WWOnlineTest, CoversEightyFiveRecordsInThreeRequestsThenIdles) {
    TWebSettings s;
    s.proxy = server->proxy();
    TWWOnlineThread refresher(nullptr, s);
    std::vector<std::pair<int, int>> passes;
    QObject::connect(&refresher, &TWWOnlineThread::PassDone,
                     [&](int first, int count) { passes.emplace_back(first, count); });
    refresher.SetData(data.get());
    server->clearRequests();
    refresher.Resume();
    ASSERT_TRUE(Until([&] { return passes.size() >= 3; }));
    // A few idle passes: nothing more is asked.
    Until([] { return false; }, 200);
    // Each pair is a first row and a count: 85 records make 40, 40 and the remaining 5. The index
    // then stands at 85, one past the last row.
    const std::vector<std::pair<int, int>> expected = {{0, 40}, {40, 40}, {80, 5}};
    EXPECT_EQ(passes, expected);
    EXPECT_EQ(server->requests().size(), 3u);
    EXPECT_EQ(refresher.Index(), 85);
    EXPECT_EQ(data->RecNo(), 7); // the user's row is kept

    int turnedOff = 0;
    for (int row = 0; row < data->RecordCount(); ++row) {
        const bool online = server->market().Online(data->TextAt(row, 0));
        // Rows count from 0, so the tenth record is row 9; rows 9, 19 and so on up to 79 are the
        // ones marked beforehand.
        const bool before = (row + 1) % 10 == 0;
        EXPECT_EQ(data->Int64At(row, 1), online ? 1 : 0) << row;
        turnedOff += before && !online ? 1 : 0;
    }
    EXPECT_GT(turnedOff, 0); // a mark set before and now offline is cleared

    // Refresh starts again from the first record.
    server->clearRequests();
    // Emptied before the restart, so that the wait below counts new passes only.
    passes.clear();
    refresher.Refresh();
    ASSERT_TRUE(Until([&] { return passes.size() >= 3; }));
    EXPECT_EQ(server->requests().size(), 3u);
}

TEST_F(WWOnlineTest, FailedBatchIsAskedAgainAndPauseStopsPasses) {
    TWebSettings s;
    s.proxy = server->proxy();
    server->setFault(Sim::TFault::Http500, {2, 0});
    // Held by pointer so that the test can destroy it at a chosen moment, while it is paused.
    auto refresher = std::make_unique<TWWOnlineThread>(nullptr, s);
    std::vector<int> firsts;
    QObject::connect(refresher.get(), &TWWOnlineThread::PassDone,
                     [&](int first, int) { firsts.push_back(first); });
    refresher->SetData(data.get());
    refresher->Resume();
    ASSERT_TRUE(Until([&] { return !firsts.empty(); }));
    // The thread must not move past a batch that failed: the first pass reported starts at row 0,
    // not at row 40.
    EXPECT_EQ(firsts.front(), 0);
    refresher->Pause();
    // Gives a request already under way at the pause time to arrive, so that the count taken next
    // is a settled one.
    Until([] { return false; }, 150);
    const size_t seen = server->requests().size();
    Until([] { return false; }, 200);
    EXPECT_EQ(server->requests().size(), seen);
    // Destroyed while paused: no hang.
    refresher.reset();
}

// Terminated while its status request is under way: the answer that arrives afterwards is
// never applied, even once the UI thread runs its queued events.
TEST_F(WWOnlineTest, AnswerArrivingAfterTerminateIsNotApplied) {
    server.reset();
    Sim::TServerOptions o;
    o.data.buyers = 85;
    o.data.shops = 1;
    // With everyone online, an answer that was applied would turn marks of 0 into 1 and show up in
    // the final comparison.
    o.data.onlinePercent = 100;
    o.slowMs = 400;
    server = std::make_unique<Sim::TSimServer>(o);
    ASSERT_TRUE(server->start());
    server->setFault(Sim::TFault::Slow, {1, 0});
    TWebSettings s;
    s.proxy = server->proxy();
    TWWOnlineThread refresher(nullptr, s);
    int passes = 0;
    QObject::connect(&refresher, &TWWOnlineThread::PassDone, [&](int, int) { ++passes; });
    std::vector<qint64> before;
    for (int row = 0; row < data->RecordCount(); ++row)
        before.push_back(data->Int64At(row, 1));
    refresher.SetData(data.get());
    refresher.Resume();
    // The server has recorded the request but holds its answer for 400 ms, which leaves room to
    // terminate in between.
    ASSERT_TRUE(Until([&] { return !server->requests().empty(); }));
    refresher.Terminate();
    // This wait runs no events on the main thread, so anything the worker queued is still pending;
    // the Until that follows gives it the chance to be delivered.
    ASSERT_TRUE(refresher.wait(5000));
    Until([] { return false; }, 200);
    EXPECT_EQ(passes, 0);
    for (int row = 0; row < data->RecordCount(); ++row)
        EXPECT_EQ(data->Int64At(row, 1), before[static_cast<size_t>(row)]) << row;
}

} // namespace
