#!/usr/bin/env python3
"""Reads how a spreadsheet presents its cells, with readers of other authors, as JSON.

Usage: readlayout.py xls|xlsx FILE
Output: {"freeze": ..., "filter": ..., "widths": [...],
         "rows": [[{"type": "text|number|date|empty", "value": ..., "format": ...}, ...]]}
Dates are given as ISO text ("2012-05-03T14:20:33"). Only the first sheet is read.
"""
import json
import sys


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sh = book.sheet_by_index(0)
    rows = []
    for r in range(sh.nrows):
        row = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            fmt = book.format_map[book.xf_list[sh.cell_xf_index(r, c)].format_key].format_str
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                row.append({"type": "empty", "value": None, "format": fmt})
            elif cell.ctype == xlrd.XL_CELL_DATE:
                value = xlrd.xldate_as_datetime(cell.value, book.datemode).isoformat()
                row.append({"type": "date", "value": value, "format": fmt})
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append({"type": "number", "value": cell.value, "format": fmt})
            else:
                row.append({"type": "text", "value": cell.value, "format": fmt})
        rows.append(row)
    widths = [sh.colinfo_map[c].width / 256.0 if c in sh.colinfo_map else None
              for c in range(sh.ncols)]
    return {"freeze": None, "filter": None, "widths": widths, "rows": rows}


def read_xlsx(path):
    import datetime
    import openpyxl
    from openpyxl.utils import get_column_letter
    book = openpyxl.load_workbook(path)
    sh = book.worksheets[0]
    rows = []
    for r in sh.iter_rows():
        row = []
        for c in r:
            v = c.value
            if v is None:
                row.append({"type": "empty", "value": None, "format": c.number_format})
            elif isinstance(v, (datetime.datetime, datetime.date)):
                row.append({"type": "date", "value": v.isoformat(), "format": c.number_format})
            elif isinstance(v, (int, float)):
                row.append({"type": "number", "value": v, "format": c.number_format})
            else:
                row.append({"type": "text", "value": v, "format": c.number_format})
        rows.append(row)
    widths = [sh.column_dimensions[get_column_letter(i + 1)].width
              for i in range(sh.max_column)]
    return {"freeze": sh.freeze_panes, "filter": sh.auto_filter.ref, "widths": widths,
            "rows": rows}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    out = read_xls(path) if kind == "xls" else read_xlsx(path)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
