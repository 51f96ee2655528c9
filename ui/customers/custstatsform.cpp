/*
 * Turns finished statistics into a summary line and one tab per chart, each with its own save
 * button. The constructor reads the figures once, pairs names with counts, and lets Bars or Months
 * build the charts, both of which get their value axis from CountAxis. View, button and file name
 * are appended to three parallel lists in the same pass, and SaveChart relies on their shared
 * index. Later changes to the statistics do not reach an open window.
 */
#include "ui/customers/custstatsform.h"

#include "ui/uiseams.h"
#include "ui/uisystem.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Counts have integer ticks: a step of 1, 2 or 5 times a power of ten, at most eight steps
// from 0 to the top, so no label repeats.
void CountAxis(QValueAxis* axis, int top) {
    // Empty or all-zero data still gets an axis from 0 to 1 instead of one without height.
    top = qMax(1, top);
    int step = 1;
    // Tries 1, 2, 5, then 10, 20, 50 and so on. For a top of 37, steps 1 and 2 reach only 8 and
    // 16, while 5 reaches 40 and is taken. For 130 the first round ends at 5, and the next one
    // stops at 20.
    for (int scale = 1; top > 8 * step; scale *= 10) {
        for (int f : {1, 2, 5}) {
            step = f * scale;
            if (top <= 8 * step)
                break;
        }
    }
    // Rounds the top up to a whole step, so the last tick closes the axis: 130 with step 20 gives
    // 140.
    axis->setRange(0, ((top + step - 1) / step) * step);
    // The interval and anchor set below count only for dynamic ticks; fixed ticks would divide the
    // range by a tick count instead.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setMinorTickCount(0);
    axis->setLabelFormat(QStringLiteral("%d"));
}

// A bar chart of one series over named categories.
QChart* Bars(const QStringList& names, const QList<int>& counts, bool horizontal) {
    // Names and counts must have the same length and order, since bar i is matched to category i
    // by position alone.
    auto* chart = new QChart;
    auto* set = new QBarSet(QStringLiteral("人数"));
    int top = 0;
    for (int c : counts) {
        *set << c;
        top = qMax(top, c);
    }
    // The two series classes are siblings, so both branches are cast to their common base to give
    // the conditional one type.
    QAbstractBarSeries* series = horizontal
                                     ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(names);
    auto* values = new QValueAxis;
    CountAxis(values, top);
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    // Attaching needs the series and the axis to be in the same chart already, hence after
    // addSeries and addAxis.
    series->attachAxis(categories);
    series->attachAxis(values);
    chart->legend()->hide();
    return chart;
}

QChart* Months(const QVector<QPair<QString, int>>& perMonth) {
    auto* chart = new QChart;
    auto* line = new QLineSeries;
    QStringList names;
    int top = 0;
    for (int i = 0; i < perMonth.size(); ++i) {
        // The x value is the month's position in the list, not a date, so points are evenly
        // spaced.
        line->append(i, perMonth.at(i).second);
        names.append(perMonth.at(i).first);
        top = qMax(top, perMonth.at(i).second);
    }
    line->setPointsVisible(true);
    chart->addSeries(line);
    auto* months = new QBarCategoryAxis;
    // Without any month a single "-" category keeps the axis from being empty.
    months->append(names.isEmpty() ? QStringList{QStringLiteral("-")} : names);
    auto* values = new QValueAxis;
    CountAxis(values, top);
    // Many months fit when their names stand slanted.
    if (names.size() > 8)
        months->setLabelsAngle(-60);
    chart->addAxis(months, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    // On both axes: month i sits over its category, a single month too.
    line->attachAxis(months);
    line->attachAxis(values);
    chart->legend()->hide();
    return chart;
}

} // namespace

