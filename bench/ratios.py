#!/usr/bin/python3
"""The hot paths against their baselines, from one run of scripts/bench.

Usage: ratios.py OUT_DIR   (the Google Benchmark JSON files and python.json of that run)
"""
import glob
import json
import os
import sys

UNIT_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(out_dir):
    runs = {}
    for path in glob.glob(os.path.join(out_dir, "bench_*.json")):
        with open(path) as f:
            for b in json.load(f).get("benchmarks", []):
                if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                    continue
                name = b.get("run_name", b["name"])
                us = b["real_time"] * UNIT_US[b.get("time_unit", "ns")]
                if name not in runs or us < runs[name]["us"]:
                    runs[name] = dict(b, us=us)
    py = {}
    p = os.path.join(out_dir, "python.json")
    if os.path.exists(p):
        with open(p) as f:
            py = json.load(f)
    return runs, py


def fmt_us(us):
    if us is None:
        return "-"
    return f"{us:,.0f} µs" if us < 10000 else f"{us / 1000:,.0f} ms"


def main():
    runs, py = load(sys.argv[1])

    def us(name):
        return runs[name]["us"] if name in runs else None

    def counter(name, key):
        return runs[name].get(key) if name in runs else None

    rows = []

    def faster(label, ours, base, base_label, goal):
        # ours is `goal` times faster than the baseline or more
        ratio = base / ours if ours and base else None
        rows.append((label, fmt_us(ours), f"{base_label}: {fmt_us(base)}",
                     f"{ratio:.2f}× faster" if ratio else "-", f"≥ {goal}× faster",
                     ratio is not None and ratio >= goal))

    def slower(label, ours, base, base_label, goal, unit=fmt_us):
        # ours takes at most `goal` times the baseline
        ratio = ours / base if ours and base else None
        rows.append((label, unit(ours), f"{base_label}: {unit(base)}",
                     (f"{ratio:.2f}×" if ratio >= 0.01 else f"{ratio:.4f}×") if ratio else "-", f"≤ {goal}×",
                     ratio is not None and ratio <= goal))

    faster("shop search page parse, JIT", us("BM_ParseShopSearchPage/jit:1"),
           py.get("py_shop_search_page_us"), "Python re", 5)
    faster("shop search page parse, no JIT", us("BM_ParseShopSearchPage/jit:0"),
           py.get("py_shop_search_page_us"), "Python re", 2)
    faster("shop search page, items on one line, JIT",
           us("BM_ParseShopSearchPageLongLines/jit:1"), py.get("py_shop_search_long_page_us"),
           "Python re", 5)
    faster("shop search page, items on one line, no JIT",
           us("BM_ParseShopSearchPageLongLines/jit:0"), py.get("py_shop_search_long_page_us"),
           "Python re", 2)
    faster("rating page parse, JIT", us("BM_ParseRatePage/jit:1"), py.get("py_rate_page_us"),
           "Python re + json", 5)
    slower("save 10,000 customers × 5 trades", us("BM_AddCustomers/iterations:5"),
           us("BM_AddCustomers_Baseline/iterations:5"), "C sqlite3", 1.3)
    # 10^6 rows only in a run with BENCH_LARGE=1
    for n in (10**4, 10**5, 10**6):
        if n == 10**6 and f"BM_QueryCustomer/{n}" not in runs:
            continue
        slower(f"load a class of {n:,} customers × 5 trades", us(f"BM_QueryCustomer/{n}"),
               us(f"BM_QueryCustomer_Baseline/{n}"), "C SELECT into structs", 1.3)
    for n in (10**4, 10**5, 10**6):
        if n == 10**6 and f"BM_ListClassBlockWise/{n}" not in runs:
            continue
        slower(f"list {n:,} saved peers in blocks", us(f"BM_ListClassBlockWise/{n}"),
               us(f"BM_ListClass_Baseline/{n}"), "C SELECT into structs", 1.3)
    slower("dataset append, 100,000 rows", us("BM_Append_DataSet"),
           us("BM_Append_SqliteBaseline"), "SQLite in memory", 1.0)
    slower("dataset load of 100,000 trades", us("BM_LoadTrades_DataSet/rows:100000"),
           us("BM_LoadTrades_PlainBaseline/rows:100000"), "SELECT into structs", 1.3)
    for what, bench in (("trade", "BM_TradeMemory"), ("peer", "BM_PeerMemory")):
        for n in (10000, 100000, 1000000):
            ours = f"{bench}_DataSet/rows:{n}/iterations:1"
            if ours not in runs:
                continue  # 10^6 only with BENCH_LARGE=1
            slower(f"memory per {what} row (peak RSS), {n:,} rows",
                   counter(ours, "bytes_per_row"),
                   counter(f"{bench}_SqliteBaseline/rows:{n}/iterations:1", "bytes_per_row"),
                   "SQLite in memory", 1.5, unit=lambda v: "-" if v is None else f"{v:.0f} B")
    faster("CSV export, 100,000 rows", us("BM_Export/format:1/iterations:3"),
           py.get("py_csv_export_us"), "Python csv", 3)
    kinds = ((1, "grades"), (2, "amounts"), (3, "dates"), (4, "nicknames, pinyin"))
    for n in (10000, 100000, 1000000):
        if n == 1000000 and f"BM_GridSort/1/{n}" not in runs:
            continue  # only with BENCH_LARGE=1
        for arg, kind in kinds:
            slower(f"sort {n:,} rows by {kind}", us(f"BM_GridSort/{arg}/{n}"),
                   us(f"BM_StableSortBaseline/{arg}/{n}"), "std::stable_sort of the keys", 2)
        for arg, kind in kinds:
            slower(f"filter {n:,} rows by {kind}", us(f"BM_GridFilter/{arg}/{n}"),
                   us(f"BM_FilterScanBaseline/{arg}/{n}"), "a plain scan of the values", 2)
        scroll = f"BM_ScrollClassGrid/rows:{n}/iterations:40/manual_time"
        slower(f"scroll a grid of {n:,} customers, per frame",
               counter(scroll, "grid_us_per_frame"), counter(scroll, "plain_us_per_frame"),
               "plain QTableView over vectors", 2)
    slower("collect 100 pages × 20 trades, results screen",
           us("BM_CollectPagesThroughTheResults/iterations:10/repeats:3/manual_time"),
           us("BM_CollectPagesThroughTheModel/iterations:10/repeats:3/manual_time"),
           "the model alone", 1.5)
    slower("statistics of 20,000 buyers / 100,000 trades", us("BM_StatsFigures"),
           us("BM_StatsOnePassBaseline"), "one pass over the trades", 2)
    # trovex-cli as whole processes against the sqlite3 shell and openpyxl (bench_cli)
    def cli(name, n):
        return next((k for k in runs if k.startswith(f"{name}/{n}/")), None)

    mb = lambda v: "-" if v is None else f"{v:,.1f} MB"
    cli_sizes = [n for n in (10000, 100000, 1000000) if cli("BM_CliListCustomers", n)]
    for n in cli_sizes:
        slower(f"trovex-cli list-customers, {n:,} × 5 trades", us(cli("BM_CliListCustomers", n)),
               us(cli("BM_SqliteJsonTrades", n)), "sqlite3 -json", 1.5)
        slower(f"trovex-cli list-peers, {n:,} peers", us(cli("BM_CliListPeers", n)),
               us(cli("BM_SqliteJsonPeers", n)), "sqlite3 -json", 1.5)
        slower(f"trovex-cli export CSV, {n:,} customers", us(cli("BM_CliExportCsv", n)),
               us(cli("BM_SqliteCsvTrades", n)), "sqlite3 -csv of the trades", 1.5)
        slower(f"trovex-cli export XLSX, {n:,} customers", us(cli("BM_CliExportXlsx", n)),
               us(cli("BM_OpenpyxlXlsx", n)), "openpyxl write-only", 1.5)
    if len(cli_sizes) > 1:
        big = cli_sizes[-1]
        for name, what in (("BM_CliListCustomers", "list-customers"),
                           ("BM_CliListPeers", "list-peers"), ("BM_CliExportCsv", "export CSV"),
                           ("BM_CliExportXlsx", "export XLSX")):
            slower(f"trovex-cli {what} peak RSS at {big:,}", counter(cli(name, big), "peak_rss_mb"),
                   counter(cli(name, 10000), "peak_rss_mb"), "at 10,000", 1.2, unit=mb)
    for n in cli_sizes:
        if cli("BM_SqliteListTrades", n):
            print(f"sqlite3 -list of the {n * 5:,} trades: {fmt_us(us(cli('BM_SqliteListTrades', n)))}")
    # Opening reads the header only; the whole-file check is the backup job's.
    open_us = next((runs[k]["us"] for k in runs if k.startswith("BM_OpenAccountDatabase")), None)
    check = next((k for k in runs if k.startswith("BM_WholeFileCheck")), None)
    if open_us and check:
        slower(f"open an account database of {runs[check].get('MB', 0):,.0f} MB", open_us,
               runs[check]["us"], "the whole-file check", 0.05)
    if "py_rate_page_json_only_us" in py:
        print("rating page, Python json alone on JSON made beforehand:",
              fmt_us(py["py_rate_page_json_only_us"]))
    if "py_csv_identical" in py:
        print("CSV output byte-identical to Python's:", "yes" if py["py_csv_identical"] else "NO")

    w = [max(len(r[i]) for r in rows) for i in range(5)] if rows else []
    print()
    print("| " + " | ".join(h.ljust(w[i]) for i, h in enumerate(
        ["operation", "ours", "baseline", "ratio", "goal"])) + " | met |")
    print("|" + "|".join("-" * (x + 2) for x in w) + "|-----|")
    for r in rows:
        print("| " + " | ".join(r[i].ljust(w[i]) for i in range(5)) +
              (" | yes |" if r[5] else " | NO  |"))
    xls, xlsx = us("BM_Export/format:0/iterations:3"), us("BM_Export/format:5/iterations:3")
    print(f"\nXLS / XLSX export, 100,000 rows: {fmt_us(xls)} / {fmt_us(xlsx)} "
          "(the openpyxl comparison is the trovex-cli export row above)")


if __name__ == "__main__":
    main()
