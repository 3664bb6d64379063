/*
 * Converts delimited text from a file or standard input into an HTML table page, written to a file
 * or standard output. The same bytes are split twice: a counting pass checks the limits and finds
 * the column count, then a streaming pass writes the cells. The output is opened only after the
 * first pass succeeds, and failures come back as an Outcome.
 */
#include "app/Conversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/SystemError.h"
#include "html/AtomicFile.h"
#include "html/HtmlWriter.h"
#include "intake/Cp932.h"

namespace korvane {

namespace {

// Discards the cells, since the first pass needs just the status and totals that SplitBytes
// returns.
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
        // With columnCount 4, a line of 2 fields gets empty cells for c = 2 and 3.
        for (int c = fields; c < columnCount; ++c) writer.Cell({});
        writer.EndRow();
    }
};

std::string ReadStandardInput() {
    std::string all;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0) {
            // A signal can interrupt the read before data arrives, which is not the end of input.
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        all.append(chunk, static_cast<std::size_t>(n));
    }
    return all;
}

}  // namespace

Outcome LoadConversionSource(const ConvertRequest& request, SourceText& source) {
    if (request.inputPath == "-") {
        source = SourceText::FromBytes(ReadStandardInput());
        return {};
    }
    // Utf8 is read as Ansi here and converted after the read.
    UnicodeMode mode = request.charset == Charset::Unicode ? UnicodeMode::Unicode
                       : request.charset == Charset::Auto  ? UnicodeMode::Auto
                                                           : UnicodeMode::Ansi;
    Outcome read = ReadSourceFile(request.inputPath, mode, source);
    if (!read.ok || request.charset != Charset::Utf8) return read;
    source = SourceText::FromBytes(ConvertUtf8(source.View()));
    return {};
}

Outcome ConvertToHtml(const ConvertRequest& request) {
    SourceText source;
    Outcome loaded = LoadConversionSource(request, source);
    if (!loaded.ok) return loaded;

    // First pass: the limits, so that a failure leaves no output at all.
    int rows = 0, columns = 0;
    CountingSink counter;
    SplitStatus status = SplitBytes(source.View(), request.format, counter, rows, columns);
    if (status != SplitStatus::Ok) return {false, SplitFailureMessage(status, Sjis(request.inputPath))};

    AtomicFile file(request.outputPath);
    // Descriptor 1, standard output, stays in use when no output path is given.
    int fd = 1;
    if (!request.outputPath.empty()) {
        Outcome opened = file.Open();
        if (!opened.ok) return opened;
        fd = file.Fd();
    }

    int error = 0;
    {
        ByteSink out(fd);
        HtmlDocumentWriter writer(request.table, LineEnds::CrLf, out);
        writer.Head();
        StreamingSink sink{writer, columns};
        int rows2 = 0, columns2 = 0;
        // The first pass accepted these bytes in this format, so the status is not checked again.
        SplitBytes(source.View(), request.format, sink, rows2, columns2);
        writer.Tail();
        // Flushed before the outcome is decided, so a write error reaches Commit or the message
        // below.
        if (!out.Flush()) error = out.Error();
    }
    source.Release();
    if (!request.outputPath.empty()) return file.Commit(error);
    if (error != 0) return {false, CannotCreateMessage("-", error)};
    return {};
}

}  // namespace korvane
