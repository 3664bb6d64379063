// How many processors the program may run on.
#pragma once

#include <cstddef>

namespace korvane {

// The processors this program may run on (its affinity: taskset, a container's share), at least 1;
// 1 in a build without threads.
int UsableProcessors();

// Of `wanted` helper threads that each take about `bytesEach` of the address space (a stack and
// buffers), those that fit in a quarter of the program's limit on it (RLIMIT_AS), where it has
// one: a program held to little memory keeps it for its text rather than for speed. A thread
// that allocates memory (`allocates`) is given a memory arena of its own by the GNU C library,
// which reserves the arena's whole size of the address space at once: that is counted too.
int ThreadsThatFit(int wanted, std::size_t bytesEach, bool allocates = true);

}  // namespace korvane
