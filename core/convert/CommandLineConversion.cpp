#include "core/convert/CommandLineConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <new>

#include "core/convert/Html5Conversion.h"
#include "core/intake/CharsetDetect.h"
#include "core/intake/TextSource.h"
#include "core/io/SystemError.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

struct CountingSink {
    void Field(int, int, std::string_view) {}
    void LineEnd(int, int) {}
};

// Writes each line's cells as they are split, padding short lines to the column count.
// A negative column count takes the first line's.
struct StreamingSink {
    HtmlDocumentWriter& writer;
    int columnCount;
    bool breaksPossible;  // only quoted fields can hold a line break
    void Field(int, int column, std::string_view text) {
        if (column == 0) writer.BeginRow();
        if (breaksPossible) writer.Cell(text);
        else writer.CellWithoutBreaks(text);
    }
    void LineEnd(int, int fields) {
        if (columnCount < 0) columnCount = fields;
        for (int c = fields; c < columnCount; ++c) writer.CellWithoutBreaks({});
        writer.EndRow();
    }
};

// Reads the text of `kind` from `source` into `sink`, split in `format`. The outcome is the
// read's; `status` gets the split's. After a failed split the code page text is still read to its
// end: a text too large to convert is said first, as when it was read whole before the split.
template <int MaxFieldBytes, class Sink>
Outcome SplitPass(TextSource& source, TextSource::Kind kind, InputFormat format, Sink& sink, int& rows, int& columns,
                  SplitStatus& status) {
    status = SplitStatus::Ok;
    Outcome begun = source.Begin(kind, format == InputFormat::Csv);
    if (!begun.ok()) return begun;
    StreamSplitter<MaxFieldBytes> splitter(format);
    for (;;) {
        std::string_view piece;
        Outcome read = source.Next(piece);
        if (!read.ok()) return read;
        if (piece.empty()) break;
        if (status == SplitStatus::Ok) status = splitter.Feed(piece, sink, rows, columns);
        else if (kind != TextSource::Kind::CodePage) break;
    }
    if (status == SplitStatus::Ok) status = splitter.Finish(sink, rows, columns);
    return {};
}

// Writes the page of the source's text to `fd`, every line padded to `columns` fields (negative:
// the first line's count, which `columns` then holds). `rows` and `widest` get the counts,
// `error` the errno of a failed write.
Outcome WritePage(TextSource& source, const ConvertRequest& request, int fd, int& columns, int& rows, int& widest,
                  int& error, SplitStatus& status) {
    ByteSink out(fd);
    HtmlDocumentWriter writer(request.table, LineEnds::CrLf, out);
    writer.Head();
    StreamingSink sink{writer, columns, IsQuotedFormat(request.format)};
    rows = 0;
    widest = 0;
    Outcome read = SplitPass<kMaxFieldBytes>(source, TextSource::Kind::CodePage, request.format, sink, rows, widest, status);
    writer.Tail();
    if (!out.Flush() && error == 0) error = out.Error();
    columns = sink.columnCount;
    return read;
}

// The text of a file read twice does not split alike: it has changed in between.
Outcome ChangedWhileRead() { return FailWith(Message::ChangedWhileRead); }

// A pass that only checks the limits, the text split into a counter: the table's `rows` and
// `columns`, or the reading or split failure.
Outcome CheckLimits(TextSource& source, const ConvertRequest& request, int& rows, int& columns) {
    CountingSink counter;
    SplitStatus status = SplitStatus::Ok;
    Outcome read = SplitPass<kMaxFieldBytes>(source, TextSource::Kind::CodePage, request.format, counter, rows, columns, status);
    if (!read.ok()) return read;
    if (status != SplitStatus::Ok) return {Failure::Split, SplitFailureMessage(status, Sjis(request.inputPath))};
    return {};
}

// Writes each line's cells as the page options say: as text when escaping, and UTF-8 cells of
// a Shift_JIS page in the code page, with a reference for every character it lacks.
struct ConvertingSink {
    HtmlDocumentWriter& writer;
    int columnCount;
    bool escape;
    bool encode;
    std::string buffer;
    std::string encoded;
    void Field(int, int column, std::string_view text) {
        if (column == 0) writer.BeginRow();
        if (escape) {
            buffer.clear();
            AppendAsText(buffer, text);
            text = buffer;
        }
        if (encode) {
            encoded = EncodeUtf8WithReferences(text);
            text = encoded;
        }
        writer.Cell(text);
    }
    void LineEnd(int, int fields) {
        for (int c = fields; c < columnCount; ++c) writer.CellWithoutBreaks({});
        writer.EndRow();
    }
};

