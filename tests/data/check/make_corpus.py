#!/usr/bin/env python3
# Writes the check's corpus: for each rule a table that breaks it (NG) and the same table mended
# (OK), each as Shift_JIS CSV, UTF-8 CSV with its mark and UTF-16 tab-separated text with its mark
# (as a spreadsheet saves "Unicode text"); the rules of CSV alone are UTF-16 CSV. corpus.txt lists
# each NG's rule, line and column (0: the whole row or file). Run it from this folder.
import os

N = None  # a line break inside a cell
cases = [
    # rule, NG rows, OK rows, line, column, CSV only
    ("L1-02", [["地域", "人口"], ["札幌", "100"], ["函館", "200"], [], ["地域", "世帯"], ["青森", "50"]],
              [["地域", "人口"], ["札幌", "100"], ["函館", "200"], ["青森", "50"]], 5, 0, False),
    ("L1-03", [["地域", "人口"], ["札幌", "100"], ["函館", "200"], [], ["小樽", "30"], ["青森", "50"]],
              [["地域", "人口"], ["札幌", "100"], ["函館", "200"], ["小樽", "30"], ["青森", "50"]], 4, 0, False),
    ("L1-04", [["人口統計"], ["地域", "人口"], ["札幌", "100"], ["函館", "200"]],
              [["地域", "人口"], ["札幌", "100"], ["函館", "200"]], 1, 1, False),
    ("L1-05", [["地域", "", "人口"], ["札幌", "市", "100"], ["函館", "市", "200"]],
              [["地域", "区分", "人口"], ["札幌", "市", "100"], ["函館", "市", "200"]], 1, 2, False),
    ("L1-06", [["地域", "人口"], ["東　京", "100"], ["大阪", "200"]],
              [["地域", "人口"], ["東京", "100"], ["大阪", "200"]], 2, 1, False),
    ("L1-08", [["事業者", "件数"], ["①号棟", "1"], ["ｶﾌﾞｼｷｶﾞｲｼｬ", "2"], ["髙島屋", "3"]],
              [["事業者", "件数"], ["1号棟", "1"], ["カブシキガイシャ", "2"], ["高島屋", "3"]], 2, 1, False),
    ("L1-09", [["地域", "件数"], ["札幌", "0"], ["函館", ""], ["小樽", "5"]],
              [["地域", "件数"], ["札幌", "0"], ["函館", "0"], ["小樽", "5"]], 3, 2, False),
    ("L1-14", [["地域", "人口"], ["札幌" + "\n" + "市", "100"], ["函館市", "200"]],
              [["地域", "人口"], ["札幌市", "100"], ["函館市", "200"]], 2, 1, True),
    ("L1-15", [["地域", "人口"], ["札幌", "1", "200"], ["函館", "300"]],
              [["地域", "人口"], ["札幌", "1,200"], ["函館", "300"]], 2, 3, True),
    ("L2-01", [["地域", "人口"], ["札幌", "1,200円"], ["函館", "300"], ["小樽", "40"]],
              [["地域", "人口"], ["札幌", "1200"], ["函館", "300"], ["小樽", "40"]], 2, 2, False),
    ("L2-02", [["都道府県", "市", "人口"], ["北海道", "札幌", "100"], ["", "函館", "200"], ["青森県", "青森", "50"]],
              [["都道府県", "市", "人口"], ["北海道", "札幌", "100"], ["北海道", "函館", "200"], ["青森県", "青森", "50"]], 3, 1, False),
    ("L2-03", [["地域", "人口", "人口"], ["札幌", "100", "90"], ["函館", "200", "210"]],
              [["地域", "男", "女"], ["札幌", "100", "90"], ["函館", "200", "210"]], 1, 3, False),
    ("L3-01", [[], ["地域", "人口"], ["札幌", "100"], ["函館", "200"]],
              [["地域", "人口"], ["札幌", "100"], ["函館", "200"]], 2, 0, False),
    ("L3-03", [["地域", "事業所数"], ["札幌", "100"], ["函館", "x"], ["小樽", "30"]],
              [["地域", "事業所数"], ["札幌", "100"], ["函館", "20"], ["小樽", "30"]], 3, 2, False),
    ("L3-05", [["日付", "件数"], ["令和6年4月1日", "3"], ["令和6年4月2日", "5"]],
              [["日付", "件数"], ["2024-04-01", "3"], ["2024-04-02", "5"]], 2, 1, False),
]


def csv_field(text):
    if any(c in text for c in ',"\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def table(rows, sep):
    return "".join(sep.join(csv_field(c) for c in row) + "\r\n" for row in rows)


listing = []
for rule, ng, ok, line, column, csv_only in cases:
    for kind, rows in (("ng", ng), ("ok", ok)):
        base = f"corpus/{rule}-{kind}"
        open(base + ".sjis.csv", "wb").write(table(rows, ",").encode("cp932"))
        open(base + ".utf8.csv", "wb").write(b"\xef\xbb\xbf" + table(rows, ",").encode("utf-8"))
        name = base + (".utf16.csv" if csv_only else ".utf16.txt")
        open(name, "wb").write(b"\xff\xfe" + table(rows, "," if csv_only else "\t").encode("utf-16-le"))
    listing.append(f"{rule} {line} {column}")
open("corpus.txt", "w").write("# rule, the NG's line and column (0: the whole row)\n" + "\n".join(listing) + "\n")
