"""The XLSX baseline of bench_cli: the saved customers of an account database (one per buyer,
from the buyer's first trade, in buyer order) written with openpyxl's write-only workbook.

Usage: xlsx_baseline.py DB OUT
"""
import sqlite3
import sys

import openpyxl

TITLES = ["买家会员名", "信用级别", "旺旺在线", "成长等级", "最后购买时间", "同行数", "最近联系",
          "联系次数", "备注"]


def main():
    db, out = sys.argv[1], sys.argv[2]
    con = sqlite3.connect(db)
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet()
    ws.append(TITLES)
    last = None
    for user, nick, grade, online, vip, when in con.execute(
            "select userId,taobaoID,creditGrade,online,vipGrade,rateTime from customer_trade "
            "order by userId"):
        if user == last:
            continue
        last = user
        ws.append([nick, grade, "在线" if online == 1 else "离线", vip, when, 1, "", 0, ""])
    wb.save(out)


if __name__ == "__main__":
    main()
