#include "core/page/PreviewNotice.h"

#include <cstdio>

#include "core/text/Cp932.h"

namespace korvane {

namespace {

// "41.6 MB" for the page's size.
std::string SizeText(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// The position just after the line that holds `what` at or after `from`, or npos.
std::size_t AfterLineOf(std::string_view page, std::string_view what, std::size_t from = 0) {
    std::size_t at = page.find(what, from);
    if (at == std::string_view::npos) return at;
    std::size_t eol = page.find('\n', at);
    return eol == std::string_view::npos ? page.size() : eol + 1;
}

}  // namespace

std::string BuildPreviewNotice(std::string_view page, PreviewNoticeReason reason, std::size_t rows) {
    const std::string count = std::to_string(rows);
    const std::string lead = reason == PreviewNoticeReason::TooLarge
                                 ? "このページは大きすぎるため（" + SizeText(page.size()) + "）、プレビューには最初の" + count +
                                       "行だけを表示しています。"
                                 : "プレビューの表示処理が途中で終了したため（ページの大きさ " + SizeText(page.size()) +
                                       "）、最初の" + count + "行だけを表示しています。";
    const std::string notice = Sjis("<p style=\"background:#FFF3C0;color:#000000;border:1px solid #C0A000;padding:6px\">" +
                                    lead + "HTMLコードの表示と保存には全ての行が含まれます。</p>\r\n");

    // Head and body start as the page has them; without a body tag, the notice alone.
    std::size_t bodyEnd = AfterLineOf(page, "<body");
    if (bodyEnd == std::string_view::npos)
        return Sjis("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">\r\n</head>\r\n<body>\r\n") +
               notice + "</body>\r\n</html>\r\n";
    std::string out(page.substr(0, bodyEnd));
    out += notice;

    // The rows up to the end of row `rows`, then the page's own end from its table's end tag.
    std::size_t cut = bodyEnd;
    for (std::size_t r = 0; r < rows; ++r) {
        std::size_t next = AfterLineOf(page, "</tr>", cut);
        if (next == std::string_view::npos) break;
        cut = next;
    }
    const std::size_t tableEnd = page.rfind("</table>");
    if (tableEnd == std::string_view::npos || tableEnd < cut) {
        out.append(page.substr(bodyEnd, cut - bodyEnd));
        out += "</body>\r\n</html>\r\n";
        return out;
    }
    const std::size_t tailStart = page.rfind('\n', tableEnd);
    out.append(page.substr(bodyEnd, cut - bodyEnd));
    out.append(page.substr(tailStart == std::string_view::npos ? tableEnd : tailStart + 1));
    return out;
}

}  // namespace korvane
