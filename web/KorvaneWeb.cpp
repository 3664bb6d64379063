// The browser page's way into the core: plain C functions that the page's worker calls, one
// conversion at a time. A request is set option by option, with the converter's own option
// names and values, so that the page and korvane-convert describe a page alike.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/base/Limits.h"
#include "core/convert/CommandLineConversion.h"
#include "core/convert/ConversionInput.h"
#include "core/convert/Html5Conversion.h"
#include "core/intake/FileSignature.h"
#include "core/intake/TextSource.h"
#include "core/page/Html5Writer.h"
#include "core/page/PageWords.h"
#include "core/page/TableLayout.h"
#include "core/text/Cp932.h"
#include "web/PageMessages.h"

using namespace korvane;

namespace {

ConvertRequest g_request;
// As on the converter's command line, the HTML5 page's defaults are its own: the format and the
// charset found per input, and a head row unless --no-header.
bool g_formatGiven = false;
bool g_noHeader = false;
std::string g_message;  // the last failure's message, UTF-8
std::string g_text;     // the last text handed out

bool IsBoxSize(std::string_view v) {
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const int n = std::stoi(std::string(v));
    return n >= kMinBoxSize && n <= kMaxBoxSize;
}

int Finish(const Outcome& outcome) {
    g_message = SayOnPage(outcome);
    return static_cast<int>(outcome.failure);
}

}  // namespace

extern "C" {

// Starts a new request: the converter's defaults.
EMSCRIPTEN_KEEPALIVE void kv_reset() {
    g_request = ConvertRequest();
    g_formatGiven = false;
    g_noHeader = false;
}

// Sets the option `key` (the converter's long option, as "--format") to `value` ("" for a
// switch); 0, or 1 for a key or value the converter would refuse.
EMSCRIPTEN_KEEPALIVE int kv_set(const char* key, const char* value) {
    const std::string_view k = key, v = value;
    ConvertRequest& r = g_request;
    TableFormat& t = r.table;
    if (k == "--format") {
        g_formatGiven = true;
        return Pick(v, kFormatWords, r.format) ? 0 : 1;
    }
    if (k == "--charset") {
        r.charsetGiven = true;
        return Pick(v, kCharsetWords, r.charset) ? 0 : 1;
    }
    if (k == "--page") return PickPageKind(v, r.page) ? 0 : 1;
    if (k == "--page-charset") return Pick(v, kPageCharsetWords, r.pageCharset) ? 0 : 1;
    if (k == "--align") return Pick(v, kAlignmentWords, t.TableAlign) ? 0 : 1;
    std::string* color = k == "--page-bg"        ? &t.PageBgColor
                         : k == "--light-border" ? &t.LightBorderColor
                         : k == "--dark-border"  ? &t.DarkBorderColor
                         : k == "--table-bg"     ? &t.TableBgColor
                                                 : nullptr;
    if (color) {
        if (!IsColorWord(v)) return 1;
        *color = v;
        return 0;
    }
    std::string* size = k == "--border" ? &t.BorderSize : k == "--padding" ? &t.CellPadding
                      : k == "--spacing" ? &t.CellSpacing : nullptr;
    if (size) {
        if (!IsBoxSize(v)) return 1;
        *size = v;  // as written, as the format dialog keeps it
        return 0;
    }
    if (k == "--collapse") return t.CollapseBorders = true, 0;
    if (k == "--header") return g_noHeader = false, 0;
    if (k == "--no-header") return g_noHeader = true, 0;
    if (k == "--layout") {
        if (v != "auto" && v != "none") return 1;
        return r.html5.layout = v == "auto", 0;
    }
    if (k == "--header-rows") {
        // Decimal digits, as the converter reads a number: "08" is 8.
        if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string_view::npos) return 1;
        const int n = std::stoi(std::string(v));
        if (n > kMaxHeaderRows) return 1;
        r.html5.headerRows = n;
        return 0;
    }
    if (k == "--row-header") return r.html5.rowHeader = true, 0;
    if (k == "--no-dark") return r.html5.dark = false, 0;
    if (k == "--raw") return r.html5.raw = true, 0;
    if (k == "--fragment") return r.html5.fragment = true, 0;
    if (k == "--escape") return r.escape = true, 0;
    if (k == "--caption") return r.html5.caption = v, 0;
    if (k == "--title") return r.html5.title = v, 0;
    if (k == "--lang") return v.empty() ? 1 : (r.html5.lang = v, 0);
    return 1;
}

