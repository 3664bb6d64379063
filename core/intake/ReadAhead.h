// A pass over a TextSource read on a thread of its own, a piece ahead of the one being split, so
// that reading and decoding (code page text into UTF-8, above all) take the second core while
// the page is written on the first.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/base/Outcome.h"
#include "core/intake/TextSource.h"

namespace korvane {

class ReadAhead {
public:
    // Starts the pass (TextSource::Begin) over `source`, which nothing else touches until this
    // is gone. Where no thread can be had, the pass is read in the caller's thread, as before.
    ReadAhead(TextSource& source, TextSource::Kind kind, bool dropTabs);
    // Stops the reader (mid-pass too) and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The outcome of TextSource::Begin.
    Outcome Begun();
    // The next piece of the pass, as TextSource::Next gives it: empty at the end; valid until the
    // next call. After a failure, nothing more is read.
    Outcome Next(std::string_view& piece);

private:
    // A piece read and not yet split, with the outcome of its read.
    struct Slot {
        std::string bytes;
        Outcome read;
        bool full = false;
    };
    void Read() noexcept;
    // Reads the next piece into `slot` from the source (the reader's thread, or the caller's).
    void Fill(Slot& slot);

    TextSource& m_source;
    TextSource::Kind m_kind;
    bool m_dropTabs;
    Outcome m_begun;
    bool m_begunKnown = false;
    // Two slots: the reader fills one while the piece of the other is split.
    Slot m_slots[2];
    int m_next = 0;        // the slot the next piece comes from
    int m_given = -1;      // the slot of the piece given last, or -1
    bool m_ended = false;  // the last piece (empty or failed) was given
    bool m_stop = false;   // the caller is gone: the reader stops
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_reader;
};

}  // namespace korvane
