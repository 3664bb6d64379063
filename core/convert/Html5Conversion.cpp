#include "core/convert/Html5Conversion.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>

#include "core/convert/CommandLineConversion.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/ReadAhead.h"
#include "core/intake/TextSource.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/io/Spool.h"
#include "core/io/SystemError.h"
#include "core/page/Html5Writer.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

// Writes each line's cells as they are split, padding short lines to the column count; a
// negative count takes the first line's.
struct Html5Sink {
    Html5DocumentWriter& writer;
    int columns;
    void Field(int, int column, std::string_view text) {
        if (column == 0) writer.BeginRow();
        writer.Cell(text);
    }
    void LineEnd(int, int fields) {
        if (columns < 0) columns = fields;
        for (int c = fields; c < columns; ++c) writer.Cell({});
        writer.EndRow();
    }
};

// Counts, and finds the columns any line fills (for the layout's columns shown).
struct CountingSink {
    Html5Columns filled{INT32_MAX, -1};
    void Field(int, int column, std::string_view text) {
        if (text.empty()) return;
        filled.first = std::min(filled.first, column);
        filled.end = std::max(filled.end, column + 1);
    }
    void LineEnd(int, int) {}
};

// The page has none of the program's limits on lines, fields and the size of the text. A cell
// is held whole while it is split, so its length is bounded (in UTF-8 bytes): a conversion takes
// a few megabytes and at most the longest cell besides.
constexpr int kHtml5MaxFieldBytes = 16 << 20;
using PageSplitter = StreamSplitter<kHtml5MaxFieldBytes>;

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

// What a pass over the text found: the read's outcome (or the split's failure), and the lines
// and the fields of the widest line.
struct PassResult {
    Outcome read;
    int rows = 0;
    int columns = 0;
};

// One pass over the UTF-8 text of `source` into `sink`.
template <class Sink>
PassResult Pass(TextSource& source, const ConvertRequest& request, Sink& sink) {
    PassResult pass;
    // The text is read and decoded a piece ahead, on the second core.
    ReadAhead reader(source, TextSource::Kind::Utf8, request.format == InputFormat::Csv);
    pass.read = reader.Begun();
    if (!pass.read.ok()) return pass;
    PageSplitter splitter(request.format);
    SplitStatus status = SplitStatus::Ok;
    for (;;) {
        std::string_view piece;
        pass.read = reader.Next(piece);
        if (!pass.read.ok()) return pass;
        if (piece.empty()) break;
        if (status == SplitStatus::Ok) status = splitter.Feed(piece, sink, pass.rows, pass.columns);
    }
    if (status == SplitStatus::Ok) status = splitter.Finish(sink, pass.rows, pass.columns);
    if (status != SplitStatus::Ok) pass.read = PageLimitFailure(status, pass.rows + 1);
    return pass;
}

// A page written: its pass, the fields every line was padded to, and the errno of a failed
// write (0 when none).
struct PageResult {
    PassResult pass;
    int paddedTo = 0;
    int writeError = 0;
    bool showedAll = true;  // the layout showed every column filled (see ShowedAll)
    Html5Columns seen;      // the columns filled
};

// Writes the page to `fd` with every line padded to `padTo` fields (negative: the first line's);
// a `durable` file is written back as it goes (see ByteSink::WriteBackAsItGoes).
PageResult WritePage(TextSource& source, const ConvertRequest& request, const Html5Options& options, int fd, int padTo,
                     bool durable, Html5Columns show = {}) {
    ByteSink out(fd);
    if (durable) out.WriteBackAsItGoes();
    Html5DocumentWriter writer(request.table, options, out);
    if (show.end >= 0) writer.ShowColumns(show);
    writer.Head();
    Html5Sink sink{writer, padTo};
    PageResult page;
    page.pass = Pass(source, request, sink);
    writer.Tail();
    if (!out.Flush()) page.writeError = out.Error();
    page.paddedTo = sink.columns;
    page.showedAll = writer.ShowedAll();
    page.seen = writer.Seen();
    return page;
}

