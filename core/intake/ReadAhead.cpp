#include "core/intake/ReadAhead.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <new>
#include <system_error>

#include "core/io/EndingSignals.h"
#include "core/io/Processors.h"
#include "core/io/SystemError.h"
#include "core/text/Cp932.h"

namespace korvane {

int ReadAhead::DefaultDecoders() {
    // Beside the reader and the thread that splits: what is left, up to the two that keep up
    // with the reader.
    // Each takes a stack and two slots of up to 4 MB.
    return ThreadsThatFit(std::clamp(UsableProcessors() - 2, 0, 2), std::size_t{16} << 20);
}

ReadAhead::ReadAhead(TextSource& source, TextSource::Kind kind, bool dropTabs, int decoders)
    : m_source(source), m_kind(kind), m_dropTabs(dropTabs) {
#ifndef KORVANE_NO_THREADS
    // Only the UTF-8 copy of code page text is made apart from the reading: the other
    // decodings are of bytes whose pieces the decoder cuts itself.
    const bool copy = kind == TextSource::Kind::Utf8 && source.DecidedCharset() == Charset::Ansi;
    const int wanted = copy ? (decoders >= 0 ? decoders : DefaultDecoders()) : 0;
    // The threads are made with the ending signals blocked, so that those still come to the
    // threads they came to before (see EndingSignalsHeld).
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : kEndingSignals) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &old);
    try {
        // Two slots: the reader fills one while the piece of the other is split; with decoders,
        // one more for each.
        m_slots.resize(wanted > 0 ? static_cast<std::size_t>(wanted) + 2 : 2);
        for (int d = 0; d < wanted; ++d) {
            try {
                m_decoders.emplace_back([this] { Decode(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        m_reader = std::thread([this] { Read(); });
    } catch (const std::system_error&) {
        // No thread to be had: read in this one.
    } catch (const std::bad_alloc&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!m_reader.joinable() && !m_decoders.empty()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& d : m_decoders) d.join();
        m_decoders.clear();
        m_stop = false;
    }
#else
    (void)decoders;
#endif
    // Built without threads (the browser's page), every pass is read in this thread.
    if (!m_reader.joinable()) {
        m_begun = m_source.Begin(m_kind, m_dropTabs);
        m_begunKnown = true;
    }
}

ReadAhead::~ReadAhead() {
    if (!m_reader.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
    for (std::thread& d : m_decoders) d.join();
}

Outcome ReadAhead::Begun() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_begunKnown; });
    return m_begun;
}

void ReadAhead::Fill(Slot& slot) {
    std::string_view piece;
    slot.read = m_source.Next(piece);
    try {
        slot.bytes.assign(piece);
        slot.length = piece.size();
    } catch (const std::bad_alloc&) {
        slot.read = OutOfMemory();
        slot.length = 0;
    }
}

bool ReadAhead::FillCodePage(Slot& slot) {
    slot.length = 0;
    slot.read = {};
    try {
        // A piece is cut after its last ASCII byte that is kept (see Utf8CopyMaker): no
        // character goes on past one, so that each piece's copy is made on its own. The bytes
        // after it wait for the next piece.
        const unsigned char tab = m_dropTabs ? '\t' : '\r';
        const auto waits = [tab](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b >= 0x80 || b == '\r' || b == tab;
        };
        while (!m_textEnded) {
            std::string_view piece;
            slot.read = m_source.Next(piece);
            if (!slot.read.ok()) return false;
            if (piece.empty()) {
                m_textEnded = true;
                if (m_held.empty()) return false;
                slot.text.swap(m_held);
                m_held.clear();
                return true;
            }
            std::size_t end = piece.size();
            while (end > 0 && waits(piece[end - 1])) --end;
            if (end == 0) {
                m_held.append(piece);
                continue;
            }
            slot.text.assign(m_held);
            slot.text.append(piece.substr(0, end));
            m_held.assign(piece.substr(end));
            return true;
        }
    } catch (const std::bad_alloc&) {
        slot.read = OutOfMemory();
    }
    return false;
}

void ReadAhead::MakeCopy(Slot& slot) {
    const std::size_t room = slot.text.size() * kMaxUtf8PerCp932Byte;
    try {
        // The room is kept from piece to piece: the copy is made without clearing memory.
        if (slot.bytes.size() < room) slot.bytes.resize(room);
        slot.length = Cp932ToUtf8Into(slot.bytes.data(), slot.text, m_dropTabs);
    } catch (const std::bad_alloc&) {
        slot.read = OutOfMemory();
        slot.length = 0;
    }
}

void ReadAhead::Read() noexcept {
    const bool copies = !m_decoders.empty();
    // With decoders, the reader reads the code page text, and the decoders make its copy.
    Outcome begun = m_source.Begin(copies ? TextSource::Kind::CodePage : m_kind, m_dropTabs);
    const bool ok = begun.ok();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_begun = std::move(begun);
        m_begunKnown = true;
    }
    m_changed.notify_all();
    if (!ok) return;
    for (std::size_t k = 0;; k = (k + 1) % m_slots.size()) {
        Slot& slot = m_slots[k];
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return slot.state == Slot::State::Free || m_stop; });
            if (m_stop) return;
        }
        // The slot is the reader's until it is marked read: the others hold the other slots.
        bool decode = false;
        if (copies) decode = FillCodePage(slot);
        else Fill(slot);
        const bool last = !decode && (!slot.read.ok() || slot.length == 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (decode) {
                slot.state = Slot::State::Read;
                m_toDecode.push_back(k);
            } else {
                slot.state = Slot::State::Ready;
            }
        }
        m_changed.notify_all();
        if (last) return;
    }
}

void ReadAhead::Decode() noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || !m_toDecode.empty(); });
        if (m_stop) return;
        Slot& slot = m_slots[m_toDecode.front()];
        m_toDecode.pop_front();
        slot.state = Slot::State::Decoding;
        lock.unlock();
        MakeCopy(slot);
        lock.lock();
        slot.state = Slot::State::Ready;
        m_changed.notify_all();
    }
}

Outcome ReadAhead::Next(std::string_view& piece) {
    piece = {};
    if (m_ended) return {};
    if (!m_reader.joinable()) {
        Outcome read = m_source.Next(piece);
        if (!read.ok() || piece.empty()) m_ended = true;
        return read;
    }
    Slot& slot = m_slots[m_next];
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The piece given before is split by now: its slot goes back to the reader.
        if (m_given != SIZE_MAX) {
            m_slots[m_given].state = Slot::State::Free;
            m_changed.notify_all();
        }
        // A pass that could not begin gives no piece.
        m_changed.wait(lock, [&] { return slot.state == Slot::State::Ready || (m_begunKnown && !m_begun.ok()); });
        if (slot.state != Slot::State::Ready) {
            m_ended = true;
            return m_begun;
        }
    }
    m_given = m_next;
    m_next = (m_next + 1) % m_slots.size();
    piece = slot.Piece();
    if (!slot.read.ok() || piece.empty()) m_ended = true;
    return slot.read;
}

}  // namespace korvane
