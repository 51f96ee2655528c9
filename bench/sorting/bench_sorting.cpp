// Sorting a grid of 100,000 buyers by a column title, against std::stable_sort of the same
// keys held in plain vectors (the keys built there too). Each kind of column: grades
// (integers), amounts (reals), dates (text) and nicknames (pinyin).
#include "store/datasetmodel.h"
#include "store/rowsort.h"
#include "store/swdataset.h"

#include <QCollator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <numeric>
#include <random>

namespace {

constexpr int Rows = 100000;
// The values are field positions in the OpenFields list below, with the check field at 0. They
// serve as SetValue index, as sort column and as benchmark argument alike, so a field moved in
// that list must move here too.
enum Column { Grade = 1, Cash = 2, When = 3, Nick = 4 };

// Index i of the four vectors holds the same values as record i of ds, so the grid and the
// baseline sort identical keys.
struct TData {
    TSWDataSet ds;
    std::vector<int64_t> grades;
    std::vector<double> cash;
    std::vector<QString> when;
    std::vector<QString> nicks;

    // The seed is fixed, so repeated runs sort the same data. A draw from rng added or moved
    // anywhere in the loop changes the values that follow it.
    TData() {
        std::mt19937 rng(7);
        const QString syllables =
            QStringLiteral("张王李赵陈刘杨黄周吴徐孙马胡朱郭何罗高林小大美丽");
        ds.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                       {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                       {QStringLiteral("rateCash"), TSWFieldType::Real, {}},
                       {QStringLiteral("rateTime"), TSWFieldType::Text, {}},
                       {QStringLiteral("taobaoID"), TSWFieldType::Text, {}}});
        // The loop goes from one Append to the next without a Post; the single Post after it
        // closes the last row, before the controls are enabled again.
        ds.DisableControls();
        for (int i = 0; i < Rows; ++i) {
            QString nick;
            for (int k = 0; k < 3; ++k)
                nick += syllables.at(static_cast<qsizetype>(rng() % syllables.size()));
            // The number is not padded, so nicknames end in 0 to 999 with differing lengths, which
            // the collator's numeric mode below has to order by value.
            nick += QString::number(rng() % 1000);
            // Days stop at 28 so that the date exists in any month. Padding keeps the width fixed,
            // as in 2012.05.07 09:03:00.
            const QString t = QStringLiteral("%1.%2.%3 %4:%5:00")
                                  .arg(2010 + static_cast<int>(rng() % 4))
                                  .arg(1 + static_cast<int>(rng() % 12), 2, 10, QLatin1Char('0'))
                                  .arg(1 + static_cast<int>(rng() % 28), 2, 10, QLatin1Char('0'))
                                  .arg(static_cast<int>(rng() % 24), 2, 10, QLatin1Char('0'))
                                  .arg(static_cast<int>(rng() % 60), 2, 10, QLatin1Char('0'));
            // With 21 grades over 100,000 rows, some 4,760 rows share a grade, so this column is
            // mostly ties.
            grades.push_back(static_cast<int64_t>(rng() % 21));
            // Whole cents turned into an amount: 12345 gives 123.45, and the range is 0.00 to
            // 999.99.
            cash.push_back(static_cast<double>(rng() % 100000) / 100.0);
            when.push_back(t);
            nicks.push_back(nick);
            ds.Append();
            ds.SetValue(0, 0);
            ds.SetValue(Grade, QVariant::fromValue<qint64>(grades.back()));
            ds.SetValue(Cash, cash.back());
            ds.SetValue(When, t);
            ds.SetValue(Nick, nick);
        }
        ds.Post();
        ds.EnableControls();
    }
};

// Built on the first call and shared from then on. The benchmarks call it before their timed
// loops, so the building is not measured. Rows must not be added to this set, or it would no
// longer match the vectors.
TData& Data() {
    static TData data;
    return data;
}

// The grid's sort: a fresh model each time, so the keys are built from the dataset anew.
void BM_GridSort(benchmark::State& state) {
    TData& d = Data();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TSWDataSetModel model(&d.ds);
        model.sort(column, Qt::AscendingOrder);
        benchmark::DoNotOptimize(model.DataRow(0));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_GridSort)->Arg(Grade)->Arg(Cash)->Arg(When)->Arg(Nick)->Unit(benchmark::kMillisecond);

