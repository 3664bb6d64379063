// Whether a regular file read more than once gave the same bytes each time.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// Keeps a keyed digest of every block of a file as the first pass to read it saw it, and
// compares each later pass's bytes with it, so that a file rewritten in place between two
// reads (same length, same name, same inode) is caught, not converted half old and half new.
// Its status (size, modification and change times) is compared at each pass's end too, which
// also catches a rewrite during a file's only pass, as far as the file system's clock sees it.
// Memory: eight bytes for every 64 KiB of the file.
class ReadWitness {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    ReadWitness();

    // Starts watching the regular file open as `fd`, whose status is `st`; forgets all before.
    void Watch(int fd, const struct stat& st);
    // A pass reads the file from its start.
    void BeginPass();
    // The next `size` bytes the pass read; false once they differ from what an earlier pass read.
    bool Saw(const char* bytes, std::size_t size);
    // The pass is over: reads the rest of the block it stopped in (so that every byte it used is
    // compared), then compares that block and the file's status. False when the file changed.
    bool EndPass();

private:
    bool CloseBlock();
    bool StatusUnchanged() const;

    int m_fd = -1;
    struct stat m_status {};
    std::uint64_t m_key[2] = {};
    std::vector<std::uint64_t> m_blocks;  // the digest of each block, from the first pass to read it
    // The pass under way.
    std::size_t m_offset = 0;  // bytes seen
    std::uint64_t m_lanes[4] = {};
    unsigned char m_tail[32] = {};
    std::size_t m_tailSize = 0;
    bool m_changed = false;
};

}  // namespace korvane
