#include "core/io/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#if __has_include(<linux/fiemap.h>)
#include <linux/fiemap.h>
#define KORVANE_HAS_FIEMAP 1
#endif
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "core/io/EndingSignals.h"
#include "core/io/FileIo.h"
#include "core/io/SystemError.h"

namespace korvane {

namespace {

// The folder of `path`, for the temporary file and for syncing the rename.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once its symbolic links are followed, also when the last one names
// nothing yet (the file is then created where it points, as ">" creates it).
int FollowLinks(const std::string& path, std::string& out) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = current;
            return 0;
        }
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
        if (n == 0) return ENOENT;
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
    return ELOOP;
}

// A short name beside the others in `folder`: short, so that a target name of the longest
// length the system allows still has a temporary file.
std::string TemporaryName(const std::string& folder) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    unsigned char r[6];
    if (::getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<unsigned long long>(::getpid()) << 20) ^ counter.fetch_add(7919);
        for (unsigned char& b : r) {
            b = static_cast<unsigned char>(seed);
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b ^= static_cast<unsigned char>(seed >> 33);
        }
    }
    std::string name = folder + "/.korvane-";
    for (unsigned char b : r) name += kChars[b % 62];
    return name;
}

// Creates a new file of a free temporary name in `folder`; -1 with errno on failure.
int CreateNamed(const std::string& folder, mode_t mode, std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
        name = TemporaryName(folder);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Whether an O_TMPFILE failure says the file system has no unnamed files.
bool NoUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// A temporary file that never shows in the target's folder, for a page written in place
// afterwards: unnamed in the temporary folder, else named and removed at once, else memory.
int TemporaryElsewhere() {
    const char* folders[] = {std::getenv("TMPDIR"), "/tmp", "/var/tmp"};
    int err = ENOENT;
    for (const char* folder : folders) {
        if (!folder || !*folder) continue;
        int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        err = errno;
        if (!NoUnnamedFiles(err)) continue;
        std::string name;
        {
            // Named for a moment only; an ending signal waits until the name is gone again.
            EndingSignalsHeld held;
            fd = CreateNamed(folder, 0600, name);
            err = errno;
            if (fd >= 0) ::unlink(name.c_str());
        }
        if (fd >= 0) return fd;
    }
#ifndef __EMSCRIPTEN__  // the browser's page has no memory files (and every file is in memory)
    int fd = ::memfd_create("korvane-page", MFD_CLOEXEC);
    if (fd >= 0) return fd;
#endif
    errno = err;
    return -1;
}

// Gives the unnamed file `fd` the name `name`; 0 or the errno.
int LinkUnnamed(int fd, const std::string& name) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int err = errno;
    if (err != ENOENT) return err;
    // Without /proc the descriptor itself is linked, which needs a privilege.
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return err;
}

int WriteAllAt(int fd, const char* p, std::size_t size, off_t at) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd, p, size, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Takes the turn to write the file `fd` in place, so that two writers of one file cannot leave
// parts of both pages: whoever holds a lock on it (another writer, or any program that may read
// it) is waited for as `turn` allows, saying so once. 0, EBUSY when the turn did not come in
// time, or another errno.
int TakeTurn(int fd, const TurnWait& turn, const std::string& path) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + turn.limit;
    bool said = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        const int err = errno;
        if (err == EINTR) continue;
        // A file system without locks has no writer to wait for either.
        if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) return 0;
        if (err != EWOULDBLOCK) return err;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return EBUSY;
        if (!said && turn.waiting) turn.waiting(path);
        said = true;
        // Asked again at short steps: a lock held for a moment costs little, and the deadline
        // is kept without a timer that would interrupt the whole process.
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
}

