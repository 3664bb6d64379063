#include "core/convert/CommandLineConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <new>

#include "core/convert/Html5Conversion.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/TextSource.h"
#include "core/io/SystemError.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/io/Spool.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"
#include "core/text/Utf8.h"
#include "core/text/kernels/ByteRuns.h"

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

// What a pass over the text found: the read's outcome, the split's status, and the lines and
// the fields of the widest line.
struct PassResult {
    Outcome read;
    SplitStatus split = SplitStatus::Ok;
    int rows = 0;
    int columns = 0;
};

// The split failure of `status` in the request's input.
Outcome SplitFailed(const ConvertRequest& request, SplitStatus status) {
    return SplitFailure(status, MessagePiece::Name(request.inputPath));
}

// Reads the text of `kind` from `source` into `sink`, split in `format`. After a failed split
// a text whose size is counted (the code page text, or a copy counted as it) is still read to
// its end: a text too large to convert is said first, as when it was read whole before the split.
template <int MaxFieldBytes, class Sink>
PassResult SplitPass(TextSource& source, TextSource::Kind kind, InputFormat format, Sink& sink,
                     bool counted = true) {
    PassResult pass;
    pass.read = source.Begin(kind, format == InputFormat::Csv);
    if (!pass.read.ok()) return pass;
    StreamSplitter<MaxFieldBytes> splitter(format);
    for (;;) {
        std::string_view piece;
        pass.read = source.Next(piece);
        if (!pass.read.ok()) return pass;
        if (piece.empty()) break;
        if (pass.split == SplitStatus::Ok) pass.split = splitter.Feed(piece, sink, pass.rows, pass.columns);
        else if (!counted) break;
    }
    if (pass.split == SplitStatus::Ok) pass.split = splitter.Finish(sink, pass.rows, pass.columns);
    return pass;
}

// A page written: its pass, the fields every line was padded to, and the errno of a failed
// write (0 when none).
struct PageResult {
    PassResult pass;
    int paddedTo = 0;
    int writeError = 0;
};

// Writes each line's cells as the page options say: as text when escaping, and UTF-8 cells of
// a Shift_JIS page in the code page, with a reference for every character it lacks.
struct ConvertingSink {
    HtmlDocumentWriter& writer;
    int columnCount;
    bool escape;
    bool encode;
    bool breaksPossible;  // only quoted fields can hold a line break
    std::string buffer;
    void Field(int, int column, std::string_view text) {
        if (column == 0) writer.BeginRow();
        if (StaysAsItIs(text)) {
            if (breaksPossible) writer.Cell(text);
            else writer.CellWithoutBreaks(text);
            return;
        }
        // ASCII is the same in the code page: a cell without other bytes only has its markup
        // written as text.
        const bool toEncode = encode && !WithinAscii(text);
        auto write = [&](std::string& out) {
            if (toEncode) AppendUtf8WithReferences(text, out, escape);
            else AppendAsText(out, text);
        };
        // A cell with a line break has it written as the page's line end, from a text of its own.
        if (breaksPossible && std::memchr(text.data(), '\n', text.size()) != nullptr) {
            buffer.clear();
            write(buffer);
            writer.Cell(buffer);
            return;
        }
        // Else the cell is written straight into the page. It has a byte outside ASCII or a
        // markup byte, which no number has: it reads as no number, before as after.
        if (toEncode) writer.LeftCellWithoutBreaks(write);
        else writer.LeftCellAsText(text);
    }
    // Whether the cell is written as it stands: no byte outside ASCII to encode, and no markup
    // byte to escape. Most cells of a spreadsheet are.
    bool StaysAsItIs(std::string_view text) const { return !kernels::HasHighOrMarkup(text, encode, escape); }
    static bool WithinAscii(std::string_view text) { return !kernels::HasHighOrMarkup(text, true, false); }
    void LineEnd(int, int fields) {
        if (columnCount < 0) columnCount = fields;
        for (int c = fields; c < columnCount; ++c) writer.CellWithoutBreaks({});
        writer.EndRow();
    }
};

