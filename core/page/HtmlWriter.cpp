#include "core/page/HtmlWriter.h"

#include <array>
#include <cstring>

#include "core/text/Cp932.h"

namespace korvane {

namespace {
struct NumericBytes {
    bool pass[256] = {};
    NumericBytes() {
        for (const char* c = "0123456789,.+-"; *c; ++c) pass[static_cast<unsigned char>(*c)] = true;
    }
};
const NumericBytes kNumeric;
}  // namespace

bool IsNumericText(std::string_view text) {
    for (char c : text) {
        if (!kNumeric.pass[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

void AppendAsText(std::string& out, std::string_view text) {
    // The four bytes that markup gives a meaning to; none of them is a trail byte of the code
    // page, so the text can be scanned a byte at a time whatever its characters.
    static constexpr auto kMarkup = [] {
        std::array<bool, 256> markup{};
        markup['&'] = markup['<'] = markup['>'] = markup['"'] = true;
        return markup;
    }();
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!kMarkup[static_cast<unsigned char>(text[i])]) continue;
        const char* reference = "&quot;";
        switch (text[i]) {
            case '&': reference = "&amp;"; break;
            case '<': reference = "&lt;"; break;
            case '>': reference = "&gt;"; break;
            default: break;
        }
        out.append(text.substr(from, i - from));
        out.append(reference);
        from = i + 1;
    }
    out.append(text.substr(from));
}

HtmlDocumentWriter::HtmlDocumentWriter(const TableFormat& format, LineEnds lineEnds, ByteSink& out, PageCharset charset)
    : m_format(format), m_lineEnds(lineEnds), m_out(out), m_charset(charset),
      m_eol(lineEnds == LineEnds::CrLf ? "\r\n" : "\n") {}

void HtmlDocumentWriter::PutLine(std::string_view text) {
    m_out.Put(text);
    m_out.Put(m_eol);
}

void HtmlDocumentWriter::Head() {
    static const std::string title = "<title>" + Sjis("ポルメナ") + "</title>";
    const TableFormat& f = m_format;
    const bool utf8 = m_charset == PageCharset::Utf8;
    PutLine("<html>");
    PutLine("<head>");
    PutLine("<meta http-equiv=\"Content-Language\" content=\"ja\">");
    PutLine(utf8 ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                 : "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">");
    PutLine(utf8 ? "<title>ポルメナ</title>" : std::string_view(title));
    PutLine("</head>");
    m_out.Put("<body bgcolor=\"");
    m_out.Put(f.PageBgColor);
    PutLine("\">");
    if (f.TableAlign == TableAlignment::Right) PutLine("<div align=\"right\">");
    else if (f.TableAlign == TableAlignment::Left) PutLine("<div align=\"left\">");
    else PutLine("<div align=\"center\">");
    m_out.Put("\t<table border=\"");
    m_out.Put(f.BorderSize);
    m_out.Put("\" cellpadding=\"");
    m_out.Put(f.CellPadding);
    m_out.Put("\" cellspacing=\"");
    m_out.Put(f.CellSpacing);
    m_out.Put("\"");
    // The colours are compared as bytes: "#abcdef" and "#ABCDEF" differ.
    if (f.LightBorderColor == f.DarkBorderColor) {
        m_out.Put(" bordercolor=\"");
        m_out.Put(f.DarkBorderColor);
        m_out.Put("\"");
    } else {
        m_out.Put(" bordercolorlight=\"");
        m_out.Put(f.LightBorderColor);
        m_out.Put("\" bordercolordark=\"");
        m_out.Put(f.DarkBorderColor);
        m_out.Put("\"");
    }
    if (f.CollapseBorders) m_out.Put(" style=\"border-collapse: collapse\"");
    m_out.Put(" bgcolor=\"");
    m_out.Put(f.TableBgColor);
    PutLine("\">");
}

void HtmlDocumentWriter::BeginRow() { PutLine("\t\t<tr>"); }

void HtmlDocumentWriter::CellWithoutBreaks(std::string_view text) {
    m_out.Put(IsNumericText(text) ? std::string_view("\t\t\t<td align=\"right\">")
                                  : std::string_view("\t\t\t<td align=\"left\">"));
    m_out.Put(text);
    PutLine("</td>");
}

void HtmlDocumentWriter::Cell(std::string_view text) {
    m_out.Put(IsNumericText(text) ? std::string_view("\t\t\t<td align=\"right\">")
                                  : std::string_view("\t\t\t<td align=\"left\">"));
    // An empty cell may have no storage at all, and memchr must not be given a null pointer.
    if (m_lineEnds == LineEnds::CrLf && !text.empty() &&
        (std::memchr(text.data(), '\n', text.size()) != nullptr || std::memchr(text.data(), '\r', text.size()) != nullptr)) {
        // The editor holds every line break as CR LF, also one inside a cell.
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r') {
                m_out.Put("\r\n");
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else if (c == '\n') {
                m_out.Put("\r\n");
            } else {
                m_out.Put(c);
            }
        }
    } else {
        m_out.Put(text);
    }
    PutLine("</td>");
}

void HtmlDocumentWriter::EndRow() { PutLine("\t\t</tr>"); }

void HtmlDocumentWriter::Tail() {
    PutLine("\t</table>");
    PutLine("</div>");
    PutLine("</body>");
    PutLine("</html>");
}

std::string BuildHtmlDocument(const CellTable& table, const TableFormat& format, LineEnds lineEnds) {
    std::string document;
    ByteSink sink(document);
    HtmlDocumentWriter writer(format, lineEnds, sink);
    writer.Head();
    for (int r = 0; r < table.RowCount; ++r) {
        writer.BeginRow();
        for (int c = 0; c < table.ColumnCount; ++c) writer.Cell(table.Cell(r, c));
        writer.EndRow();
    }
    writer.Tail();
    return document;
}

}  // namespace korvane
