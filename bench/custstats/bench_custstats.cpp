// The statistics page over 20,000 buyers with 100,000 trades, against one plain pass over the
// same vectors reading the same fields (goal: at most 2x).
#include "customers/custstats.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

struct TData {
    std::vector<TCustomer> customers;
    std::vector<TTradeRecord> trades;
};

const TData& Data() {
    static const TData data = [] {
        TData d;
        uint32_t x = 12345;
        auto next = [&x] { return x = x * 1664525u + 1013904223u; };
        // Item titles and times repeat as they do in a shop's list: shared texts.
        std::vector<QString> titles, times;
        for (int i = 0; i < 400; ++i)
            titles.push_back(QStringLiteral("杭州 连衣裙 新款 %1号").arg(i));
        for (int i = 0; i < 900; ++i)
            times.push_back(QStringLiteral("%1.%2.%3 10:00:00")
                                .arg(2010 + i / 336)
                                .arg(i / 28 % 12 + 1, 2, 10, QLatin1Char('0'))
                                .arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        for (int c = 0; c < 20000; ++c) {
            TCustomer cust;
            cust.creditGrade = static_cast<int16_t>(next() % 21);
            cust.vipGrade = static_cast<int16_t>(next() % 7);
            d.customers.push_back(cust);
        }
        for (int t = 0; t < 100000; ++t) {
            TTradeRecord tr;
            tr.rateTime = times[next() % times.size()];
            tr.auctionTitle = titles[next() % titles.size()];
            d.trades.push_back(tr);
        }
        return d;
    }();
    return data;
}

void BM_StatsFigures(benchmark::State& state) {
    const TData& d = Data();
    for (auto _ : state) {
        TCustStatsBuilder b;
        for (const TCustomer& c : d.customers)
            b.AddCustomer(c);
        for (const TTradeRecord& t : d.trades)
            b.AddTrade(t);
        benchmark::DoNotOptimize(b.Result());
    }
}
BENCHMARK(BM_StatsFigures)->Unit(benchmark::kMillisecond);

// The baseline: one pass reading what the figures read (grade, VIP level, the time's first
// seven characters, the title's first one), counting grades and summing the characters.
void BM_StatsOnePassBaseline(benchmark::State& state) {
    const TData& d = Data();
    for (auto _ : state) {
        int grades[21] = {}, vips[7] = {};
        qsizetype chars = 0;
        for (const TCustomer& c : d.customers) {
            ++grades[c.creditGrade];
            ++vips[c.vipGrade];
        }
        for (const TTradeRecord& t : d.trades) {
            const QChar* time = t.rateTime.constData();
            for (int i = 0; i < 7 && i < t.rateTime.size(); ++i)
                chars += time[i].unicode();
            chars += t.auctionTitle.isEmpty() ? 0 : t.auctionTitle.at(0).unicode();
        }
        benchmark::DoNotOptimize(grades);
        benchmark::DoNotOptimize(vips);
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_StatsOnePassBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
