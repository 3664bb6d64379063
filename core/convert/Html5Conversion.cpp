#include "core/convert/Html5Conversion.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "core/convert/PagePasses.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/ReadAhead.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/page/Html5Rows.h"
#include "core/page/Html5Writer.h"
#include "core/text/Blanks.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

// The page has none of the program's limits on lines, fields and the size of the text. A cell
// is held whole while it is split, so its length is bounded (in UTF-8 bytes): a conversion takes
// a few megabytes and at most the longest cell besides.
constexpr int kHtml5MaxFieldBytes = 16 << 20;

// The failure of a text the page cannot hold: the line (1 for the first) and the limit it passed.
Outcome PageLimitFailure(SplitStatus status, int line) {
    using P = MessagePiece;
    switch (status) {
        case SplitStatus::TooManyRows: return FailWith(Message::PageTooManyLines, {P::Number(INT_MAX - 1)});
        case SplitStatus::TooManyColumns:
            return FailWith(Message::PageTooManyColumns, {P::Number(line), P::Number(INT_MAX - 1)});
        default: return FailWith(Message::PageCellTooLong, {P::Number(line), P::Number(kHtml5MaxFieldBytes)});
    }
}

// A check's sink: counts, and finds the columns any line fills (for the layout's columns shown).
struct FilledColumnsSink {
    ShownColumns filled{INT32_MAX, -1};
    void Field(int, int column, std::string_view text) {
        if (text.empty()) return;
        filled.first = std::min(filled.first, column);
        filled.end = std::max(filled.end, column + 1);
    }
    void LineEnd(int, int) {}
};

// One pass over the UTF-8 text of `source` into `sink`; a text the page cannot hold fails in
// `read`.
template <class Sink>
PassResult Pass(TextSource& source, Sink& sink) {
    PassResult pass;
    // The text is read and decoded a piece ahead, on the second core.
    ReadAhead reader(source, TextSource::Kind::Utf8, source.DecidedFormat() == InputFormat::Csv);
    pass.read = reader.Begun();
    if (!pass.read.ok()) return pass;
    pass = SplitPieces<kHtml5MaxFieldBytes>(reader, source.DecidedFormat(), sink);
    if (pass.read.ok() && pass.split != SplitStatus::Ok) pass.read = PageLimitFailure(pass.split, pass.rows + 1);
    pass.split = SplitStatus::Ok;
    return pass;
}

}  // namespace

std::string Html5DefaultTitle(std::string_view inputPath) {
    std::string_view name = inputPath;
    if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    // "list.csv" -> "list"; a name that is all extension (".csv") stays whole.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    // A name of blanks only (" .csv") would give a title of no text.
    if (TrimBlanks(name).empty() || inputPath == "-") return "表";
    return std::string(name);
}

Outcome ConvertToHtml5(const ConvertRequest& request, TextSource& source) {
    Html5Options options = request.html5;
    if (options.title.empty()) options.title = Html5DefaultTitle(request.inputPath);
    // Excel writes the yen sign of its currency format as the byte 0x5C in Shift_JIS.
    options.yenBackslash = source.DecidedCharset() == Charset::Ansi;
    // Every pass, of the page or of a check, is one Pass into a sink.
    auto pass = [&](auto& sink) { return Pass(source, sink); };
    auto writer = [&](ByteSink& out, ShownColumns shown) {
        Html5DocumentWriter page(request.table, options, out);
        if (shown.end >= 0) page.ShowColumns({shown.first, shown.end});
        return page;
    };
    auto rows = [&](Html5DocumentWriter& page, int padTo) {
        Html5Rows sink{{page}, padTo};
        PageResult written;
        written.pass = pass(sink);
        written.paddedTo = sink.columnCount;
        return written;
    };
    // With the layout, the columns the page showed and those its rows filled.
    auto ended = [](Html5DocumentWriter& page, PageResult& written) {
        written.showedAll = page.ShowedAll();
        written.seen = {page.Seen().first, page.Seen().end};
    };
    auto check = [&] {
        FilledColumnsSink counter;
        PassResult checked = pass(counter);
        checked.filled = counter.filled;
        return checked;
    };
    // The style sheet, where one is asked for, is written beside the page.
    const bool withSheet = !request.stylesheetPath.empty();
    const std::string sheet =
        withSheet ? Html5StyleSheet(request.table, {.page = false, .dark = request.html5.dark}) : std::string();
    const Companion companion{request.stylesheetPath, sheet};
    return WritePageWhereAsked(request, source.FromFile(), writer, rows, ended, check, nullptr,
                               withSheet ? &companion : nullptr);
}

Outcome WriteHtml5StyleSheet(const std::string& path, const TableFormat& format, bool dark, const TurnWait& turn) {
    AtomicFile file(path, AtomicFile::PipeWithoutReader::Wait, turn);
    if (Outcome opened = file.Open(); !opened.ok()) return opened;
    return file.Commit(WriteAll(file.Fd(), Html5StyleSheet(format, {.page = false, .dark = dark})));
}

}  // namespace korvane
