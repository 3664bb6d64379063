#include "core/page/TableLayout.h"

#include <algorithm>

#include "core/page/NumberText.h"

namespace korvane {

namespace {

// `text` without the blanks (space, TAB, ideographic space) around it.
std::string_view Trimmed(std::string_view text) {
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        else if (text.starts_with("\xE3\x80\x80")) text.remove_prefix(3);
        else break;
    }
    for (;;) {
        if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        else if (text.ends_with("\xE3\x80\x80")) text.remove_suffix(3);
        else break;
    }
    return text;
}

// The characters of UTF-8 `text`, counted by their lead bytes.
std::size_t Characters(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool Filled(std::string_view text) { return !text.empty(); }

}  // namespace

bool IsNoteText(std::string_view text) {
    text = Trimmed(text);
    static constexpr std::string_view kOpenings[] = {"※", "注", "（注）", "(注)", "資料", "出典", "備考"};
    for (std::string_view opening : kOpenings) {
        if (text.starts_with(opening)) return true;
    }
    return false;
}

bool IsUnitText(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || Characters(text) > 16) return false;
    if (text.starts_with("単位")) return true;
    const bool open = text.starts_with("（") || text.starts_with("(");
    const bool close = text.ends_with("）") || text.ends_with(")");
    return open && close && text.size() > 2;
}

namespace {

// One of the symbols statistical tables put in place of a number.
// One rule with the page's cells: see CellText::Symbol.
bool IsSymbol(std::string_view text) { return ClassifyCellText(text) == CellText::Symbol; }

}  // namespace

bool ReadsAsNumberOrSymbol(std::string_view text) { return FitsNumberColumn(ClassifyCellText(text)); }

LeadLayout FindLeadLayout(const std::vector<std::vector<std::string>>& rows, int first, int end, int headerRows,
                          bool header) {
    LeadLayout layout;
    const int count = static_cast<int>(rows.size());
    const auto filledIn = [&](int r) {
        int n = 0;
        const auto& row = rows[static_cast<std::size_t>(r)];
        for (int c = first; c < end && c < static_cast<int>(row.size()); ++c) n += Filled(row[static_cast<std::size_t>(c)]);
        return n;
    };
    // Title rows: leading rows of one filled cell (blank rows among them), when a wider row
    // follows; a table of one column has none.
    int r = 0;
    std::vector<int> titles;
    while (r < count && end - first >= 2) {
        const int n = filledIn(r);
        if (n >= 2) {
            layout.titles = titles;
            layout.headStart = r;
            break;
        }
        if (n == 1) titles.push_back(r);
        ++r;
    }
    const int start = layout.headStart;
    if (headerRows >= 0) {
        layout.headerRows = std::min(headerRows, count - start);
    } else if (header) {
        // The number columns: those whose last filled cell in these rows (the first rows'
        // data, unless the table is all head) is a number or a symbol. The first data row is the
        // first with a number in one of them and nothing else in any; the head is the rows above
        // it, but for blank rows right above it.
        std::vector<char> numberColumn(static_cast<std::size_t>(end > first ? end - first : 0));
        for (int c = first; c < end; ++c) {
            for (int i = count - 1; i >= start; --i) {
                const auto& row = rows[static_cast<std::size_t>(i)];
                if (c >= static_cast<int>(row.size()) || !Filled(row[static_cast<std::size_t>(c)])) continue;
                // A lone symbol (a - in a column of remarks) does not make a column of numbers.
                const std::string& cell = row[static_cast<std::size_t>(c)];
                numberColumn[static_cast<std::size_t>(c - first)] = ReadsAsNumberOrSymbol(cell) && !IsSymbol(cell);
                break;
            }
        }
        int found = -1;
        int lastFilled = start - 1;  // blank rows right above the data are the body's
        for (int i = start; i < count && i <= start + kFoundHeaderRows + 2; ++i) {
            const auto& row = rows[static_cast<std::size_t>(i)];
            if (filledIn(i) == 0) continue;
            bool any = false, text = false;
            for (int c = first; c < end && c < static_cast<int>(row.size()); ++c) {
                const std::size_t k = static_cast<std::size_t>(c - first);
                const std::string& cell = row[static_cast<std::size_t>(c)];
                if (!numberColumn[k] || !Filled(cell)) continue;
                if (ReadsAsNumberOrSymbol(cell)) any = true;
                else text = true;
            }
            if (any && !text) {
                found = lastFilled + 1 - start;
                break;
            }
            lastFilled = i;
        }
        // None found, or the first row already reads as data (a head of years): one row, as a
        // head has always been.
        layout.headerRows = found >= 1 && found <= kFoundHeaderRows + 1 ? found : 1;
        layout.headerRows = std::min(layout.headerRows, count - start);
    }
    if (layout.headerRows >= 2) {
        const auto& last = rows[static_cast<std::size_t>(start + layout.headerRows - 1)];
        bool units = false, other = false;
        for (int c = first; c < end && c < static_cast<int>(last.size()); ++c) {
            const std::string& cell = last[static_cast<std::size_t>(c)];
            if (!Filled(cell)) continue;
            (IsUnitText(cell) ? units : other) = true;
        }
        layout.unitsRow = units && !other;
    }
    return layout;
}