// Copies the bytes [begin, end) of `from` to the same offsets of `to`; 0 or the errno.
int CopyRange(int to, int from, off_t begin, off_t end) {
    char buffer[65536];
    for (off_t at = begin; at < end;) {
        ssize_t n = ::pread(from, buffer, static_cast<std::size_t>(std::min<off_t>(end - at, sizeof buffer)), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // the page is shorter than it was a moment ago
        if (int err = WriteAllAt(to, buffer, static_cast<std::size_t>(n), at); err != 0) return err;
        at += n;
    }
    return 0;
}

// Gives the holes of `fd` before `end` their blocks, by writing the zero bytes they read as, so
// that overwriting them later needs no room on the disk; 0 or the errno. The file reads the same.
int FillHoles(int fd, off_t end) {
#ifndef SEEK_HOLE
    // A system that keeps no holes (the browser's) has none to fill.
    (void)fd;
    (void)end;
    return 0;
#else
    static const char zeros[65536] = {};
    off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    while (hole >= 0 && hole < end) {
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        const off_t stop = data < 0 ? end : std::min(data, end);
        for (off_t at = hole; at < stop;) {
            const std::size_t n = static_cast<std::size_t>(std::min<off_t>(stop - at, sizeof zeros));
            if (int err = WriteAllAt(fd, zeros, n, at); err != 0) return err;
            at += static_cast<off_t>(n);
        }
        if (data < 0 || data >= end) break;
        hole = ::lseek(fd, data, SEEK_HOLE);
    }
    return 0;
#endif
}

// File system types (statfs) that may write an overwritten block anew: btrfs, bcachefs, ZFS and
// NILFS copy every block on write; XFS copies a block that a file shares with a copy of it
// (reflink); an overlay or a FUSE file system keeps its files on a file system not known here.
constexpr std::uint32_t kXfs = 0x58465342;
constexpr std::uint32_t kMayCopyOnWrite[] = {0x9123683E, 0xCA451A4E, 0x2FC12FC1, 0x3434, kXfs, 0x794C7630, 0x65735546};

#ifdef KORVANE_HAS_FIEMAP
// Whether a block among the first `length` bytes of `fd` is shared with another file: 1, 0, or
// -1 when the file system does not say.
int SharesBlocks(int fd, off_t length) {
    constexpr unsigned kExtents = 32;
    constexpr unsigned long kMap = _IOWR('f', 11, struct fiemap);  // FS_IOC_FIEMAP
    alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent)];
    auto* map = reinterpret_cast<struct fiemap*>(buffer);
    for (off_t at = 0; at < length;) {
        std::memset(buffer, 0, sizeof buffer);
        map->fm_start = static_cast<std::uint64_t>(at);
        map->fm_length = static_cast<std::uint64_t>(length - at);
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, kMap, map) != 0) return -1;
        if (map->fm_mapped_extents == 0) return 0;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_SHARED) return 1;
            if (e.fe_flags & FIEMAP_EXTENT_LAST) return 0;
            at = static_cast<off_t>(e.fe_logical + e.fe_length);
        }
    }
    return 0;
}
#endif

// Proves that the first `overwrite` bytes of `fd` can be overwritten in place and the rest of a
// page of `size` bytes written past them, where overwriting may need new blocks; 0, ENOSPC, or
// another errno. Elsewhere a block is overwritten where it stands and nothing needs proving.
int RoomToOverwrite(int fd, off_t size, off_t overwrite) {
    if (overwrite <= 0) return 0;  // only new blocks: writing them first proves them
    struct statfs kind {};
    if (::fstatfs(fd, &kind) != 0) return errno;
    const auto type = static_cast<std::uint32_t>(kind.f_type);
    if (std::find(std::begin(kMayCopyOnWrite), std::end(kMayCopyOnWrite), type) == std::end(kMayCopyOnWrite)) return 0;
    // XFS overwrites a block of the file's own where it stands, and gives each shared block a
    // copy of the file's own on request (which fails when there is no room for it).
#ifdef KORVANE_HAS_FIEMAP
    if (type == kXfs) {
        const int shared = SharesBlocks(fd, overwrite);
        if (shared == 0) return 0;
        if (::fallocate(fd, FALLOC_FL_UNSHARE_RANGE | FALLOC_FL_KEEP_SIZE, 0, overwrite) == 0) return 0;
        if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) return errno;
    }
#endif
    // Otherwise nothing reserves the blocks an overwrite takes: the whole page must fit in the
    // free room beside the old one, with a margin for the file system's own records (checksums,
    // extents) and for its estimate of the free room. A file system that gives no figures
    // cannot be measured and is written as before.
    struct statvfs room {};
    if (::fstatvfs(fd, &room) != 0 || room.f_blocks == 0) return 0;
    const std::uint64_t unit = room.f_frsize ? room.f_frsize : room.f_bsize;
    const auto bytes = static_cast<std::uint64_t>(size);
    const std::uint64_t need = (bytes + unit - 1) / unit * unit + std::max<std::uint64_t>(1 << 20, bytes / 32);
    const std::uint64_t free = static_cast<std::uint64_t>(room.f_bavail) * unit;
    return free >= need ? 0 : ENOSPC;
}

