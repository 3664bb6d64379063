#include "core/intake/ReadWitness.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace korvane {

namespace {

// All three are odd, so multiplying by one modulo 2^64 maps different values to different values.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;

// `r` must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t Round(std::uint64_t lane, std::uint64_t word) { return Rotl(lane + word * kPrime2, 31) * kPrime1; }

// Copied with memcpy because `p` may have any alignment.
std::uint64_t Load(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    return h ^ (h >> 32);
}

}  // namespace

// GRND_NONBLOCK makes the call fail rather than wait when the system has no randomness ready; the
// key then comes from the clock and the process id.
ReadWitness::ReadWitness() {
    // A key of its own for each run: a rewrite cannot be made to match digests it cannot know.
    if (::getrandom(m_key, sizeof m_key, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof m_key)) {
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        m_key[0] = Mix(now ^ kPrime3);
        m_key[1] = Mix(now + (static_cast<std::uint64_t>(::getpid()) << 32));
    }
}

void ReadWitness::Watch(int fd, const struct stat& st, bool own) {
    m_fd = fd;
    m_status = st;
    m_own = own;
    m_rereads = 0;
    ::clock_gettime(CLOCK_REALTIME, &m_begun);
    m_blocks.clear();
    BeginPass();
}

void ReadWitness::BeginPass() {
    m_offset = 0;
    m_blocksBefore = m_blocks.size();
    m_tailSize = 0;
    m_changed = false;
    m_lanes[0] = m_key[0] + kPrime1;
    m_lanes[1] = m_key[1] ^ kPrime2;
    m_lanes[2] = m_key[0] ^ kPrime3;
    m_lanes[3] = m_key[1] - kPrime1;
}

bool ReadWitness::Saw(const char* bytes, std::size_t size) {
    if (m_fd < 0) return true;
    auto p = reinterpret_cast<const unsigned char*>(bytes);
    while (size > 0) {
        // Up to the end of the block under way; a block's digest is taken 32 bytes at a time.
        const std::size_t inBlock = std::min(size, kBlock - m_offset % kBlock);
        std::size_t take = inBlock;
        // Bytes left from the call before go first, so the digest doesn't depend on how the reads
        // were cut. With 10 held and 50 new, 22 complete the 32 and are hashed, and the other 28
        // become the new tail.
        if (m_tailSize > 0) {
            const std::size_t fill = std::min(take, sizeof m_tail - m_tailSize);
            std::memcpy(m_tail + m_tailSize, p, fill);
            m_tailSize += fill;
            p += fill;
            take -= fill;
            if (m_tailSize == sizeof m_tail) {
                for (int i = 0; i < 4; ++i) m_lanes[i] = Round(m_lanes[i], Load(m_tail + 8 * i));
                m_tailSize = 0;
            }
        }
        for (; take >= 32; take -= 32, p += 32) {
            m_lanes[0] = Round(m_lanes[0], Load(p));
            m_lanes[1] = Round(m_lanes[1], Load(p + 8));
            m_lanes[2] = Round(m_lanes[2], Load(p + 16));
            m_lanes[3] = Round(m_lanes[3], Load(p + 24));
        }
        if (take > 0) {
            std::memcpy(m_tail + m_tailSize, p, take);
            m_tailSize += take;
            p += take;
        }
        m_offset += inBlock;
        size -= inBlock;
        if (m_offset % kBlock == 0 && !CloseBlock()) return false;
    }
    return !m_changed;
}

// Takes the digest of the block that ends at the offset seen and compares or keeps it.
bool ReadWitness::CloseBlock() {
    const std::size_t length = m_offset % kBlock == 0 ? kBlock : m_offset % kBlock;
    std::uint64_t h = Rotl(m_lanes[0], 1) + Rotl(m_lanes[1], 7) + Rotl(m_lanes[2], 12) + Rotl(m_lanes[3], 18);
    // Only a block cut short has a tail here, since 64 KiB is a multiple of 32.
    for (std::size_t i = 0; i < m_tailSize; ++i) h = Round(h, m_tail[i]);
    h = Mix(h ^ (length * kPrime1));
    // The offset is already past the block, hence the 1 taken off: 65536 gives block 0, 65537
    // gives block 1.
    const std::size_t block = (m_offset - 1) / kBlock;
    if (block < m_blocks.size()) {
        if (m_blocks[block] != h) m_changed = true;
    } else if (block == m_blocks.size()) {
        m_blocks.push_back(h);
    }
    m_tailSize = 0;
    m_lanes[0] = m_key[0] + kPrime1 + block;
    m_lanes[1] = m_key[1] ^ kPrime2;
    m_lanes[2] = m_key[0] ^ kPrime3;
    m_lanes[3] = m_key[1] - kPrime1;
    return !m_changed;
}

