// The program's two loops over a file descriptor: write everything, read everything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Writes all of `bytes` to `fd`, going on after interrupted and partial writes. Returns 0, or
// the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// Reads `fd` to its end, appending to `out`. Returns 0, or the errno of the read that failed
// (what was read before stays in `out`).
int ReadAll(int fd, std::string& out);

}  // namespace korvane