// Writes the whole of `from` over the file `to` in place, and syncs it, once `turn` lets it take
// its turn (`path` names the file for the one who waits); 0 or the errno. The lock on `to` is
// held until `to` is closed.
int CopyInto(int to, int from, const TurnWait& turn, const std::string& path) {
    if (int err = TakeTurn(to, turn, path); err != 0) return err;
    // A signal that ends the program waits for the copy: the file holds the old page or the
    // new one, never a part of each.
    EndingSignalsHeld held;
    struct stat st {}, old {};
    if (::fstat(from, &st) != 0 || ::fstat(to, &old) != 0) return errno;
    const off_t size = st.st_size;
    const off_t oldSize = old.st_size;
    // What can be known to fail is found before the first byte of the old page is overwritten:
    // a size limit (ulimit -f), and the room the page needs.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur) {
        return EFBIG;
    }
    if (int err = RoomToOverwrite(to, size, std::min(size, oldSize)); err != 0) return err;
    // The part past the old page's end is reserved where the file system can: only that part,
    // since some (XFS) count the whole range asked for against the free room, blocks the file
    // has already included.
    if (size > oldSize && ::fallocate(to, FALLOC_FL_KEEP_SIZE, oldSize, size - oldSize) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return errno;
    }
    // The room is proven on every file system that overwrites a block where it stands, with
    // reservations or without: the part of the new page past the old one's end is written
    // first and the old page's holes get their blocks, and both reach the disk (some report a
    // full disk only then). Overwriting the old page's own blocks afterwards needs no more
    // room. Should either fail, the file is cut back to the old page, which it still holds
    // unchanged.
    int err = size > oldSize ? CopyRange(to, from, oldSize, size) : 0;
    if (err == 0) err = FillHoles(to, std::min(size, oldSize));
    if (err == 0 && ::fsync(to) != 0) err = errno;
    if (err != 0) {
        (void)::ftruncate(to, oldSize);
        return err;
    }
    if (int e = CopyRange(to, from, 0, std::min(size, oldSize)); e != 0) return e;
    if (::ftruncate(to, size) != 0) return errno;
    if (::fsync(to) != 0) return errno;
    return 0;
}

}  // namespace

void AtomicFile::ForgetNamed(bool remove) {
    if (m_named.empty() && m_slot < 0) return;
    EndingSignalsHeld held;
    if (remove && !m_named.empty()) ::unlink(m_named.c_str());
    temporary_names::Release(m_slot);
    m_slot = -1;
    m_named.clear();
}

Outcome AtomicFile::Open() {
    Abort();
    auto fail = [this](int err) -> Outcome {
        Abort();
        return CannotCreate(m_path, err);
    };
    try {
        m_way = Way::Replace;
        m_unnamed = false;
        m_targetExists = false;
        struct stat old {};
        // Only a regular file is replaced; what the path names is seen through its links, the
        // ones of /proc/self/fd included.
        if (::stat(m_path.c_str(), &old) == 0) {
            if (S_ISDIR(old.st_mode)) return fail(EISDIR);
            if (!S_ISREG(old.st_mode)) {
                // A device or a pipe takes the page as it comes; there is nothing to replace.
                m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (m_waitForReader ? 0 : O_NONBLOCK));
                if (m_fd < 0) return fail(errno);
                if (!m_waitForReader) ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
                m_way = Way::Direct;
                return {};
            }
            m_targetExists = true;
        } else if (errno != ENOENT) {
            return fail(errno);
        }
        if (int err = FollowLinks(m_path, m_target); err != 0) return fail(err);
        // A file the user may not write is not replaced either, as ">" does not write it.
        if (m_targetExists && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);

        // An unnamed file leaves nothing behind, whatever ends the program; it gets its name at
        // the commit. File systems without them get a named one.
        const std::string folder = FolderOf(m_target);
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_unnamed = true;
        } else if (NoUnnamedFiles(errno)) {
            // The name is in the table before an ending signal can act: held while the file
            // is created and its name filed.
            std::string name;
            m_slot = temporary_names::Claim();
            int err = 0;
            {
                EndingSignalsHeld held;
                m_fd = CreateNamed(folder, 0666, name);
                err = errno;
                if (m_fd >= 0) {
                    m_named = name;
                    temporary_names::Fill(m_slot, name);
                }
            }
            errno = err;
        }
        if (m_fd < 0) {
            int err = errno;
            if ((err != EACCES && err != EPERM) || !m_targetExists) return fail(err);
            // The folder is closed to the user but the file is not: it is written in place.
            m_targetFd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (m_targetFd < 0) return fail(errno);
            m_fd = TemporaryElsewhere();
            if (m_fd < 0) return fail(errno);
            m_way = Way::InPlace;
            return {};
        }
        // A new file has the permissions the user's mask gives (the temporary was created so).
        // A replaced one keeps its owner, group and permissions where the system allows; never
        // its set-user-ID and set-group-ID bits, which would be granted to a program nobody
        // checked. Another user's file the system does not let us give away gets the
        // permissions of a new file.
        if (m_targetExists) {
            if (::fchown(m_fd, old.st_uid, old.st_gid) == 0) {
                ::fchmod(m_fd, old.st_mode & 0777);
            } else {
                (void)::fchown(m_fd, static_cast<uid_t>(-1), old.st_gid);
                if (old.st_uid == ::geteuid()) ::fchmod(m_fd, old.st_mode & 0777);
            }
        }
        return {};
    } catch (const std::bad_alloc&) {
        Abort();
        return OutOfMemory();
    }
}

