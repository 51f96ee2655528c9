// trovex-cli end to end: a real program folder, the reference account service and the
// marketplace simulator over loopback, and the account database read back with sqlite3.
#include "clifixture.h"

// Covers both answers of a lookup: a known nickname gives exit 0 and exactly one JSON line on
// stdout, an unknown one gives no line at all and a message on stderr. The three fields are
// compared with the simulator's own record of the shop.
TEST_F(CliTest, LooksUpAShopByNicknameAndSaysWhenThereIsNone) {
    const TRun found = Run({QStringLiteral("lookup-shop"), AShop().nick});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    ASSERT_EQ(found.lines.size(), 1);
    EXPECT_EQ(GetJsonInt(found.lines[0], u"userId"), AShop().userId);
    EXPECT_EQ(GetJsonInt(found.lines[0], u"shopId"), AShop().shopId);
    EXPECT_EQ(GetJsonText(found.lines[0], u"taobaoID"), AShop().nick);

    // Exit 2 stands for a well-formed request whose subject does not exist; the tests below expect
    // it for an absent setting key and an absent backup copy too. Refused arguments give 1 and a
    // refused login 3, so scripts can tell the cases apart.
    const TRun missing = Run({QStringLiteral("lookup-shop"), QStringLiteral("没有这个卖家")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("请确认此同行是否存在？")));
    EXPECT_TRUE(missing.lines.isEmpty());
}

