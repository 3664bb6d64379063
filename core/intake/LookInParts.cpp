#include "core/intake/LookInParts.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/intake/CharsetDetect.h"
#include "core/io/SystemError.h"
#include "core/text/Messages.h"

#ifndef KORVANE_NO_THREADS
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "core/io/EndingSignals.h"
#include "core/io/Processors.h"
#endif

namespace korvane {

#ifdef KORVANE_NO_THREADS

Outcome LookInParts(ByteSource&, Charset, std::size_t, int, PartsLook& look, Charset&) {
    look = PartsLook::NotTaken;
    return {};
}

#else

namespace {

// Reading from the page cache stops getting faster past a few threads.
constexpr int kMostThreads = 8;
// A helper's stack: it calls nothing deep.
constexpr std::size_t kStackBytes = std::size_t{256} << 10;

// The parts, taken by the threads in the file's order and joined in it.
class Look {
public:
    Look(const ByteSource& bytes, Charset mode, std::size_t partBytes)
        : m_bytes(bytes),
          m_mode(mode),
          m_partBytes(partBytes),
          m_parts((bytes.Size() + partBytes - 1) / partBytes),
          m_surveys(m_parts),
          m_done(m_parts, 0),
          m_joined(mode, bytes.Size()),
          m_digests((bytes.Size() + ReadWitness::kBlock - 1) / ReadWitness::kBlock) {}

    // Takes parts until none is left, or the look is over (a zero byte, a failure), read into
    // `buf` (a part's size). Nothing here allocates: a thread that did would leave the memory
    // allocator an arena of its own, address space that a program held to little of it keeps
    // for its page.
    void Work(std::string& buf) noexcept {
        while (!m_over.load(std::memory_order_relaxed)) {
            const std::size_t part = m_next.fetch_add(1, std::memory_order_relaxed);
            if (part >= m_parts) return;
            const std::size_t from = part * m_partBytes;
            const std::size_t length = std::min(m_partBytes, m_bytes.Size() - from);
            for (std::size_t held = 0; held < length;) {
                std::size_t got = 0;
                Outcome read = m_bytes.ReadPartAt(from + held, buf.data() + held, length - held, got);
                // Short of the size it had when it was opened: the file changed.
                if (read.ok() && got == 0) read = FailWith(Message::ChangedWhileRead);
                if (!read.ok()) {
                    Fail(read);
                    return;
                }
                held += got;
            }
            const std::string_view bytes(buf.data(), length);
            for (std::size_t at = 0; at < length; at += ReadWitness::kBlock) {
                m_digests[(from + at) / ReadWitness::kBlock] = m_bytes.BlockDigest((from + at) / ReadWitness::kBlock,
                                                                                   bytes.substr(at, ReadWitness::kBlock));
            }
            PartSurvey survey(m_mode == Charset::Detect);
            if (m_out.load(std::memory_order_relaxed)) survey.StopSurvey();
            survey.Add(bytes);
            if (survey.ZeroMet()) {
                m_zero.store(true, std::memory_order_relaxed);
                m_over.store(true, std::memory_order_relaxed);
            }
            Done(part, std::move(survey));
        }
    }

    // What the look came to, once every thread is done.
    const Outcome& Failed() const { return m_failed; }
    // Without a zero byte or a failure, every part was read and joined.
    bool NeedsSecondLook() const { return m_zero.load(std::memory_order_relaxed); }
    Charset Decide() const { return m_joined.Decide(); }
    const std::vector<std::uint64_t>& Digests() const { return m_digests; }

private:
    void Fail(const Outcome& failed) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failed.ok()) m_failed = failed;
        m_over.store(true, std::memory_order_relaxed);
    }

    // The parts done are joined in order as far as they run without a gap.
    void Done(std::size_t part, PartSurvey survey) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_surveys[part] = std::move(survey);
        m_done[part] = 1;
        while (m_joinedParts < m_parts && m_done[m_joinedParts]) {
            m_joined.Join(m_surveys[m_joinedParts]);
            m_surveys[m_joinedParts] = PartSurvey();
            ++m_joinedParts;
        }
        if (m_joined.Utf8Out()) m_out.store(true, std::memory_order_relaxed);
    }

    const ByteSource& m_bytes;
    const Charset m_mode;
    const std::size_t m_partBytes;
    const std::size_t m_parts;
    std::atomic<std::size_t> m_next{0};
    std::atomic<bool> m_over{false};  // a zero byte was met, or a read failed: no more parts
    std::atomic<bool> m_zero{false};
    std::atomic<bool> m_out{false};   // the UTF-8 survey is no longer needed
    std::mutex m_mutex;
    // Under the mutex.
    std::vector<PartSurvey> m_surveys;
    std::vector<char> m_done;
    std::size_t m_joinedParts = 0;
    Outcome m_failed;
    PartsJoined m_joined;
    // Each block's digest is written by the thread that read its part.
    std::vector<std::uint64_t> m_digests;
};

}  // namespace