// Whether a page written again split as the one before it: otherwise the file changed between.
bool SameTable(const PassResult& again, const PassResult& before) {
    return again.rows == before.rows && again.columns == before.columns;
}

Outcome WriteFailed(int error) { return CannotCreate("-", error); }

}  // namespace

std::string Html5DefaultTitle(std::string_view inputPath) {
    std::string_view name = inputPath;
    if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    if (name.empty() || inputPath == "-") return "表";
    // "list.csv" -> "list"; a name that is all extension (".csv") stays whole.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

Outcome ConvertToHtml5(const ConvertRequest& request) try {
    Html5Options options = request.html5;
    if (options.title.empty()) options.title = Html5DefaultTitle(request.inputPath);

    TextSource source;
    source.LiftSizeBound();
    // A zero byte is a character no page may hold: U+FFFD, and the text goes on.
    source.ZeroBytesAreText();
    Outcome loaded = OpenConversionSource(request, source);
    if (!loaded.ok()) return loaded;

    AtomicFile file(request.outputPath, AtomicFile::PipeWithoutReader::Wait, request.turnWait);
    Outcome opened;
    if (!request.outputPath.empty()) opened = file.Open();
    const Spool spool(request.outputPath.empty() && source.FromFile());
    int target = RewritableTarget(request, file, opened, spool);
    PassResult counted;
    int padTo = -1;
    Html5Columns show;
    if (target < 0) {
        // A target that cannot take a page back: the text is split once to count its columns
        // and find any failure, so that a failed conversion writes nothing.
        CountingSink counter;
        counted = Pass(source, request, counter);
        if (!counted.read.ok()) return counted.read;
        if (!opened.ok()) return opened;
        target = request.outputPath.empty() ? 1 : file.Fd();
        padTo = counted.columns;
        if (counter.filled.end >= 0) show = counter.filled;
        else show = {0, 0};
    }
    const PageResult page = WritePage(source, request, options, target, padTo, target == file.Fd(), show);
    if (!page.pass.read.ok()) return page.pass.read;
    // The count found every column filled; a row filling another was written after it.
    if (padTo >= 0 && (!SameTable(page.pass, counted) || !page.showedAll)) return FailWith(Message::ChangedWhileRead);
    int error = page.writeError;
    if (error == 0 && (page.pass.columns > page.paddedTo || !page.showedAll)) {
        // Lines were padded to the first line's width and a later one is wider, or a later line
        // filled a column the first lines left empty: once more with the widest, showing every
        // column filled.
        if (::ftruncate(target, 0) != 0 || ::lseek(target, 0, SEEK_SET) != 0) {
            error = errno;
        } else {
            const PageResult again = WritePage(source, request, options, target, page.pass.columns, target == file.Fd(),
                                               page.showedAll ? Html5Columns{} : page.seen);
            if (!again.pass.read.ok()) return again.pass.read;
            if (!SameTable(again.pass, page.pass) || !again.showedAll) return FailWith(Message::ChangedWhileRead);
            error = again.writeError;
        }
    }
    if (!request.outputPath.empty()) return file.Commit(error);
    if (target == spool.fd && error != 0) {
        // No room for the scratch file: the text has split whole, so the page goes out straight.
        const PageResult again = WritePage(source, request, options, 1, page.pass.columns, false,
                                           page.showedAll ? Html5Columns{} : page.seen);
        if (!again.pass.read.ok()) return again.pass.read;
        if (!SameTable(again.pass, page.pass) || !again.showedAll) return FailWith(Message::ChangedWhileRead);
        error = again.writeError;
    } else if (error == 0 && target == spool.fd) {
        error = spool.CopyTo(1);
    }
    if (error != 0) return WriteFailed(error);
    return {};
} catch (const std::bad_alloc&) {
    return OutOfMemory();
}

Outcome WriteHtml5StyleSheet(const std::string& path, const TableFormat& format, bool dark) {
    return WriteFileAtomically(path, Html5StyleSheet(format, {.page = false, .dark = dark}));
}

}  // namespace korvane
