#include "core/convert/Html5Conversion.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#ifndef KORVANE_NO_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "core/check/TableCheck.h"
#include "core/convert/PagePasses.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/ReadAhead.h"
#include "core/io/SystemError.h"
#include "core/page/Html5Rows.h"
#include "core/page/Html5Writer.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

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

// Ends the check after its pass: the input's charset as the pass read it, then what only the
// whole table shows.
void EndCheck(TableCheck* check, const TextSource& source) {
    if (!check) return;
    const Charset charset = source.DecidedCharset();
    check->Encoding(EncodingName(charset == Charset::Utf8, charset == Charset::Unicode, source.DroppedMark(), source.SwapsBytes()));
    check->Finish();
}

using PageSplitter = StreamSplitter<kHtml5MaxFieldBytes>;

// The check beside a page being written: a splitter of its own on a thread of its own, fed a
// copy of each piece, so that the check takes a core of its own rather than the page's time.
// The copies wait in a bounded queue: the page waits for the check when it falls behind. Its
// findings are reported on its thread, until End.
class ParallelCheck {
public:
    ParallelCheck(TableCheck& check, InputFormat format) : m_check(check), m_splitter(format) {
#ifndef KORVANE_NO_THREADS
        m_thread = std::thread([this] { Run(); });
#endif
    }
    ParallelCheck(const ParallelCheck&) = delete;
    ParallelCheck& operator=(const ParallelCheck&) = delete;
    ~ParallelCheck() { End(); }

    void Feed(std::string_view piece) {
#ifdef KORVANE_NO_THREADS
        Split(piece);
#else
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [&] { return m_queued < kQueueBytes || m_queue.empty() || m_failed; });
        if (m_failed) return;
        // The buffers go round, so that a copy faults in no fresh memory.
        std::string copy;
        if (!m_free.empty()) {
            copy = std::move(m_free.back());
            m_free.pop_back();
        }
        copy.assign(piece);
        m_queue.push_back(std::move(copy));
        m_queued += piece.size();
        m_ready.notify_one();
#endif
    }

    // Waits for the check to take the last piece; false when it ran out of memory.
    bool End() {
        if (!m_ended) {
            m_ended = true;
#ifndef KORVANE_NO_THREADS
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_closing = true;
            }
            m_ready.notify_one();
            m_thread.join();
#endif
            if (m_status == SplitStatus::Ok && !m_failed) m_status = m_splitter.Finish(m_check, m_rows, m_columns);
        }
        return !m_failed;
    }

private:
#ifndef KORVANE_NO_THREADS
    static constexpr std::size_t kQueueBytes = 8 << 20;

    void Run() noexcept {
        try {
            for (;;) {
                std::string piece;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_ready.wait(lock, [&] { return !m_queue.empty() || m_closing; });
                    if (m_queue.empty()) return;
                    piece = std::move(m_queue.front());
                    m_queue.pop_front();
                    m_queued -= piece.size();
                }
                m_room.notify_one();
                Split(piece);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_free.size() < 4) m_free.push_back(std::move(piece));
            }
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failed = true;
            m_queue.clear();
            m_room.notify_all();
        }
    }
#endif

    void Split(std::string_view piece) {
        if (m_status == SplitStatus::Ok) m_status = m_splitter.Feed(piece, m_check, m_rows, m_columns);
    }

    TableCheck& m_check;
    PageSplitter m_splitter;
    SplitStatus m_status = SplitStatus::Ok;
    int m_rows = 0;
    int m_columns = 0;
    bool m_ended = false;
    bool m_failed = false;
#ifndef KORVANE_NO_THREADS
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<std::string> m_queue;
    std::vector<std::string> m_free;  // buffers the check has done with
    std::size_t m_queued = 0;
    bool m_closing = false;
#endif
};

// The pieces of a pass, each handed to the check beside the page too.
struct PiecesBeside {
    ReadAhead& reader;
    ParallelCheck* beside;
    Outcome Next(std::string_view& piece) {
        Outcome read = reader.Next(piece);
        if (read.ok() && beside && !piece.empty()) beside->Feed(piece);
        return read;
    }
};

// One pass over the UTF-8 text of `source` into `sink` (and to the check `beside` it); a text
// the page cannot hold fails in `read`.
template <class Sink>
PassResult Pass(TextSource& source, Sink& sink, ParallelCheck* beside = nullptr) {
    PassResult pass;
    // The text is read and decoded a piece ahead, on the second core.
    ReadAhead reader(source, TextSource::Kind::Utf8, source.DecidedFormat() == InputFormat::Csv);
    pass.read = reader.Begun();
    if (!pass.read.ok()) return pass;
    PiecesBeside pieces{reader, beside};
    pass = SplitPieces<kHtml5MaxFieldBytes>(pieces, source.DecidedFormat(), sink);
    if (pass.read.ok() && pass.split != SplitStatus::Ok) pass.read = PageLimitFailure(pass.split, pass.rows + 1);
    pass.split = SplitStatus::Ok;
    return pass;
}