std::uint64_t ReadWitness::BlockDigest(std::size_t block, const char* bytes, std::size_t size) const {
    // The lanes a pass begins a block with (see BeginPass and CloseBlock), the 32-byte rounds,
    // and the block's close.
    std::uint64_t lanes[4] = {m_key[0] + kPrime1 + (block == 0 ? 0 : block - 1), m_key[1] ^ kPrime2, m_key[0] ^ kPrime3,
                              m_key[1] - kPrime1};
    auto p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t left = size;
    for (; left >= 32; left -= 32, p += 32) {
        for (int i = 0; i < 4; ++i) lanes[i] = Round(lanes[i], Load(p + 8 * i));
    }
    std::uint64_t h = Rotl(lanes[0], 1) + Rotl(lanes[1], 7) + Rotl(lanes[2], 12) + Rotl(lanes[3], 18);
    for (std::size_t i = 0; i < left; ++i) h = Round(h, p[i]);
    return Mix(h ^ (size * kPrime1));
}

bool ReadWitness::SawBlocks(const std::vector<std::uint64_t>& digests) {
    if (m_fd < 0) return true;
    for (std::size_t block = 0; block < digests.size() && !m_changed; ++block) {
        if (block < m_blocks.size()) {
            m_changed = m_blocks[block] != digests[block];
        } else {
            m_blocks.push_back(digests[block]);
        }
    }
    // Every block is closed: EndPass reads nothing more of the file.
    m_offset = digests.size() * kBlock;
    m_tailSize = 0;
    return !m_changed;
}

// A failed fstat counts as a change.
bool ReadWitness::StatusUnchanged() const {
    struct stat now {};
    if (::fstat(m_fd, &now) != 0) return false;
    return now.st_size == m_status.st_size && now.st_mtim.tv_sec == m_status.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == m_status.st_mtim.tv_nsec && now.st_ctim.tv_sec == m_status.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == m_status.st_ctim.tv_nsec;
}

bool ReadWitness::TimesCanMissAChange() const {
    if (m_own) return false;
    // Whole seconds: a change within the second of the last one leaves the times as they were
    // (and FAT keeps two seconds, an NFS server its own clock).
    if (m_status.st_mtim.tv_nsec == 0 && m_status.st_ctim.tv_nsec == 0) return true;
    // Finer times still come from a clock that moves in steps (a few milliseconds, or a whole
    // second on some servers): a file changed in the second the reading began, or whose times
    // are ahead of this machine's clock, could be changed again under the same times.
    const struct timespec& changed = m_status.st_ctim.tv_sec >= m_status.st_mtim.tv_sec ? m_status.st_ctim : m_status.st_mtim;
    return changed.tv_sec + 1 >= m_begun.tv_sec;
}

// Reads every block seen so far once more and compares it with the first read's digest: what
// was read before matches the file as it stands after, so no part of it came from a rewrite
// under way (a rewrite that had begun shows in a block read before it, or after).
bool ReadWitness::ReadAgain() {
    ++m_rereads;
    const std::size_t end = std::min(static_cast<std::size_t>(m_status.st_size), m_blocks.size() * kBlock);
    std::vector<char> chunk(std::size_t{16} * kBlock);
    BeginPass();
    while (m_offset < end) {
        const ssize_t n = ::pread(m_fd, chunk.data(), std::min(chunk.size(), end - m_offset), static_cast<off_t>(m_offset));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;  // the file ends before the size it had: it changed
        }
        if (!Saw(chunk.data(), static_cast<std::size_t>(n))) return false;
    }
    if (m_offset % kBlock != 0 && !CloseBlock()) return false;
    return StatusUnchanged();
}

bool ReadWitness::EndPass() {
    if (m_fd < 0) return true;
    if (m_changed) return false;
    if (m_offset % kBlock != 0) {
        // The rest of the block the pass stopped in, up to the file's end: a later pass that
        // reads further compares the whole block.
        char rest[4096];
        const std::size_t size = static_cast<std::size_t>(m_status.st_size);
        std::size_t end = std::min(size, (m_offset / kBlock + 1) * kBlock);
        while (m_offset < end) {
            const ssize_t n = ::pread(m_fd, rest, std::min(sizeof rest, end - m_offset), static_cast<off_t>(m_offset));
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return false;  // the file ends before the size it had: it changed
            }
            if (!Saw(rest, static_cast<std::size_t>(n))) return false;
        }
        if (m_offset % kBlock != 0 && !CloseBlock()) return false;
    }
    if (!StatusUnchanged()) return false;
    // Blocks that no earlier pass read have been compared with nothing: where the times could
    // not show a change while they were read, the file is read once more. A later pass that
    // reads no new block is compared with this one block by block, and needs no proof of its own.
    if (m_blocks.size() > m_blocksBefore && TimesCanMissAChange()) return ReadAgain();
    return true;
}

}  // namespace korvane