Outcome LookInParts(ByteSource& bytes, Charset mode, std::size_t partBytes, int threads, PartsLook& look,
                    Charset& charset) try {
    look = PartsLook::NotTaken;
    if ((mode != Charset::Auto && mode != Charset::Detect) || !bytes.ReadsInParts() || partBytes == 0 ||
        partBytes % ReadWitness::kBlock != 0)
        return {};
    const std::size_t parts = (bytes.Size() + partBytes - 1) / partBytes;
    if (parts < 2) return {};
    const int wanted = static_cast<int>(
        std::min<std::size_t>(parts, static_cast<std::size_t>(threads > 0 ? threads : std::min(UsableProcessors(), kMostThreads))));
    // Each helper takes a stack and a part's buffer, and allocates nothing.
    const int helpers = ThreadsThatFit(wanted - 1, partBytes + kStackBytes, false);
    if (helpers <= 0) return {};
    // A mark decides after the first bytes: the look in order reads no more than its first piece.
    char first[2] = {};
    std::size_t got = 0;
    Outcome read = bytes.ReadPartAt(0, first, sizeof first, got);
    if (!read.ok()) return read;
    const std::string_view start(first, got);
    if (start == "\xFF\xFE" || (mode == Charset::Detect && HasUtf16BeMark(start))) return {};

    Outcome begun = bytes.BeginPass();
    if (!begun.ok()) return begun;
    Look work(bytes, mode, partBytes);
    // A buffer for each thread, the caller's first.
    std::vector<std::string> buffers(static_cast<std::size_t>(helpers) + 1, std::string(partBytes, '\0'));
    struct Helper {
        Look* look;
        std::string* buf;
    };
    std::vector<Helper> helping(static_cast<std::size_t>(helpers) + 1, Helper{&work, nullptr});
    std::vector<pthread_t> workers;
    workers.reserve(static_cast<std::size_t>(helpers));
    {
        // Made with the ending signals blocked, as ReadAhead's threads are, and on small stacks:
        // the C library keeps the stacks of ended threads for the next ones, address space the
        // page's threads count on having.
        sigset_t ending, old;
        sigemptyset(&ending);
        for (int sig : kEndingSignals) sigaddset(&ending, sig);
        ::pthread_sigmask(SIG_BLOCK, &ending, &old);
        pthread_attr_t attr;
        const bool attrMade = ::pthread_attr_init(&attr) == 0;
        if (attrMade) ::pthread_attr_setstacksize(&attr, kStackBytes);
        for (std::size_t h = 1; h <= static_cast<std::size_t>(helpers); ++h) {
            helping[h].buf = &buffers[h];
            pthread_t thread;
            const auto run = [](void* arg) -> void* {
                auto* helper = static_cast<Helper*>(arg);
                helper->look->Work(*helper->buf);
                return nullptr;
            };
            if (::pthread_create(&thread, attrMade ? &attr : nullptr, run, &helping[h]) != 0) break;
            workers.push_back(thread);
        }
        if (attrMade) ::pthread_attr_destroy(&attr);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    // No thread to be had: the look in order.
    if (workers.empty()) return {};
    work.Work(buffers[0]);
    for (pthread_t w : workers) ::pthread_join(w, nullptr);
    if (!work.Failed().ok()) return work.Failed();
    if (work.NeedsSecondLook()) {
        // Left at a zero byte: the blocks read are compared with nothing, as a pass that read
        // none; the look in order that follows keeps them.
        Outcome ended = bytes.EndPassInParts({});
        if (!ended.ok()) return ended;
        look = PartsLook::SecondLook;
        return {};
    }
    Outcome ended = bytes.EndPassInParts(work.Digests());
    if (!ended.ok()) return ended;
    charset = work.Decide();
    look = PartsLook::Decided;
    return {};
} catch (const std::bad_alloc&) {
    return OutOfMemory();
}

#endif

}  // namespace korvane
