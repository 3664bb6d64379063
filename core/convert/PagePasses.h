// The conversion room's passes and targets, for every page kind: a pass over the text into a
// row sink, a page written to a descriptor, and the routine that sends a page where the request
// asks (a file, standard output, a device or a pipe) in as few passes as the target allows.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "core/base/Outcome.h"
#include "core/convert/ConvertRequest.h"
#include "core/intake/FieldSplitter.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/io/Spool.h"
#include "core/io/SystemError.h"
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

// Writes a page where the request sends it. The page is written by WritePageTo, with the writer
// `makeWriter(ByteSink&, shown)` gives (showing the `shown` columns, where its kind chooses), the
// rows `rows(writer, padTo)` writes (a PageResult), every line padded to `padTo` fields
// (negative: the first line's), and what `ended(writer, page)` adds once the writer wrote its end;
// `check()` splits the text into a counter (a PassResult whose read holds any failure). With
// `checked`, the text was checked before (its table is that), and the target is opened only now.
// - A target that can take a page back (a regular file, or the scratch file of standard output
//   for a text read from a file) gets the page in one pass, lines padded to the first line's
//   width; should a later line be wider, the page is written once more with the widest.
// - Standard output, a device or a pipe gets it after a pass that checks the text, so that a
//   failed conversion writes nothing at all; so does standard output when the scratch file is
//   full and what did not fit is more than can be held.
// The `companion` (if any) is written to its temporary beside the page's, and both are put in
// place only once the page has been written whole: a failed run leaves both as they were.
template <class MakeWriter, class Rows, class Ended, class Check>
Outcome WritePageWhereAsked(const ConvertRequest& request, bool fromFile, MakeWriter makeWriter, Rows rows, Ended ended,
                            Check check, const PassResult* checked = nullptr, const Companion* companion = nullptr) {
    auto write = [&](const PageOut& out, int padTo, ShownColumns shown = {}) {
        return WritePageTo(
            out, [&](ByteSink& sink) { return makeWriter(sink, shown); }, [&](auto& writer) { return rows(writer, padTo); },
            ended);
    };
    const bool toFile = !request.outputPath.empty();
    AtomicFile file(request.outputPath, AtomicFile::PipeWithoutReader::Wait, request.turnWait);
    Outcome opened;
    if (toFile) {
        opened = file.Open();
        if (checked && !opened.ok()) return opened;
    }
    AtomicFile second(companion ? companion->path : std::string(), AtomicFile::PipeWithoutReader::Wait,
                      request.turnWait);
    if (companion) {
        // A companion that cannot be written fails the run before anything of the page is.
        if (Outcome o = second.Open(); !o.ok()) return o;
        if (const int error = WriteAll(second.Fd(), companion->bytes)) return second.Commit(error);
    }
    // Puts the page in place (the file's, or standard output's after `error`), then the companion.
    auto finish = [&](int error) -> Outcome {
        if (toFile) {
            if (Outcome o = file.Commit(error); !o.ok()) return o;
        } else if (error != 0) {
            return CannotCreate("-", error);
        }
        return companion ? second.Commit() : Outcome{};
    };
    auto sameTable = [](const PassResult& again, const PassResult& before) {
        return again.split == SplitStatus::Ok && again.rows == before.rows && again.columns == before.columns;
    };
    // The columns a page written again shows: those the pass before found filled, where it did
    // not show them all.
    auto shownAgain = [](const PageResult& before) { return before.showedAll ? ShownColumns{} : before.seen; };

    Spool spool(!toFile && fromFile);
    int target = -1;
    if (!toFile) {
        target = spool.fd;
    } else if (opened.ok()) {
        // A regular file (or one in memory) can be emptied and written again.
        struct stat st {};
        if (::fstat(file.Fd(), &st) == 0 && S_ISREG(st.st_mode)) target = file.Fd();
    }
    PassResult limits;
    if (checked) limits = *checked;
    ShownColumns shown;
    bool shownKnown = false;
    if (target >= 0) {
        const PageOut out{target, target == file.Fd(), target == spool.fd ? &spool : nullptr};
        const PageResult first = write(out, checked ? limits.columns : -1);
        if (!first.pass.read.ok()) return first.pass.read;
        if (first.pass.split != SplitStatus::Ok) return first.pass.splitFailure;
        if (checked && !sameTable(first.pass, limits)) return ChangedWhileRead();
        int error = first.writeError;
        // Should a later line be wider, or fill a column the first lines left empty, the page is
        // written once more with the widest, showing every column filled.
        if (error == 0 && (first.pass.columns > first.paddedTo || !first.showedAll)) {
            error = out.spool ? out.spool->Restart()
                              : (::ftruncate(target, 0) != 0 || ::lseek(target, 0, SEEK_SET) != 0 ? errno : 0);
            if (error == 0) {
                const PageResult again = write(out, first.pass.columns, shownAgain(first));
                if (!again.pass.read.ok()) return again.pass.read;
                if (!sameTable(again.pass, first.pass) || !again.showedAll) return ChangedWhileRead();
                error = again.writeError;
            }
        }
        if (toFile) return finish(error);
        // Every pass is over and found the file unchanged: the page may go out.
        if (error == 0) return finish(spool.CopyTo(1));
        // No room for the page in the scratch file nor in memory: the text split whole, so the
        // page goes out straight with the table it has, as below.
        limits = first.pass;
        checked = &limits;
        shown = shownAgain(first);
        shownKnown = true;
    }

    if (!checked) {
        // Standard output, a device or a pipe cannot take a page back: the limits are checked in
        // a pass of their own first, so that a failure writes nothing at all.
        limits = check();
        if (!limits.read.ok()) return limits.read;
        // A page that cannot be written is said after the text's own failure, as before.
        if (!opened.ok()) return opened;
    }
    // The check found the columns filled, where the kind looks; the page shows those.
    if (!shownKnown) shown = limits.filled.end >= 0 ? limits.filled : ShownColumns{0, 0};
    const PageResult page = write(PageOut{toFile ? file.Fd() : 1, toFile}, limits.columns, shown);
    if (!page.pass.read.ok()) return page.pass.read;
    // A line that filled a column the check did not find was written after it.
    if (!sameTable(page.pass, limits) || !page.showedAll) return ChangedWhileRead();
    return finish(page.writeError);
}

}  // namespace korvane
