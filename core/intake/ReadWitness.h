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
// Where that clock cannot show it (times kept in whole seconds, as ext2 with small inodes, FAT
// and many NFS set-ups keep them, or a file last changed in the second the reading began), a
// pass that read blocks no pass read before is proven by reading the file once more and
// comparing every block with it.
// Memory: eight bytes for every 64 KiB of the file.
class ReadWitness {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    ReadWitness();

    // Starts watching the regular file open as `fd`, whose status is `st`; forgets all before.
    // A file of the program's own (`own`: a scratch file without a name) needs no proof that
    // its times cannot give.
    void Watch(int fd, const struct stat& st, bool own = false);
    // A pass reads the file from its start.
    void BeginPass();
    // The next `size` bytes the pass read; false once they differ from what an earlier pass read.
    bool Saw(const char* bytes, std::size_t size);
    // The pass is over: reads the rest of the block it stopped in (so that every byte it used is
    // compared), then compares that block and the file's status, and where the times cannot show
    // a change, reads every block seen so far once more. False when the file changed.
    bool EndPass();
    // The digest of block `block` (kBlock bytes, or the file's last block) holding the `size`
    // bytes at `bytes`, as a pass reading it in order would take it. It changes nothing, so that
    // several threads may take the digests of the blocks of one pass read in parts.
    std::uint64_t BlockDigest(std::size_t block, const char* bytes, std::size_t size) const;
    // A pass that read the file from its start in parts saw the blocks whose digests are
    // `digests`, in order, the last one perhaps short; false once they differ from what an
    // earlier pass read. EndPass follows, as for a pass read in order.
    bool SawBlocks(const std::vector<std::uint64_t>& digests);
    // Whether the file's times could miss a change made while it is read (see above).
    bool TimesCanMissAChange() const;
    // How many times a pass was proven by reading the file again (for tests and benchmarks).
    int Rereads() const { return m_rereads; }

private:
    bool CloseBlock();
    bool StatusUnchanged() const;
    bool ReadAgain();

    int m_fd = -1;
    struct stat m_status {};
    bool m_own = false;
    struct timespec m_begun {};  // when the reading began
    int m_rereads = 0;
    std::uint64_t m_key[2] = {};
    std::vector<std::uint64_t> m_blocks;  // the digest of each block, from the first pass to read it
    // The pass under way.
    std::size_t m_offset = 0;  // bytes seen
    std::size_t m_blocksBefore = 0;  // blocks known when it began
    std::uint64_t m_lanes[4] = {};
    unsigned char m_tail[32] = {};
    std::size_t m_tailSize = 0;
    bool m_changed = false;
};

}  // namespace korvane
