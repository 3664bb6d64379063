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

// Reads up to `size` bytes into `buffer`, going on after interrupted and short reads until the
// end of the file. `read` gets the count. Returns 0 or the errno of the failed read.
int ReadInto(int fd, char* buffer, std::size_t size, std::size_t& read);

}  // namespace korvane
