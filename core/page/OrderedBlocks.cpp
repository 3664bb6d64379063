#include "core/page/OrderedBlocks.h"

#include <algorithm>
#include <utility>

#ifndef KORVANE_NO_THREADS
#include <pthread.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/io/EndingSignals.h"
#endif

namespace korvane {

#ifdef KORVANE_NO_THREADS

struct OrderedBlocks::State {};

OrderedBlocks::OrderedBlocks(ByteSink&, Render, Sizes sizes)
    : m_itemsPerBlock(sizes.blockItems), m_bytesPerBlock(sizes.blockBytes) {}
OrderedBlocks::~OrderedBlocks() = default;
void OrderedBlocks::Bytes(std::string_view) {}
void OrderedBlocks::Item(int, std::string_view) {}
void OrderedBlocks::Drain() {
    // Never running: nothing was recorded.
    (void)m_current;
    (void)m_itemsPerBlock;
    (void)m_bytesPerBlock;
}
void OrderedBlocks::HandOn() {}

#else

namespace {

enum class SlotState { Free, Recording, Pending, Rendering, Done };

}  // namespace

struct OrderedBlocks::State {
    struct Slot {
        RecordedBlock block;
        std::string out;
        SlotState state = SlotState::Free;
        std::exception_ptr failure;
    };

    State(ByteSink& s, Render r, std::size_t most) : sink(s), render(std::move(r)), mostSlots(most) {}

    ByteSink& sink;
    Render render;
    std::size_t mostSlots;  // blocks in flight, the one being recorded among them
    std::mutex mutex;
    std::condition_variable work;  // a block is pending, or the workers stop
    std::condition_variable done;  // a block was rendered, or written
    std::vector<std::unique_ptr<Slot>> slots;
    std::deque<Slot*> order;    // handed on and not yet written, oldest first
    std::deque<Slot*> pending;  // handed on and not yet taken by a worker
    std::vector<Slot*> free;
    // A thread is writing blocks into the sink: one at a time, whichever it is, so that the
    // caller goes on splitting while a write waits for the disk.
    bool writing = false;
    std::exception_ptr failure;  // of the first block that could not be made; none is written after it
    bool stop = false;
    std::vector<std::thread> workers;

    Slot* SlotOf(RecordedBlock* block) {
        for (const auto& slot : slots) {
            if (&slot->block == block) return slot.get();
        }
        return nullptr;
    }

    void RenderSlot(Slot& slot) noexcept {
        slot.out.clear();
        try {
            render(slot.block, slot.out);
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }

    // Writes the rendered blocks at the head of the order, unless another thread is writing.
    // The lock is held on entry and on return.
    void Write(std::unique_lock<std::mutex>& lock) noexcept {
        while (!writing && !failure && !order.empty() && order.front()->state == SlotState::Done) {
            Slot* oldest = order.front();
            order.pop_front();
            writing = true;
            lock.unlock();
            std::exception_ptr failed = std::exchange(oldest->failure, nullptr);
            if (failed) {
                // A worker short of memory (its stack, its heap) may have failed where another
                // thread succeeds: it is tried once more, and fails as the one-thread page would.
                RenderSlot(*oldest);
                failed = std::exchange(oldest->failure, nullptr);
            }
            if (!failed) {
                try {
                    sink.Put(oldest->out);
                } catch (...) {
                    failed = std::current_exception();
                }
            }
            oldest->block.text.clear();
            oldest->block.items.clear();
            oldest->out.clear();
            lock.lock();
            writing = false;
            oldest->state = SlotState::Free;
            free.push_back(oldest);
            if (failed) failure = failed;
            done.notify_all();
        }
    }

    // Renders a pending block on this thread, or else waits for another thread's block; the
    // caller looks again at what it waits for. The lock is held on entry and on return.
    void Help(std::unique_lock<std::mutex>& lock) {
        if (failure) std::rethrow_exception(failure);
        if (pending.empty()) {
            done.wait(lock);
            return;
        }
        RenderNext(lock);
        Write(lock);
    }

    // Takes the first block waiting and renders it with the lock let go.
    void RenderNext(std::unique_lock<std::mutex>& lock) {
        Slot* slot = pending.front();
        pending.pop_front();
        slot->state = SlotState::Rendering;
        lock.unlock();
        RenderSlot(*slot);
        lock.lock();
        slot->state = SlotState::Done;
    }

    void Work() noexcept {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stop || !pending.empty(); });
            if (stop) return;
            RenderNext(lock);
            done.notify_all();
            Write(lock);
        }
    }
};