TFmCustStats::TFmCustStats(const TCustStats& stats, const QString& className, QWidget* parent)
    : TWnd(parent, QStringLiteral("客户统计")) {
    setObjectName(QStringLiteral("TFmCustStats"));
    // Must precede the geometry of the body, which is computed from width() and height().
    resize(760, 560);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("pnlStats"));
    body->setGeometry(8, TitleHeight + 4, width() - 16, height() - TitleHeight - BottomHeight - 8);
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* lblSummary = new QLabel(QStringLiteral("%1：共%2个客户，%3笔交易")
                                      .arg(className)
                                      .arg(stats.buyers)
                                      .arg(stats.trades),
                                  body);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    outer->addWidget(lblSummary);
    // One chart a page, so that item titles and month names have room.
    auto* tabs = FTabs = new QTabWidget(body);
    tabs->setObjectName(QStringLiteral("tabCharts"));
    outer->addWidget(tabs, 1);

    QStringList families;
    QList<int> familyCounts;
    // The loop number serves both as the enum value for the name and as the index of the count,
    // which keeps the two lists aligned.
    for (int f = 0; f < TCustStats::FamilyCount; ++f) {
        families.append(TCustStats::FamilyName(static_cast<TCustStats::Family>(f)));
        familyCounts.append(stats.byFamily[f]);
    }
    QStringList vips;
    QList<int> vipCounts;
    for (int v = 0; v < TCustStats::VipLevels; ++v) {
        vips.append(QStringLiteral("VIP%1").arg(v));
        vipCounts.append(stats.byVip[v]);
    }
    QStringList items;
    QList<int> itemCounts;
    // Most bought at the top of a horizontal chart: the axis lists from the bottom.
    for (auto it = stats.topItems.crbegin(); it != stats.topItems.crend(); ++it) {
        // With A bought 9 times and B 5 times, the list becomes B, A, and A is drawn topmost.
        items.append(it->first);
        itemCounts.append(it->second);
    }

    // The row order fixes the tab order, the numbers in the object names and the index given to
    // SaveChart.
    const struct {
        QChart* chart;
        QString title;
        QString file;
    } charts[] = {
        {Bars(families, familyCounts, false), QStringLiteral("买家信用等级"),
         QStringLiteral("信用等级.png")},
        {Bars(vips, vipCounts, false), QStringLiteral("买家VIP等级"),
         QStringLiteral("VIP等级.png")},
        {Months(stats.perMonth), QStringLiteral("每月购买笔数"), QStringLiteral("每月购买.png")},
        {Bars(items, itemCounts, true), QStringLiteral("购买最多的宝贝"),
         QStringLiteral("热门宝贝.png")},
    };
    int i = 0;
    for (const auto& c : charts) {
        auto* cell = new QWidget(tabs);
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        c.chart->setTitle(c.title);
        // The view takes ownership of the chart, which had no parent until now.
        auto* view = new QChartView(c.chart, cell);
        view->setObjectName(QStringLiteral("chart%1").arg(i));
        view->setRenderHint(QPainter::Antialiasing);
        v->addWidget(view, 1);
        auto* save = new QPushButton(QStringLiteral("保存图片"), cell);
        save->setObjectName(QStringLiteral("btnSave%1").arg(i));
        v->addWidget(save, 0, Qt::AlignRight);
        tabs->addTab(cell, c.title);
        // The click comes long after the loop, so the handler keeps its own copy of the number.
        const int index = i;
        connect(save, &QPushButton::clicked, this, [this, index] { SaveChart(index); });
        FCharts.append(view);
        FSave.append(save);
        FFileNames.append(c.file);
        ++i;
    }
}

// Returns true only once the picture is written. A bad index or a cancelled dialog gives false
// silently, a failed write gives false after a message.
bool TFmCustStats::SaveChart(int index) {
    if (index < 0 || index >= FCharts.size())
        return false;
    const TSWSystem::TSaveFileAnswer answer =
        TSWSystem::SaveFileDialog(this, QStringLiteral("保存图片"), FFileNames.at(index),
                                  {QStringLiteral("PNG 图片(*.png)")});
    if (answer.path.isEmpty())
        return false;
    QString path = answer.path;
    // The picture is the chart as laid out on its page.
    FTabs->setCurrentIndex(index);
    // "a.PNG" is kept as it is, while "a.jpg" becomes "a.jpg.png", so the name matches the format
    // written.
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    // Grabs the view at its present size, so a larger window yields a larger picture.
    const QPixmap picture = FCharts.at(index)->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        TSWSystem::MessageBox(QStringLiteral("无法写入文件%1！").arg(path), TSWSystem::MB_ICONSTOP);
        return false;
    }
    return true;
}
