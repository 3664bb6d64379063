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

OrderedBlocks::OrderedBlocks(ByteSink& out, Render, Sizes sizes)
    : m_out(out), m_itemsPerBlock(sizes.blockItems), m_bytesPerBlock(sizes.blockBytes) {}
OrderedBlocks::~OrderedBlocks() = default;
void OrderedBlocks::Bytes(std::string_view) {}
void OrderedBlocks::Item(int, std::string_view) {}
void OrderedBlocks::Drain() {}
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

    explicit State(Render r, std::size_t most) : render(std::move(r)), mostSlots(most) {}

    Render render;
    std::size_t mostSlots;  // blocks in flight, the one being recorded among them
    std::mutex mutex;
    std::condition_variable work;  // a block is pending, or the workers stop
    std::condition_variable done;  // a block was rendered
    std::vector<std::unique_ptr<Slot>> slots;
    std::deque<Slot*> order;    // handed on and not yet written, oldest first
    std::deque<Slot*> pending;  // handed on and not yet taken by a worker
    std::vector<Slot*> free;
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

    void Work() noexcept {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stop || !pending.empty(); });
            if (stop) return;
            Slot* slot = pending.front();
            pending.pop_front();
            slot->state = SlotState::Rendering;
            lock.unlock();
            RenderSlot(*slot);
            lock.lock();
            slot->state = SlotState::Done;
            done.notify_all();
        }
    }

    // Writes the oldest block once it is rendered, or renders the oldest pending block on this
    // thread, or waits for a worker; false when nothing is in flight. The lock is held on entry
    // and on return.
    bool Advance(std::unique_lock<std::mutex>& lock, ByteSink& out) {
        if (order.empty()) return false;
        Slot* oldest = order.front();
        if (oldest->state == SlotState::Done) {
            order.pop_front();
            lock.unlock();
            std::exception_ptr failure = std::exchange(oldest->failure, nullptr);
            if (failure) {
                // A worker short of memory (its stack, its own heap): this thread tries again,
                // and fails as the one-thread page would.
                oldest->out.clear();
                try {
                    render(oldest->block, oldest->out);
                    failure = nullptr;
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (!failure) out.Put(oldest->out);
            oldest->block.text.clear();
            oldest->block.items.clear();
            oldest->out.clear();
            lock.lock();
            oldest->state = SlotState::Free;
            free.push_back(oldest);
            if (failure) std::rethrow_exception(failure);
            return true;
        }
        if (!pending.empty()) {
            // Rather than wait, this thread renders too.
            Slot* slot = pending.front();
            pending.pop_front();
            slot->state = SlotState::Rendering;
            lock.unlock();
            RenderSlot(*slot);
            lock.lock();
            slot->state = SlotState::Done;
            return true;
        }
        done.wait(lock, [&] { return oldest->state == SlotState::Done; });
        return true;
    }
};

OrderedBlocks::OrderedBlocks(ByteSink& out, Render render, Sizes sizes)
    : m_out(out), m_itemsPerBlock(std::max<std::size_t>(sizes.blockItems, 1)), m_bytesPerBlock(sizes.blockBytes) {
    if (sizes.workers < 1) return;
    try {
        auto state = std::make_unique<State>(std::move(render), static_cast<std::size_t>(sizes.workers) * 2 + 2);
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
    // Blocks already rendered go out now, so that the sink's writes keep up.
    while (!s.order.empty() && s.order.front()->state == SlotState::Done) s.Advance(lock, m_out);
    while (s.free.empty() && s.slots.size() >= s.mostSlots) s.Advance(lock, m_out);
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
            while (s.free.empty()) s.Advance(lock, m_out);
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
    while (s.Advance(lock, m_out)) {
    }
}

#endif

}  // namespace korvane