// Follows one set of customers through the whole program: crawled and saved, compared with the
// tables, listed again by class, then exported to CSV. The later steps reuse the line count of the
// first run, so a change to the crawl's output shows in each of them.
TEST_F(CliTest, FindsCustomersFromACleanFolderAndSavesThemIntoAClass) {
    const TRun run = Run({QStringLiteral("find-customers"), AShop().nick, QStringLiteral("--save"),
                          QStringLiteral("回头客")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    // The distinct buyers and the sum of their trades are tallied from stdout, to be held against
    // the rows of customer_base and customer_trade further down.
    QSet<int64_t> buyers;
    int64_t trades = 0;
    for (const TJsonValue& c : run.lines) {
        buyers.insert(GetJsonInt(c, u"userId"));
        const TJsonValue* list = GetJsonArray(c, u"trades");
        // The pointer has to be asserted before it is used: a customer without a trades array
        // would otherwise end the test program instead of failing this test.
        ASSERT_TRUE(list);
        ASSERT_FALSE(list->items().empty());
        trades += static_cast<int64_t>(list->items().size());
        for (const TJsonValue& t : list->items()) {
            EXPECT_EQ(GetJsonInt(t, u"userId"), GetJsonInt(c, u"userId"));
            EXPECT_EQ(GetJsonInt(t, u"shopId"), AShop().shopId);
            // Three asterisks are the mark of a hidden nickname. No trade may carry one, which is
            // also why UnmaskedRatings leaves such buyers out when it predicts the number of saved
            // trades.
            EXPECT_FALSE(GetJsonText(t, u"taobaoID").contains(QStringLiteral("***")));
        }
    }
    EXPECT_EQ(buyers.size(), run.lines.size()); // one object per buyer

    // The customers hold their class only by number, so the id that --save gave the new class has
    // to be looked up by name first. It must be above 0, because 0 is what a customer without a
    // class has.
    const int64_t classId = SqlInt("select classId from customer_class where className='回头客'");
    ASSERT_GT(classId, 0);
    EXPECT_EQ(SqlInt(QStringLiteral("select count(*) from customer_base where classId=%1")
                         .arg(classId)
                         .toUtf8()
                         .constData()),
              run.lines.size());
    // This counts the whole table with no condition on the class, so it matches only because the
    // program folder was clean before the run.
    EXPECT_EQ(SqlInt("select count(*) from customer_trade"), trades);

    const TRun listed = Run(
        {QStringLiteral("list-customers"), QStringLiteral("--class"), QStringLiteral("回头客")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.lines.size(), run.lines.size());
    for (const TJsonValue& c : listed.lines) {
        EXPECT_EQ(GetJsonInt(c, u"classId"), classId); // the stored class, not 0
        EXPECT_EQ(GetJsonInt(c, u"peerCount"), 1);     // all bought from the one peer
    }
    // A buyer who also bought from another peer counts two.
    const int64_t twice = GetJsonInt(listed.lines[0], u"userId");
    {
        // The second peer is written straight into the table, since the crawl covered a single
        // shop. shopId + 1 differs from that shop and no seller name is given, so the buyer's
        // distinct peers go from one to two by the shop id.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
        const QByteArray sql = QStringLiteral("insert into customer_trade(recordId,userId,shopId) "
                                              "values(987654321,%1,%2)")
                                   .arg(twice)
                                   .arg(AShop().shopId + 1)
                                   .toUtf8();
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const TRun again = Run({QStringLiteral("list-customers")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // The whole listing is checked, not just the changed buyer: the extra trade must raise one
    // peerCount to 2 and leave the others at 1.
    for (const TJsonValue& c : again.lines)
        EXPECT_EQ(GetJsonInt(c, u"peerCount"), GetJsonInt(c, u"userId") == twice ? 2 : 1);

    const TRun classes = Run({QStringLiteral("classes"), QStringLiteral("customers")});
    ASSERT_EQ(classes.exitCode, 0);
    ASSERT_EQ(classes.lines.size(), 1);
    EXPECT_EQ(GetJsonText(classes.lines[0], u"className"), QStringLiteral("回头客"));

    // An extension of another format gets the format's own added: the path says so.
    const QString asked = FHome.filePath(QStringLiteral("customers.txt"));
    // The asked name ends in .txt but the format is csv, so customers.txt becomes
    // customers.txt.csv. The extension is appended, not exchanged.
    const QString out = asked + QStringLiteral(".csv");
    const TRun exported =
        Run({QStringLiteral("export"), QStringLiteral("customers"), QStringLiteral("--class"),
             QStringLiteral("all"), QStringLiteral("--format"), QStringLiteral("csv"),
             QStringLiteral("--out"), asked});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    ASSERT_EQ(exported.lines.size(), 1);
    EXPECT_EQ(GetJsonText(exported.lines[0], u"path"), out);
    // The reported rows are customers without the header, which is why the split file below has
    // one row more than this number.
    EXPECT_EQ(GetJsonInt(exported.lines[0], u"rows"), run.lines.size());
    EXPECT_TRUE(exported.err.contains(QStringLiteral("written to ") + out));
    // The name as asked must not exist either, not even as an empty file; a caller has to take the
    // path from the JSON line.
    EXPECT_FALSE(QFile::exists(asked));
    QFile csv(out);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // These three bytes are the UTF-8 byte order mark. The mid(3) below cuts them off, as the
    // first column name would otherwise not compare equal.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The columns of the window's saved customers, "同行数" and the contacts included.
    const QStringList rows =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header and one row per customer. SkipEmptyParts drops the empty piece that a closing
    // line break leaves behind, so it does not count as a row.
    ASSERT_EQ(rows.size(), run.lines.size() + 1);
    EXPECT_EQ(rows.first(),
              QStringLiteral("买家会员名,信用级别,旺旺在线,成长等级,最后购买时间,同行数,"
                             "最近联系,联系次数,备注"));
    // The row ending follows the last four columns: 2 peers, no last contact, 0 contacts and an
    // empty note give ",2,,0,". Only the buyer with the inserted trade can end this way.
    int twos = 0;
    for (const QString& row : rows.mid(1))
        twos += row.endsWith(QStringLiteral(",2,,0,")) ? 1 : 0;
    EXPECT_EQ(twos, 1); // the buyer of two peers
}

// The contacts commands write what the window reads, and list-customers shows and filters it.
TEST_F(CliTest, ContactsRoundTripThroughTheDatabase) {
    // The contacts commands need saved buyers to work on, so a crawl fills the database first.
    // Buyer a will get two contacts, b one contact and a flag, and the rest stay untouched as the
    // control group.
    const TRun found = Run({QStringLiteral("find-customers"), AShop().nick,
                            QStringLiteral("--save"), QStringLiteral("名单")});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    // Three is the least that works: a, b and at least one buyer who is never contacted, so that
    // the filters below have something left to show.
    ASSERT_GE(found.lines.size(), 3);
    const QString a = QString::number(GetJsonInt(found.lines[0], u"userId"));
    const QString b = QString::number(GetJsonInt(found.lines[1], u"userId"));
    // Runs a command that has to succeed and hands back its output. It uses EXPECT and not ASSERT
    // because a fatal assertion returns without a value, which a function with a result does not
    // allow; the test therefore goes on after a failure here.
    const auto ok = [this](const QStringList& args) {
        const TRun r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << r.err.toStdString();
        return r;
    };
    const QString contacts = QStringLiteral("contacts");
    const QString buyer = QStringLiteral("--buyer");
    // One --buyer takes several ids, and the answer has one line for each of them with its number
    // of contacts so far.
    const TRun marked = ok({contacts, QStringLiteral("mark"), buyer, a, b});
    ASSERT_EQ(marked.lines.size(), 2);
    EXPECT_EQ(GetJsonInt(marked.lines[0], u"contacts"), 1);
    // The same option joined to its value by an equals sign must be understood too. This is the
    // second contact of a, which makes the table hold 2 + 1 = 3 rows.
    ok({contacts, QStringLiteral("mark"), buyer + QStringLiteral("=") + a});
    EXPECT_EQ(SqlInt("select count(*) from customer_contact"), 3);
    EXPECT_EQ(ok({contacts, QStringLiteral("list")}).lines.size(), 3);
    const TRun ofA = ok({contacts, QStringLiteral("list"), buyer, a});
    ASSERT_EQ(ofA.lines.size(), 2);
    // No way of contact was named when marking, so "chat" is the value that gets stored by
    // default.
    EXPECT_EQ(GetJsonText(ofA.lines[0], u"how"), QStringLiteral("chat"));
    ok({contacts, QStringLiteral("flag"), buyer, b});
    // The quotes in the note would end an SQL string early if they were not escaped, so the text
    // has to come back exactly as it went in.
    const TRun noted = ok({contacts, QStringLiteral("note"), buyer, a, QStringLiteral("--text"),
                           QStringLiteral("要发票 'x'")});
    ASSERT_EQ(noted.lines.size(), 1);
    EXPECT_EQ(GetJsonText(noted.lines[0], u"note"), QStringLiteral("要发票 'x'"));

    const TRun all = ok({QStringLiteral("list-customers")});
    ASSERT_EQ(all.lines.size(), found.lines.size());
    // Each customer is checked against the role given above: a has 2 contacts and no flag, b has 1
    // and the flag, anyone else has 0 and 0. A last contact time must be present for a and b and
    // empty for the others.
    for (const TJsonValue& c : all.lines) {
        const QString id = QString::number(GetJsonInt(c, u"userId"));
        EXPECT_EQ(GetJsonInt(c, u"contacts"), id == a ? 2 : id == b ? 1 : 0);
        EXPECT_EQ(GetJsonInt(c, u"doNotContact"), id == b ? 1 : 0);
        EXPECT_EQ(GetJsonText(c, u"lastContact").isEmpty(), id != a && id != b);
    }
    const qsizetype n = found.lines.size();
    EXPECT_EQ(
        ok({QStringLiteral("list-customers"), QStringLiteral("--not-contacted")}).lines.size(),
        n - 2);
    // With --days 1 a contact counts if it was made within the last day. Both contacted buyers
    // were marked moments ago, so the result is the same n - 2 as without the option.
    EXPECT_EQ(ok({QStringLiteral("list-customers"), QStringLiteral("--not-contacted"),
                  QStringLiteral("--days"), QStringLiteral("1")})
                  .lines.size(),
              n - 2);
    // Only b is flagged, so one customer drops out. Having been contacted does not matter to this
    // filter, and a stays in the list.
    EXPECT_EQ(
        ok({QStringLiteral("list-customers"), QStringLiteral("--exclude-flagged")}).lines.size(),
        n - 1);
    ok({contacts, QStringLiteral("unflag"), buyer, b});
    // A sum of 0 means no flag is left on any buyer, whether unflagging clears the value or
    // removes the row; the note of a may keep a row in this table.
    EXPECT_EQ(SqlInt("select sum(doNotContact) from customer_mark"), 0);

    // Command lines that must end with exit 1: no action, no buyer, an id that is not a number, a
    // note without its text, one note for two buyers, an unknown action, and --days without the
    // --not-contacted it belongs to.
    const QList<QStringList> refused = {
        {contacts},
        {contacts, QStringLiteral("mark")},
        {contacts, QStringLiteral("mark"), buyer, QStringLiteral("abc")},
        {contacts, QStringLiteral("note"), buyer, a},
        {contacts, QStringLiteral("note"), buyer, a, b, QStringLiteral("--text"),
         QStringLiteral("x")},
        {contacts, QStringLiteral("call"), buyer, a},
        {QStringLiteral("list-customers"), QStringLiteral("--days"), QStringLiteral("3")},
    };
    for (const QStringList& args : refused)
        EXPECT_EQ(Run(args).exitCode, 1) << args.join(u' ').toStdString();
    // Still the three contacts from before, so none of the refused commands wrote a contact before
    // it noticed the mistake.
    EXPECT_EQ(SqlInt("select count(*) from customer_contact"), 3);
}

// The listings are read straight from the saved rows: the exact lines, with the class kept in
// customer_base, the peers counted by seller name or shop id, the contacts and the texts
// escaped (a text that is not UTF-8 as its decoded form).
TEST_F(CliTest, ListsTheSavedRowsLineByLine) {
    // Any command that opens the account creates the database with its tables, and the inserts
    // below need those tables. Nothing is crawled here, so the rows written by hand are the only
    // ones listed.
    ASSERT_EQ(Run({QStringLiteral("classes"), QStringLiteral("customers")}).exitCode, 0);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
        // The rows are chosen for their edges: record 2 is inserted before record 1, some columns
        // are null or left out, and two grades do not fit 16 bits nor the goods amount 32. The
        // text X'C341' is broken UTF-8, because C3 opens a two-byte character and 41 cannot
        // continue it. A backslash means nothing special to SQL, so the note holds exactly one.
        const char* sql = R"(
insert into customer_base(userId,taobaoID,classId) values(10,'a',3),(11,'b',0);
insert into customer_trade(recordId,userId,taobaoID,creditGrade,creditCores,vipGrade,rateTime,
  rateCash,auctionTitle,auctionSku,auctionLink,rateResult,shopName,shopId,industry,industryCn,
  shopTaobaoID,shopUrl,online) values
 (2,10,'买家"a"',70000,5,1,'2012.05.01 10:00:00',2,'t'||char(10)||char(1),null,'l',-1,'店',7,3,
  'c','卖家',null,1),
 (1,10,'a',1,5,1,'t',0.1,cast(X'C341' as text),'s','l',0,'',8,0,'','','u',0),
 (3,11,'b',1,2,3,'t',1.5,'x','','',0,'',0,0,'','',null,0);
insert into customer_contact(userId,contactTime,how) values(10,'2013.01.01 10:00:00','chat');
insert into customer_mark(userId,doNotContact,note) values(11,1,'不要\');
insert into shop_base(userId,taobaoID,creditGrade,shopName,shopId,goodsAmount,classId)
  values(5,'s"1',99999,'店',1,5000000000,2);
)";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Returns stdout as it was written instead of the parsed lines of Run. The order of the
    // members, the spelling of numbers and the escapes are what is compared here, and parsing
    // would hide differences in them.
    const auto stdoutOf = [this](const QStringList& args) {
        QProcess p;
        Start(p, args, kPassword, AsUser());
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // The broken bytes C3 41 come out as the replacement character followed by the letter A: the
    // stray lead byte is replaced and the 41 after it is kept.
    const QString trade1 = QStringLiteral(
        R"({"recordId":1,"userId":10,"taobaoID":"a","creditGrade":1,"creditCores":5,"vipGrade":1,)"
        R"("rateTime":"t","rateCash":0.1,"auctionTitle":"�A","auctionSku":"s","auctionLink":"l",)"
        R"("rateResult":0,"shopName":"","shopId":8,"industry":0,"industryCn":"",)"
        R"("shopTaobaoID":"","shopUrl":"u","online":0})");
    const QString trade2 = QStringLiteral(
        R"({"recordId":2,"userId":10,"taobaoID":"买家\"a\"","creditGrade":4464,"creditCores":5,)"
        R"("vipGrade":1,"rateTime":"2012.05.01 10:00:00","rateCash":2.0,)"
        R"("auctionTitle":"t\n\u0001","auctionSku":"","auctionLink":"l","rateResult":-1,)"
        R"("shopName":"店","shopId":7,"industry":3,"industryCn":"c","shopTaobaoID":"卖家",)"
        R"("shopUrl":"","online":1})");
    // The buyer's own fields repeat those of record 1, which also leads the trades although it was
    // inserted second. The class 3 comes from customer_base. The peers are 2: one trade names its
    // seller, the other has no seller name and is counted by its shop id 8.
    const QString buyer10 =
        QStringLiteral(
            R"({"userId":10,"taobaoID":"a","userLink":"","creditGrade":1,"creditCores":5,"online":0,)"
            R"("vipGrade":1,"rateTime":"t","rateCash":0.1,"rateGoods":"�A","shopName":"",)"
            R"("shopId":8,"shopType":"","classId":3,"peerCount":2,)"
            R"("lastContact":"2013.01.01 10:00:00","contacts":1,"doNotContact":0,"note":"",)"
            R"("trades":[%1,%2]})")
            .arg(trade1, trade2);
    // The one trade of this buyer has neither a seller name nor a shop id, so peerCount is 0 and
    // not 1. The single backslash of the note is doubled by the JSON escaping.
    const QString buyer11 = QStringLiteral(
        R"({"userId":11,"taobaoID":"b","userLink":"","creditGrade":1,"creditCores":2,"online":0,)"
        R"("vipGrade":3,"rateTime":"t","rateCash":1.5,"rateGoods":"x","shopName":"","shopId":0,)"
        R"("shopType":"","classId":0,"peerCount":0,"lastContact":"","contacts":0,)"
        R"("doNotContact":1,"note":"不要\\","trades":[{"recordId":3,"userId":11,"taobaoID":"b",)"
        R"("creditGrade":1,"creditCores":2,"vipGrade":3,"rateTime":"t","rateCash":1.5,)"
        R"("auctionTitle":"x","auctionSku":"","auctionLink":"","rateResult":0,"shopName":"",)"
        R"("shopId":0,"industry":0,"industryCn":"","shopTaobaoID":"","shopUrl":"",)"
        R"("online":0}]})");
    EXPECT_EQ(stdoutOf({QStringLiteral("list-customers")}), buyer10 + u'\n' + buyer11 + u'\n');
    // Buyer 11 carries the flag and buyer 10 has a contact, so each of the two filters removes
    // exactly one line. The line that stays has to be identical to the one in the full listing.
    EXPECT_EQ(stdoutOf({QStringLiteral("list-customers"), QStringLiteral("--exclude-flagged")}),
              buyer10 + u'\n');
    EXPECT_EQ(stdoutOf({QStringLiteral("list-customers"), QStringLiteral("--not-contacted")}),
              buyer11 + u'\n');
    // Large values wrap to the width of their field: 99999 - 131072 = -31073 in 16 bits and
    // 5000000000 - 4294967296 = 705032704 in 32 bits. Columns missing from the insert are listed
    // as 0 or an empty string, never left out.
    EXPECT_EQ(stdoutOf({QStringLiteral("list-peers")}),
              QStringLiteral(R"({"userId":5,"taobaoID":"s\"1","creditGrade":-31073,)"
                             R"("shopName":"店","shopId":1,"industry":0,"industryCn":"",)"
                             R"("isB2C":0,"shopType":"","area":"","online":0,"goodsList":"",)"
                             R"("goodsAmount":705032704,"shopUrl":"","logoUrl":"","classId":2})"
                             "\n"));
}

TEST_F(CliTest, FindsPeersSavesThemAndListsThem) {
    // Saves a full search into one class, checks the listing of that class against it, and then
    // saves part of the same shops into a second class. The second half relies on the first having
    // stored those shops already.
    const TRun found =
        Run({QStringLiteral("find-peers"), QStringLiteral("--save"), QStringLiteral("对手")});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    ASSERT_FALSE(found.lines.isEmpty());
    QSet<int64_t> ids;
    for (const TJsonValue& s : found.lines)
        ids.insert(GetJsonInt(s, u"userId"));
    // The database is new, so each seller counts as new and the other two numbers are 0. The count
    // is taken from the distinct ids, not from the output lines.
    EXPECT_TRUE(found.err.contains(
        QStringLiteral("%1 new, 0 moved from other classes, 0 already").arg(ids.size())))
        << found.err.toStdString();

    const TRun listed =
        Run({QStringLiteral("list-peers"), QStringLiteral("--class"), QStringLiteral("对手")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const int64_t classId = SqlInt("select classId from shop_class where className='对手'");
    ASSERT_GT(classId, 0);
    QSet<int64_t> saved;
    for (const TJsonValue& s : listed.lines) {
        saved.insert(GetJsonInt(s, u"userId"));
        EXPECT_EQ(GetJsonInt(s, u"classId"), classId); // the stored class, not 0
    }
    // Comparing the sets catches both directions at once: a shop that was found but not saved, and
    // a saved one that was never found.
    EXPECT_EQ(saved, ids);
    // The found records and the listed rows are written by two roads with one shape: the
    // same members in the same order.
    const auto names = [](const TJsonValue& v) {
        // Collects the member names in the order they stand in the object. A list is compared and
        // not a set, so a changed order fails as well.
        QStringList out;
        for (const auto& m : v.members())
            out << m.first;
        return out;
    };
    ASSERT_FALSE(listed.lines.isEmpty());
    EXPECT_EQ(names(listed.lines.first()), names(found.lines.first()));

    // Saving the mall shops into another class moves them; the summary says so.
    const TRun mall = Run({QStringLiteral("find-peers"), QStringLiteral("--mall"),
                           QStringLiteral("--save"), QStringLiteral("商城")});
    ASSERT_EQ(mall.exitCode, 0) << mall.err.toStdString();
    ASSERT_FALSE(mall.lines.isEmpty());
    // The first search had no criteria and so already saved the mall shops under the other class.
    // None is new here, and the moved ones are as many as the lines printed.
    EXPECT_TRUE(mall.err.contains(
        QStringLiteral("0 new, %1 moved from other classes, 0 already").arg(mall.lines.size())))
        << mall.err.toStdString();
    // A shop belongs to one class at a time, as its row has a single classId; after the move the
    // new class must hold exactly the mall shops.
    EXPECT_EQ(SqlInt("select count(*) from shop_base where classId=(select classId from "
                     "shop_class where className='商城')"),
              mall.lines.size());
}

// A --save that fails keeps nothing: not the rows, and not the class it made for them.
TEST_F(CliTest, AFailedSaveLeavesNoClassBehind) {
    // One way for a save to fail. The trigger sits on `table`, where the rows go, while `classes`
    // is where the new class would be left behind. Abort undoes just the refused statement and
    // leaves the transaction open, but rollback ends the transaction inside SQLite, so the program
    // has to cope with both states when it cleans up.
    struct Case {
        QStringList args;
        const char* table;
        const char* classes;
        const char* raise; // what the refusing trigger does
    } cases[] = {
        {{QStringLiteral("find-peers")}, "shop_base", "shop_class", "abort"},
        {{QStringLiteral("find-peers")}, "shop_base", "shop_class", "rollback"},
        {{QStringLiteral("find-customers"), AShop().nick},
         "customer_base",
         "customer_class",
         "abort"},
        {{QStringLiteral("find-customers"), AShop().nick},
         "customer_base",
         "customer_class",
         "rollback"},
    };
    // The keyword matches no shop, so this run creates the tables without filling them. The zero
    // counts at the end of each case depend on that.
    ASSERT_EQ(Run({QStringLiteral("find-peers"), QStringLiteral("--keyword"),
                   QStringLiteral("none such")})
                  .exitCode,
              0); // the account database exists
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(c.args.first(), QLatin1String(c.raise)).toStdString());
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
            // The trigger keeps one name and is dropped before it is created again, so each case
            // has only its own: a trigger left on shop_base or with the other kind of raise would
            // blur the result. It fires before the first row is in.
            const QByteArray sql = QStringLiteral("drop trigger if exists refuse; create trigger "
                                                  "refuse before insert on %1 begin select "
                                                  "raise(%2, 'refused by the test'); end")
                                       .arg(QLatin1String(c.table), QLatin1String(c.raise))
                                       .toUtf8();
            EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const TRun run =
            Run(c.args + QStringList{QStringLiteral("--save"), QStringLiteral("失败类")});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.lines.isEmpty()); // the crawl itself went well
        // The message has to carry SQLite's own reason as well, here the text given to raise, so
        // that the user learns why the save failed.
        EXPECT_TRUE(run.err.contains(QStringLiteral("nothing saved: ")) &&
                    run.err.contains(QStringLiteral("refused by the test")))
            << run.err.toStdString();
        // The class has to be created before the rows that refer to its id. Finding none here
        // shows that creating it was undone together with the rows.
        EXPECT_EQ(SqlInt(QStringLiteral("select count(*) from %1")
                             .arg(QLatin1String(c.classes))
                             .toUtf8()
                             .constData()),
                  0);
        EXPECT_EQ(SqlInt(QStringLiteral("select count(*) from %1")
                             .arg(QLatin1String(c.table))
                             .toUtf8()
                             .constData()),
                  0);
    }
}

// --area, --online, --mall and --grades are criteria of the advanced search: each one alone
// narrows the result instead of being dropped.
TEST_F(CliTest, AdvancedCriteriaImplyTheAdvancedSearch) {
    // The unrestricted search is the yardstick: each criterion below has to return fewer shops
    // than this.
    const TRun all = Run({QStringLiteral("find-peers")});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    const Sim::TShop& shop = AShop();
    // Pairs the arguments with a test on the simulator's own shops, so the expected number is
    // worked out from the market data and not written down as a constant.
    struct Case {
        QStringList args;
        std::function<bool(const Sim::TShop&)> wanted;
    } cases[] = {
        {{QStringLiteral("--mall")}, [](const Sim::TShop& s) { return s.mall; }},
        {{QStringLiteral("--area"), shop.city},
         [&](const Sim::TShop& s) { return s.Area().contains(shop.city); }},
    };
    for (const Case& c : cases) {
        const TRun run = Run(QStringList{QStringLiteral("find-peers")} + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        qsizetype expected = 0;
        for (const Sim::TShop& s : sSim->market().Shops())
            expected += c.wanted(s) ? 1 : 0;
        EXPECT_EQ(run.lines.size(), expected) << c.args.join(u' ').toStdString();
        // The exact count alone would also pass if the criterion happened to fit all shops.
        // Requiring fewer lines than the plain search proves that the option took effect.
        EXPECT_LT(run.lines.size(), all.lines.size()) << c.args.join(u' ').toStdString();
    }
}

// --out goes through a side file: a failed run leaves the old file, a good one replaces it.
TEST_F(CliTest, OutReplacesTheOldFileOnlyWhenTheRunEnds) {
    const QString out = FHome.filePath(QStringLiteral("peers.jsonl"));
    // The file gets known content first, so that it can be told afterwards whether a run touched
    // it.
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous\n");
    old.close();
    // A wrong password stops the run at the login with exit 3, after --out was given but before
    // there is anything to put in it.
    const TRun failed = Run({QStringLiteral("find-peers"), QStringLiteral("--out"), out},
                            QStringLiteral("wrong-password"));
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(ReadFile(out), QByteArray("previous\n"));

    const TRun run = Run({QStringLiteral("find-peers"), QStringLiteral("--out"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each record ends in one line break, so counting them gives the number of shops. The old
    // "previous" line would make it one too many if the file were appended to.
    EXPECT_EQ(ReadFile(out).count('\n'), sSim->market().Shops().size());
    // The pattern also matches names that continue after peers.jsonl, which is how a leftover side
    // file next to the target would show up.
    EXPECT_EQ(QDir(FHome.path()).entryList({QStringLiteral("peers.jsonl*")}, QDir::Files),
              QStringList{QStringLiteral("peers.jsonl")}); // no side file left
}

// A successful login keeps the account, so the next run can leave --user out; another
// account drops the remembered password of the one before.
TEST_F(CliTest, TheLastAccountIsRememberedAndTheIniKeptAsItWas) {
    // The ini starts with things a careless rewrite would lose: a comment line, a key the program
    // does not know, and the remembered entry of another account with sn and op set.
    WriteIni(QStringLiteral(
                 "; my notes\n[web]\nservlet=%1\nproxy=%2\nmykey=1\n[user]\nid=other\nsn=X\nop=1\n")
                 .arg(sAccounts->BaseUrl(), sSim->proxy())
                 .toUtf8());
    ASSERT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}).exitCode, 0);
    // The file is compared byte for byte. Only the [user] section may differ: the id is now the
    // account that logged in, and sn and op are cleared because they belonged to the previous one.
    EXPECT_EQ(ReadFile(IniPath()),
              QStringLiteral(
                  "; my notes\n[web]\nservlet=%1\nproxy=%2\nmykey=1\n[user]\nid=%3\nsn=\nop=0\n")
                  .arg(sAccounts->BaseUrl(), sSim->proxy(), kUser)
                  .toUtf8());
    // Only --home is passed, so the account name can come from nowhere but the id the previous run
    // left in the ini. The password still has to be supplied.
    const TRun again = RunWith({QStringLiteral("classes"), QStringLiteral("peers")}, kPassword,
                               {QStringLiteral("--home"), FHome.path()});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();

    // setting writes one key through the same writer and reads it back.
    const QStringList home{QStringLiteral("--home"), FHome.path()};
    ASSERT_EQ(RunWith({QStringLiteral("setting"), QStringLiteral("web"), QStringLiteral("proxy"),
                       QStringLiteral("127.0.0.1:9")},
                      QString(), home)
                  .exitCode,
              0);
    // Only the proxy value changes. The comment, the unknown key, the order of the lines and the
    // remembered account have to survive this write as well.
    EXPECT_EQ(ReadFile(IniPath()),
              QStringLiteral("; my notes\n[web]\nservlet=%1\nproxy=127.0.0.1:9\nmykey=1\n[user]\n"
                             "id=%2\nsn=\nop=0\n")
                  .arg(sAccounts->BaseUrl(), kUser)
                  .toUtf8());
    // The section and key are asked for in another letter case than they have in the file and are
    // still found. The key is one the program does not use itself, so setting reads whatever the
    // ini holds.
    const TRun read =
        RunWith({QStringLiteral("setting"), QStringLiteral("WEB"), QStringLiteral("MyKey")},
                QString(), home);
    ASSERT_EQ(read.lines.size(), 1);
    EXPECT_EQ(GetJsonText(read.lines[0], u"value"), QStringLiteral("1"));
    EXPECT_EQ(RunWith({QStringLiteral("setting"), QStringLiteral("web"), QStringLiteral("none")},
                      QString(), home)
                  .exitCode,
              2);
}

TEST_F(CliTest, ListsTheCategoriesWithoutLoggingIn) {
    // The counter is read before and after the run, since it is shared by the tests of one process
    // and need not start at 0. Equal values mean that the command caused no request to the
    // service.
    const int before = sServiceRequests.load();
    const TRun run = RunWith({QStringLiteral("categories")}, QString(),
                             {QStringLiteral("--home"), FHome.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GT(run.lines.size(), 1);
    QSet<int64_t> ids;
    for (const TJsonValue& c : run.lines) {
        ids.insert(GetJsonInt(c, u"id"));
        EXPECT_FALSE(GetJsonText(c, u"name").isEmpty());
    }
    // As many distinct ids as lines means that no id occurs twice, so an id is enough to name a
    // category.
    EXPECT_EQ(ids.size(), run.lines.size());
    EXPECT_EQ(sServiceRequests.load(), before);
    // An id of the list is what --category takes.
    const int64_t id = GetJsonInt(run.lines.last(), u"id");
    // The keyword fits no shop, so this is not about results: exit 0 shows that the id is
    // accepted, and that an empty search is not an error.
    EXPECT_EQ(Run({QStringLiteral("find-peers"), QStringLiteral("--category"), QString::number(id),
                   QStringLiteral("--keyword"), QStringLiteral("没有这样的店")})
                  .exitCode,
              0);
}

// The change is proved from both sides: the new password opens the account and the old one is
// refused with exit 3.
TEST_F(CliTest, ChangesThePassword) {
    const QString next = QStringLiteral("next-pass1");
    // The last argument of RunWith carries the new password, the second the current one. The final
    // call below swaps the two to undo the change.
    const TRun change = RunWith({QStringLiteral("change-password")}, kPassword, AsUser(), next);
    ASSERT_EQ(change.exitCode, 0) << change.err.toStdString();
    EXPECT_TRUE(change.err.contains(QStringLiteral("修改密码成功！ (password changed)")));
    EXPECT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}, next).exitCode, 0);
    EXPECT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}).exitCode, 3);
    // Back, for the tests that share the account when run in one process.
    EXPECT_EQ(RunWith({QStringLiteral("change-password")}, next, AsUser(), kPassword).exitCode, 0);
}

// SIGINT or SIGTERM stop a crawl: what was found is written to --out and saved with --save,
// and the exit status says which signal it was.
TEST_F(CliTest, AStoppedCrawlKeepsWhatItFound) {
    // A server of its own with the Slow fault at rate 1.0, so that each answer is delayed and the
    // crawl is still under way when the signal arrives. The shared simulator is left as it is,
    // which matters to tests that run later in the same process.
    Sim::TServerOptions o;
    o.data.seed = 11;
    o.data.shops = 200;
    o.data.buyers = 2000;
    o.slowMs = 400;
    o.faults[static_cast<int>(Sim::TFault::Slow)].rate = 1.0;
    Sim::TSimServer slow(o);
    ASSERT_TRUE(slow.start(0));
    // Only the proxy is changed to the slow server. Logins still go to the shared account service,
    // so the account works as in the other tests.
    WriteIni(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n")
                 .arg(sAccounts->BaseUrl(), slow.proxy())
                 .toUtf8());
    // Picks the shop with the most ratings, the first one on a tie. The pointer refers into the
    // market of `slow`, so it is valid only as long as that server object lives.
    const Sim::TShop* busiest = &slow.market().Shops().first();
    for (const Sim::TShop& s : slow.market().Shops())
        if (s.ratings.size() > busiest->ratings.size())
            busiest = &s;
    // More than 60 ratings are required so that plenty is left to fetch after the first progress
    // message; with a small shop the crawl might end before the signal reaches it.
    ASSERT_GT(busiest->ratings.size(), 3 * 20);

    struct Case {
        QStringList args;
        const char* progress; // on stderr once a page has arrived
        int signal;
        // The shell's convention of 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM
        // is 15 and gives 143.
        int exitCode;
        const char* table;
    } cases[] = {
        {{QStringLiteral("find-customers"), busiest->nick},
         "customers found",
         SIGINT,
         130,
         "customer_base"},
        {{QStringLiteral("find-peers")}, "shops found", SIGTERM, 143, "shop_base"},
    };
    for (const Case& c : cases) {
        const QString out = FHome.filePath(QStringLiteral("out.jsonl"));
        QProcess p;
        Start(p,
              c.args + QStringList{QStringLiteral("--out"), out, QStringLiteral("--save"),
                                   QStringLiteral("停下")},
              kPassword, AsUser());
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray err;
        // Waits for the first progress message, at most 300 times 100 ms or about 30 seconds. The
        // pieces are added up because one message may arrive in several reads. A signal sent
        // earlier could find nothing to keep, and the check on the written lines would fail.
        for (int i = 0; i < 300 && !err.contains(c.progress); ++i) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        ASSERT_TRUE(err.contains(c.progress)) << err.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        const TRun run = Finish(p);
        // What the loop has read is gone from the process, and Finish returns only the rest. The
        // two parts are joined so that the message is found wherever it fell.
        const QString allErr = QString::fromUtf8(err) + run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << allErr.toStdString();
        EXPECT_TRUE(allErr.contains(
            QStringLiteral("stopped by %1")
                .arg(c.signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"))))
            << allErr.toStdString();
        // Some pages, not all of them, each line whole, and the same rows saved.
        const QList<QByteArray> lines = ReadFile(out).split('\n');
        // Splitting "a\nb\n" gives three pieces with an empty one at the end, so the number of
        // lines is one less. The check that the last piece is empty shows that the file does not
        // stop in the middle of a line.
        const qsizetype written = lines.size() - 1;
        EXPECT_GT(written, 0);
        EXPECT_TRUE(lines.last().isEmpty());
        for (qsizetype i = 0; i < written; ++i)
            EXPECT_TRUE(LenientJson::ParseUtf8(lines.at(i))) << lines.at(i).constData();
        // As many rows with a class as lines in the file: the signal must not make --out and
        // --save keep different results.
        EXPECT_EQ(SqlInt(QStringLiteral("select count(*) from %1 where classId>0")
                             .arg(QLatin1String(c.table))
                             .toUtf8()
                             .constData()),
                  written);
        // The upper bound depends on the crawl. Customers are one line per buyer, so they can be
        // no more than the shop's ratings; peers are bounded by the shops of the market.
        const qsizetype total =
            c.signal == SIGINT ? busiest->ratings.size() : slow.market().Shops().size();
        EXPECT_LT(written, total);
    }
}

// --out that cannot be put in place at the end (a folder now stands there) is reported, and
// the crawl is saved all the same.
TEST_F(CliTest, ASaveIsKeptWhenOutCannotBeWritten) {
    // The server is slowed down to gain time: the target path has to be blocked while the crawl is
    // running, after the program has started with the path still free.
    Sim::TServerOptions o;
    o.data.seed = 5;
    o.data.shops = 120;
    o.slowMs = 300;
    o.faults[static_cast<int>(Sim::TFault::Slow)].rate = 1.0;
    Sim::TSimServer slow(o);
    ASSERT_TRUE(slow.start(0));
    WriteIni(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n")
                 .arg(sAccounts->BaseUrl(), slow.proxy())
                 .toUtf8());
    const QString out = FHome.filePath(QStringLiteral("peers.jsonl"));
    QProcess p;
    Start(p,
          {QStringLiteral("find-peers"), QStringLiteral("--out"), out, QStringLiteral("--save"),
           QStringLiteral("留下")},
          kPassword, AsUser());
    QByteArray err;
    for (int i = 0; i < 300 && !err.contains("shops found"); ++i) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("shops found")) << err.constData();
    // Creates a folder at the very path of --out with another folder inside it. A file cannot be
    // renamed over a folder, so the last step of the run must fail however well the crawl went.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/inside")));
    const TRun run = Finish(p);
    // The failed output decides the exit status even though the save succeeded, so exit 5 does not
    // mean here that the database is unchanged.
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write %1 (--out)").arg(out)))
        << run.err.toStdString();
    // The full number of shops shows that the crawl ran to its end and was saved whole, unlike in
    // the stopped crawls above.
    EXPECT_EQ(SqlInt("select count(*) from shop_base where classId>0"),
              slow.market().Shops().size());
}

// Three shops with ratings saved as the peer class "weekly", for the harvests.
QVector<const Sim::TShop*> CliTest::SaveWeeklyPeers() {
    // Takes the first three shops with ratings in market order; the harvest tests expect the peers
    // to be visited in this order. There may be fewer than three, so callers check the size. The
    // pointers refer into the shared simulator's market and are not owned by the caller.
    QVector<const Sim::TShop*> shops;
    for (const Sim::TShop& s : sSim->market().Shops())
        if (!s.ratings.isEmpty() && shops.size() < 3)
            shops.append(&s);
    // The tables have to exist already, because sqlite3_open would create an empty file in which
    // the inserts fail. Callers therefore run a command on the account first.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
    // The class gets the fixed id 5 so that the shop rows can refer to it without a query. This
    // works in a database that has no class 5 yet, so it can be called once per folder.
    std::string sql = "insert into shop_class(classId,className) values(5,'weekly');";
    for (const Sim::TShop* s : shops)
        sql += "insert into shop_base(userId,taobaoID,shopName,classId) values(" +
               std::to_string(s->userId) + ",'" + s->nick.toStdString() + "','" +
               s->name.toStdString() + "',5);";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return shops;
}

// Replaces the whole ini and does not just add the pause, so a remembered account is lost. Runs
// after this have to name the account themselves, as those with AsUser do.
void CliTest::SetHarvestPause(int ms) {
    WriteIni(QStringLiteral("[web]\nservlet=%1\nproxy=%2\n[harvest]\npausems=%3\n")
                 .arg(sAccounts->BaseUrl(), sSim->proxy())
                 .arg(ms)
                 .toUtf8());
}

// Starts a harvest with a long pause between peers and returns once its first peer is done.
void CliTest::StartPausedHarvest(QProcess& p, const QStringList& args) {
    // With 60 seconds between peers, the tests have about a minute after the first peer in which
    // the harvest is alive but idle. Whatever they do to it has to happen in that time.
    SetHarvestPause(60000);
    Start(p, args, kPassword, AsUser());
    EXPECT_TRUE(p.waitForStarted());
    QByteArray out;
    // A peer's line on stdout is the sign that it is done. The loop also ends when nothing comes
    // for 30 seconds or the process exits, and the check below then reports it. The line is
    // consumed here, so a later Finish does not return it.
    while (out.count('\n') < 1 && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    EXPECT_EQ(out.count('\n'), 1) << out.constData();
    // Takes the pause out of the ini again for the runs that follow, which would otherwise wait a
    // minute between their peers.
    SetHarvestPause(0);
}

// Predicts the rows of customer_trade after a complete harvest. It counts ratings and not buyers,
// so a buyer with two ratings adds 2.
int64_t CliTest::UnmaskedRatings(const QVector<const Sim::TShop*>& shops) {
    int64_t unmasked = 0;
    for (const Sim::TShop* s : shops)
        for (const Sim::TRating& r : s->ratings) {
            const QString nick = sSim->market().Buyers().at(r.buyer).nick;
            // A nickname is masked if asterisks stand between other characters: "a***b" matches
            // and adds 0, "abc" does not and adds 1. Asterisks at the very start or end alone do
            // not count as a mask.
            unmasked += !QRegularExpression(QStringLiteral("[^*]\\*+[^*]")).match(nick).hasMatch();
        }
    return unmasked;
}

// The weekly routine: a harvest killed or interrupted after its first peer continues with the
// others, and the next harvest reads one page per peer and finds nothing new.
TEST_F(CliTest, HarvestResumesAfterAKillAndThenFindsNothingNew) {
    ASSERT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}).exitCode, 0);
    const QVector<const Sim::TShop*> shops = SaveWeeklyPeers();
    ASSERT_EQ(shops.size(), 3);
    const QStringList harvest = {QStringLiteral("harvest"), QStringLiteral("--peers"),
                                 QStringLiteral("weekly"), QStringLiteral("--into"),
                                 QStringLiteral("买家")};
    // `stop` ends it after the first peer.
    const auto cutAfterFirstPeer = [&](const std::function<void(QProcess&)>& stop) {
        // The process lives inside the lambda, so each use starts a fresh harvest and waits for
        // its end before returning. Only output after the first peer's line is in the result.
        QProcess p;
        StartPausedHarvest(p, harvest);
        stop(p);
        return Finish(p);
    };
    // A kill gives the program no chance to write anything more, so whatever the resume needs must
    // have been stored by the time the first peer was reported.
    cutAfterFirstPeer([](QProcess& p) { p.kill(); });
    const TRun resumed = Run({QStringLiteral("harvest"), QStringLiteral("--resume")});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    ASSERT_EQ(resumed.lines.size(), 3); // the two peers not done, then the summary
    EXPECT_EQ(GetJsonInt(resumed.lines.at(0), u"seller"), shops.at(1)->userId);
    EXPECT_EQ(GetJsonInt(resumed.lines.at(1), u"seller"), shops.at(2)->userId);
    // The summary counts the run as a whole: 1 peer from the killed process and 2 from this one
    // give 3, although only two peer lines were printed.
    EXPECT_EQ(GetJsonInt(resumed.lines.at(2), u"done"), 3);

    // Ctrl-C in the pause: the run ends with its summary and the shell's code for SIGINT.
    const TRun interrupted =
        cutAfterFirstPeer([](QProcess& p) { ::kill(static_cast<pid_t>(p.processId()), SIGINT); });
    EXPECT_EQ(interrupted.exitCode, 130) << interrupted.err.toStdString();
    ASSERT_FALSE(interrupted.lines.isEmpty());
    // This harvest was started anew without --resume, so it begins again at the first peer and has
    // 1 done when the signal comes.
    EXPECT_EQ(GetJsonInt(interrupted.lines.last(), u"done"), 1);
    EXPECT_TRUE(interrupted.err.contains(QStringLiteral("harvest --resume")));
    // Finishes the interrupted run. Left open, it would still be there to resume, and the exit 2
    // expected near the end would not come.
    ASSERT_EQ(Run({QStringLiteral("harvest"), QStringLiteral("--resume")}).exitCode, 0);

    const int64_t unmasked = UnmaskedRatings(shops);
    // By now some peers have been read more than once, yet the table holds each rating one time.
    // Trades that are already stored must not be added again.
    EXPECT_EQ(SqlInt("select count(*) from customer_trade"), unmasked);

    // Forgets the requests of the earlier harvests, so that the count below covers just the next
    // run.
    sSim->clearRequests();
    const TRun again = Run(harvest);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    ASSERT_EQ(again.lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
        // A harvest stops at a page that brings nothing new. As everything is stored, the first
        // page of each peer is already enough.
        EXPECT_EQ(GetJsonInt(again.lines.at(i), u"pages"), 1);
        EXPECT_EQ(GetJsonInt(again.lines.at(i), u"newTrades"), 0);
    }
    int rate = 0;
    // rfind with position 0 can only match at the start, so this tests for a prefix and adds 1 for
    // each rating page requested. It confirms from the server's side what the program reports as
    // pages.
    for (const Sim::TRequestRecord& r : sSim->requests())
        rate += r.target.rfind("/member_rate.htm", 0) == 0;
    EXPECT_EQ(rate, 3);
    EXPECT_EQ(SqlInt("select count(*) from customer_trade"), unmasked);
    // The last harvest is complete, so there is nothing to resume and the answer is 2. The next
    // line is a usage error and gives 1.
    EXPECT_EQ(Run({QStringLiteral("harvest"), QStringLiteral("--resume")}).exitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("harvest"), QStringLiteral("--all")}).exitCode, 1);
}

