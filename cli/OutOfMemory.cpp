#include "cli/OutOfMemory.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "core/io/EndingSignals.h"

namespace korvane::cli {

namespace {

// Standard error takes UTF-8: the text as it stands in this source, no conversion needed.
constexpr char kMessage[] = "メモリが不足しているため、処理を続けられません。\n";

// Without an exception in flight, the program comes here from a throw that found no memory for
// the exception itself (its emergency reserve could not be made either); nothing else in it
// ends through std::terminate.
void OnTerminate() {
    std::exception_ptr current = std::current_exception();
    if (!current) EndForLackOfMemory();
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        EndForLackOfMemory();
    } catch (...) {
    }
    std::abort();
}

}  // namespace

void PrepareForLackOfMemory() {
    std::set_terminate(OnTerminate);
}

void SayOutOfMemory() noexcept { (void)!::write(2, kMessage, sizeof kMessage - 1); }

void EndForLackOfMemory() noexcept {
    StopWritesAndRemoveTemporaries();
    SayOutOfMemory();
    ::_exit(1);
}

}  // namespace korvane::cli
