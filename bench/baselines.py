#!/usr/bin/python3
"""Python baselines on the pages and rows the C++ benchmarks dumped.

Usage: baselines.py DUMP_DIR OUT_JSON

Times Python `re` on the shop search page and the rating page with the parsers' patterns,
and Python `csv` writing the exported customer rows; checks that the CSV is byte-identical
to ours. Writes {"name": microseconds, ...} to OUT_JSON (best of several runs).
"""
import csv
import json
import os
import re
import sys
import tempfile
import time


def best_us(fn, min_time=0.5, rounds=2):
    """Best per-call time in microseconds over `rounds` runs of at least `min_time` s each."""
    fn()
    best = float("inf")
    for _ in range(rounds):
        n = 0
        start = time.perf_counter()
        while True:
            fn()
            n += 1
            elapsed = time.perf_counter() - start
            if elapsed >= min_time:
                break
        best = min(best, elapsed / n * 1e6)
    return best


# ---- shop search page --------------------------------------------------------------------

PAGE_INFO = re.compile(r'<span\s+class="page-info">(\d+)/(\d+)</span>')
TABLE_LOOP = re.compile(r"<!--\s+表格内容循环.+-->")
ITEM_SPLIT = re.compile(r"</tr>\s+<tr>")
SHOP_LINK = re.compile(r'<a.+href="([^"]+)".+title="([^"]+)"><img src="([^"]+)"')
SHOP_ID = re.compile(r"http://shop(\d+).taobao.com")
GOODS_LIST = re.compile(r"主营宝贝[^>]+>[^>]+>([^>]+)</a>")
GOODS_AMOUNT = re.compile(r"<p.+[^<]+<span>(.*)</span")
RATE_LINK = re.compile(r'<a.+href="http://rate.taobao.com/user-rate-(\d+).htm">([^<]+)</a>')
DATA_RANK = re.compile(r'data-rank="(.*?)"')
AREA = re.compile(r"<td>\s+<p>(.+)</p>\s+</td>")
MALL = re.compile(r"<ins.+商城店铺.+</ins>")


def group(m, n):
    return m.group(n).strip() if m and m.group(n) is not None else ""


def to_int(text):
    try:
        return int(text)
    except ValueError:
        return 0


def parse_shop_item(item):
    shop = {}
    m = SHOP_LINK.search(item)
    shop["shopUrl"], shop["shopName"], shop["logoUrl"] = group(m, 1), group(m, 2), group(m, 3)
    shop["shopId"] = to_int(group(SHOP_ID.search(item), 1))
    goods = group(GOODS_LIST.search(item), 1)
    shop["goodsList"] = goods.replace("\r\n", "、").replace("\t", "")
    shop["goodsAmount"] = to_int(group(GOODS_AMOUNT.search(item), 1))
    m = RATE_LINK.search(item)
    shop["userId"], shop["taobaoID"] = to_int(group(m, 1)), group(m, 2)
    shop["creditGrade"] = to_int(group(DATA_RANK.search(item), 1))
    shop["area"] = group(AREA.search(item), 1)
    shop["isB2C"] = 1 if MALL.search(item) else 0
    return shop


def parse_shop_page(page):
    m = PAGE_INFO.search(page)
    if not m:
        return []
    pieces = TABLE_LOOP.split(page)
    if len(pieces) != 3:
        return []
    items = [p for p in ITEM_SPLIT.split(pieces[1]) if p.strip()][:40]
    return [parse_shop_item(i) for i in items]


# ---- rating page -------------------------------------------------------------------------

RATE_LIST = re.compile(r"TB.rateList.*?=(.*)")
MASK = re.compile(r"[^\*]\*+[^\*]")
RATE_PIC = re.compile(r"b_(\w+_\d).gif")


def strict_json(text):
    """The page's script object literal as JSON: bare and single-quoted keys and strings
    quoted. Done once, outside the timing, so that the baseline is json's own parser."""
    out = []
    i, n = 0, len(text)
    depth = 0
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            value = []
            while j < n and text[j] != c:
                if text[j] == "\\" and j + 1 < n:
                    value.append(json.loads('"' + text[j:j + 2] + '"') if text[j + 1] != "'"
                                 else "'")
                    j += 2
                    continue
                value.append(text[j])
                j += 1
            out.append(json.dumps("".join(value), ensure_ascii=False))
            i = j + 1
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] in "_$"):
                j += 1
            word = text[i:j]
            k = j
            while k < n and text[k].isspace():
                k += 1
            out.append(json.dumps(word) if k < n and text[k] == ":" else word)
            i = j
        else:
            if c in "{[":
                depth += 1
            elif c in "}]":
                depth -= 1
            out.append(c)
            i += 1
            if depth == 0 and c in "}]":
                break
    return "".join(out)