// Writes the window's page of the source's code page text to `fd`, its cells as text with
// --escape, every line padded to `padTo` fields (negative: the first line's count); a `durable`
// file is written back as it goes (see ByteSink::WriteBackAsItGoes).
PageResult WritePage(TextSource& source, const ConvertRequest& request, int fd, int padTo, bool durable) {
    ByteSink out(fd);
    if (durable) out.WriteBackAsItGoes();
    HtmlDocumentWriter writer(request.table, LineEnds::CrLf, out, request.pageCharset);
    writer.Head();
    PageResult page;
    auto pass = [&](auto& sink) {
        page.pass = SplitPass<kMaxFieldBytes>(source, TextSource::Kind::CodePage, request.format, sink);
        page.paddedTo = sink.columnCount;
    };
    if (request.escape) {
        ConvertingSink sink{writer, padTo, true, false, IsQuotedFormat(request.format), {}};
        pass(sink);
    } else {
        StreamingSink sink{writer, padTo, IsQuotedFormat(request.format)};
        pass(sink);
    }
    writer.Tail();
    if (!out.Flush()) page.writeError = out.Error();
    return page;
}

// The text of a file read twice does not split alike: it has changed in between.
Outcome ChangedWhileRead() { return FailWith(Message::ChangedWhileRead); }

// A pass that only checks the limits, the text split into a counter: the table's size, and the
// reading or split failure in `read`.
PassResult CheckLimits(TextSource& source, const ConvertRequest& request) {
    CountingSink counter;
    PassResult pass = SplitPass<kMaxFieldBytes>(source, TextSource::Kind::CodePage, request.format, counter);
    if (pass.read.ok() && pass.split != SplitStatus::Ok) pass.read = SplitFailed(request, pass.split);
    return pass;
}

// Writes a page where the request sends it: in one pass into a file or a scratch file, else after
// a pass that checks the limits. `write(fd, padTo, durable)` writes the page (a PageResult, as WritePage
// does) and `check()` splits the text into a counter (a PassResult whose read holds any failure,
// as CheckLimits gives).
template <class Write, class Check>
Outcome ConvertInOnePass(const ConvertRequest& request, TextSource& source, Write write, Check check) {
    AtomicFile file(request.outputPath, AtomicFile::PipeWithoutReader::Wait, request.turnWait);
    Outcome opened;
    if (!request.outputPath.empty()) opened = file.Open();
    const Spool spool(request.outputPath.empty() && source.FromFile());
    const int target = RewritableTarget(request, file, opened, spool);
    if (target >= 0) {
        // One pass: the page is written as the text is split, into a file that is withdrawn
        // when a limit is hit. Lines are padded to the first line's width; should a later line
        // be wider, the page is written once more with the width of the widest.
        const bool durable = target == file.Fd();
        const PageResult first = write(target, -1, durable);
        if (!first.pass.read.ok()) return first.pass.read;
        if (first.pass.split != SplitStatus::Ok) return SplitFailed(request, first.pass.split);
        int error = first.writeError;
        if (error == 0 && first.pass.columns > first.paddedTo) {
            if (::ftruncate(target, 0) != 0 || ::lseek(target, 0, SEEK_SET) != 0) {
                error = errno;
            } else {
                const PageResult again = write(target, first.pass.columns, durable);
                if (!again.pass.read.ok()) return again.pass.read;
                if (again.pass.split != SplitStatus::Ok || again.pass.rows != first.pass.rows ||
                    again.pass.columns != first.pass.columns)
                    return ChangedWhileRead();
                error = again.writeError;
            }
        }
        if (!request.outputPath.empty()) return file.Commit(error);
        // Every pass is over and found the file unchanged: the page may go out.
        if (error == 0) {
            error = spool.CopyTo(1);
            if (error != 0) return CannotCreate("-", error);
            return {};
        }
        // No room for the scratch file: the page goes out straight, after a pass of its own
        // that checks the limits, as below.
    }

    // Standard output, a device or a pipe cannot take a page back: the limits are checked in a
    // pass of their own first, so that a failure writes nothing at all.
    const PassResult limits = check();
    if (!limits.read.ok()) return limits.read;
    // A page that cannot be written is said after the text's own failure, as before.
    if (!opened.ok()) return opened;

    const PageResult page =
        write(request.outputPath.empty() ? 1 : file.Fd(), limits.columns, !request.outputPath.empty());
    if (!page.pass.read.ok()) return page.pass.read;
    if (page.pass.split != SplitStatus::Ok || page.pass.rows != limits.rows || page.pass.columns != limits.columns)
        return ChangedWhileRead();
    if (!request.outputPath.empty()) return file.Commit(page.writeError);
    if (page.writeError != 0) return CannotCreate("-", page.writeError);
    return {};
}

