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
#include <QValueAxis>
#include <cmath>

class TstCustStats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The figures reach the charts, and each chart is saved as a picture.
    void ChartsShowTheFiguresAndSaveAsPng() {
        TCustStatsBuilder b;
        TCustomer c;
        // Grade 7 is expected in the Diamonds family. The same customer goes in twice and must
        // count twice, hence 2.0 there and 0.0 for Hearts.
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
        // The fixed indices used below, up to 3, rely on this count; a failed QCOMPARE leaves the
        // function before any of them is reached.
        QCOMPARE(form.Charts().size(), 4);

        auto* families = qobject_cast<QBarSeries*>(form.Charts().at(0)->chart()->series().first());
        QVERIFY(families);
        QBarSet* set = families->barSets().first();
        QCOMPARE(set->count(), TCustStats::FamilyCount);
        QCOMPARE(set->at(TCustStats::Diamonds), 2.0);
        QCOMPARE(set->at(TCustStats::Hearts), 0.0);
        auto* months = qobject_cast<QLineSeries*>(form.Charts().at(2)->chart()->series().first());
        QVERIFY(months);
        // The two trades fall in different months, across a year end, so there are two points with
        // a height of 1 each.
        QCOMPARE(months->count(), 2);
        QCOMPARE(months->at(1).y(), 1.0);

        QTemporaryDir dir;
        TSaveFileAnswerer files;
        TMessageBoxRecorder boxes;
        // The chosen name has no suffix, yet the picture is read back as vip.png, so saving has to
        // add the extension. The answer must be set before the click, which runs the save before
        // it returns.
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
        // The count covers the whole test: the good save and the cancelled one stay silent, and
        // only the write into the missing folder raises a box.
        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls.first().flags, int(TSWSystem::MB_ICONSTOP));
    }

    // Each month's point sits over its month, one month alone too; the value axes count in
    // whole numbers, with no repeated label.
    void MonthsSitOverTheirNamesAndCountsAreWhole_data() {
        QTest::addColumn<QStringList>("times");
        QTest::newRow("one month") << QStringList{QStringLiteral("2013.01.05 10:00:00")};
        QTest::newRow("two months") << QStringList{QStringLiteral("2012.12.01 10:00:00"),
                                                   QStringLiteral("2013.01.05 10:00:00"),
                                                   QStringLiteral("2013.01.06 10:00:00")};
        QStringList many;
        // Month m gets m * 3 trades, from 3 in January to 36 in December, which makes the count
        // axis choose a step above 1.
        for (int m = 1; m <= 12; ++m)
            for (int k = 0; k < m * 3; ++k)
                many << QStringLiteral("2012.%1.02 10:00:00").arg(m, 2, 10, QLatin1Char('0'));
        QTest::newRow("a year, up to 36 a month") << many;
    }
    void MonthsSitOverTheirNamesAndCountsAreWhole() {
        // The name and type must match the column added in the data function, or the fetch fails.
        QFETCH(QStringList, times);
        TCustStatsBuilder b;
        TCustomer c;
        c.creditGrade = 7;
        b.AddCustomer(c);
        TTradeRecord t;
        for (const QString& time : times) {
            t.rateTime = time;
            b.AddTrade(t);
        }
        TFmCustStats form(b.Result(), QStringLiteral("老客户"));
        form.resize(900, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QChartView* view = form.Charts().at(2);
        view->show();
        QChart* chart = view->chart();
        auto* line = qobject_cast<QLineSeries*>(chart->series().first());
        QVERIFY(line);
        const int n = line->count();
        QVERIFY(n >= 1);
        QCOMPARE(line->attachedAxes().size(), 2);
        const QRectF plot = chart->plotArea();
        QVERIFY(plot.width() > 10);
        for (int i = 0; i < n; ++i) {
            const QPointF at = chart->mapToPosition(line->at(i), line);
            // The plot is split into n equal bands with a point in the middle of each. With a
            // width of 400, two months sit at 100 and 300 from the left, and one month alone at
            // 200.
            const double middle = plot.left() + (i + 0.5) * plot.width() / n;
            QVERIFY2(qAbs(at.x() - middle) < 2, qPrintable(QStringLiteral("month %1").arg(i)));
            QVERIFY(plot.adjusted(-1, -1, 1, 1).contains(at));
        }
        // The point is drawn: its colour is in the picture, near where it sits.
        const QImage picture = view->grab().toImage();
        // Chart coordinates are passed on as scene coordinates, which holds while the chart sits
        // at the scene's origin.
        const QPointF first = view->mapFromScene(chart->mapToPosition(line->at(0), line));
        const QColor colour = line->color();
        bool drawn = false;
        // Searches a 9 by 9 pixel square for an exact colour match, since rounding can shift the
        // point slightly and smoothed edges blend with the background.
        for (int dx = -4; dx <= 4 && !drawn; ++dx)
            for (int dy = -4; dy <= 4 && !drawn; ++dy) {
                const QPoint p = first.toPoint() + QPoint(dx, dy);
                if (picture.rect().contains(p) && picture.pixelColor(p) == colour)
                    drawn = true;
            }
        QVERIFY(drawn);

        for (QChartView* v : form.Charts())
            for (QAbstractAxis* axis : v->chart()->axes()) {
                auto* values = qobject_cast<QValueAxis*>(axis);
                if (values == nullptr)
                    continue;
                QCOMPARE(values->tickType(), QValueAxis::TicksDynamic);
                const double step = values->tickInterval();
                // Checking for at least 1 also protects the division below from a zero step.
                QVERIFY(step >= 1 && step == std::floor(step));
                QCOMPARE(values->min(), 0.0);
                const double steps = values->max() / step;
                // The top must be a whole number of steps, so the last label lands on it. For a
                // count of 36, a step of 4 would need 9 steps and fail, while 5 with a top of 40
                // gives exactly 8.
                QVERIFY(steps == std::floor(steps) && steps <= 8);
            }
    }

    void AnEmptyClassStillDraws() {
        // Default statistics skip the builder, so no customer or trade was ever counted; the month
        // chart must still yield a picture.
        TFmCustStats form(TCustStats{}, QStringLiteral("空"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.Charts().at(2)->grab().isNull());
    }
};

// Supplies main and runs the private slots as tests. The moc include after it is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstCustStats)
#include "tst_custstats.moc"