// A page file that can be emptied and written again: a regular file (or one in memory).
bool Rewritable(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Outcome LoadConversionSource(const ConvertRequest& request, SourceText& source, Utf8Copy* copy) {
    if (request.inputPath == "-") {
        // Without a charset standard input is taken as the clipboard's text is: bytes up to the
        // first NUL, which is what reading it as ANSI gives. Either way the read is bounded.
        return ReadSourceStream(0, request.charsetGiven ? request.charset : Charset::Ansi, source, copy);
    }
    // A pipe or a device named by its path (/dev/stdin, <(cmd), /dev/null) is read as standard
    // input is, within the same bound. Only the window refuses them: it would wait on them. With
    // a bound on the wait, opening does not wait for a pipe's writer either: the reads do, each
    // no longer than the bound.
    struct stat st {};
    if (::stat(request.inputPath.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        const bool bounded = request.pipeWaitSeconds >= 0;
        const int fd = ::open(request.inputPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (bounded ? O_NONBLOCK : 0));
        if (fd < 0) return {Failure::Read, OpenErrorMessage(errno), request.inputPath, errno};
        Outcome read = ReadSourceStream(fd, request.charset, source, copy, bounded ? request.pipeWaitSeconds * 1000 : -1);
        ::close(fd);
        return read;
    }
    return ReadSourceFile(request.inputPath, request.charset, source, copy);
}

namespace {

// The source of a run: a regular file is read in pieces, as often as the run needs; standard
// input, a pipe or a device is read whole first (with its UTF-8 copy where `withCopy`).
Outcome OpenConversionSource(const ConvertRequest& request, TextSource& source, bool withCopy) {
    source.SetQuotedFormat(IsQuotedFormat(request.format));
    struct stat st {};
    const bool stream = request.inputPath == "-" ||
                        (::stat(request.inputPath.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)));
    if (!stream) return source.OpenFile(request.inputPath, request.charset);
    SourceText text;
    Utf8Copy copy;
    copy.always = request.pageCharset == PageCharset::Utf8;
    Outcome loaded = LoadConversionSource(request, text, withCopy ? &copy : nullptr);
    if (loaded.ok()) source.Hold(std::move(text), std::move(copy.text));
    return loaded;
}

// A page for standard output from a file first goes to a scratch file: standard output cannot
// take a page back, and the file is checked for changes only as a pass over it ends. Closed
// when it goes; -1 where no scratch file can be made (the page then goes out directly).
struct Spool {
    int fd = -1;
    explicit Spool(bool wanted) : fd(wanted ? OpenScratchFile() : -1) {}
    ~Spool() {
        if (fd >= 0) ::close(fd);
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    // Copies the page it holds to `to`; 0 or the errno of a failed read or write.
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

// A page other than the window's: the limits are checked on the code page text first, then the
// page is written from the text that carries what the page needs (see ConvertRequest).
Outcome ConvertWithPageOptions(const ConvertRequest& request) {
    TextSource source;
    Outcome loaded = OpenConversionSource(request, source, true);
    if (!loaded.ok()) return loaded;

    int rows = 0, columns = 0;
    Outcome limits = CheckLimits(source, request, rows, columns);
    if (!limits.ok()) return limits;
    // The UTF-8 copy, where there is one, is what the page is made of. Shift_JIS text is read
    // as the splitter reads it: in the CSV format a TAB is dropped and can join two bytes.
    const bool fromCopy = request.pageCharset == PageCharset::Utf8 || source.ReadAsUtf8();

    AtomicFile file(request.outputPath);
    if (!request.outputPath.empty()) {
        Outcome opened = file.Open();
        if (!opened.ok()) return opened;
    }
    const Spool spool(request.outputPath.empty() && source.FromFile());
    // Writes the page to `fd`: the outcome of the read, and `error` the errno of a failed write.
    auto writePage = [&](int fd, int& error) -> Outcome {
        ByteSink out(fd);
        HtmlDocumentWriter writer(request.table, LineEnds::CrLf, out, request.pageCharset);
        writer.Head();
        ConvertingSink sink{writer, columns, request.escape,
                            fromCopy && request.pageCharset == PageCharset::ShiftJis, {}, {}};
        int pageRows = 0, pageColumns = 0;
        SplitStatus status = SplitStatus::Ok;
        Outcome read = SplitPass<kMaxUtf8FieldBytes>(source, fromCopy ? TextSource::Kind::Utf8 : TextSource::Kind::CodePage,
                                                     request.format, sink, pageRows, pageColumns, status);
        writer.Tail();
        error = out.Flush() ? 0 : out.Error();
        if (!read.ok()) return read;
        // Both texts split alike; should they not, the page is not written.
        if (status != SplitStatus::Ok || pageRows != rows || pageColumns != columns) {
            return {Failure::Split, SplitFailureMessage(SplitStatus::FieldTooLong, Sjis(request.inputPath))};
        }
        return {};
    };
    int error = 0;
    if (spool.fd >= 0) {
        Outcome read = writePage(spool.fd, error);
        if (!read.ok()) return read;
        if (error == 0) error = spool.CopyTo(1);
        else read = writePage(1, error);  // no room for the scratch file: straight out, as before
        if (!read.ok()) return read;
        if (error != 0) return {Failure::Write, CannotCreateMessage("-", error)};
        return {};
    }
    Outcome read = writePage(request.outputPath.empty() ? 1 : file.Fd(), error);
    if (!read.ok()) return read;
    if (!request.outputPath.empty()) return file.Commit(error);
    if (error != 0) return {Failure::Write, CannotCreateMessage("-", error)};
    return {};
}

}  // namespace

Outcome ConvertToHtml(const ConvertRequest& request) try {
    if (request.page == PageKind::Html5) return ConvertToHtml5(request);
    if (request.pageCharset != PageCharset::ShiftJis || request.escape) return ConvertWithPageOptions(request);
    TextSource source;
    Outcome loaded = OpenConversionSource(request, source, false);
    if (!loaded.ok()) return loaded;

    AtomicFile file(request.outputPath);
    Outcome opened;
    if (!request.outputPath.empty()) opened = file.Open();
    const Spool spool(request.outputPath.empty() && source.FromFile());
    int target = spool.fd;
    if (!request.outputPath.empty()) target = opened.ok() && Rewritable(file.Fd()) ? file.Fd() : -1;
    if (target >= 0) {
        // One pass: the page is written as the text is split, into a file that is withdrawn
        // when a limit is hit. Lines are padded to the first line's width; should a later line
        // be wider, the page is written once more with the width of the widest.
        int columns = -1, rows = 0, widest = 0, error = 0;
        SplitStatus status = SplitStatus::Ok;
        Outcome read = WritePage(source, request, target, columns, rows, widest, error, status);
        if (!read.ok()) return read;
        if (status != SplitStatus::Ok) return {Failure::Split, SplitFailureMessage(status, Sjis(request.inputPath))};
        if (error == 0 && widest > columns) {
            if (::ftruncate(target, 0) != 0 || ::lseek(target, 0, SEEK_SET) != 0) {
                error = errno;
            } else {
                int again = widest, rowsAgain = 0, widestAgain = 0;
                read = WritePage(source, request, target, again, rowsAgain, widestAgain, error, status);
                if (!read.ok()) return read;
                if (status != SplitStatus::Ok || rowsAgain != rows || widestAgain != widest) return ChangedWhileRead();
            }
        }
        if (!request.outputPath.empty()) return file.Commit(error);
        // Every pass is over and found the file unchanged: the page may go out.
        if (error == 0) {
            error = spool.CopyTo(1);
            if (error != 0) return {Failure::Write, CannotCreateMessage("-", error)};
            return {};
        }
        // No room for the scratch file: the page goes out straight, after a pass of its own
        // that checks the limits, as below.
    }

    // Standard output, a device or a pipe cannot take a page back: the limits are checked in a
    // pass of their own first, so that a failure writes nothing at all.
    int rows = 0, columns = 0;
    Outcome limits = CheckLimits(source, request, rows, columns);
    if (!limits.ok()) return limits;
    SplitStatus status = SplitStatus::Ok;
    // A page that cannot be written is said after the text's own failure, as before.
    if (!opened.ok()) return opened;

    const int fd = request.outputPath.empty() ? 1 : file.Fd();
    int error = 0, pageRows = 0, widest = 0;
    Outcome read = WritePage(source, request, fd, columns, pageRows, widest, error, status);
    if (!read.ok()) return read;
    if (status != SplitStatus::Ok || pageRows != rows || widest != columns) return ChangedWhileRead();
    if (!request.outputPath.empty()) return file.Commit(error);
    if (error != 0) return {Failure::Write, CannotCreateMessage("-", error)};
    return {};
} catch (const std::bad_alloc&) {
    // Unwinding has freed the run's memory and removed its unfinished page.
    return {Failure::Memory, OutOfMemoryMessage()};
}

}  // namespace korvane
