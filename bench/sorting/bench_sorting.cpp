// Sorting a grid of buyers by a column title, against std::stable_sort of the same keys held
// in plain vectors (the keys built there too), and filtering it against a plain scan over the
// same values. Each kind of column: grades (integers), amounts (reals), dates (text) and
// nicknames (pinyin); 10^4 and 10^5 rows, 10^6 with BENCH_LARGE=1.
#include "bench/support/benchsizes.h"
#include "store/datasetmodel.h"
#include "store/rowsort.h"
#include "store/swdataset.h"

#include <QCollator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <numeric>
#include <random>

namespace {

constexpr int Rows = 100000;
// The values are field positions in the OpenFields list below, with the check field at 0. They
// serve as SetValue index, as sort column and as benchmark argument alike, so a field moved in
// that list must move here too.
enum Column { Grade = 1, Cash = 2, When = 3, Nick = 4 };

struct TData {
    TSWDataSet ds;
    std::vector<int64_t> grades;
    std::vector<double> cash;
    std::vector<QString> when;
    std::vector<QString> nicks;

    explicit TData(int rows) {
        std::mt19937 rng(7);
        const QString syllables =
            QStringLiteral("张王李赵陈刘杨黄周吴徐孙马胡朱郭何罗高林小大美丽");
        ds.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                       {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                       {QStringLiteral("rateCash"), TSWFieldType::Real, {}},
                       {QStringLiteral("rateTime"), TSWFieldType::Text, {}},
                       {QStringLiteral("taobaoID"), TSWFieldType::Text, {}}});
        ds.DisableControls();
        for (int i = 0; i < rows; ++i) {
            QString nick;
            for (int k = 0; k < 3; ++k)
                nick += syllables.at(static_cast<qsizetype>(rng() % syllables.size()));
            nick += QString::number(rng() % 1000);
            const QString t = QStringLiteral("%1.%2.%3 %4:%5:00")
                                  .arg(2010 + static_cast<int>(rng() % 4))
                                  .arg(1 + static_cast<int>(rng() % 12), 2, 10, QLatin1Char('0'))
                                  .arg(1 + static_cast<int>(rng() % 28), 2, 10, QLatin1Char('0'))
                                  .arg(static_cast<int>(rng() % 24), 2, 10, QLatin1Char('0'))
                                  .arg(static_cast<int>(rng() % 60), 2, 10, QLatin1Char('0'));
            grades.push_back(static_cast<int64_t>(rng() % 21));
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

TData& Data(int rows = Rows) {
    static std::map<int, std::unique_ptr<TData>> data;
    auto& d = data[rows];
    if (!d)
        d = std::make_unique<TData>(rows);
    return *d;
}

// Every kind of column at every size.
void KindsBySize(benchmark::internal::Benchmark* b) {
    for (int64_t rows : BenchSizes::Rows())
        for (int kind : {Grade, Cash, When, Nick})
            b->Args({kind, rows});
}

// The grid's sort: a fresh model each time, so the keys are built from the dataset anew.
void BM_GridSort(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(1));
    TData& d = Data(rows);
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TSWDataSetModel model(&d.ds);
        model.sort(column, Qt::AscendingOrder);
        benchmark::DoNotOptimize(model.DataRow(0));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GridSort)->Apply(KindsBySize)->Unit(benchmark::kMillisecond);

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

// A crawl's next page arriving in a grid sorted by nickname: 40 more buyers, as one reset
// (the keys of the rows it kept are reused) or, appends:1, as one insertion merged in.
void BM_GridNextBatchSorted(benchmark::State& state) {
    TSWDataSet ds;
    ds.OpenFields({{QStringLiteral("taobaoID"), TSWFieldType::Text, {}}});
    ds.SetAppendsAsInsertion(state.range(0) != 0);
    ds.DisableControls();
    for (const QString& nick : Data().nicks) {
        ds.Append();
        ds.SetValue(0, nick);
    }
    ds.Post();
    ds.EnableControls();
    TSWDataSetModel model(&ds);
    model.sort(0, Qt::AscendingOrder);
    int next = 0;
    for (auto _ : state) {
        ds.DisableControls();
        for (int i = 0; i < 40; ++i) {
            ds.Append();
            ds.SetValue(0, QStringLiteral("新买家%1").arg(++next));
        }
        ds.Post();
        ds.EnableControls();
        benchmark::DoNotOptimize(model.DataRow(0));
    }
}
BENCHMARK(BM_GridNextBatchSorted)
    ->ArgName("appends")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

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
    const int n = static_cast<int>(state.range(1));
    TData& d = Data(n);
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> rows;
        if (column == Grade) {
            rows = StableOrder(d.grades);
        } else if (column == Cash) {
            rows = StableOrder(d.cash);
        } else if (column == When) {
            std::vector<int64_t> keys;
            keys.reserve(d.when.size());
            for (const QString& t : d.when)
                keys.push_back(TSortKeys::DateKey(t).value_or(0));
            rows = StableOrder(keys);
        } else {
            QCollator collator(QLocale(QStringLiteral("zh@collation=pinyin")));
            collator.setNumericMode(true);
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
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StableSortBaseline)->Apply(KindsBySize)->Unit(benchmark::kMillisecond);

// ---- filtering ------------------------------------------------------------------------------

// The grid's filters of each kind of column: a grade, an amount, a day, part of a nickname.
const char* FilterOf(int column) {
    switch (column) {
    case Grade:
        return "creditGrade>=10";
    case Cash:
        return "rateCash<500.5";
    case When:
        return "rateTime like '2012.%'";
    default:
        return "taobaoID like '%王%'";
    }
}

// Switching the filter on with a grid's model attached: the view shows the passing rows.
void BM_GridFilter(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(1));
    TData& d = Data(rows);
    const int column = static_cast<int>(state.range(0));
    TSWDataSetModel model(&d.ds);
    if (!d.ds.SetFilter(QString::fromUtf8(FilterOf(column)))) {
        state.SkipWithError("the filter does not parse");
        return;
    }
    int shown = 0;
    for (auto _ : state) {
        d.ds.SetFiltered(true);
        shown = model.rowCount();
        state.PauseTiming();
        d.ds.SetFiltered(false);
        state.ResumeTiming();
    }
    d.ds.SetFilter(QString());
    state.counters["shown"] = shown;
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GridFilter)->Apply(KindsBySize)->Unit(benchmark::kMillisecond);

// The yardstick: the same test over the plain vectors, collecting the passing rows.
void BM_FilterScanBaseline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(1));
    TData& d = Data(n);
    const int column = static_cast<int>(state.range(0));
    const QString han = QStringLiteral("王");
    for (auto _ : state) {
        std::vector<int> rows;
        for (int r = 0; r < n; ++r) {
            const auto i = static_cast<size_t>(r);
            bool pass = false;
            if (column == Grade)
                pass = d.grades[i] >= 10;
            else if (column == Cash)
                pass = d.cash[i] < 500.5;
            else if (column == When)
                pass = d.when[i].startsWith(QLatin1String("2012."), Qt::CaseInsensitive);
            else
                pass = d.nicks[i].contains(han, Qt::CaseInsensitive);
            if (pass)
                rows.push_back(r);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilterScanBaseline)->Apply(KindsBySize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
