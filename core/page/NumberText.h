// Whether a cell reads as a number the way Japanese office files write numbers, what else it is
// (a statistical symbol, a code), and which columns are number columns.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// True when the UTF-8 text `text` is one number: digits (ASCII or full-width) grouped by , or ，
// in threes, with at most one decimal point (. or ．) followed by digits; before it at most one
// sign (+ - − ＋ － △ ▲) and one currency sign (¥ ￥ $ ＄), in either order; after it 円, % or ％
// (not with a currency sign before); blanks (space, TAB, ideographic space) around the whole.
// The integer part begins with 0 only when it is 0: 0001 is a code, not a number. Dates,
// telephone numbers, postal codes and empty text are not numbers.
bool ReadsAsNumber(std::string_view text);

// What a cell's text is, as a Japanese statistical table writes its cells.
enum class CellText : unsigned char {
    Empty,   // nothing, or blanks only
    Number,  // ReadsAsNumber
    Marked,  // a number followed by p or r (ｐ ｒ): preliminary, revised
    // A statistical symbol in the place of a number, alone or up to three times (*** as e-Stat
    // writes it), blanks around: the dashes - － − ― ‐ — ー (none), … ‥ (not available),
    // x X ｘ Ｘ (confidential), p ｐ (preliminary), r ｒ (revised), # ＃ * ＊, the dots ･ ・.
    Symbol,
    // Digits (ASCII or full-width) that are no number: a run that begins with 0 and has more
    // digits after it (0001), or runs joined by hyphens (- － ‐ ‑ −) or with one in parentheses
    // (060-0001, 03-1234-5678, 03(1234)5678); 〒 may stand before them.
    Code,
    Other,
};

// The kind of the UTF-8 text `text`.
CellText ClassifyCellText(std::string_view text);

// How a number is written, beside its kind, for a reader that asks more of a cell than the page
// does (the machine-readability check: what a number holds that a machine would not read).
enum class NumberShape : unsigned char {
    Empty,      // CellText::Empty
    Plain,      // a Number as a machine reads it: -12, 3.5 (ASCII digits, no grouping, no sign but -)
    Zero,       // a Plain number that is zero: 0, 0.0
    Decorated,  // another Number: grouping commas, full-width digits, a currency sign, 円, % or △ ▲
    // An Other that is a number followed by a unit or a note mark: 300人, 1,000※1, 25(注); not a
    // year, month, day, hour, house number or 丁目 (2024年, 3丁目), which are no units.
    WithUnit,
    Marked,     // CellText::Marked
    Dash,       // a Symbol that is a dash: - － − ― ‐ — ー
    Symbol,     // another Symbol
    Text,       // a Code, or another Other
};

// The kind of `text`, and in `shape` how its number is written.
CellText ClassifyCellText(std::string_view text, NumberShape& shape);

// Whether the shape fits a number column of the check (a number, with a unit too, or a symbol).
constexpr bool IsNumberLike(NumberShape s) { return s != NumberShape::Empty && s != NumberShape::Text; }
// Whether the shape is a number (not a symbol standing for one).
constexpr bool IsNumberValue(NumberShape s) {
    return s == NumberShape::Plain || s == NumberShape::Zero || s == NumberShape::Decorated || s == NumberShape::WithUnit ||
           s == NumberShape::Marked;
}

// The UTF-8 `text` without blanks (space, TAB, ideographic space) at either end.
std::string_view TrimBlankEdges(std::string_view text);
// The same, with a look at the two end bytes first: most cells have no blank to take off.
inline std::string_view TrimCellBlanks(std::string_view text) {
    if (text.empty()) return text;
    const auto first = static_cast<unsigned char>(text.front()), last = static_cast<unsigned char>(text.back());
    // The ideographic space is E3 80 80.
    if (first != ' ' && first != '\t' && first != 0xE3 && last != ' ' && last != '\t' && last != 0x80) return text;
    return TrimBlankEdges(text);
}

// Whether `kind` stands in a number column: a number, a marked number, a symbol.
constexpr bool FitsNumberColumn(CellText kind) {
    return kind == CellText::Number || kind == CellText::Marked || kind == CellText::Symbol;
}

// The kinds of one column's body cells, seen one at a time: it is a number column when every
// filled cell is a number, a marked number or a symbol, and one at least is a number.
class ColumnTally {
public:
    void Add(CellText kind) {
        if (kind == CellText::Empty) return;
        if (!FitsNumberColumn(kind)) m_text = true;
        else if (kind != CellText::Symbol) m_number = true;
    }
    bool NumberColumn() const { return m_number && !m_text; }

private:
    bool m_number = false;  // a number or a marked number was seen
    bool m_text = false;    // a cell that fits no number column was seen
};

// Excel's yen sign in a Shift_JIS CSV: the byte 0x5C, which the code page reads as a backslash.
// When the UTF-8 text `text` holds one backslash, and reading it as ¥ (U+00A5) makes the text a
// number (\350, -\1,200), returns true and sets `yen` to the text with ¥ in its place; otherwise
// returns false and leaves `yen` as it was.
bool BackslashAsYen(std::string_view text, std::string& yen);

}  // namespace korvane
