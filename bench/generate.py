#!/usr/bin/env python3
"""Writes the benchmark's data sets: Shift_JIS CSV with Japanese text and numbers.

usage: generate.py typical|mid|max|cells|wide|huge OUTPUT

  typical  4999 lines x 20 mixed cells (a header row, ids, dates, names, prices, empty cells), ~1 MB
  mid      4999 lines x 64 short cells, ~2 MB
  max      4999 lines x 255 short cells, ~8 MB
  cells    4999 lines x 40 cells of exactly 255 bytes (the longest a field may be), ~49 MB
  wide     4999 lines x 255 cells of exactly 200 bytes, ~256 MB
  huge     21000 lines x 255 cells of exactly 200 bytes, ~1 GiB (for the HTML5 page only)

Every file but huge stays within the classic page's limits (4999 lines, 255 fields, 255 bytes a
field); huge has more lines than the classic page takes. No field holds a comma, so the converter
and pandas see the same cells. The seed is fixed:
the same command writes the same bytes.
"""
import random
import sys

LINES = 4999
KANA = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン"
KANJI = "東京大阪名古屋札幌福岡商品番号価格数量合計売上在庫顧客住所電話担当部署備考日付税込金額"
WORDS = ["りんご", "みかん", "ぶどう", "もも", "なし", "メロン", "いちご", "バナナ", "株式会社",
         "営業部", "経理課", "東京都", "大阪府", "ノート", "ボールペン", "消しゴム", "定規"]


def jp_text(rng, chars):
    pool = KANA + KANJI
    return "".join(rng.choice(pool) for _ in range(chars))


def typical(rng):
    header = ["番号", "日付", "顧客名", "商品", "単価", "数量", "金額", "税率", "区分", "備考",
              "担当", "部署", "在庫", "割引", "コード", "地域", "評価", "電話", "更新", "メモ"]
    rows = [",".join(header)]
    for i in range(1, LINES):
        qty = rng.randint(1, 500)
        price = rng.randint(50, 99999)
        cells = [
            str(i),
            "2024/%02d/%02d" % (rng.randint(1, 12), rng.randint(1, 28)),
            rng.choice(WORDS[9:]) + jp_text(rng, rng.randint(2, 6)),
            rng.choice(WORDS) + jp_text(rng, rng.randint(0, 4)),
            str(price),
            str(qty),
            str(price * qty),
            "%.1f" % rng.choice([8.0, 10.0]),
            rng.choice(["A", "B", "C", ""]),
            "" if rng.random() < 0.3 else jp_text(rng, rng.randint(6, 24)),
            jp_text(rng, rng.randint(2, 5)),
            rng.choice(WORDS[9:12]),
            str(rng.randint(-50, 2000)),
            "%d%%" % rng.choice([0, 5, 10, 15]),
            "K-%04d" % rng.randint(0, 9999),
            rng.choice(["関東", "関西", "中部", "九州", "北海道"]) + jp_text(rng, rng.randint(4, 12)),
            "%.2f" % rng.uniform(1, 5),
            "03-%04d-%04d" % (rng.randint(0, 9999), rng.randint(0, 9999)),
            "%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59)),
            "" if rng.random() < 0.4 else '"' + jp_text(rng, rng.randint(4, 20)) + '"',
        ]
        rows.append(",".join(cells))
    return ("\r\n".join(rows) + "\r\n").encode("cp932")


def short_cell(rng):
    r = rng.random()
    if r < 0.45:
        return str(rng.randint(0, 999999))
    if r < 0.60:
        return "%.2f" % rng.uniform(-999, 999)
    if r < 0.95:
        return jp_text(rng, rng.randint(1, 4))
    return ""


def exact_cell(rng, size=200):
    """A cell of exactly `size` bytes: Japanese text and a number."""
    number = str(rng.randint(0, 10 ** rng.randint(1, 9)))
    body = size - len(number) - 1
    text = jp_text(rng, body // 2)
    pad = "x" * (body - 2 * len(text))
    return (text + pad + " " + number).encode("cp932")


def many(rng, cell, pool_size, fields=255):
    # A pool of distinct cells drawn at random keeps a quarter of a gigabyte quick to write.
    pool = [cell(rng) for _ in range(pool_size)]
    pool = [c if isinstance(c, bytes) else c.encode("cp932") for c in pool]
    out = bytearray()
    for _ in range(LINES):
        out += b",".join(rng.choices(pool, k=fields))
        out += b"\r\n"
    return bytes(out)


def huge(rng, out, lines=21000, fields=255):
    # Written as it is made: a gigabyte held whole would take twice that in memory.
    pool = [exact_cell(rng) for _ in range(8192)]
    for start in range(0, lines, 500):
        block = bytearray()
        for _ in range(min(500, lines - start)):
            block += b",".join(rng.choices(pool, k=fields))
            block += b"\r\n"
        out.write(block)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("typical", "mid", "max", "cells", "wide", "huge"):
        sys.exit(__doc__)
    rng = random.Random(932)
    kind = sys.argv[1]
    if kind == "huge":
        with open(sys.argv[2], "wb") as f:
            huge(rng, f)
        return
    if kind == "typical":
        data = typical(rng)
    elif kind == "mid":
        data = many(rng, short_cell, 20000, fields=64)
    elif kind == "max":
        data = many(rng, short_cell, 20000)
    elif kind == "cells":
        data = many(rng, lambda r: exact_cell(r, 255), 8192, fields=40)
    else:
        data = many(rng, exact_cell, 8192)
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