OrderedBlocks::OrderedBlocks(ByteSink& out, Render render, Sizes sizes)
    : m_itemsPerBlock(std::max<std::size_t>(sizes.blockItems, 1)), m_bytesPerBlock(sizes.blockBytes) {
    if (sizes.workers < 1) return;
    try {
        auto state = std::make_unique<State>(out, std::move(render), static_cast<std::size_t>(sizes.workers) * 2 + 2);
        // The workers are made with the ending signals blocked, so that those still come to the
        // threads they came to before (see EndingSignalsHeld).
        sigset_t ending, old;
        sigemptyset(&ending);
        for (int sig : kEndingSignals) sigaddset(&ending, sig);
        ::pthread_sigmask(SIG_BLOCK, &ending, &old);
        State* s = state.get();
        for (int w = 0; w < sizes.workers; ++w) {
            try {
                s->workers.emplace_back([s] { s->Work(); });
            } catch (const std::system_error&) {
                break;  // fewer threads than asked: those there are do the work
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (!s->workers.empty()) m_state = std::move(state);
    } catch (const std::bad_alloc&) {
        // No room for the workers: the caller writes on its own.
    }
}

OrderedBlocks::~OrderedBlocks() {
    if (!m_state) return;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->work.notify_all();
    for (std::thread& worker : m_state->workers) worker.join();
}

void OrderedBlocks::Bytes(std::string_view bytes) {
    if (m_current == nullptr) HandOn();
    RecordedBlock& block = *m_current;
    // Bytes after bytes are one run.
    if (!block.items.empty() && block.items.back().tag < 0) block.items.back().size += static_cast<std::uint32_t>(bytes.size());
    else block.items.push_back({-1, static_cast<std::uint32_t>(bytes.size())});
    block.text.append(bytes);
    if (block.text.size() >= m_bytesPerBlock) HandOn();
}

void OrderedBlocks::Item(int tag, std::string_view text) {
    if (m_current == nullptr) HandOn();
    RecordedBlock& block = *m_current;
    block.items.push_back({static_cast<std::int32_t>(tag), static_cast<std::uint32_t>(text.size())});
    block.text.append(text);
    if (block.items.size() >= m_itemsPerBlock || block.text.size() >= m_bytesPerBlock) HandOn();
}

void OrderedBlocks::HandOn() {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (m_current != nullptr) {
        State::Slot* slot = s.SlotOf(m_current);
        m_current = nullptr;
        slot->state = SlotState::Pending;
        s.order.push_back(slot);
        s.pending.push_back(slot);
        s.work.notify_one();
    }
    s.Write(lock);
    while (s.free.empty() && s.slots.size() >= s.mostSlots) s.Help(lock);
    if (s.failure) std::rethrow_exception(s.failure);
    State::Slot* slot;
    if (!s.free.empty()) {
        slot = s.free.back();
        s.free.pop_back();
    } else {
        bool made = false;
        try {
            s.slots.push_back(std::make_unique<State::Slot>());
            made = true;
        } catch (const std::bad_alloc&) {
            // No room for another block: the ones in flight go round.
            if (s.order.empty()) throw;
            s.mostSlots = s.slots.size();
            while (s.free.empty()) s.Help(lock);
        }
        if (made) {
            slot = s.slots.back().get();
        } else {
            slot = s.free.back();
            s.free.pop_back();
        }
    }
    slot->state = SlotState::Recording;
    m_current = &slot->block;
}

void OrderedBlocks::Drain() {
    if (!m_state) return;
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (m_current != nullptr) {
        State::Slot* slot = s.SlotOf(m_current);
        m_current = nullptr;
        if (slot->block.items.empty()) {
            slot->state = SlotState::Free;
            s.free.push_back(slot);
        } else {
            slot->state = SlotState::Pending;
            s.order.push_back(slot);
            s.pending.push_back(slot);
            s.work.notify_one();
        }
    }
    for (;;) {
        s.Write(lock);
        if (s.failure) std::rethrow_exception(s.failure);
        if (s.order.empty() && !s.writing) return;
        s.Help(lock);
    }
}

#endif

}  // namespace korvane
