#include "tests/support/uitestseams.h"
#include "ui/customers/custstatsform.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TstCustStats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The figures reach the charts, and each chart is saved as a picture.
    void ChartsShowTheFiguresAndSaveAsPng() {
        TCustStatsBuilder b;
        TCustomer c;
        c.creditGrade = 7;
        c.vipGrade = 2;
        b.AddCustomer(c);
        b.AddCustomer(c);
        TTradeRecord t;
        t.rateTime = QStringLiteral("2012.12.01 10:00:00");
        t.auctionTitle = QStringLiteral("围巾");
        b.AddTrade(t);
        t.rateTime = QStringLiteral("2013.01.05 10:00:00");
        b.AddTrade(t);
        TFmCustStats form(b.Result(), QStringLiteral("老客户"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Charts().size(), 4);

        auto* families = qobject_cast<QBarSeries*>(form.Charts().at(0)->chart()->series().first());
        QVERIFY(families);
        QBarSet* set = families->barSets().first();
        QCOMPARE(set->count(), TCustStats::FamilyCount);
        QCOMPARE(set->at(TCustStats::Diamonds), 2.0);
        QCOMPARE(set->at(TCustStats::Hearts), 0.0);
        auto* months = qobject_cast<QLineSeries*>(form.Charts().at(2)->chart()->series().first());
        QVERIFY(months);
        QCOMPARE(months->count(), 2);
        QCOMPARE(months->at(1).y(), 1.0);

        QTemporaryDir dir;
        TSaveFileAnswerer files;
        TMessageBoxRecorder boxes;
        files.answer = {dir.filePath(QStringLiteral("vip")), 0};
        QTest::mouseClick(form.SaveButtons().at(1), Qt::LeftButton);
        QCOMPARE(files.calls.size(), 1);
        QCOMPARE(files.calls.first().defaultName, QStringLiteral("VIP等级.png"));
        const QImage saved(dir.filePath(QStringLiteral("vip.png")));
        QVERIFY(!saved.isNull());
        QVERIFY(saved.width() > 100);

        files.answer = {};
        QVERIFY(!form.SaveChart(0)); // cancelled
        files.answer = {dir.filePath(QStringLiteral("no/such/folder/x.png")), 0};
        QVERIFY(!form.SaveChart(3));
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls.first().flags, int(TSWSystem::MB_ICONSTOP));
    }

    void AnEmptyClassStillDraws() {
        TFmCustStats form(TCustStats{}, QStringLiteral("空"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.Charts().at(2)->grab().isNull());
    }
};

QTEST_MAIN(TstCustStats)
#include "tst_custstats.moc"