// The check of the request's table, when it asks for one, set to read the source's text.
std::unique_ptr<TableCheck> BeginCheck(const ConvertRequest& request, const TextSource& source) {
    if (!request.check) return nullptr;
    auto check = std::make_unique<TableCheck>(source.DecidedFormat(), request.checkLevel, request.checkReport);
    // The page reads the yen sign so too (see MakeHtml5Page).
    if (source.DecidedCharset() == Charset::Ansi) check->ReadBackslashAsYen();
    return check;
}

// The HTML5 page of the request's html5 options, and its style sheet where one is asked for.
// The machine-readability check, where asked, reads the rows of the first pass, whichever it is,
// beside it.
class Html5Page final : public PageOfKind {
public:
    // The page of `options`, with the style sheet `sheet` beside it where the request names a
    // file for it.
    Html5Page(const ConvertRequest& request, TextSource& source, const Html5Options& options, std::string sheet)
        : m_request(request), m_source(source), m_check(BeginCheck(request, source)), m_pending(m_check.get()),
          m_options(options), m_sheet(std::move(sheet)), m_companion{request.stylesheetPath, m_sheet} {}

    PageResult Write(const PageOut& out, int padTo, ShownColumns shown) override {
        auto writer = [this, shown](ByteSink& sink) {
            Html5DocumentWriter page(m_request.table, m_options, sink);
            if (shown.end >= 0) page.ShowColumns({shown.first, shown.end});
            return page;
        };
        auto rows = [this, padTo](Html5DocumentWriter& page) {
            Html5Rows sink{{page}, padTo};
            PageResult written;
            written.pass = PassInto(sink);
            written.paddedTo = sink.columnCount;
            return written;
        };
        // With the layout, the columns the page showed and those its rows filled.
        auto ended = [](Html5DocumentWriter& page, PageResult& written) {
            written.showedAll = page.ShowedAll();
            written.seen = {page.Seen().first, page.Seen().end};
        };
        return WritePageTo(out, writer, rows, ended);
    }

    PassResult Check() override {
        FilledColumnsSink counter;
        PassResult checked = PassInto(counter);
        checked.filled = counter.filled;
        return checked;
    }

    const Companion* Second() const override { return m_request.stylesheetPath.empty() ? nullptr : &m_companion; }

private:
    // Every pass, of the page or of a check, is one Pass into a sink; the first has the table's
    // check beside it.
    template <class Sink>
    PassResult PassInto(Sink& sink) {
        TableCheck* first = std::exchange(m_pending, nullptr);
        if (!first) return Pass(m_source, sink);
        ParallelCheck beside(*first, m_source.DecidedFormat());
        PassResult passed = Pass(m_source, sink, &beside);
        if (!beside.End()) passed.read = OutOfMemory();
        if (passed.read.ok()) EndCheck(first, m_source);
        return passed;
    }

    const ConvertRequest& m_request;
    TextSource& m_source;
    const std::unique_ptr<TableCheck> m_check;
    TableCheck* m_pending;  // the check, until a pass took it
    Html5Options m_options;
    const std::string m_sheet;
    const Companion m_companion;
};

}  // namespace

std::string Html5DefaultTitle(std::string_view inputPath) {
    if (inputPath == "-") return {};
    std::string_view name = inputPath;
    if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    // "list.csv" -> "list"; a name that is all extension (".csv") stays whole.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

Outcome CheckTable(const ConvertRequest& request, TextSource& source) {
    const std::unique_ptr<TableCheck> check = BeginCheck(request, source);
    const PassResult checked = Pass(source, *check);
    if (!checked.read.ok()) return checked.read;
    EndCheck(check.get(), source);
    return {};
}

std::unique_ptr<PageOfKind> MakeHtml5Page(const ConvertRequest& request, TextSource& source) {
    Html5Options options = request.html5;
    if (options.title.empty()) options.title = Html5DefaultTitle(request.inputPath);
    // Excel writes the yen sign of its currency format as the byte 0x5C in Shift_JIS.
    options.yenBackslash = source.DecidedCharset() == Charset::Ansi;
    std::string sheet;
    if (!request.stylesheetPath.empty()) sheet = Html5StyleSheet(request.table, {.page = false, .dark = request.html5.dark});
    return std::make_unique<Html5Page>(request, source, options, std::move(sheet));
}

}  // namespace korvane
