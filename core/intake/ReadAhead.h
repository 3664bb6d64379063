// A pass over a TextSource read on a thread of its own, pieces ahead of the one being split, so
// that reading and decoding (code page text into UTF-8, above all) take other cores while the
// page is written on the first. The UTF-8 copy of code page text is made on a few threads of its
// own, a piece each, and given in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/Outcome.h"
#include "core/intake/TextSource.h"

namespace korvane {

class ReadAhead {
public:
    // Starts the pass (TextSource::Begin) over `source`, which nothing else touches until this
    // is gone. The UTF-8 copy of code page text is made on `decoders` threads (-1: as many as
    // the processors leave, see DefaultDecoders; 0: on the reading thread). Where no thread can
    // be had, the pass is read in the caller's thread, as before.
    ReadAhead(TextSource& source, TextSource::Kind kind, bool dropTabs, int decoders = -1);
    // Stops the reader (mid-pass too) and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The outcome of TextSource::Begin.
    Outcome Begun();
    // The next piece of the pass, as TextSource::Next gives it: empty at the end; valid until the
    // next call. After a failure, nothing more is read.
    Outcome Next(std::string_view& piece);

    static int DefaultDecoders();

private:
    // A piece read and not yet split, with the outcome of its read. With decoders, the reader
    // leaves code page text in `text`, and a decoder makes its UTF-8 in `bytes`.
    struct Slot {
        enum class State { Free, Read, Decoding, Ready };
        std::string text;
        std::string bytes;
        std::size_t length = 0;  // of `bytes` that is the piece
        Outcome read;
        State state = State::Free;
        std::string_view Piece() const { return std::string_view(bytes).substr(0, length); }
    };
    void Read() noexcept;
    void Decode() noexcept;
    // Reads the next piece into `slot` from the source (the reader's thread, or the caller's).
    void Fill(Slot& slot);
    // With decoders: reads code page text into `slot` up to the end of its last whole character;
    // false when no slot was filled (the text so far is held for the next).
    bool FillCodePage(Slot& slot);
    void MakeCopy(Slot& slot);

    TextSource& m_source;
    TextSource::Kind m_kind;
    bool m_dropTabs;
    Outcome m_begun;
    bool m_begunKnown = false;
    // The slots go round: the reader fills them in turn, the caller takes them in the same turn.
    std::vector<Slot> m_slots;
    std::size_t m_next = 0;         // the slot the next piece comes from
    std::size_t m_given = SIZE_MAX;  // the slot of the piece given last, or SIZE_MAX
    bool m_ended = false;  // the last piece (empty or failed) was given
    bool m_stop = false;   // the caller is gone: the threads stop
    std::deque<std::size_t> m_toDecode;  // slots read and not yet taken by a decoder
    std::string m_held;  // code page text waiting for the rest of its character (the reader's)
    bool m_textEnded = false;  // the reader took the end of the code page text
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_reader;
    std::vector<std::thread> m_decoders;
};

}  // namespace korvane