// Two harvests on one account: while the first runs a second is refused (exit 5, naming the
// holder) and saves nothing; with --wait it starts once the first has gone, here killed, and
// continues what it left. Every trade is reported new once.
TEST_F(CliTest, OneHarvestRunsOnAnAccountAtATime) {
    ASSERT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}).exitCode, 0);
    const QVector<const Sim::TShop*> shops = SaveWeeklyPeers();
    ASSERT_EQ(shops.size(), 3);
    const QStringList harvest = {QStringLiteral("harvest"), QStringLiteral("--peers"),
                                 QStringLiteral("weekly"), QStringLiteral("--into"),
                                 QStringLiteral("买家")};
    QProcess first;
    StartPausedHarvest(first, harvest);
    // The process id is kept now because QProcess reports 0 once the process has ended, and the
    // refusals have to name this very process.
    const qint64 firstPid = first.processId();
    // The first peer's trades are already visible to another connection while the harvest is still
    // running. More than 0 are needed, or the sums at the end would prove nothing.
    const int64_t afterFirstPeer = SqlInt("select count(*) from customer_trade");
    ASSERT_GT(afterFirstPeer, 0);

    const QString holder = QStringLiteral("trovex-cli，进程 %1").arg(firstPid);
    const QStringList resume = {QStringLiteral("harvest"), QStringLiteral("--resume")};
    // Both ways to start are tried, a new harvest and a resume. They have to be refused within the
    // minute the first one pauses, as otherwise it would move on to its second peer and change the
    // count checked below.
    for (const QStringList& args : {harvest, resume}) {
        const TRun refused = Run(args);
        EXPECT_EQ(refused.exitCode, 5) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(holder)) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("another harvest is running on this "
                                                        "account")))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.lines.isEmpty());
    }
    EXPECT_EQ(SqlInt("select count(*) from customer_trade"), afterFirstPeer);

    QProcess waiting;
    Start(waiting, resume + QStringList{QStringLiteral("--wait")}, kPassword, AsUser());
    // waitForReadyRead watches only the current read channel. The waiting message comes on stderr,
    // so without this switch the loop would sleep through it.
    waiting.setReadChannel(QProcess::StandardError);
    QString said;
    while (!said.contains(QStringLiteral("waiting for the other harvest")) &&
           waiting.waitForReadyRead(30000))
        said += QString::fromUtf8(waiting.readAllStandardError());
    // The message must be seen before the first process is killed; otherwise the second might find
    // the lock free and never have waited at all.
    ASSERT_TRUE(said.contains(holder)) << said.toStdString();
    first.kill(); // the system drops its lock: taken over by the one waiting
    Finish(first);
    const TRun waited = Finish(waiting);
    ASSERT_EQ(waited.exitCode, 0) << (said + waited.err).toStdString();
    ASSERT_EQ(waited.lines.size(), 3); // the two peers the first left, and the summary
    EXPECT_EQ(GetJsonInt(waited.lines.at(0), u"seller"), shops.at(1)->userId);
    EXPECT_EQ(GetJsonInt(waited.lines.at(2), u"done"), 3);
    const int64_t all = SqlInt("select count(*) from customer_trade");
    EXPECT_EQ(all, UnmaskedRatings(shops));
    // The summary is the whole run's, the peer the first process saved included.
    EXPECT_EQ(GetJsonInt(waited.lines.at(2), u"newTrades"), all);
    // Adds the peers one by one: what the killed process saved plus the new trades of the two
    // resumed peers is the total. A trade reported twice or not at all would break the sum.
    EXPECT_EQ(afterFirstPeer + GetJsonInt(waited.lines.at(0), u"newTrades") +
                  GetJsonInt(waited.lines.at(1), u"newTrades"),
              all);
    // The lock names the last holder no more once it has ended.
    EXPECT_TRUE(ReadFile(FHome.filePath(QStringLiteral("account/") + kUser +
                                        QStringLiteral("/harvest.lock")))
                    .isEmpty());
}

