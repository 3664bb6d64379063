// Signals that end the program: a page being written in place is finished first, and no named
// temporary file outlives the program.
#pragma once

#include <csignal>
#include <string>

namespace korvane {

// The signals that end a program unless it handles them, and that it can handle.
inline constexpr int kEndingSignals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,   SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

// Handles every ending signal the program was not started to ignore (nohup): the handler waits
// for the writes held by EndingSignalsHeld, removes the named temporary files, then ends the
// program by the same signal, as it would have ended without the handler. For a program's main.
void HandleEndingSignals();

// While an object of this class lives, an ending signal waits: it is blocked in this thread,
// and the handler of the other threads leaves it for the last holder to act on. A program that
// does not handle the signals still gets it after the hold in a thread of its own.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() noexcept;
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t m_old;
};

// The names of the named temporary files that exist now, found by RemoveTemporaryFilesNow (a
// temporary folder made to hold such files may be named here too, before its files). A
// slot is claimed before its file is created (claiming may throw std::bad_alloc), and filled
// and emptied while the ending signals are held. There is no limit of the table's own.
namespace temporary_names {
int Claim();
void Fill(int slot, const std::string& name) noexcept;
void Release(int slot) noexcept;
}  // namespace temporary_names

// Removes the named temporary files, then the named folders that are empty by then. It does
// nothing but unlink and rmdir, so a signal handler may call it.
void RemoveTemporaryFilesNow() noexcept;

// For a program that must end at once (out of memory where nothing can catch it): waits up to a
// few seconds for the held writes, keeps any more from starting and removes the named
// temporary files. The caller then exits.
void StopWritesAndRemoveTemporaries() noexcept;

}  // namespace korvane
