// The table page for publishing: an HTML5 document (or only its table) in UTF-8, styled by CSS
// made from the nine look values.
#pragma once

#include <string>
#include <string_view>

#include "core/page/ByteSink.h"
#include "core/page/TableFormat.h"

namespace korvane {

// The class of the table element, and of a cell that reads as a number (see ReadsAsNumber).
inline constexpr std::string_view kHtml5TableClass = "kv-table";
inline constexpr std::string_view kHtml5NumberClass = "kv-num";

// What the HTML5 page holds besides the table's look.
struct Html5Options {
    std::string lang = "ja";  // the document's language tag
    std::string title;        // the document's title, as text
    std::string caption;      // the table's caption, as text; empty: none
    bool header = false;      // the first row is the table's head
    bool raw = false;         // cells are copied in as markup; otherwise written as text
    bool fragment = false;    // only the table element, for a page of the user's own
};

// The style sheet made of `format`: page and table background, the border's width, the light
// colour on the top and left edges and the dark on the bottom and right (of the table and of its
// cells), cell padding and spacing, collapsed borders, the table's place, right-aligned numbers
// and a head that stays in view. A value that is not a colour or a size of the format dialog is
// taken from the defaults.
std::string Html5StyleSheet(const TableFormat& format);

// Appends the UTF-8 `text` to `out` as the content of an element: & < > " as references unless
// `raw`, every line break (LF, CR LF or CR) as <br>, and what an HTML document may not hold
// (control characters other than TAB, LF, FF and CR, noncharacters, bytes of no valid UTF-8
// sequence) as U+FFFD.
void AppendHtml5Text(std::string& out, std::string_view text, bool raw);

// Writes the page row by row, so that a table of any size streams through. Lines end with LF.
class Html5DocumentWriter {
public:
    Html5DocumentWriter(const TableFormat& format, const Html5Options& options, ByteSink& out);
    void Head();                       // up to the table's caption
    void BeginRow();                   // a row: the head's with Html5Options::header, else the body's
    void Cell(std::string_view text);  // one cell, UTF-8
    void EndRow();
    void Tail();                       // from the end of the table to the end of the document

private:
    const TableFormat& m_format;
    const Html5Options& m_options;
    ByteSink& m_out;
    int m_rows = 0;
    bool m_inHead = false;
    bool m_bodyOpen = false;
};

}  // namespace korvane
