/*
 * Checks how status answers are parsed, how chat and status links are built, which addresses may
 * be opened, and how a status query behaves end to end. The first three tests compare fixed inputs
 * with fixed results. The query tests start a simulated server for each test and reach it through
 * the proxy in the settings. In every part a refused or failed input must give a defined result:
 * an empty address, or a list that still holds one entry for each account with state 0.
 */
#include "tools/sim/simserver.h"
#include "web/weblink.h"
#include "web/wwstate.h"

#include <gtest/gtest.h>

namespace {

// The digit that ends a piece is the state: "s1" gives 1 and "7" gives 7, while "" and "x" give 0
// without failing the parse. A closing ";" adds no piece. Two accounts against one or three pieces
// give false, and both states stay 0 even though the pieces read "s1". Spaces around an account
// name are kept.
TEST(ParseWWState, PieceCountAndLastDigitRules) {
    struct Case {
        const char* accounts;
        const char* answer;
        bool ok;
        std::vector<int> states;
        std::vector<const char*> names;
    } cases[] = {
        {"", "", true, {}, {}},
        {"", "  ", true, {}, {}},
        {"a;b;", "s1;s0;", true, {1, 0}, {"a", "b"}},
        {"a;b", "s1;s1", true, {1, 1}, {"a", "b"}},
        {"a;b;", "s1;", false, {0, 0}, {"a", "b"}},
        {"a;b;", "s1;s1;s1;", false, {0, 0}, {"a", "b"}},
        {"a;b;c;", ";x;7", true, {0, 0, 7}, {"a", "b", "c"}},
        {" a ;b;", "1;2;", true, {1, 2}, {" a ", "b"}},
    };
    for (const Case& c : cases) {
        TWWStateList list;
        EXPECT_EQ(ParseWWState(QString::fromUtf8(c.accounts), QString::fromUtf8(c.answer), list),
                  c.ok)
            << c.accounts << " / " << c.answer;
        // Asserted rather than expected, because the loop below indexes the list by the expected
        // size and would read past the end of a shorter one.
        ASSERT_EQ(list.count, static_cast<int>(c.states.size())) << c.accounts;
        ASSERT_EQ(list.state.size(), static_cast<qsizetype>(c.states.size()));
        for (size_t i = 0; i < c.states.size(); ++i) {
            EXPECT_EQ(list.state[i].state, c.states[i]) << c.accounts << " #" << i;
            EXPECT_EQ(list.state[i].account, QString::fromUtf8(c.names[i]));
        }
    }
}

// The same character is escaped by charset: "小" becomes %D0%A1 in GB2312 and %E5%B0%8F in UTF-8. A
// space becomes "+" in both.
TEST(ChatLinks, EncodeNicknamesAsGb2312AndQqUnencoded) {
    EXPECT_EQ(MakeImChatUrl(QStringLiteral("小 a")),
              QStringLiteral("http://amos.im.alisoft.com/msg.aw?v=2&uid=%D0%A1+a&site=cntaobao&s=1&"
                             "charset=gb2312"));
    EXPECT_EQ(MakeQqChatUrl(QStringLiteral("10000")),
              QStringLiteral("http://wpa.qq.com/msgrd?v=3&uin=10000&site=qq&menu=yes"));
    EXPECT_EQ(
        WWStateUrl(QStringLiteral("小 a;")),
        QStringLiteral("http://amos.im.alisoft.com/muliuserstatus.aw?beginnum=0&site=cntaobao&"
                       "charset=utf-8&uids=%E5%B0%8F+a%3B"));
}

// An empty result means refused. The scheme may be in capitals and the text may have spaces around
// it, but a web address without a host fails.
TEST(BrowsableUrl, OnlyWebAddressesWithAHost) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"http://shop1.taobao.com", true},
        {"https://rate.taobao.com/rate.htm?userId=5", true},
        {"  HTTP://a.example/x  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"tencent://message/?uin=1", false},
        {"/usr/bin/xterm", false},
        {"C:\\Windows\\calc.exe", false},
        {"http://", false},
        {"http:///path", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowsableUrl(QString::fromUtf8(c.text)).isEmpty(), !c.ok) << c.text;
}

class WWStateQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::TServerOptions o;
        o.data.shops = 5;
        o.data.buyers = 20;
        o.data.onlinePercent = 50;
        server = std::make_unique<Sim::TSimServer>(o);
        ASSERT_TRUE(server->start());
        // Read after start(), so that the settings point at the server that is now running.
        settings.proxy = server->proxy();
    }
    std::unique_ptr<Sim::TSimServer> server;
    TWebSettings settings;
};

TEST_F(WWStateQueryTest, AnswersInOrderThroughTheProxy) {
    QString accounts;
    QStringList names;
    for (const Sim::TBuyer& b : server->market().Buyers()) {
        accounts += b.nick + QLatin1Char(';');
        names << b.nick;
    }
    TWWStateList list;
    ASSERT_TRUE(QueryWWState(accounts, list, settings));
    ASSERT_EQ(list.count, names.size());
    int online = 0;
    for (int i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.state[i].account, names[i]);
        EXPECT_EQ(list.state[i].state, server->market().Online(names[i]) ? 1 : 0) << i;
        online += list.state[i].state;
    }
    // Both bounds are strict, so the comparison above cannot pass on a market where everyone has
    // the same state.
    EXPECT_GT(online, 0);
    EXPECT_LT(online, list.count);
    // Chinese characters and spaces travel as UTF-8 escapes and "+".
    const auto reqs = server->requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_NE(reqs.back().target.find("uids="), std::string::npos);
    // The accounts are joined with ";", so a bare one in the target would show that the list went
    // out unescaped.
    EXPECT_EQ(reqs.back().target.find(';'), std::string::npos);
}

TEST_F(WWStateQueryTest, ShortAnswerAndFailuresGiveFalseWithStatesZero) {
    server->setFault(Sim::TFault::StatusShort, {1, 0});
    TWWStateList list;
    EXPECT_FALSE(QueryWWState(QStringLiteral("a;b;c;"), list, settings));
    EXPECT_EQ(list.count, 3);
    for (const TWWState& s : list.state)
        EXPECT_EQ(s.state, 0);

    // The list is used again and must shrink from three entries to two. The fault is used up by
    // one query, so the same call succeeds right after.
    server->setFault(Sim::TFault::Http500, {1, 0});
    EXPECT_FALSE(QueryWWState(QStringLiteral("a;b;"), list, settings));
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.state[1].account, QStringLiteral("b"));
    EXPECT_TRUE(QueryWWState(QStringLiteral("a;b;"), list, settings));
}

} // namespace