// A name the service would take but the disk cannot hold is refused before any request,
// so no account is left on the service that can never be used here.
TEST_F(CliTest, RegisterRefusesANameTheDiskCannotHold) {
    // The limit is on bytes, not characters. 300 letters are 300 bytes; 86 characters of three
    // UTF-8 bytes each are 258, just over the 255 a file name may usually have, while 85 of them
    // would be exactly 255.
    const QString tooLong[] = {QString(300, QLatin1Char('a')), QString(86, QChar(0x5356))};
    for (const QString& name : tooLong) {
        const TRun run = Run({QStringLiteral("--user"), name, QStringLiteral("register")});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("账户名太长"))) << run.err.toStdString();
        // Asks the service directly and not through the program. The login fails with the answer
        // for an unknown account, which shows that the refused registration never reached the
        // service.
        TDataSync sync(nullptr, sAccounts->BaseUrl());
        TUser user;
        EXPECT_FALSE(sync.UserLogin(name, kPassword, user, QStringLiteral("v2.02")));
        EXPECT_EQ(sync.GetLastError(), QStringLiteral("无此账号或密码错误，请检查您的输入！"));
    }
    // Nothing was left on the disk either: not even the parent folder of the accounts was created.
    EXPECT_FALSE(QDir(FHome.filePath(QStringLiteral("account"))).exists());
}

