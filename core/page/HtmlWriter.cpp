#include "core/page/HtmlWriter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text/Cp932.h"
#include "core/text/MarkupText.h"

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
    // None of the markup bytes is a trail byte of the code page, so the text can be read a
    // byte at a time whatever its characters. It is written through a pointer into room for the
    // longest form of every byte, made for a part of the text at a time, so that a long text
    // does not take six times its size at once.
    constexpr std::size_t kPart = std::size_t{1} << 16;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t stop = i + std::min(n - i, kPart);
        const std::size_t at = out.size();
        out.resize(at + (stop - i) * kMaxTextForm + 8);  // room for the last byte's eight
        char* w = out.data() + at;
        // Eight bytes a turn: a few per cent quicker on text dense with markup than one loop.
        for (; i + 8 <= stop; i += 8) {
            for (std::size_t k = 0; k < 8; ++k) w = PutAsText(w, p[i + k]);
        }
        for (; i < stop; ++i) w = PutAsText(w, p[i]);
        out.resize(static_cast<std::size_t>(w - out.data()));
    }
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
