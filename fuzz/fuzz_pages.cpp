// Any bytes, read in any charset and split in any format, through every kind of page the
// converter writes: the UTF-8 copy of the text splits as the code page text does (the limits are
// counted on the one and the page is made of the other), a CR never matters, and each page is
// the one its cells make, whichever way it is written.
//
// The first byte chooses the format and the charset; the rest is the input file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "FuzzUtil.h"
#include "core/convert/CommandLineConversion.h"
#include "core/intake/FieldSplitter.h"
#include "core/page/ByteSink.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Blanks.h"
#include "core/text/Cp932.h"

using namespace korvane;
using namespace korvane::fuzz;

namespace {

struct Split : SplitLines {
    SplitStatus status = SplitStatus::Ok;
};

template <int MaxFieldBytes = kMaxFieldBytes>
Split SplitText(std::string_view text, InputFormat format) {
    Split s;
    s.status = SplitFields<MaxFieldBytes>(text, format, s, s.rows, s.columns);
    return s;
}

bool SameSplit(const Split& a, const Split& b) {
    return a.status == b.status && a.rows == b.rows && a.columns == b.columns && a.lines == b.lines;
}

// The page of the completed lines of `split`, every cell as `cell` makes it.
template <class CellText>
std::string PageOf(const Split& split, PageCharset charset, CellText cell) {
    std::string page;
    ByteSink sink(page);
    const TableFormat format = TableFormat::Defaults();
    HtmlDocumentWriter writer(format, LineEnds::CrLf, sink, charset);
    writer.Head();
    for (int r = 0; r < split.rows; ++r) {
        writer.BeginRow();
        const auto& fields = split.lines[static_cast<std::size_t>(r)];
        for (const std::string& f : fields) writer.Cell(cell(f));
        for (int c = static_cast<int>(fields.size()); c < split.columns; ++c) writer.Cell("");
        writer.EndRow();
    }
    writer.Tail();
    return page;
}

// Whether a quote in `cp` stands between a lead byte and a byte that could be its trail (CRs
// between aside, as every format drops them). In the quoted format text after a closing quote
// joins the field, and the quote is taken out: the Shift_JIS page then holds the two bytes side
// by side, which read as one character, while the UTF-8 copy reads the text as written, where the
// quote ends the lead byte as a byte of no character. Only there may the two pages differ.
bool QuotePartsABytePair(std::string_view cp) {
    const auto* p = reinterpret_cast<const unsigned char*>(cp.data());
    for (std::size_t i = 0; i + 2 < cp.size(); ++i) {
        if (!IsLeadByte(p[i]) || p[i + 1] != '"') continue;
        std::size_t j = i + 2;
        while (j < cp.size() && p[j] == '\r') ++j;
        if (j < cp.size() && IsTrailByte(p[j])) return true;
    }
    return false;
}

std::string AsText(std::string_view cell) {
    std::string out;
    AppendAsText(out, cell);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr InputFormat kFormats[] = {InputFormat::Csv, InputFormat::Tab, InputFormat::Quoted};
    static constexpr Charset kCharsets[] = {Charset::Ansi, Charset::Unicode, Charset::Auto, Charset::Utf8, Charset::Detect};
    const InputFormat format = kFormats[data[0] % 3];
    const Charset charset = kCharsets[data[0] / 3 % 5];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const ReadInput read = WriteAndRead(bytes, charset, format);
    const std::string& input = read.path;
    const std::string_view cp = read.text.View();
    const std::string_view u8 = read.utf8.View();
    FUZZ_CHECK(u8.ends_with('\n') && u8.find('\0') == std::string_view::npos);
    // The mark is dropped once: a second one is text, which a UTF-8 page shows as it is.
    FUZZ_CHECK(CleanUtf8(u8) == u8 || u8.starts_with("\xEF\xBB\xBF"));

    // The UTF-8 copy splits as the code page text does: the same lines and fields, each at most
    // four times its code page bytes and numeric alike.
    const Split split = SplitText(cp, format);
    const Split splitU8 = SplitText<kMaxUtf8FieldBytes>(u8, format);
    if (split.status == SplitStatus::Ok) {
        FUZZ_CHECK(splitU8.status == SplitStatus::Ok);
        FUZZ_CHECK(splitU8.rows == split.rows && splitU8.columns == split.columns);
        FUZZ_CHECK(splitU8.lines.size() == split.lines.size());
        for (std::size_t r = 0; r < split.lines.size(); ++r) {
            FUZZ_CHECK(splitU8.lines[r].size() == split.lines[r].size());
            for (std::size_t c = 0; c < split.lines[r].size(); ++c) {
                const std::string& a = split.lines[r][c];
                const std::string& b = splitU8.lines[r][c];
                FUZZ_CHECK(b.size() <= 4 * a.size());
                FUZZ_CHECK(IsNumericText(a) == IsNumericText(b));
            }
        }
    }

    // A CR never matters, wherever it stands, in every format.
    std::string withoutCr(cp);
    std::erase(withoutCr, '\r');
    FUZZ_CHECK(SameSplit(split, SplitText(withoutCr, format)));

    // Every page the converter writes is the one its cells make; a text over a limit writes none.
    const bool known = charset != Charset::Detect && charset != Charset::Auto;
    const bool utf8Input = charset == Charset::Utf8;
    ConvertRequest request;
    request.inputPath = input;
    request.format = format;
    request.charset = charset;
    request.outputPath = TempFolder() + "/page.html";
    std::string pages[2][2];
    for (PageCharset page : {PageCharset::ShiftJis, PageCharset::Utf8}) {
        for (bool escape : {false, true}) {
            request.pageCharset = page;
            request.escape = escape;
            WriteBytes(request.outputPath, "old");
            const Outcome outcome = ConvertToHtml(request);
            FUZZ_CHECK(outcome.ok() == (split.status == SplitStatus::Ok));
            const std::string written = ReadBytes(request.outputPath);
            if (!outcome.ok()) {
                FUZZ_CHECK(written == "old");
                continue;
            }
            pages[page == PageCharset::Utf8][escape] = written;
            if (page == PageCharset::Utf8) {
                FUZZ_CHECK(written == PageOf(splitU8, page, [&](std::string_view c) { return escape ? AsText(c) : std::string(c); }));
            } else if (!escape) {
                FUZZ_CHECK(written == PageOf(split, page, [](std::string_view c) { return std::string(c); }));
            } else if (known && !utf8Input) {
                FUZZ_CHECK(written == PageOf(split, page, AsText));
            } else if (utf8Input) {
                FUZZ_CHECK(written == PageOf(splitU8, page, [](std::string_view c) { return EncodeUtf8WithReferences(AsText(c)); }));
            }
        }
    }
    if (split.status != SplitStatus::Ok) return 0;

    // Shift_JIS input: the UTF-8 page is the Shift_JIS page read as Shift_JIS (which drops the
    // CRs of its line ends), unless a closing quote parts a pair of bytes (see QuotePartsABytePair).
    if (charset == Charset::Ansi && !(format == InputFormat::Quoted && QuotePartsABytePair(cp))) {
        std::string shown = Cp932ToUtf8(pages[0][0]);
        const std::string from = "charset=shift_jis", to = "charset=utf-8";
        shown.replace(shown.find(from), from.size(), to);
        std::string utf8Page = pages[1][0];
        std::erase(utf8Page, '\r');
        FUZZ_CHECK(shown == utf8Page);
    }
    // UTF-16 input gives the UTF-8 page that the same text gives as UTF-8, where both fit.
    if (charset == Charset::Unicode) {
        request.charset = Charset::Utf8;
        request.pageCharset = PageCharset::Utf8;
        request.escape = false;
        const std::string asUtf8 = Utf16LeToUtf8(bytes);
        WriteBytes(input, asUtf8);
        if (!asUtf8.starts_with("\xEF\xBB\xBF") && ConvertToHtml(request).ok()) {
            FUZZ_CHECK(ReadBytes(request.outputPath) == pages[1][0]);
        }
    }
    return 0;
}