int AtomicFile::Publish() {
    if (m_unnamed) {
        // A new file is linked in under its own name; linkat cannot replace one, so an existing
        // file is replaced by a rename from a name of our own.
        if (!m_targetExists) {
            int err = LinkUnnamed(m_fd, m_target);
            if (err != EEXIST) return err;
        }
        const std::string folder = FolderOf(m_target);
        if (m_slot < 0) m_slot = temporary_names::Claim();
        for (int tries = 0;; ++tries) {
            std::string name = TemporaryName(folder);
            EndingSignalsHeld held;
            int err = LinkUnnamed(m_fd, name);
            if (err == 0) {
                m_named = name;
                temporary_names::Fill(m_slot, name);
                break;
            }
            if (err != EEXIST || tries == 100) return err;
        }
    }
    EndingSignalsHeld held;
    if (::rename(m_named.c_str(), m_target.c_str()) != 0) {
        int err = errno;
        ForgetNamed(true);
        return err;
    }
    ForgetNamed(false);  // the name is the target's now
    return 0;
}

Outcome AtomicFile::Commit(int writeError) {
    int err = writeError;
    bool replaced = false;
    try {
        if (m_fd < 0) {
            if (err == 0) err = EBADF;
        } else if (m_way == Way::Direct) {
            // A device or a pipe has nothing to sync; its close still reports a failed write.
            if (::close(m_fd) != 0 && err == 0 && errno != EINTR) err = errno;
            m_fd = -1;
        } else if (m_way == Way::InPlace) {
            if (err == 0) err = CopyInto(m_targetFd, m_fd, m_turn, m_path);
        } else {
            // The data reaches the disk before the name does, so a crash cannot leave an empty page.
            if (err == 0 && ::fsync(m_fd) != 0) err = errno;
            if (err == 0) {
                err = Publish();
                replaced = err == 0;
                if ((err == EPERM || err == EACCES) && m_targetExists) {
                    // A sticky folder lets the user write another user's file but not replace it.
                    m_targetFd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
                    if (m_targetFd >= 0) err = CopyInto(m_targetFd, m_fd, m_turn, m_path);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        Abort();
        return OutOfMemory();
    }
    Abort();
    if (err != 0) return CannotCreate(m_path, err);
    if (replaced) {
        // The new name itself is made lasting by syncing the folder; a folder that cannot be
        // opened or synced leaves the page in place all the same.
        int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return {};
}

void AtomicFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_targetFd >= 0) ::close(m_targetFd);
    m_fd = -1;
    m_targetFd = -1;
    ForgetNamed(true);
}

Outcome WriteFileAtomically(const std::string& path, std::string_view bytes) {
    return WriteFileAtomically(path, bytes, AtomicFile::PipeWithoutReader::Refuse, {});
}

Outcome WriteFileAtomically(const std::string& path, std::string_view bytes, AtomicFile::PipeWithoutReader pipe,
                            const TurnWait& turn) {
    try {
        AtomicFile file(path, pipe, turn);
        Outcome opened = file.Open();
        if (!opened.ok()) return opened;
        return file.Commit(WriteAll(file.Fd(), bytes));
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

int OpenScratchFile() { return TemporaryElsewhere(); }

}  // namespace korvane
