#include "core/io/EndingSignals.h"

#include <limits.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace korvane {

namespace {

// One word for the whole state, so that the handler and the holders agree without a lock: the
// number of holds now, the signal that waits for them, and whether the program is ending.
constexpr unsigned kCountMask = 0xFFFF;
constexpr unsigned kSignalShift = 16;
constexpr unsigned kSignalMask = 0xFF;
constexpr unsigned kEnding = 1u << 24;
std::atomic<unsigned> g_state{0};

unsigned Count(unsigned s) { return s & kCountMask; }
int Waiting(unsigned s) { return static_cast<int>((s >> kSignalShift) & kSignalMask); }

sigset_t EndingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    return set;
}

// Ends the program by `sig` as the signal's default action would; the state is marked ending.
void EndBy(int sig) noexcept {
    RemoveTemporaryFilesNow();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // not reached: the default action of every ending signal ends
}

void OnEndingSignal(int sig) {
    unsigned s = g_state.load();
    for (;;) {
        if (s & kEnding) return;  // another signal is ending the program already
        if (Count(s) > 0) {
            // A write is held: its last holder acts on the first signal that came.
            if (Waiting(s) != 0 || g_state.compare_exchange_weak(s, s | static_cast<unsigned>(sig) << kSignalShift)) return;
            continue;
        }
        if (g_state.compare_exchange_weak(s, s | kEnding)) break;
    }
    EndBy(sig);
}

// The table of names: chunks of slots, made when the ones before are full and never freed, so
// that a handler can read them at any moment.
constexpr int kFree = 0, kClaimed = 1, kReady = 2;
constexpr int kChunkSlots = 16;
constexpr int kChunks = 4096;
struct Chunk {
    std::atomic<int> state[kChunkSlots] = {};
    char names[kChunkSlots][PATH_MAX] = {};
};
std::atomic<Chunk*> g_chunks[kChunks];

std::atomic<int>& StateOf(int slot) { return g_chunks[slot / kChunkSlots].load()->state[slot % kChunkSlots]; }

}  // namespace

void HandleEndingSignals() {
    for (int sig : kEndingSignals) {
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        action.sa_flags = SA_RESTART;
        // While the handler runs, the other ending signals wait for it.
        action.sa_mask = EndingSet();
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) ::sigaction(sig, &action, nullptr);
    }
}

EndingSignalsHeld::EndingSignalsHeld() noexcept {
    const sigset_t set = EndingSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
    unsigned s = g_state.load();
    for (;;) {
        if (s & kEnding) {
            // The program ends now; nothing more is started.
            for (;;) ::pause();
        }
        if (g_state.compare_exchange_weak(s, s + 1)) break;
    }
}

EndingSignalsHeld::~EndingSignalsHeld() {
    unsigned s = g_state.load();
    int sig = 0;
    for (;;) {
        unsigned next = s - 1;
        sig = 0;
        if (Count(next) == 0 && Waiting(next) != 0) {
            sig = Waiting(next);
            next |= kEnding;
        }
        if (g_state.compare_exchange_weak(s, next)) break;
    }
    ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    if (sig != 0) EndBy(sig);
}

namespace temporary_names {

int Claim() {
    for (int c = 0; c < kChunks; ++c) {
        Chunk* chunk = g_chunks[c].load();
        if (!chunk) {
            auto* fresh = new Chunk;
            if (g_chunks[c].compare_exchange_strong(chunk, fresh)) chunk = fresh;
            else delete fresh;
        }
        for (int i = 0; i < kChunkSlots; ++i) {
            int expected = kFree;
            if (chunk->state[i].compare_exchange_strong(expected, kClaimed)) return c * kChunkSlots + i;
        }
    }
    return -1;
}

void Fill(int slot, const std::string& name) noexcept {
    if (slot < 0 || name.size() >= PATH_MAX) return;
    std::memcpy(g_chunks[slot / kChunkSlots].load()->names[slot % kChunkSlots], name.c_str(), name.size() + 1);
    StateOf(slot).store(kReady);
}

void Release(int slot) noexcept {
    if (slot >= 0) StateOf(slot).store(kFree);
}

}  // namespace temporary_names

void RemoveTemporaryFilesNow() noexcept {
    // The files first, then the folders made to hold them, which go once they are empty: a
    // slot does not tell which is which, and unlink leaves a folder, rmdir a file.
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 0; c < kChunks; ++c) {
            Chunk* chunk = g_chunks[c].load();
            if (!chunk) break;
            for (int i = 0; i < kChunkSlots; ++i) {
                if (chunk->state[i].load() != kReady) continue;
                if (pass == 0) ::unlink(chunk->names[i]);
                else ::rmdir(chunk->names[i]);
            }
        }
    }
}

void StopWritesAndRemoveTemporaries() noexcept {
    // A holder ends within the time of one copy; one that never ends must not keep the program.
    for (int tries = 0; tries < 500; ++tries) {
        unsigned s = g_state.load();
        if (s & kEnding) break;
        if (Count(s) == 0 && g_state.compare_exchange_weak(s, s | kEnding)) break;
        struct timespec pause {0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    RemoveTemporaryFilesNow();
}

}  // namespace korvane