// A copy now, listed with its counts, then put back: the database since the copy is kept
// aside and nothing is deleted.
TEST_F(CliTest, BackupAndRestoreKeepTheCurrentDatabaseAside) {
    ASSERT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}).exitCode, 0);
    // Adds one recognisable peer straight to the database. An ASSERT in a lambda leaves only the
    // lambda, so the test would go on and fail at the next count.
    const auto addPeer = [&](int id) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
        const std::string sql = "insert into shop_base(userId,taobaoID,shopName,classId) values(" +
                                std::to_string(id) + ",'p" + std::to_string(id) + "','s',0)";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // Peer 901 goes in before the copy and 902 after it. The copy thus has 1 peer and the current
    // database 2, and the count tells which of them is in place.
    addPeer(901);
    const TRun backup = Run({QStringLiteral("backup")});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    ASSERT_EQ(backup.lines.size(), 1);
    EXPECT_EQ(GetJsonInt(backup.lines.at(0), u"peers"), 1);
    const QString copy = GetJsonText(backup.lines.at(0), u"path");
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("data-")));
    EXPECT_EQ(QFileInfo(copy).absolutePath(),
              QFileInfo(DbPath()).absolutePath() + QStringLiteral("/backups"));

    addPeer(902);
    const TRun listed = Run({QStringLiteral("backup"), QStringLiteral("--list")});
    ASSERT_EQ(listed.exitCode, 0);
    ASSERT_EQ(listed.lines.size(), 1);
    EXPECT_EQ(GetJsonText(listed.lines.at(0), u"path"), copy);

    // The copy is named by its file name alone, without the folder, and is looked up among the
    // account's backups.
    const TRun restored = Run({QStringLiteral("restore"), QFileInfo(copy).fileName()});
    ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    // Only peer 901 is left, so the copy really replaced the database that held both.
    EXPECT_EQ(SqlInt("select count(*) from shop_base"), 1);
    const QString aside = GetJsonText(restored.lines.at(0), u"aside");
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("data.db.before-restore-")));
    EXPECT_TRUE(QFileInfo::exists(aside));
    // The copy is still in the backups after it was restored, so it can be used again.
    EXPECT_TRUE(QFileInfo::exists(copy));

    // This name has the right form but no such copy exists, which gives 2, while leaving the name
    // out is a usage error and gives 1. Neither may touch the database, as the count after them
    // shows.
    EXPECT_EQ(Run({QStringLiteral("restore"), QStringLiteral("data-19990101-000000.db")}).exitCode,
              2);
    EXPECT_EQ(Run({QStringLiteral("restore")}).exitCode, 1);
    EXPECT_EQ(SqlInt("select count(*) from shop_base"), 1);
}