// Hands on the fields of UTF-8 text whose code page text is within the limits: a field whose
// code page bytes (see Utf8ToCp932Length, and Utf16CopyToCp932Length for the copy of UTF-16
// input) pass kMaxFieldBytes is the split's failure, as it is in a split of the code page text,
// and no field after it is handed on.
template <class Sink>
struct CodePageLimitSink {
    Sink& inner;
    bool fromUtf16;
    bool tooLong = false;
    std::string_view raw;  // the CSV field before its blanks and quotes are taken off
    bool rawGiven = false;
    void RawField(std::string_view field) {
        raw = field;
        rawGiven = true;
    }
    void Field(int row, int column, std::string_view text) {
        if (tooLong) return;
        // The limit counts a CSV field as it stands in the text.
        const std::string_view counted = rawGiven ? raw : text;
        rawGiven = false;
        // No character takes more than 3.5 times its UTF-8 bytes in the code page text of UTF-8
        // input (U+07FF, two bytes, is the reference "&#x7FF;"), nor more than its UTF-8 bytes in
        // that of UTF-16 input: a short field needs no count.
        const bool tooLongHere = fromUtf16 ? counted.size() > std::size_t{kMaxFieldBytes} &&
                                                 Utf16CopyToCp932Length(counted) > kMaxFieldBytes
                                           : counted.size() * 7 > std::size_t{kMaxFieldBytes} * 2 &&
                                                 Utf8ToCp932Length(counted) > kMaxFieldBytes;
        if (tooLongHere) {
            tooLong = true;
            return;
        }
        inner.Field(row, column, text);
    }
    void LineEnd(int row, int fields) {
        if (!tooLong) inner.LineEnd(row, fields);
    }
};

// A pass over the UTF-8 copy of UTF-8 input (its own text), or of UTF-16 input too short to pass
// the size bound, into `sink`, held to the limits of the code page text it stands for (the
// text's size is counted by the source, see TextSource::CountCopyAsCodePage), so that the code
// page text needs no pass of its own. As in SplitPass, after a failed split the text is still
// read to its end.
template <class Sink>
PassResult CopyPass(TextSource& source, InputFormat format, Sink& sink) {
    CodePageLimitSink<Sink> limited{sink, source.DecidedCharset() == Charset::Unicode, false, {}, false};
    PassResult pass = SplitPass<kMaxUtf8FieldBytes>(source, TextSource::Kind::Utf8, format, limited);
    // The field was handed over before the split could fail after it.
    if (limited.tooLong && pass.read.ok()) pass.split = SplitStatus::FieldTooLong;
    return pass;
}

