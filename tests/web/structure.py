#!/usr/bin/env python3
"""Checks the HTML5 page of each table of tests/data/jtables against the structure written out
for it there (caption, head rows with their spans, units, body rows, notes), and reads its cells
back: the caption's titles, the head with its spans expanded and its units as a row of their
own, the body and the notes are the input's cells, in their places, once the blank rows and the
empty columns at the edges are left out. Exits 1 on the first difference.

usage: structure.py PAGES_DIR   (the page of NAME is PAGES_DIR/NAME.html)"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'jtables'))
from tables import TABLES  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readback import Page, expand  # noqa: E402


def check(name, table, path):
    page = Page()
    with open(path, encoding='utf-8') as f:
        page.feed(f.read())
    fail = lambda what, got, want: print(f'{path}: {what}: page has {got!r}, expected {want!r}') or 1
    if page.titles != table['caption']:
        return fail('caption', page.titles, table['caption'])
    head = [[(c['text'], c['colspan'], c['rowspan']) for c in row] for row in page.head]
    if head != table['head']:
        return fail('head', head, table['head'])
    grid, units = expand(page.head)
    width = len(grid[0]) if grid else len(page.body[0]) if page.body else 0
    want_units = table['units']
    got_units = [units.get(c, '') for c in range(width)] if units else []
    if got_units != want_units:
        return fail('units', got_units, want_units)
    if len(page.body) != table['body']:
        return fail('body rows', len(page.body), table['body'])
    notes = [row[0]['text'] for row in page.foot]
    if notes != table['notes'] or any(row[0]['colspan'] != width for row in page.foot if width > 1):
        return fail('notes', notes, table['notes'])
    # The cells read back, in their places, against the input's.
    back = grid + ([got_units] if got_units else []) + [[c['text'] for c in row] for row in page.body]
    back += [[row[0]['text']] + [''] * (width - 1) for row in page.foot]
    rows = [r for r in table['rows'] if any(r)]
    used = [c for c in range(max(len(r) for r in rows)) if any(c < len(r) and r[c] for r in rows)]
    rows = [[r[c] if c < len(r) else '' for c in range(used[0], used[-1] + 1)] for r in rows]
    titles = [[c for c in r if c] for r in rows[:len(table['caption'])]]
    if [t[0] for t in titles] != page.titles or any(len(t) != 1 for t in titles):
        return fail('titles read back', page.titles, titles)
    back = [r for r in back if any(r)]
    if back != rows[len(titles):]:
        return fail('cells read back', back, rows[len(titles):])
    print(f'{path}: caption, {len(head)} head rows, {len(page.body)} body rows, {len(notes)} notes, cells as split')
    return 0


def main():
    pages = sys.argv[1]
    return max(check(name, table, os.path.join(pages, f'{name}.html')) for name, table in TABLES.items())


if __name__ == '__main__':
    sys.exit(main())