// A second click on the same title only turns the order round.
void BM_GridReverse(benchmark::State& state) {
    TData& d = Data();
    TSWDataSetModel model(&d.ds);
    // This first sort is outside the timing. It leaves the model ascending, so the first timed
    // call asks for descending, and the flag then makes every pass ask for the opposite of the one
    // before.
    model.sort(static_cast<int>(state.range(0)), Qt::AscendingOrder);
    bool down = true;
    for (auto _ : state) {
        model.sort(static_cast<int>(state.range(0)),
                   down ? Qt::DescendingOrder : Qt::AscendingOrder);
        down = !down;
        benchmark::DoNotOptimize(model.DataRow(0));
    }
}
BENCHMARK(BM_GridReverse)->Arg(Grade)->Arg(Nick)->Unit(benchmark::kMillisecond);

// A crawl's next page arriving in a grid sorted by nickname: the set is reloaded (one reset)
// with 40 more buyers; the keys of the rows it kept are reused.
void BM_GridNextBatchSorted(benchmark::State& state) {
    // A set of its own, because the loop appends to it and the shared one has to keep its rows.
    TSWDataSet ds;
    ds.OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}}});
    ds.DisableControls();
    for (const QString& nick : Data().nicks) {
        ds.Append();
        ds.SetValue(0, nick);
    }
    ds.Post();
    ds.EnableControls();
    TSWDataSetModel model(&ds);
    model.sort(0, Qt::AscendingOrder);
    // Runs on across passes so that names do not repeat: the first pass adds 1 to 40, the second
    // 41 to 80. The set grows as well, to 104,000 rows after 100 passes.
    int next = 0;
    for (auto _ : state) {
        ds.DisableControls();
        for (int i = 0; i < 40; ++i) {
            ds.Append();
            ds.SetValue(0, QStringLiteral("新买家%1").arg(++next));
        }
        ds.Post();
        ds.EnableControls();
        // Asked for after EnableControls, so any sorting the model puts off until a row is wanted
        // still falls inside the timing.
        benchmark::DoNotOptimize(model.DataRow(0));
    }
}
BENCHMARK(BM_GridNextBatchSorted)->Unit(benchmark::kMillisecond);

// Sorts row numbers by the keys they point at and leaves the keys in place. Keys 5, 3, 5 give rows
// 1, 0, 2: equal keys keep their row order.
template <typename Key> std::vector<int> StableOrder(const std::vector<Key>& keys) {
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&keys](int a, int b) {
        return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
    });
    return rows;
}

// The yardstick: the same keys made from plain vectors and std::stable_sort of the rows.
void BM_StableSortBaseline(benchmark::State& state) {
    TData& d = Data();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> rows;
        if (column == Grade) {
            rows = StableOrder(d.grades);
        } else if (column == Cash) {
            rows = StableOrder(d.cash);
        } else if (column == When) {
            // The keys are made inside the timed loop, since the grid's sort has to build its own
            // too. A text without a date key counts as 0.
            std::vector<int64_t> keys;
            keys.reserve(d.when.size());
            for (const QString& t : d.when)
                keys.push_back(TSortKeys::DateKey(t).value_or(0));
            rows = StableOrder(keys);
        } else {
            // Numeric mode compares runs of digits as numbers, so a name ending in 9 comes before
            // the same name ending in 10.
            QCollator collator(QLocale(QStringLiteral("zh@collation=pinyin")));
            collator.setNumericMode(true);
            // One sort key per name, made up front, costs 100,000 collations; collating inside the
            // comparison would repeat that work for each of the many comparisons.
            std::vector<QCollatorSortKey> keys;
            keys.reserve(d.nicks.size());
            for (const QString& t : d.nicks)
                keys.push_back(collator.sortKey(t));
            std::vector<int> order(keys.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
                return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]) < 0;
            });
            rows = std::move(order);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_StableSortBaseline)
    ->Arg(Grade)
    ->Arg(Cash)
    ->Arg(When)
    ->Arg(Nick)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