// Writes the page of the UTF-8 copy of CopyPass to `fd`, every line padded to `padTo`
// fields (negative: the first line's count); a `durable` file is written back as it goes.
PageResult WriteCopyPage(TextSource& source, const ConvertRequest& request, int fd, int padTo, bool durable) {
    ByteSink out(fd);
    if (durable) out.WriteBackAsItGoes();
    HtmlDocumentWriter writer(request.table, LineEnds::CrLf, out, request.pageCharset);
    writer.Head();
    ConvertingSink sink{writer, padTo, request.escape, request.pageCharset == PageCharset::ShiftJis,
                        IsQuotedFormat(request.format), {}};
    PageResult page;
    page.pass = CopyPass(source, request.format, sink);
    page.paddedTo = sink.columnCount;
    writer.Tail();
    if (!out.Flush()) page.writeError = out.Error();
    return page;
}

// The page of the UTF-8 copy of CopyPass, in one pass where the target can take a page back, as
// the window's page is written.
Outcome ConvertCopyInOnePass(const ConvertRequest& request, TextSource& source) {
    source.CountCopyAsCodePage();
    return ConvertInOnePass(
        request, source, [&](int fd, int padTo, bool durable) { return WriteCopyPage(source, request, fd, padTo, durable); },
        [&] {
            CountingSink counter;
            PassResult pass = CopyPass(source, request.format, counter);
            if (pass.read.ok() && pass.split != SplitStatus::Ok) pass.read = SplitFailed(request, pass.split);
            return pass;
        });
}

// The window's page of the code page text (see WritePage).
Outcome ConvertCodePageInOnePass(const ConvertRequest& request, TextSource& source) {
    return ConvertInOnePass(
        request, source, [&](int fd, int padTo, bool durable) { return WritePage(source, request, fd, padTo, durable); },
        [&] { return CheckLimits(source, request); });
}

// A page other than the window's: the limits are checked on the code page text first, then the
// page is written from the text that carries what the page needs (see ConvertRequest).
Outcome ConvertWithPageOptions(const ConvertRequest& request) {
    TextSource source;
    Outcome loaded = OpenConversionSource(request, source);
    if (!loaded.ok()) return loaded;
    // Escaped code page text onto a Shift_JIS page is the same text as the page is split from:
    // it is written as it is split, as the window's page is.
    if (request.pageCharset == PageCharset::ShiftJis && !source.ReadAsUtf8())
        return ConvertCodePageInOnePass(request, source);
    // UTF-8 input is its own UTF-8 copy: the page is written as it is split, and the limits
    // are checked on the same pass. So is a UTF-8 page of UTF-16 input that cannot pass the size
    // bound, whose copy is made as it is read.
    if (source.ReadAsUtf8() || (request.pageCharset == PageCharset::Utf8 && source.ReadAsShortUtf16()))
        return ConvertCopyInOnePass(request, source);

    const PassResult limits = CheckLimits(source, request);
    if (!limits.read.ok()) return limits.read;
    // The UTF-8 copy, where there is one, is what the page is made of. Shift_JIS text is read
    // as the splitter reads it: in the CSV format a TAB is dropped and can join two bytes.
    const bool fromCopy = request.pageCharset == PageCharset::Utf8 || source.ReadAsUtf8();

    AtomicFile file(request.outputPath, AtomicFile::PipeWithoutReader::Wait, request.turnWait);
    if (!request.outputPath.empty()) {
        Outcome opened = file.Open();
        if (!opened.ok()) return opened;
    }
    const Spool spool(request.outputPath.empty() && source.FromFile());
    // Writes the page to `fd`: the outcome of the read, and the errno of a failed write.
    auto writePage = [&](int fd) -> PageResult {
        ByteSink out(fd);
        if (fd == file.Fd()) out.WriteBackAsItGoes();
        HtmlDocumentWriter writer(request.table, LineEnds::CrLf, out, request.pageCharset);
        writer.Head();
        ConvertingSink sink{writer, limits.columns, request.escape,
                            fromCopy && request.pageCharset == PageCharset::ShiftJis,
                            IsQuotedFormat(request.format), {}};
        PageResult page;
        page.pass = SplitPass<kMaxUtf8FieldBytes>(source, fromCopy ? TextSource::Kind::Utf8 : TextSource::Kind::CodePage,
                                                  request.format, sink, !fromCopy);
        writer.Tail();
        page.writeError = out.Flush() ? 0 : out.Error();
        // Both texts split alike; should they not, the page is not written.
        if (page.pass.read.ok() &&
            (page.pass.split != SplitStatus::Ok || page.pass.rows != limits.rows || page.pass.columns != limits.columns)) {
            page.pass.read = SplitFailed(request, SplitStatus::FieldTooLong);
        }
        return page;
    };
    if (spool.fd >= 0) {
        PageResult page = writePage(spool.fd);
        if (!page.pass.read.ok()) return page.pass.read;
        int error = page.writeError;
        if (error == 0) {
            error = spool.CopyTo(1);
        } else {
            page = writePage(1);  // no room for the scratch file: straight out, as before
            if (!page.pass.read.ok()) return page.pass.read;
            error = page.writeError;
        }
        if (error != 0) return CannotCreate("-", error);
        return {};
    }
    const PageResult page = writePage(request.outputPath.empty() ? 1 : file.Fd());
    if (!page.pass.read.ok()) return page.pass.read;
    if (!request.outputPath.empty()) return file.Commit(page.writeError);
    if (page.writeError != 0) return CannotCreate("-", page.writeError);
    return {};
}

}  // namespace