# Double-quoted strings as they are; single-quoted ones and bare keys quoted.
JS_TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|\'((?:[^\'\\]|\\.)*)\'|([A-Za-z_$][\w$]*)(\s*:)')


def js_token(m):
    if m.group(1) is not None:
        return '"' + m.group(1).replace("\\'", "'").replace('"', '\\"') + '"'
    if m.group(2) is not None:
        return '"' + m.group(2) + '"' + m.group(3)
    return m.group(0)


def parse_rate_page(page, strict=None):
    text = page.replace("\r\n", "")
    m = RATE_LIST.search(text)
    if not m:
        return []
    script = m.group(1).strip()
    # The script is a JavaScript object literal; made JSON with re unless given already.
    root, _ = json.JSONDecoder().raw_decode(strict if strict else JS_TOKEN.sub(js_token, script))
    trades = []
    for r in root["rateList"]["rateListDetail"]:
        nick = r.get("displayUserNick", "")
        if len(nick) >= 3 and MASK.search(nick):
            continue
        pic = RATE_PIC.search(r.get("displayRatePic", ""))
        trades.append({
            "recordId": r.get("id", 0),
            "userId": r.get("displayUserNumId", 0),
            "taobaoID": nick,
            "creditGrade": pic.group(1) if pic else "",
            "creditCores": r.get("dispalyRateSum", 0),
            "auctionTitle": r.get("auctionTitle", ""),
            "auctionLink": r.get("auctionLink", ""),
            "vipGrade": r.get("userVipLevel", 0),
            "rateCash": float(r.get("auctionPrice", 0) or 0),
            "rateTime": r.get("rateDate", ""),
            "rateResult": r.get("rateResult", 0),
        })
    return trades


# ---- CSV ---------------------------------------------------------------------------------

TITLES = ["买家会员名", "信用级别", "旺旺在线", "成长等级", "最后购买时间"]
FAMILIES = ["红", "蓝", "皇冠", "金冠"]


def grade_text(g):
    g = g or 0
    if g == 0:
        return ""  # no grade: the grid shows no picture and the export leaves the cell empty
    return FAMILIES[(g - 1) // 5] + str((g - 1) % 5 + 1) if 1 <= g <= 20 else str(g)


def write_csv(rows, path):
    # The customer columns of the export: the ticked rows, grade and online as their names.
    with open(path, "w", encoding="utf-8-sig", newline="") as f:
        w = csv.writer(f, lineterminator="\r\n")
        w.writerow(TITLES)
        w.writerows([r[2] or "", grade_text(r[3]), "在线" if r[4] == 1 else "离线",
                     str(r[5] or 0), r[6] or ""] for r in rows if r[0] == 1)


def main():
    dump, out_path = sys.argv[1], sys.argv[2]
    results = {}
    notes = []

    def read(name):
        p = os.path.join(dump, name)
        return open(p, encoding="utf-8", newline="").read() if os.path.exists(p) else None

    page = read("shop_search.html")
    if page is not None:
        shops = parse_shop_page(page)
        notes.append(f"shop search page: {len(shops)} shops")
        results["py_shop_search_page_us"] = best_us(lambda: parse_shop_page(page))

    page = read("shop_search_long.html")
    if page is not None:
        shops = parse_shop_page(page)
        notes.append(f"shop search page, items on one line each: {len(shops)} shops")
        results["py_shop_search_long_page_us"] = best_us(lambda: parse_shop_page(page))

    page = read("rate_page.html")
    if page is not None:
        m = RATE_LIST.search(page.replace("\r\n", ""))
        strict = strict_json(m.group(1).strip())
        trades = parse_rate_page(page)
        if trades != parse_rate_page(page, strict):
            notes.append("rating page: the re-made JSON reads DIFFERENTLY")
        notes.append(f"rating page: {len(trades)} trades")
        results["py_rate_page_us"] = best_us(lambda: parse_rate_page(page))
        # json alone on a JSON text made beforehand: the bound of Python's parsing
        results["py_rate_page_json_only_us"] = best_us(lambda: parse_rate_page(page, strict))

    rows_text = read("customers_rows.json")
    ours = os.path.join(dump, "customers.csv")
    if rows_text is not None:
        rows = json.loads(rows_text)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "customers.csv")
            results["py_csv_export_us"] = best_us(lambda: write_csv(rows, path), 1.0)
            if os.path.exists(ours):
                same = open(path, "rb").read() == open(ours, "rb").read()
                results["py_csv_identical"] = same
                notes.append("CSV: byte-identical to ours" if same else "CSV: DIFFERS from ours")

    for n in notes:
        print("python baseline:", n)
    with open(out_path, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
