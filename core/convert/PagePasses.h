// The conversion room's passes and targets, for every page kind: a pass over the text into a
// row sink, a page written to a descriptor, and the routine that sends a page where the request
// asks (a file, standard output, a device or a pipe) in as few passes as the target allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/Outcome.h"
#include "core/convert/ConvertRequest.h"
#include "core/intake/FieldSplitter.h"
#include "core/io/Spool.h"
#include "core/page/ByteSink.h"
#include "core/text/Messages.h"

namespace korvane {

// Columns of the input, [first, end): those a page shows, where its kind shows only the columns
// its rows fill (the HTML5 page's layout); end < 0 is none chosen (the page takes those its first
// rows fill). A kind that shows every column leaves them alone.
struct ShownColumns {
    int first = 0;
    int end = -1;
};

// What a pass over the text found: the read's outcome, the split's status and the failure the page
// kind says for it (a kind may put that failure in `read` instead), and the lines and the fields
// of the widest line.
struct PassResult {
    Outcome read;
    SplitStatus split = SplitStatus::Ok;
    Outcome splitFailure;
    int rows = 0;
    int columns = 0;
    ShownColumns filled{INT32_MAX, -1};  // a check's: the columns any line fills, where its kind looks
    bool Whole() const { return read.ok() && split == SplitStatus::Ok; }
};

// A page written: its pass, the fields every line was padded to, and the errno of a failed
// write (0 when none).
struct PageResult {
    PassResult pass;
    int paddedTo = 0;
    int writeError = 0;
    // Whether the page showed every column its rows filled, and those they did: a page that did
    // not dropped text and is written again showing `seen`.
    bool showedAll = true;
    ShownColumns seen;
};

// Splits the pieces `reader` gives (TextSource::Next or ReadAhead::Next, the pass begun) into
// `sink`. After a failed split a text whose size is `counted` is still read to its end: a text
// too large to convert is said first, as when it was read whole before the split.
template <int MaxFieldBytes, class Reader, class Sink>
PassResult SplitPieces(Reader& reader, InputFormat format, Sink& sink, bool counted = true) {
    PassResult pass;
    StreamSplitter<MaxFieldBytes> splitter(format);
    for (;;) {
        std::string_view piece;
        pass.read = reader.Next(piece);
        if (!pass.read.ok()) return pass;
        if (piece.empty()) break;
        if (pass.split == SplitStatus::Ok) pass.split = splitter.Feed(piece, sink, pass.rows, pass.columns);
        else if (!counted) break;
    }
    if (pass.split == SplitStatus::Ok) pass.split = splitter.Finish(sink, pass.rows, pass.columns);
    return pass;
}

// Where a page is written: a descriptor, written back as it goes when `durable` (a file that is
// made durable once written, see ByteSink::WriteBackAsItGoes), or the scratch file of standard
// output, whose end is held in memory when the disk is full.
struct PageOut {
    int fd;
    bool durable = false;
    Spool* spool = nullptr;
};

// Writes a page to `out`: `makeWriter(ByteSink&)` gives the page kind's writer, `pass(writer)`
// its rows (a PageResult with its pass and the width lines were padded to), and `ended(writer,
// page)` what the writer found once it wrote its end. A page whose pass is not whole gets no end,
// so that a page cut short never looks whole where it went out.
template <class MakeWriter, class Pass, class Ended>
PageResult WritePageTo(const PageOut& out, MakeWriter makeWriter, Pass pass, Ended ended) {
    ByteSink sink(out.fd);
    if (out.durable) sink.WriteBackAsItGoes();
    // The held end of a page is at most as large as the largest text a stream may be held as.
    if (out.spool != nullptr) sink.HoldWhatDoesNotFit(out.spool->held, kMaxSourceBytes);
    auto writer = makeWriter(sink);
    writer.Head();
    PageResult page = pass(writer);
    if (page.pass.Whole()) {
        writer.Tail();
        ended(writer, page);
    }
    if (!sink.Flush()) page.writeError = sink.Error();
    return page;
}

// A file written beside the page (the HTML5 page's style sheet): its path and its bytes.
struct Companion {
    std::string path;
    std::string_view bytes;
};

// The text of a file read twice does not split alike: it has changed in between.
inline Outcome ChangedWhileRead() { return FailWith(Message::ChangedWhileRead); }

// A page of one kind, made ready by its conversion: how it is written, how its text is checked
// and what goes out beside it. The conversion room hands it to WritePageWhereAsked, which chooses
// the targets and the passes alike for every kind.
class PageOfKind {
public:
    virtual ~PageOfKind() = default;
    // Writes the page to `out` (see WritePageTo), every line padded to `padTo` fields (negative:
    // the first line's), showing the `shown` columns where its kind chooses.
    virtual PageResult Write(const PageOut& out, int padTo, ShownColumns shown) = 0;
    // Splits the text into a counter: a PassResult whose read holds any failure.
    virtual PassResult Check() = 0;
    // Whether the text is checked before the target is opened: a page made of another text than
    // the one its limits are counted on.
    virtual bool ChecksFirst() const { return false; }
    // The file written beside the page, or none.
    virtual const Companion* Second() const { return nullptr; }
};

// Writes `page` where the request sends it, the text read from a file when `fromFile`. With
// ChecksFirst, the text is checked first (its table is that), and the target is opened only then.
// - A target that can take a page back (a regular file, or the scratch file of standard output
//   for a text read from a file) gets the page in one pass, lines padded to the first line's
//   width; should a later line be wider, the page is written once more with the widest.
// - Standard output, a device or a pipe gets it after a pass that checks the text, so that a
//   failed conversion writes nothing at all; so does standard output when the scratch file is
//   full and what did not fit is more than can be held.
// The page's Second file (if any) is written to its temporary beside the page's, and both are
// put in place only once the page has been written whole: a failed run leaves both as they were.
Outcome WritePageWhereAsked(const ConvertRequest& request, bool fromFile, PageOfKind& page);

}  // namespace korvane
