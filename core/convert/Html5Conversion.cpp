#include "core/convert/Html5Conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>
#include <utility>

#include "core/convert/CommandLineConversion.h"
#include "core/intake/TextSource.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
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

struct CountingSink {
    void Field(int, int, std::string_view) {}
    void LineEnd(int, int) {}
};

// The page has none of the program's limits on lines, fields and the size of the text. A cell
// is held whole while it is split, so its length is bounded (in UTF-8 bytes): a conversion takes
// a few megabytes and at most the longest cell besides.
constexpr int kHtml5MaxFieldBytes = 16 << 20;
using PageSplitter = StreamSplitter<kHtml5MaxFieldBytes>;

// The message for a text the page cannot hold: the line (1 for the first) and the limit it passed.
std::string PageLimitMessage(SplitStatus status, int line) {
    switch (status) {
        case SplitStatus::TooManyRows:
            return Sjis("行が " + std::to_string(INT_MAX - 1) + " 行を超えているため処理できません。");
        case SplitStatus::TooManyColumns:
            return Sjis(std::to_string(line) + " 行目の列が " + std::to_string(INT_MAX - 1) + " 列を超えているため処理できません。");
        default:
            return Sjis(std::to_string(line) + " 行目のセルが 16 MiB (" + std::to_string(kHtml5MaxFieldBytes) +
                        " バイト) を超えているため処理できません。");
    }
}

// One pass over the UTF-8 text of `source` into `sink`: the read's outcome, or the split's
// failure.
template <class Sink>
Outcome Pass(TextSource& source, const ConvertRequest& request, Sink& sink, int& rows, int& columns) {
    rows = 0;
    columns = 0;
    Outcome begun = source.Begin(TextSource::Kind::Utf8, request.format == InputFormat::Csv);
    if (!begun.ok()) return begun;
    PageSplitter splitter(request.format);
    SplitStatus status = SplitStatus::Ok;
    for (;;) {
        std::string_view piece;
        Outcome read = source.Next(piece);
        if (!read.ok()) return read;
        if (piece.empty()) break;
        if (status == SplitStatus::Ok) status = splitter.Feed(piece, sink, rows, columns);
    }
    if (status == SplitStatus::Ok) status = splitter.Finish(sink, rows, columns);
    if (status != SplitStatus::Ok) return {Failure::Split, PageLimitMessage(status, rows + 1)};
    return {};
}

// Writes the page to `fd` with every line padded to `columns` fields (negative: the first
// line's, which `columns` then holds); `rows` and `widest` get the counts, `error` the errno of
// a failed write.
Outcome WritePage(TextSource& source, const ConvertRequest& request, const Html5Options& options, int fd, int& columns,
                  int& rows, int& widest, int& error) {
    ByteSink out(fd);
    Html5DocumentWriter writer(request.table, options, out);
    writer.Head();
    Html5Sink sink{writer, columns};
    Outcome read = Pass(source, request, sink, rows, widest);
    writer.Tail();
    if (!out.Flush() && error == 0) error = out.Error();
    columns = sink.columns;
    return read;
}

bool Rewritable(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Standard input, a pipe or a device is read whole first; a regular file a piece at a time.
Outcome OpenSource(const ConvertRequest& request, TextSource& source) {
    source.SetQuotedFormat(IsQuotedFormat(request.format));
    source.LiftSizeBound();
    struct stat st {};
    const bool stream = request.inputPath == "-" ||
                        (::stat(request.inputPath.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)));
    if (!stream) return source.OpenFile(request.inputPath, request.charset);
    SourceText text;
    Utf8Copy copy;
    copy.always = true;
    Outcome loaded = LoadConversionSource(request, text, &copy);
    if (loaded.ok()) source.Hold(std::move(text), std::move(copy.text));
    return loaded;
}

// A scratch file that holds a page for standard output until every pass over the input is over.
struct Spool {
    int fd;
    explicit Spool(bool wanted) : fd(wanted ? OpenScratchFile() : -1) {}
    ~Spool() {
        if (fd >= 0) ::close(fd);
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    int CopyTo(int to) const {
        if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
        std::string buffer(std::size_t{1} << 20, '\0');
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return 0;
            if (int err = WriteAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return err;
        }
    }
};

Outcome WriteFailed(int error) { return {Failure::Write, CannotCreateMessage("-", error)}; }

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
    Outcome loaded = OpenSource(request, source);
    if (!loaded.ok()) return loaded;

    AtomicFile file(request.outputPath);
    Outcome opened;
    if (!request.outputPath.empty()) opened = file.Open();
    const Spool spool(request.outputPath.empty() && source.FromFile());
    int target = spool.fd;
    if (!request.outputPath.empty()) target = opened.ok() && Rewritable(file.Fd()) ? file.Fd() : -1;
    int columns = -1, rows = 0, widest = 0, error = 0;
    if (target < 0) {
        // A target that cannot take a page back: the text is split once to count its columns
        // and find any failure, so that a failed conversion writes nothing.
        CountingSink counter;
        Outcome counted = Pass(source, request, counter, rows, columns);
        if (!counted.ok()) return counted;
        if (!opened.ok()) return opened;
        target = request.outputPath.empty() ? 1 : file.Fd();
    }
    const int expectedRows = rows, expectedColumns = columns;
    Outcome read = WritePage(source, request, options, target, columns, rows, widest, error);
    if (!read.ok()) return read;
    if (expectedColumns >= 0 && (rows != expectedRows || widest != expectedColumns)) return FailWith(Message::ChangedWhileRead);
    if (error == 0 && widest > columns) {
        // Lines were padded to the first line's width and a later one is wider: once more with
        // the widest.
        if (::ftruncate(target, 0) != 0 || ::lseek(target, 0, SEEK_SET) != 0) {
            error = errno;
        } else {
            int again = widest, rowsAgain = 0, widestAgain = 0;
            read = WritePage(source, request, options, target, again, rowsAgain, widestAgain, error);
            if (!read.ok()) return read;
            if (rowsAgain != rows || widestAgain != widest) return FailWith(Message::ChangedWhileRead);
        }
    }
    if (!request.outputPath.empty()) return file.Commit(error);
    if (target == spool.fd && error != 0) {
        // No room for the scratch file: the text has split whole, so the page goes out straight.
        error = 0;
        int again = widest, rowsAgain = 0, widestAgain = 0;
        read = WritePage(source, request, options, 1, again, rowsAgain, widestAgain, error);
        if (!read.ok()) return read;
        if (rowsAgain != rows || widestAgain != widest) return FailWith(Message::ChangedWhileRead);
    } else if (error == 0 && target == spool.fd) {
        error = spool.CopyTo(1);
    }
    if (error != 0) return WriteFailed(error);
    return {};
} catch (const std::bad_alloc&) {
    return {Failure::Memory, OutOfMemoryMessage()};
}

Outcome WriteHtml5StyleSheet(const std::string& path, const TableFormat& format) {
    return WriteFileAtomically(path, Html5StyleSheet(format));
}

}  // namespace korvane