// The stored schedule from the command line: due, it copies the database and harvests the
// schedule's peers, while a program instance holds the same database open (WAL) and sees
// the new buyers on its next query; not due, or off, it says so in one line.
TEST_F(CliTest, ScheduledHarvestRunsWhenDueBesideAProgramInstance) {
    ASSERT_EQ(Run({QStringLiteral("classes"), QStringLiteral("peers")}).exitCode, 0);
    const auto sql = [&](const std::string& text) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
        sqlite3_close(db);
    };
    // No schedule has been stored yet. That is not an error: the command ends with 0 and reports
    // both flags as false, so a system timer can call it at any time.
    const TRun off = Run({QStringLiteral("harvest"), QStringLiteral("--scheduled")});
    ASSERT_EQ(off.exitCode, 0) << off.err.toStdString();
    ASSERT_EQ(off.lines.size(), 1);
    EXPECT_FALSE(off.lines.at(0).member(u"due")->boolValue());
    EXPECT_FALSE(off.lines.at(0).member(u"enabled")->boolValue());

    std::string peers = "insert into shop_class(classId,className) values(6,'sched');";
    int added = 0;
    for (const Sim::TShop& s : sSim->market().Shops())
        if (!s.ratings.isEmpty() && added < 2) {
            ++added;
            peers += "insert into shop_base(userId,taobaoID,shopName,classId) values(" +
                     std::to_string(s.userId) + ",'" + s.nick.toStdString() + "','x',6);";
        }
    sql(peers);
    // Every 7 days at midnight with the last run in the year 2000 is overdue whatever the time of
    // day, so the test does not depend on the clock. The peers are given by their class id 6, the
    // target class by its name.
    sql("insert into harvest_schedule(id,enabled,everyDays,atTime,peerClass,intoClass,lastRun) "
        "values(1,1,7,'00:00',6,'定时','2000-01-01 00:00:00')");

    // The program instance: connected (WAL) and in the middle of reading.
    TSWUniDriver program;
    program.SetConnectionString(DbPath());
    ASSERT_TRUE(program.Conntect());
    // The journal mode matters for what follows: in WAL mode a writer can commit while another
    // connection is reading. With a rollback journal the open read below would hold up the
    // harvest's writes.
    ASSERT_EQ(program.BuildDS(QStringLiteral("pragma journal_mode")), 1);
    EXPECT_EQ(program.GetFieldValue(QStringLiteral("journal_mode")).toString(),
              QStringLiteral("wal"));
    program.CloseDS();
    // A read transaction left open, as a page's reading of its rows holds one.
    ASSERT_TRUE(program.StartTransaction());
    // This query returns 0 customers and ties the connection to that state of the database. It
    // keeps seeing it until the commit, even while the harvest in the other process adds its
    // buyers.
    ASSERT_EQ(program.BuildDS(QStringLiteral("select count(*) as n from customer_base")), 1);
    EXPECT_EQ(program.GetFieldValue(QStringLiteral("n")).toInt(), 0);
    program.CloseDS();

    const TRun due = Run({QStringLiteral("harvest"), QStringLiteral("--scheduled")});
    ASSERT_EQ(due.exitCode, 0) << due.err.toStdString();
    ASSERT_EQ(due.lines.size(), 3); // two peers and the summary
    EXPECT_EQ(GetJsonInt(due.lines.at(2), u"done"), 2);
    const int64_t buyers = SqlInt("select count(*) from customer_base");
    EXPECT_GT(buyers, 0);
    EXPECT_EQ(SqlInt("select count(*) from customer_class where className='定时'"), 1);
    // The run has to move lastRun on from the year 2000. If it stayed, the schedule would be due
    // again at once and the next run below would harvest a second time.
    EXPECT_EQ(SqlInt("select count(*) from harvest_schedule where lastRun like '2000%'"), 0);
    // Exactly one copy, made by the scheduled run itself, as no backup command was given in this
    // test.
    EXPECT_EQ(QDir(QFileInfo(DbPath()).absolutePath() + QStringLiteral("/backups"))
                  .entryList({QStringLiteral("data-*.db")}, QDir::Files)
                  .size(),
              1);
    // Ending the transaction releases the old state, so the same query now finds the harvested
    // buyers without opening the database again.
    ASSERT_TRUE(program.CommitTransaction());
    ASSERT_EQ(program.BuildDS(QStringLiteral("select count(*) as n from customer_base")), 1);
    EXPECT_EQ(program.GetFieldValue(QStringLiteral("n")).toLongLong(), buyers);
    program.CloseDS();

    // Seconds after the last run the next one is 7 days away. The answer differs from the first
    // one in that enabled is true and the next time is given.
    const TRun notDue = Run({QStringLiteral("harvest"), QStringLiteral("--scheduled")});
    ASSERT_EQ(notDue.exitCode, 0) << notDue.err.toStdString();
    ASSERT_EQ(notDue.lines.size(), 1);
    EXPECT_FALSE(notDue.lines.at(0).member(u"due")->boolValue());
    EXPECT_TRUE(notDue.lines.at(0).member(u"enabled")->boolValue());
    EXPECT_FALSE(GetJsonText(notDue.lines.at(0), u"next").isEmpty());
    EXPECT_EQ(SqlInt("select count(*) from customer_base"), buyers);
    // The schedule already says which peers to harvest, so --all beside --scheduled is refused as
    // a usage error.
    EXPECT_EQ(
        Run({QStringLiteral("harvest"), QStringLiteral("--scheduled"), QStringLiteral("--all")})
            .exitCode,
        1);
}
