// "更新同行客户" on the saved-peer page: the ticked peers' new buyers saved into a customer
// class, progress on the status line, stop, and the question that continues a cut-short run.
#include "customers/ratepage.h"
#include "shopuitest.h"
#include "store/classstore.h"
#include "store/swdataset.h"
#include "tests/support/uitestseams.h"
#include "ui/dbgrideh.h"
#include "ui/shops/shopharvest.h"
#include "ui/shops/shopmanage.h"
#include "ui/smimgbtn.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class TstShopHarvest : public QObject {
    Q_OBJECT
    TShopUiSession env;
    std::unique_ptr<TFamShopManage> frame;
    QVector<const Sim::TShop*> peers; // the saved peers, in listing order

    int64_t Scalar(const QString& sql) { return env.account.Scalar(sql); }
    void Tick(int row) {
        TDBGridEh* grid = frame->DBGridEh;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }
    int64_t UnmaskedRatings(const Sim::TShop& s) {
        int64_t n = 0;
        for (const Sim::TRating& r : s.ratings)
            n += !RatePage::IsMaskedNick(env.sim->market().Buyers().at(r.buyer).nick);
        return n;
    }
    int64_t RowSeller(int row) {
        TSWDataSet* d = frame->Model()->ShopData();
        return d->Int64At(row, d->FieldIndex(QStringLiteral("userId")));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(env.Start());
        TSWUniDriver* db = env.Db();
        TClassStore classes(db, TClassStore::TKind::Shops);
        TClassRec peerClass{0, QStringLiteral("对手"), 1};
        QVERIFY(classes.AddClass(peerClass));
        TShopManageObj model(db);
        for (const Sim::TShop& s : env.sim->market().Shops()) {
            if (s.ratings.size() < 25 || peers.size() == 3)
                continue;
            TShop shop = SavedShop(s.userId, peerClass.classId);
            shop.taobaoID = s.nick;
            QVERIFY(model.DoAddShop(shop, false));
            peers.append(&s);
        }
        QCOMPARE(peers.size(), 3);
    }
    void init() {
        frame = std::make_unique<TFamShopManage>(env.Db());
        frame->HarvestBar->SetPauseMs(0);
        frame->resize(1100, 600);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QTest::mouseClick(frame->ClassButton(1), Qt::LeftButton);
        QTRY_COMPARE(frame->Model()->ShopData()->RecordCount(), 3);
    }
    void cleanup() { frame.reset(); }

    // Nothing listed: the action asks for peers first.
    void NoPeersNoRun() {
        QTest::mouseClick(frame->ClassButton(0), Qt::LeftButton); // "未分类": empty
        QTRY_COMPARE(frame->State(), int(TFamShopManage::Idle));
        TMessageBoxRecorder boxes;
        QTest::mouseClick(frame->HarvestBar->btnHarvest, Qt::LeftButton);
        QCOMPARE(boxes.Last(), QStringLiteral("请先选择要更新客户的同行！"));
        QVERIFY(!frame->HarvestBar->Running());
    }

    void TickedPeersIntoANewCustomerClass() {
        Tick(0);
        Tick(2);
        TMessageBoxRecorder boxes;
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("每周新客户")};
        QSignalSpy saved(frame.get(), &TFamShopManage::CustomersSaved);
        const QRect gridPlace = frame->DBGridEh->geometry();
        QTest::mouseClick(frame->HarvestBar->btnHarvest, Qt::LeftButton);
        // The class is told at once, before any customer is saved into it.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(input.calls.size(), 1);
        QCOMPARE(frame->State(), int(TFamShopManage::Harvesting));
        QVERIFY(!frame->btnDelete->isEnabled());
        QVERIFY(frame->HarvestBar->btnStop->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.calls.isEmpty(), 20000);
        const QString done = QStringLiteral("更新同行客户完成：共2个同行，新客户");
        QVERIFY2(boxes.Last().startsWith(done), qPrintable(boxes.Last()));
        QVERIFY(frame->lblOperate->text().startsWith(done));
        QCOMPARE(frame->State(), int(TFamShopManage::Idle));
        QVERIFY(frame->btnDelete->isEnabled());
        // The progress bar and the run's buttons are gone and the grid has its space back.
        QCoreApplication::processEvents();
        QCOMPARE(frame->DBGridEh->geometry(), gridPlace);

        const int64_t classId = Scalar(
            QStringLiteral("select classId as v from customer_class where className='每周新客户'"));
        QVERIFY(classId > 0);
        // Then after each peer whose customers were saved.
        QCOMPARE(saved.count(), 3);
        for (const QList<QVariant>& call : saved)
            QCOMPARE(call.at(0).toLongLong(), classId);
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from customer_trade")),
                 UnmaskedRatings(*env.sim->market().ShopByUser(RowSeller(0))) +
                     UnmaskedRatings(*env.sim->market().ShopByUser(RowSeller(2))));
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from customer_base where "
                                       "classId<>%1")
                            .arg(classId)),
                 0);
    }

    // Stopped during the first peer: nothing of it saved; the next press offers to continue.
    void StopThenContinue() {
        // Forget the first test's harvest, so that every rating is new again.
        env.Db()->ExecuteCommand(QStringLiteral("delete from harvest_seen"));
        env.Db()->ExecuteCommand(QStringLiteral("delete from harvest_peer"));
        env.Db()->ExecuteCommand(QStringLiteral("delete from customer_trade"));
        Sim::TFaultSpec slow;
        slow.rate = 1.0;
        env.sim->setFaultHost(QStringLiteral("rate."));
        env.sim->setFault(Sim::TFault::Slow, slow); // pages wait: time to press stop
        TMessageBoxRecorder boxes;
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("全部新客户")};
        QTest::mouseClick(frame->HarvestBar->btnHarvest, Qt::LeftButton);
        QTRY_VERIFY(frame->lblOperate->text().startsWith(QStringLiteral("正在更新第1/3个同行：")));
        // The bar beside the text: peers done of peers.
        QVERIFY(frame->HarvestBar->prgHarvest->isVisible());
        QCOMPARE(frame->HarvestBar->prgHarvest->maximum(), 3);
        QCOMPARE(frame->HarvestBar->prgHarvest->value(), 0);
        QTest::mouseClick(frame->HarvestBar->btnStop, Qt::LeftButton);
        env.sim->setFault(Sim::TFault::Slow, {});
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.calls.isEmpty(), 20000);
        QVERIFY2(boxes.Last().startsWith(QStringLiteral("更新同行客户已停止，已完成0/3个同行")),
                 qPrintable(boxes.Last()));
        QVERIFY(!frame->HarvestBar->prgHarvest->isVisible());
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from customer_trade")), 0);

        boxes.calls.clear();
        boxes.answers = {TSWSystem::IDYES};
        QTest::mouseClick(frame->HarvestBar->btnHarvest, Qt::LeftButton);
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls.first().text,
                 QStringLiteral("上次更新同行客户未完成（已完成0/3个同行），是否继续？"));
        QCOMPARE(input.calls.size(), 1); // no class asked again
        QTRY_VERIFY_WITH_TIMEOUT(boxes.calls.size() == 2, 20000);
        QVERIFY2(boxes.Last().startsWith(QStringLiteral("更新同行客户完成：共3个同行")),
                 qPrintable(boxes.Last()));
        int64_t all = 0;
        for (const Sim::TShop* s : peers)
            all += UnmaskedRatings(*s);
        QCOMPARE(Scalar(QStringLiteral("select count(*) as v from customer_trade")), all);
    }

    // Another program harvests the account (its lock is held): the bar says so instead of
    // offering to continue the run that program is working on, and starts nothing; once the
    // lock is free it offers the run again.
    void RefusedWhileAnotherProgramHarvests() {
        THarvestJournal journal(env.Db());
        QVERIFY(journal.StartRun({peers.at(0)->userId, peers.at(1)->userId}, 1, false));
        auto other = std::make_unique<THarvestLock>(env.Db()->ConnectionString());
        QCOMPARE(other->Take(), THarvestLock::TTake::Taken);
        TMessageBoxRecorder boxes;
        TInputQueryAnswerer input;
        QTest::mouseClick(frame->HarvestBar->btnHarvest, Qt::LeftButton);
        QCOMPARE(boxes.calls.size(), 1);
        QVERIFY2(boxes.Last().startsWith(QStringLiteral("另一个程序正在更新此账号的同行客户（")),
                 qPrintable(boxes.Last()));
        QVERIFY2(boxes.Last().endsWith(QStringLiteral("，请等它结束后再试！")),
                 qPrintable(boxes.Last()));
        QCOMPARE(boxes.calls.first().flags, int(TSWSystem::MB_ICONWARNING));
        QVERIFY(input.calls.isEmpty());
        QVERIFY(!frame->HarvestBar->Running());
        QCOMPARE(frame->State(), int(TFamShopManage::Idle));
        QVERIFY(frame->HarvestBar->btnHarvest->isVisible());

        other.reset();
        boxes.calls.clear();
        boxes.answer = TSWSystem::IDCANCEL;
        QTest::mouseClick(frame->HarvestBar->btnHarvest, Qt::LeftButton);
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral(
                                    "上次更新同行客户未完成（已完成0/2个同行），是否继续？")});
        QVERIFY(!frame->HarvestBar->Running());
        // Cancelled: the bar let go of the lock again.
        THarvestLock after(env.Db()->ConnectionString());
        QCOMPARE(after.Take(), THarvestLock::TTake::Taken);
        after.Release();
        QVERIFY(journal.FinishRun(journal.UnfinishedRun()->runId));
    }

    // The page goes while a run is under way: the crawler is stopped and waited for.
    void FrameDestroyedMidRun() {
        TInputQueryAnswerer input;
        input.answers = {QStringLiteral("x")};
        TMessageBoxRecorder boxes;
        boxes.answer = TSWSystem::IDNO; // a new run, not the old one
        QTest::mouseClick(frame->HarvestBar->btnHarvest, Qt::LeftButton);
        QTRY_VERIFY(frame->lblOperate->text().startsWith(QStringLiteral("正在更新")));
        frame.reset();
    }
};

QTEST_MAIN(TstShopHarvest)
#include "tst_shopharvest.moc"