std::vector<std::vector<HeadCell>> BuildHead(const std::vector<std::vector<std::string_view>>& rows,
                                             const std::vector<std::string_view>& units) {
    const int height = static_cast<int>(rows.size());
    const int width = height == 0 ? 0 : static_cast<int>(rows[0].size());
    std::vector<std::vector<HeadCell>> head(static_cast<std::size_t>(height));
    // owner[r][c]: the cell covering (r, c), as its row and its index there.
    struct Owner {
        int row = -1, index = -1;
    };
    std::vector<std::vector<Owner>> owner(static_cast<std::size_t>(height), std::vector<Owner>(static_cast<std::size_t>(width)));
    const auto blank = [&](int r, int c) { return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].empty(); };
    for (int r = 0; r < height; ++r) {
        auto& here = owner[static_cast<std::size_t>(r)];
        bool blankRow = true;
        for (int c = 0; c < width; ++c) blankRow = blankRow && blank(r, c);
        // A blank row stays a row of blanks: a row that every span covered would begin no cell.
        if (r > 0 && !blankRow) {
            // A filled cell that ends in the row above goes on down over blanks under all of it.
            for (int c = 0; c < width;) {
                const Owner above = owner[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)];
                HeadCell& cell = head[static_cast<std::size_t>(above.row)][static_cast<std::size_t>(above.index)];
                const int span = cell.column == c ? cell.colspan : 1;
                bool under = cell.column == c && !cell.text.empty() && above.row + cell.rowspan == r;
                for (int k = c; under && k < c + span; ++k) under = blank(r, k);
                if (under) {
                    ++cell.rowspan;
                    for (int k = c; k < c + span; ++k) here[static_cast<std::size_t>(k)] = above;
                }
                c += span;
            }
        }
        for (int c = 0; c < width;) {
            if (here[static_cast<std::size_t>(c)].row >= 0) {
                ++c;
                continue;
            }
            HeadCell cell;
            cell.column = c;
            cell.text = std::string(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            const Owner me{r, static_cast<int>(head[static_cast<std::size_t>(r)].size())};
            here[static_cast<std::size_t>(c)] = me;
            int k = c + 1;
            if (!cell.text.empty()) {
                while (k < width && here[static_cast<std::size_t>(k)].row < 0 && blank(r, k)) {
                    here[static_cast<std::size_t>(k)] = me;
                    ++k;
                }
            }
            cell.colspan = k - c;
            head[static_cast<std::size_t>(r)].push_back(std::move(cell));
            c = k;
        }
    }
    if (height == 0) return head;
    // Each column's full name: the texts of the cells over it, top to bottom; and its unit, in
    // the cell at its bottom, which must head that column alone.
    for (int c = 0; c < width; ++c) {
        const Owner bottom = owner[static_cast<std::size_t>(height - 1)][static_cast<std::size_t>(c)];
        HeadCell& cell = head[static_cast<std::size_t>(bottom.row)][static_cast<std::size_t>(bottom.index)];
        const std::string_view unit = c < static_cast<int>(units.size()) ? units[static_cast<std::size_t>(c)] : std::string_view();
        if (!unit.empty()) {
            if (cell.colspan != 1) return {};
            cell.unit = std::string(unit);
        }
        if (cell.colspan != 1) continue;
        std::string name;
        int parts = 0;
        Owner last;
        for (int r = 0; r < height; ++r) {
            const Owner o = owner[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            if (o.row == last.row && o.index == last.index) continue;
            last = o;
            const std::string& text = head[static_cast<std::size_t>(o.row)][static_cast<std::size_t>(o.index)].text;
            if (text.empty()) continue;
            if (!name.empty()) name += ' ';
            name += text;
            ++parts;
        }
        if (parts >= 2) cell.name = name;
    }
    return head;
}

}  // namespace korvane
