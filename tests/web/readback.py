#!/usr/bin/env python3
"""Reads the table of an HTML5 page back with an HTML parser (Python's) and compares its cells with
the cells of the CSV input split by Python's csv module: every row padded to the widest with empty
cells, a line break inside a cell shown as <br>, and what no HTML document may hold shown as
U+FFFD. The layout is read back too: the caption's titles are the rows of one cell above, a
spanning head cell's text is at its top left with blanks under the rest, the units in the head
are a row of their own below it, each note is a row; blank rows and the empty columns at the
edges (which the page leaves out) are left out on both sides. Exits 1 on the first difference.

usage: readback.py PAGE INPUT [DELIMITER]   (INPUT in UTF-8, RFC 4180 quoting)
"""
import csv
import html.parser
import re
import sys

# Controls other than TAB, LF, FF and CR, and noncharacters.
FORBIDDEN = re.compile('[\x00-\x08\x0b\x0e-\x1f\x7f-\x9f\ufdd0-\ufdef\ufffe\uffff'
                       '\U0001fffe\U0001ffff\U0002fffe\U0002ffff\U0003fffe\U0003ffff\U0010fffe\U0010ffff]')


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.titles, self.head, self.body, self.foot = [], [], [], []
        self.part, self.cell, self.span = None, None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ('thead', 'tbody', 'tfoot'):
            self.part = {'thead': self.head, 'tbody': self.body, 'tfoot': self.foot}[tag]
        elif tag == 'tr':
            self.part.append([])
        elif tag in ('td', 'th'):
            self.cell = {'text': '', 'unit': '', 'colspan': int(a.get('colspan', 1)),
                         'rowspan': int(a.get('rowspan', 1)), 'label': a.get('aria-label')}
        elif tag == 'span' and a.get('class') == 'kv-title':
            self.titles.append('')
            self.span = 'title'
        elif tag == 'span' and a.get('class') == 'kv-unit':
            self.span = 'unit'
        elif tag == 'br':
            self.data('\n')

    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.part[-1].append(self.cell)
            self.cell = None
        elif tag == 'span':
            self.span = None

    def data(self, text):
        if self.span == 'title':
            self.titles[-1] += text
        elif self.cell is not None:
            self.cell['unit' if self.span == 'unit' else 'text'] += text

    def handle_data(self, data):
        self.data(data)


def expand(rows):
    """The grid of `rows` with each spanning cell's text at its top left and blanks under the
    rest of it; and the units of the last row's cells, by column."""
    grid, units, taken = [], {}, {}
    for r, row in enumerate(rows):
        line, c = [], 0
        for cell in row:
            while (r, c) in taken:
                line.append('')
                c += 1
            for dr in range(cell['rowspan']):
                for dc in range(cell['colspan']):
                    if dr or dc:
                        taken[(r + dr, c + dc)] = True
            if r + cell['rowspan'] == len(rows) and cell['unit']:
                units[c] = cell['unit']
            line += [cell['text']] + [''] * (cell['colspan'] - 1)
            c += cell['colspan']
        while (r, c) in taken:
            line.append('')
            c += 1
        grid.append(line)
    return grid, units


def main():
    page, source = sys.argv[1], sys.argv[2]
    delimiter = sys.argv[3] if len(sys.argv) > 3 else ','
    page_ = Page()
    with open(page, encoding='utf-8') as f:
        page_.feed(f.read())
    with open(source, encoding='utf-8-sig', newline='') as f:
        rows = [[FORBIDDEN.sub('\ufffd', c.replace('\r\n', '\n').replace('\r', '')) for c in row]
                for row in csv.reader(f, delimiter=delimiter)]
    grid, units = expand(page_.head)
    width = max((len(r) for r in grid + [[c['text'] for c in r] for r in page_.body]), default=0)
    back = grid + ([[units.get(c, '') for c in range(width)]] if units else [])
    back += [[c['text'] for c in r] for r in page_.body]
    back += [[r[0]['text']] + [''] * (width - 1) for r in page_.foot]
    back = [r for r in back if any(r)]
    rows = [r for r in rows if any(r)]
    used = [c for c in range(max((len(r) for r in rows), default=0)) if any(c < len(r) and r[c] for r in rows)]
    rows = [[r[c] if c < len(r) else '' for c in range(used[0], used[-1] + 1)] for r in rows] if used else []
    titles = [[c for c in r if c][0] for r in rows[:len(page_.titles)]]
    if titles != page_.titles:
        print(f'{page}: caption {page_.titles!r}, title rows {titles!r}')
        return 1
    rows = rows[len(titles):]
    if back != rows:
        for i, (got, want) in enumerate(zip(back, rows)):
            if got != want:
                print(f'{page}: row {i + 1}: read back {got!r}, split {want!r}')
                break
        else:
            print(f'{page}: {len(back)} rows read back, {len(rows)} split')
        return 1
    print(f'{page}: {len(titles)} titles and {len(rows)} rows of {width} cells read back as split')
    return 0


if __name__ == '__main__':
    sys.exit(main())
