#!/usr/bin/env python3
"""Tables as Japanese offices publish them, in made-up words and numbers, each with the structure
its HTML5 page must have. `python3 tables.py write` writes each table's three exports beside this
file: NAME.sjis.csv (Excel's CSV, Shift_JIS), NAME.utf8.csv (Excel's CSV UTF-8, with its mark)
and NAME.utf16.txt (Excel's Unicode text: UTF-16LE with its mark, TAB-separated).

Each table: rows (the sheet as Excel exports it) and its expected structure:
  caption: the title rows' texts; head: the head's rows, each cell (text, colspan, rowspan);
  units: each column's unit in the head; body: the body's rows; notes: the foot's rows."""
import csv
import io
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

TABLES = {
    # A prefecture's table by municipality: a title, its unit at the right, a head of two rows
    # whose merged cells left blanks, a units row, symbols for none (-) and confidential (x),
    # notes and the source after a blank row.
    'municipal': {
        'rows': [
            ['2024年度 市町村別人口', '', '', '', ''],
            ['', '', '', '', '（単位：人）'],
            ['市町村名', '人口', '', '世帯数', '面積'],
            ['', '総数', 'うち65歳以上', '', ''],
            ['', '（人）', '（人）', '（世帯）', '（km2）'],
            ['北浜市', '182,340', '51,208', '84,112', '120.5'],
            ['南川町', '12,045', '4,980', '5,731', '88.2'],
            ['東野村', '3,120', '1,402', '1,388', '-'],
            ['西岡市', '96,870', '27,115', '43,020', 'x'],
            ['', '', '', '', ''],
            ['※ 住民基本台帳による。', '', '', '', ''],
            ['注：令和6年4月1日現在', '', '', '', ''],
            ['', '', '', '', ''],
            ['資料：県統計課「市町村別人口調査」', '', '', '', ''],
        ],
        'caption': ['2024年度 市町村別人口', '（単位：人）'],
        'head': [[('市町村名', 1, 2), ('人口', 2, 1), ('世帯数', 1, 2), ('面積', 1, 2)],
                 [('総数', 1, 1), ('うち65歳以上', 1, 1)]],
        'units': ['', '（人）', '（人）', '（世帯）', '（km2）'],
        'body': 4,
        'notes': ['※ 住民基本台帳による。', '注：令和6年4月1日現在', '資料：県統計課「市町村別人口調査」'],
    },
    # A national statistics table: a numbered title, a head of three rows (a group over two
    # groups), statistical symbols (…, x, －, p), a total row, notes opened by （注） and 出典.
    'survey': {
        'rows': [
            ['表3　産業別事業所数及び従業者数（令和5年）', '', '', '', '', ''],
            ['産業分類', '事業所数', '', '従業者数', '', ''],
            ['', '総数', '前年比', '計', '男', '女'],
            ['', '', '', '', '', ''],
            ['総数', '4,812', '1.2', '61,950', '33,402', '28,548'],
            ['建設業', '512', '△0.4', '4,210', '3,551', '659'],
            ['製造業', '388', '…', '12,004', 'x', 'x'],
            ['情報通信業', '41', '－', '702p', '511', '191'],
            ['（注）前年比は%。', '', '', '', '', ''],
            ['出典：架空市「経済センサス」', '', '', '', '', ''],
        ],
        'caption': ['表3　産業別事業所数及び従業者数（令和5年）'],
        'head': [[('産業分類', 1, 2), ('事業所数', 2, 1), ('従業者数', 3, 1)],
                 [('総数', 1, 1), ('前年比', 1, 1), ('計', 1, 1), ('男', 1, 1), ('女', 1, 1)]],
        'units': [],
        'body': 5,  # the blank row between the head and the data stays, the first of the body
        'notes': ['（注）前年比は%。', '出典：架空市「経済センサス」'],
    },
    # A city's open-data CSV, machine-readable as the rules ask: one head row, codes with
    # leading zeros, postal codes and telephone numbers, coordinates; no title and no notes.
    'opendata': {
        'rows': [
            ['施設番号', '施設名', '郵便番号', '住所', '電話番号', '緯度', '経度'],
            ['0001', '中央図書館', '060-0001', '架空市中央区北1条西1丁目', '011-000-0001', '43.0621', '141.3544'],
            ['0002', '東区民センター', '065-0012', '架空市東区北12条東7丁目', '011-000-0002', '43.0810', '141.3671'],
            ['0003', '南の森公園', '005-0030', '架空市南区南30条西8丁目', '', '42.9851', '141.3470'],
        ],
        'caption': [],
        'head': [[('施設番号', 1, 1), ('施設名', 1, 1), ('郵便番号', 1, 1), ('住所', 1, 1), ('電話番号', 1, 1),
                  ('緯度', 1, 1), ('経度', 1, 1)]],
        'units': [],
        'body': 3,
        'notes': [],
    },
    # A ministry's Excel export: the sheet's table starts at B2, so the first column and the
    # first row are empty, and an empty column is left at the right; a title, a blank row, a
    # head with a units row of 単位 words, 備考 at the end.
    'ministry': {
        'rows': [
            ['', '', '', '', '', ''],
            ['', '令和5年度　補助金交付実績', '', '', '', ''],
            ['', '', '', '', '', ''],
            ['', '事業名', '交付件数', '交付額', '執行率', ''],
            ['', '', '単位：件', '単位：千円', '単位：%', ''],
            ['', '地域振興事業', '128', '1,204,500', '96.2', ''],
            ['', '防災対策事業', '47', '530,120', '88.0', ''],
            ['', '合計', '175', '1,734,620', '', ''],
            ['', '備考　交付額は千円未満を切り捨て。', '', '', '', ''],
            ['', '', '', '', '', ''],
        ],
        'caption': ['令和5年度　補助金交付実績'],
        'head': [[('事業名', 1, 1), ('交付件数', 1, 1), ('交付額', 1, 1), ('執行率', 1, 1)]],
        'units': ['', '単位：件', '単位：千円', '単位：%'],
        'body': 3,
        'notes': ['備考　交付額は千円未満を切り捨て。'],
    },
    # What the rules for machine-readable data warn of: a blank row and a group row inside the
    # data, a line break in a cell, a number with its unit, a note in the middle (a row follows
    # it, so it stays in the body), and a head of years.
    'bad': {
        'rows': [
            ['区分', '2022', '2023', '2024'],
            ['【上半期】', '', '', ''],
            ['来庁者数', '1,204人', '1,388人', '1,502人'],
            ['窓口\n件数', '310', '295', '402'],
            ['', '', '', ''],
            ['※ 下半期は集計中', '', '', ''],
            ['【下半期】', '', '', ''],
            ['来庁者数', '1,120人', '…', '…'],
        ],
        'caption': [],
        'head': [[('区分', 1, 1), ('2022', 1, 1), ('2023', 1, 1), ('2024', 1, 1)]],
        'units': [],
        'body': 7,
        'notes': [],
    },
}


def write():
    for name, table in TABLES.items():
        for suffix, encoding, delimiter in (('sjis.csv', 'cp932', ','), ('utf8.csv', 'utf-8-sig', ','),
                                            ('utf16.txt', 'utf-16', '\t')):
            text = io.StringIO()
            # Excel writes CR LF and quotes a field only when it must.
            csv.writer(text, delimiter=delimiter, lineterminator='\r\n').writerows(table['rows'])
            with open(os.path.join(HERE, f'{name}.{suffix}'), 'wb') as f:
                f.write(text.getvalue().encode(encoding))


if __name__ == '__main__':
    if sys.argv[1:] != ['write']:
        sys.exit(__doc__)
    write()