Outcome OpenConversionSource(const ConvertRequest& request, TextSource& source) {
    source.SetQuotedFormat(IsQuotedFormat(request.format));
    if (request.textEndedAtZero) source.ReportTextEndedAtZero(request.textEndedAtZero);
    if (request.inputPath == "-") {
        // Without a charset standard input is taken as the clipboard's text is: bytes up to the
        // first NUL, which is what reading it as ANSI gives.
        // --pipe-wait bounds how long it may give nothing, as for a pipe named by its path.
        return source.OpenStream(0, request.charsetGiven ? request.charset : Charset::Ansi,
                                 request.pipeWaitSeconds >= 0 ? request.pipeWaitSeconds * 1000 : -1);
    }
    // A pipe or a device named by its path (/dev/stdin, <(cmd), /dev/null) is read as standard
    // input is. Only the window refuses them: it would wait on them. With a bound on the wait,
    // opening does not wait for a pipe's writer either: the reads do, each no longer than the
    // bound.
    struct stat st {};
    if (::stat(request.inputPath.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        const bool bounded = request.pipeWaitSeconds >= 0;
        const int fd = ::open(request.inputPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (bounded ? O_NONBLOCK : 0));
        if (fd < 0) return FailWith(OpenErrorMessage(errno), {}, request.inputPath, errno);
        Outcome read = source.OpenStream(fd, request.charset, bounded ? request.pipeWaitSeconds * 1000 : -1);
        ::close(fd);
        return read;
    }
    return source.OpenFile(request.inputPath, request.charset);
}

int RewritableTarget(const ConvertRequest& request, const AtomicFile& file, const Outcome& opened, const Spool& spool) {
    if (request.outputPath.empty()) return spool.fd;
    // A regular file (or one in memory) can be emptied and written again.
    struct stat st {};
    return opened.ok() && ::fstat(file.Fd(), &st) == 0 && S_ISREG(st.st_mode) ? file.Fd() : -1;
}

Outcome ConvertToHtml(const ConvertRequest& request) try {
    if (request.page == PageKind::Html5) return ConvertToHtml5(request);
    if (request.pageCharset != PageCharset::ShiftJis || request.escape) return ConvertWithPageOptions(request);
    TextSource source;
    Outcome loaded = OpenConversionSource(request, source);
    if (!loaded.ok()) return loaded;
    return ConvertCodePageInOnePass(request, source);
} catch (const std::bad_alloc&) {
    // Unwinding has freed the run's memory and removed its unfinished page.
    return OutOfMemory();
}


}  // namespace korvane
