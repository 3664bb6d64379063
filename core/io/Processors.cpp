#include "core/io/Processors.h"

#include <sys/resource.h>

#include <algorithm>

#ifndef KORVANE_NO_THREADS
#include <sched.h>

#include <thread>
#endif

namespace korvane {

int UsableProcessors() {
#ifdef KORVANE_NO_THREADS
    return 1;
#else
#ifdef __linux__
    // The processors the program is allowed on, not those the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
#endif
}

int ThreadsThatFit(int wanted, std::size_t bytesEach, bool allocates) {
    rlimit limit{};
    if (wanted <= 0 || ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::max(wanted, 0);
    const std::size_t room = static_cast<std::size_t>(limit.rlim_cur) / 4;
#ifdef __GLIBC__
    // A thread's arena is reserved whole: 64 MiB on a 64-bit system (eight times the largest
    // block the library maps on its own, which is 4 MiB for each byte of a long).
    if (allocates) bytesEach += 2 * (std::size_t{4} << 20) * sizeof(long);
#else
    (void)allocates;
#endif
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), room / std::max<std::size_t>(bytesEach, 1)));
}

}  // namespace korvane
