#include "core/convert/Conversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <new>

#include "core/intake/CharsetDetect.h"
#include "core/io/SystemError.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Cp932.h"

namespace korvane {

namespace {

struct CountingSink {
    void Field(int, int, std::string_view) {}
    void LineEnd(int, int) {}
};

// Writes each line's cells as they are split, padding short lines to the column count.
struct StreamingSink {
    HtmlDocumentWriter& writer;
    int columnCount;
    void Field(int, int column, std::string_view text) {
        if (column == 0) writer.BeginRow();
        writer.Cell(text);
    }
    void LineEnd(int, int fields) {
        for (int c = fields; c < columnCount; ++c) writer.Cell({});
        writer.EndRow();
    }
};

}  // namespace

Outcome LoadConversionSource(const ConvertRequest& request, SourceText& source) {
    if (request.inputPath == "-") {
        // Without a charset standard input is taken as the clipboard's text is: bytes up to the
        // first NUL, which is what reading it as ANSI gives. Either way the read is bounded.
        return ReadSourceStream(0, request.charsetGiven ? request.charset : Charset::Ansi, source);
    }
    return ReadSourceFile(request.inputPath, request.charset, source);
}

Outcome ConvertToHtml(const ConvertRequest& request) try {
    SourceText source;
    Outcome loaded = LoadConversionSource(request, source);
    if (!loaded.ok()) return loaded;

    // First pass: the limits, so that a failure leaves no output at all.
    int rows = 0, columns = 0;
    CountingSink counter;
    SplitStatus status = SplitFields(source.View(), request.format, counter, rows, columns);
    if (status != SplitStatus::Ok) return {Failure::Split, SplitFailureMessage(status, Sjis(request.inputPath))};

    AtomicFile file(request.outputPath);
    int fd = 1;
    if (!request.outputPath.empty()) {
        Outcome opened = file.Open();
        if (!opened.ok()) return opened;
        fd = file.Fd();
    }

    int error = 0;
    {
        ByteSink out(fd);
        HtmlDocumentWriter writer(request.table, LineEnds::CrLf, out);
        writer.Head();
        StreamingSink sink{writer, columns};
        int rows2 = 0, columns2 = 0;
        (void)SplitFields(source.View(), request.format, sink, rows2, columns2);
        writer.Tail();
        if (!out.Flush()) error = out.Error();
    }
    source.Release();
    if (!request.outputPath.empty()) return file.Commit(error);
    if (error != 0) return {Failure::Write, CannotCreateMessage("-", error)};
    return {};
} catch (const std::bad_alloc&) {
    // Unwinding has freed the run's memory and removed its unfinished page.
    return {Failure::Memory, OutOfMemoryMessage()};
}

}  // namespace korvane
