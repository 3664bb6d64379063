#include "core/intake/ReadAhead.h"

#include <pthread.h>

#include <csignal>
#include <new>
#include <system_error>

#include "core/io/EndingSignals.h"
#include "core/io/SystemError.h"

namespace korvane {

ReadAhead::ReadAhead(TextSource& source, TextSource::Kind kind, bool dropTabs)
    : m_source(source), m_kind(kind), m_dropTabs(dropTabs) {
#ifndef KORVANE_NO_THREADS
    // The reader is made with the ending signals blocked, so that they still come to the
    // threads they came to before (see EndingSignalsHeld).
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : kEndingSignals) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &old);
    try {
        m_reader = std::thread([this] { Read(); });
    } catch (const std::system_error&) {
        // No thread to be had: read in this one.
    } catch (const std::bad_alloc&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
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
    } catch (const std::bad_alloc&) {
        slot.read = OutOfMemory();
        slot.bytes.clear();
    }
}

void ReadAhead::Read() noexcept {
    Outcome begun = m_source.Begin(m_kind, m_dropTabs);
    const bool ok = begun.ok();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_begun = std::move(begun);
        m_begunKnown = true;
    }
    m_changed.notify_all();
    if (!ok) return;
    for (int k = 0;; k ^= 1) {
        Slot& slot = m_slots[k];
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return !slot.full || m_stop; });
            if (m_stop) return;
        }
        // The slot is the reader's until it is marked full: the caller splits the other one.
        Fill(slot);
        const bool last = !slot.read.ok() || slot.bytes.empty();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            slot.full = true;
        }
        m_changed.notify_all();
        if (last) return;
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
        if (m_given >= 0) {
            m_slots[m_given].full = false;
            m_changed.notify_all();
        }
        // A pass that could not begin gives no piece.
        m_changed.wait(lock, [&] { return slot.full || (m_begunKnown && !m_begun.ok()); });
        if (!slot.full) {
            m_ended = true;
            return m_begun;
        }
    }
    m_given = m_next;
    m_next ^= 1;
    piece = slot.bytes;
    if (!slot.read.ok() || piece.empty()) m_ended = true;
    return slot.read;
}

}  // namespace korvane
