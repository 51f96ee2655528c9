#!/usr/bin/env python3
"""Reads an exported file back with readers of other authors and prints it as JSON.

Usage: readback.py FORMAT FILE [ENCODING]   (xls, xlsx, csv, txt, htm, rtf)
       readback.py cfb FILE STREAM          (size and sha256 of a compound-file stream)

Output: {"sheets": [{"name": ..., "bold_title": bool, "rows": [[cell, ...], ...]}]}
Cells are strings or numbers as the reader delivers them.
"""
import csv
import hashlib
import html.parser
import json
import re
import sys


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        rows = []
        for r in range(sh.nrows):
            row = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY or cell.ctype == xlrd.XL_CELL_BLANK:
                    row.append(None)
                else:
                    row.append(cell.value)
            rows.append(row)
        bold = sh.nrows > 0 and all(
            book.font_list[book.xf_list[sh.cell_xf_index(0, c)].font_index].weight >= 700
            for c in range(sh.ncols))
        fmt = {}
        for r in range(1, sh.nrows):
            for c in range(sh.ncols):
                if sh.cell(r, c).ctype == xlrd.XL_CELL_NUMBER:
                    key = book.format_map[book.xf_list[sh.cell_xf_index(r, c)].format_key].format_str
                    fmt.setdefault(str(c), key)
        sheets.append({"name": sh.name, "bold_title": bool(bold), "rows": rows,
                       "number_formats": fmt})
    return sheets


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheets = []
    for sh in book.worksheets:
        rows = []
        for r in sh.iter_rows():
            rows.append([c.value for c in r])
        bold = sh.max_row > 0 and all(c.font.b for c in next(sh.iter_rows(max_row=1)))
        fmt = {}
        for r in sh.iter_rows(min_row=2):
            for i, c in enumerate(r):
                if isinstance(c.value, (int, float)):
                    fmt.setdefault(str(i), c.number_format)
        sheets.append({"name": sh.title, "bold_title": bool(bold), "rows": rows,
                       "number_formats": fmt})
    return sheets


def read_delimited(path, delimiter, encoding):
    with open(path, newline="", encoding=encoding) as f:
        rows = [row for row in csv.reader(f, delimiter=delimiter, strict=True)]
    return [{"name": "", "bold_title": False, "rows": rows}]


class TableParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.cell, self.header = [], None, None, True

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag in ("td", "th"):
            self.cell = []
            if tag == "td":
                self.header = False

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append("".join(self.cell))
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def read_htm(path):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    if "<meta charset=\"utf-8\">" not in text:
        raise SystemExit("no utf-8 charset declaration")
    p = TableParser()
    p.feed(text)
    p.close()
    bold = "<th>" in text
    return [{"name": "", "bold_title": bold, "rows": p.rows}]


TOKEN = re.compile(r"\\([a-z]+)(-?\d+)? ?|\\([\\{}'])([0-9a-f]{2})?|([{}])|([^\\{}]+)", re.S)


def read_rtf(path):
    """A small RTF reader for tables: \\cell, \\row, \\line, \\tab, \\uN with one fallback
    character, escaped braces and backslashes; the font table is skipped."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("ascii")
    if not text.startswith("{\\rtf1"):
        raise SystemExit("not an RTF document")
    rows, row, cell = [], [], []
    depth, skip_depth, skip_next, bold_seen = 0, None, 0, False
    first_row_bold = None
    for m in TOKEN.finditer(text):
        word, num, esc, hexv, brace, plain = m.groups()
        if brace == "{":
            depth += 1
            continue
        if brace == "}":
            if skip_depth is not None and depth == skip_depth:
                skip_depth = None
            depth -= 1
            continue
        if skip_depth is not None:
            continue
        if word:
            if word == "fonttbl":
                skip_depth = depth
            elif word == "u":
                cell.append(chr(int(num) & 0xFFFF))
                skip_next = 1
            elif word == "line":
                cell.append("\n")
            elif word == "tab":
                cell.append("\t")
            elif word == "b" and num is None:
                bold_seen = True
            elif word == "cell":
                row.append("".join(cell))
                cell = []
            elif word == "row":
                if first_row_bold is None:
                    first_row_bold = bold_seen
                rows.append(row)
                row = []
            continue
        if esc:
            if esc == "'":
                piece = ""
            else:
                piece = esc
        else:
            piece = plain.replace("\r", "").replace("\n", "")
        if skip_next and piece:
            piece = piece[1:]
            skip_next = 0
        cell.append(piece)
    # join UTF-16 surrogate pairs written as two \u escapes
    fixed = [[c.encode("utf-16", "surrogatepass").decode("utf-16") for c in r] for r in rows]
    return [{"name": "", "bold_title": bool(first_row_bold), "rows": fixed}]


def read_cfb(path, stream):
    from xlrd import compdoc
    with open(path, "rb") as f:
        doc = compdoc.CompDoc(f.read(), logfile=sys.stderr)
    data = doc.get_named_stream(stream)
    if data is None:
        raise SystemExit("stream not found")
    return {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    extra = sys.argv[3] if len(sys.argv) > 3 else None
    if kind == "cfb":
        out = read_cfb(path, extra)
    elif kind == "xls":
        out = {"sheets": read_xls(path)}
    elif kind == "xlsx":
        out = {"sheets": read_xlsx(path)}
    elif kind == "csv":
        out = {"sheets": read_delimited(path, ",", extra or "utf-8-sig")}
    elif kind == "txt":
        out = {"sheets": read_delimited(path, "\t", extra or "utf-8-sig")}
    elif kind == "htm":
        out = {"sheets": read_htm(path)}
    elif kind == "rtf":
        out = {"sheets": read_rtf(path)}
    else:
        raise SystemExit("unknown kind " + kind)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
