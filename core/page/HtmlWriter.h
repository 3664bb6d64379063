// The HTML document writer: the program's only producer of HTML.
#pragma once

#include <string>
#include <string_view>

#include "core/page/TableFormat.h"
#include "core/page/ByteSink.h"
#include "core/intake/CellTable.h"

namespace korvane {

// Lf: the document as built. CrLf: as the code editor holds it, and so as the preview and
// Save get it: every line end, and every CR or LF inside a cell, is CR LF.
enum class LineEnds { Lf, CrLf };

// The character set a page is written in and declares: Shift_JIS (the program's page), or
// UTF-8, where every character is itself.
enum class PageCharset { ShiftJis, Utf8 };

// True when every byte is one of 0-9 , . + - (so the empty text is numeric).
bool IsNumericText(std::string_view text);

// Appends `text` to `out` as text of an HTML page: & < > " as the references &amp; &lt; &gt;
// &quot;, every other byte as it is (safe in Shift_JIS, whose trail bytes are never these).
void AppendAsText(std::string& out, std::string_view text);

// Writes the document piece by piece, so that a table can be streamed without being held.
class HtmlDocumentWriter {
public:
    HtmlDocumentWriter(const TableFormat& format, LineEnds lineEnds, ByteSink& out,
                       PageCharset charset = PageCharset::ShiftJis);
    void Head();                      // from "<html>" to the table start tag
    void BeginRow();                  // "\t\t<tr>"
    void Cell(std::string_view text); // one cell line, aligned by IsNumericText
    // The same for a cell that holds no CR or LF (as every field the csv and tab rules split).
    void CellWithoutBreaks(std::string_view text);
    // The same for a cell that cannot read as a number (it holds a byte outside ASCII or a
    // markup byte), whose text `write` appends to the output itself (see ByteSink::PutWith).
    template <class Write>
    void LeftCellWithoutBreaks(Write&& write) {
        m_out.Put("\t\t\t<td align=\"left\">");
        m_out.PutWith(write);
        PutLine("</td>");
    }
    // LeftCellWithoutBreaks of `text` as AppendAsText writes it.
    void LeftCellAsText(std::string_view text);
    void EndRow();                    // "\t\t</tr>"
    void Tail();                      // from "\t</table>" to "</html>"

private:
    void PutLine(std::string_view text);  // text, then the line end
    const TableFormat& m_format;
    LineEnds m_lineEnds;
    ByteSink& m_out;
    PageCharset m_charset;
    std::string_view m_eol;
};

// The whole document for rows 0..RowCount-1 and columns 0..ColumnCount-1 of `table`.
std::string BuildHtmlDocument(const CellTable& table, const TableFormat& format, LineEnds lineEnds);

}  // namespace korvane