// Converts `input` (a file's name in the current folder, or "-" for standard input) into
// `output` with the request set: the Failure (0 for none); kv_message() then says why.
EMSCRIPTEN_KEEPALIVE int kv_convert(const char* input, const char* output) {
    if (PageKindOf(g_request.page).takesHtml5Options) {
        // The page for publishing reads any spreadsheet export without options, as the
        // converter's does; pasted cells too are read as --charset detect reads them.
        if (!g_formatGiven) g_request.format = InputFormat::Auto;
        if (!g_request.charsetGiven) {
            g_request.charset = Charset::Detect;
            g_request.charsetGiven = true;
        }
        g_request.html5.header = !g_noHeader;
    }
    g_request.inputPath = input;
    g_request.outputPath = output;
    if (g_request.inputPath != "-") {
        // Another kind of file (a workbook, an archive) is refused first, as the converter does.
        const Outcome refused = RefuseOtherFileInput(g_request.inputPath);
        if (!refused.ok()) return Finish(refused);
    }
    return Finish(ConvertToHtml(g_request));
}

// The last failure's message, UTF-8 (empty when none).
EMSCRIPTEN_KEEPALIVE const char* kv_message() { return g_message.c_str(); }

// How `input` is read under the HTML5 page's defaults (--charset detect, --format auto), as the
// converter opens it: the charset ("ANSI", "UTF-8" or "UNICODE"), a TAB, and the format's word
// ("quoted" or "quoted-tab"); empty when it cannot be read or is a file of another kind
// (kv_message() then says why).
EMSCRIPTEN_KEEPALIVE const char* kv_detect(const char* input) {
    ConvertRequest request;
    request.inputPath = input;
    request.charset = Charset::Detect;
    request.charsetGiven = true;
    request.format = InputFormat::Auto;
    request.page = PageKind::Html5;
    ConversionInput opened;
    // A workbook or an archive is said so at once, as the conversion would say it; the file is
    // opened once, for its first bytes and its text.
    Outcome outcome = opened.Classify(request);
    if (outcome.ok()) outcome = opened.Open(request);
    g_message = SayOnPage(outcome);
    g_text.clear();
    if (outcome.ok()) {
        g_text = CharsetName(opened.Source().DecidedCharset());
        g_text += '\t';
        g_text += WordOf(opened.Format(), kFormatWords);
    }
    return g_text.c_str();
}

// The style sheet of the request's look, for the HTML5 page's fragment.
EMSCRIPTEN_KEEPALIVE const char* kv_stylesheet() {
    g_text = Html5StyleSheet(g_request.table, {.page = false, .dark = g_request.html5.dark});
    return g_text.c_str();
}

// Writes the pasted text (`units` UTF-16 code units) to `path` in the code page, as the window's
// Import takes the clipboard's text; 0, or the errno of a failed write.
EMSCRIPTEN_KEEPALIVE int kv_paste(const char16_t* text, int units, const char* path) {
    const std::string bytes = EncodeFromEditor(std::u16string_view(text, static_cast<std::size_t>(units)));
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return errno;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            return err;
        }
        at += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// The Shift_JIS page `bytes` as UTF-16 for the code view, every byte kept (see DecodeForEditor):
// a buffer of `*units` code units that kv_free releases.
EMSCRIPTEN_KEEPALIVE char16_t* kv_decode(const char* bytes, int size, int* units) {
    const std::u16string text = DecodeForEditor(std::string_view(bytes, static_cast<std::size_t>(size)));
    auto* out = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    *units = static_cast<int>(text.size());
    return out;
}

// The code view's text back into the page's Shift_JIS bytes (see EncodeFromEditor): a buffer
// of `*size` bytes that kv_free releases.
EMSCRIPTEN_KEEPALIVE char* kv_encode(const char16_t* text, int units, int* size) {
    const std::string bytes = EncodeFromEditor(std::u16string_view(text, static_cast<std::size_t>(units)));
    auto* out = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, bytes.data(), bytes.size());
    *size = static_cast<int>(bytes.size());
    return out;
}

EMSCRIPTEN_KEEPALIVE void kv_free(void* buffer) { std::free(buffer); }

// Makes `path` the standard input, as a pipe into korvane-convert would be; 0 or the errno.
EMSCRIPTEN_KEEPALIVE int kv_stdin(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return errno;
    const int err = ::dup2(fd, 0) < 0 ? errno : 0;
    ::close(fd);
    return err;
}

}  // extern "C"
