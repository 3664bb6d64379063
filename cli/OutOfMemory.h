// The end of korvane-convert for lack of memory: the message, exit status 1, never an abort.
#pragma once

namespace korvane::cli {

// Makes what the memory message needs while there is memory: the code tables it is built with,
// and the program's ending through EndForLackOfMemory when an allocation fails where nothing
// catches it (std::terminate). Called first thing in main.
void PrepareForLackOfMemory();

// Writes the memory message to standard error without asking for memory.
void SayOutOfMemory() noexcept;

// Ends the program for lack of memory: lets pages being written in place finish, removes the
// named temporary files, says so and exits with status 1.
[[noreturn]] void EndForLackOfMemory() noexcept;

}  // namespace korvane::cli
