#!/usr/bin/env python3
"""Reads the table of an HTML5 page back with an HTML parser (Python's) and compares its cells with
the cells of the CSV input split by Python's csv module: every row padded to the widest with empty
cells, a line break inside a cell shown as <br>, and what no HTML document may hold shown as
U+FFFD. Exits 1 on the first difference.

usage: readback.py PAGE INPUT [DELIMITER]   (INPUT in UTF-8, RFC 4180 quoting)
"""
import csv
import html.parser
import re
import sys

# Controls other than TAB, LF, FF and CR, and noncharacters.
FORBIDDEN = re.compile('[\x00-\x08\x0b\x0e-\x1f\x7f-\x9f\ufdd0-\ufdef\ufffe\uffff'
                       '\U0001fffe\U0001ffff\U0002fffe\U0002ffff\U0003fffe\U0003ffff\U0010fffe\U0010ffff]')


class TableReader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th'):
            self.cell = ''
        elif tag == 'br' and self.cell is not None:
            self.cell += '\n'

    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def main():
    page, source = sys.argv[1], sys.argv[2]
    delimiter = sys.argv[3] if len(sys.argv) > 3 else ','
    reader = TableReader()
    with open(page, encoding='utf-8') as f:
        reader.feed(f.read())
    with open(source, encoding='utf-8-sig', newline='') as f:
        rows = [[FORBIDDEN.sub('\ufffd', c.replace('\r\n', '\n').replace('\r', '')) for c in row]
                for row in csv.reader(f, delimiter=delimiter)]
    width = max((len(r) for r in rows), default=0)
    rows = [r + [''] * (width - len(r)) for r in rows]
    if reader.rows != rows:
        for i, (got, want) in enumerate(zip(reader.rows, rows)):
            if got != want:
                print(f'{page}: row {i + 1}: read back {got!r}, split {want!r}')
                break
        else:
            print(f'{page}: {len(reader.rows)} rows read back, {len(rows)} split')
        return 1
    print(f'{page}: {len(rows)} rows of {width} cells read back as split')
    return 0


if __name__ == '__main__':
    sys.exit(main())
