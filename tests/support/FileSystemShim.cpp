// Loaded into korvane-convert with LD_PRELOAD, it makes the file system look like one without
// some features, as network and older file systems are:
//   KORVANE_SHIM_NO_TMPFILE=1    opening with O_TMPFILE fails with EOPNOTSUPP (NFS, CIFS)
//   KORVANE_SHIM_NO_FALLOCATE=1  fallocate fails with EOPNOTSUPP (ext2)
// or a disk that is full for the program's scratch files:
//   KORVANE_SHIM_FULL_SCRATCH=1  a file without a name (unnamed, or named and removed) takes
//                                64 KiB; writes past that fail with ENOSPC
// and it can play another program that rewrites the input in place between two reads:
//   KORVANE_SHIM_REWRITE=FILE KORVANE_SHIM_REWRITE_WITH=OTHER
//                                the first time FILE is rewound (lseek to 0), OTHER's bytes are
//                                written over it: same file, same length, nothing truncated
//   KORVANE_SHIM_REWRITE_AT=N    at the Nth rewind instead
//   KORVANE_SHIM_REWRITE_AFTER=N instead once a read(2) of FILE has taken it past its Nth byte,
//                                in the middle of a pass
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v == '1';
}

bool RefusedTmpfile(int flags) {
    if ((flags & O_TMPFILE) != O_TMPFILE || !Set("KORVANE_SHIM_NO_TMPFILE")) return false;
    errno = EOPNOTSUPP;
    return true;
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Whether `fd` is FILE (see KORVANE_SHIM_REWRITE).
bool IsTheFileToRewrite(int fd) {
    const char* file = std::getenv("KORVANE_SHIM_REWRITE");
    struct stat a {}, b {};
    return file && std::getenv("KORVANE_SHIM_REWRITE_WITH") && ::fstat(fd, &a) == 0 && ::stat(file, &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes OTHER over FILE.
void Rewrite() {
    const char* file = std::getenv("KORVANE_SHIM_REWRITE");
    const char* other = std::getenv("KORVANE_SHIM_REWRITE_WITH");
    auto realOpen = Next<int (*)(const char*, int, ...)>("open");
    const int from = realOpen(other, O_RDONLY);
    const int to = realOpen(file, O_WRONLY);
    char buf[65536];
    off_t offset = 0;
    for (ssize_t n; from >= 0 && to >= 0 && (n = ::read(from, buf, sizeof buf)) > 0; offset += n) {
        if (::pwrite(to, buf, static_cast<size_t>(n), offset) != n) break;
    }
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
}

// Writes OTHER over FILE once, when `fd` is FILE, at the rewind KORVANE_SHIM_REWRITE_AT names.
void RewriteOnce(int fd) {
    static int rewinds = 0;
    const char* at = std::getenv("KORVANE_SHIM_REWRITE_AT");
    if (std::getenv("KORVANE_SHIM_REWRITE_AFTER") || !IsTheFileToRewrite(fd)) return;
    if (++rewinds != (at ? std::atoi(at) : 1)) return;
    Rewrite();
}

std::atomic<bool> g_rewritten{false};

}  // namespace

extern "C" {

ssize_t read(int fd, void* to, size_t count) {
    const ssize_t n = Next<ssize_t (*)(int, void*, size_t)>("read")(fd, to, count);
    const char* after = std::getenv("KORVANE_SHIM_REWRITE_AFTER");
    if (n > 0 && after && !g_rewritten.load() && IsTheFileToRewrite(fd)) {
        const off_t at = Next<off_t (*)(int, off_t, int)>("lseek")(fd, 0, SEEK_CUR);
        if (at > std::atoll(after) && !g_rewritten.exchange(true)) Rewrite();
    }
    return n;
}

off_t lseek(int fd, off_t offset, int whence) {
    if (offset == 0 && whence == SEEK_SET) RewriteOnce(fd);
    return Next<off_t (*)(int, off_t, int)>("lseek")(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
    if (offset == 0 && whence == SEEK_SET) RewriteOnce(fd);
    return Next<off64_t (*)(int, off64_t, int)>("lseek64")(fd, offset, whence);
}

#define KORVANE_SHIM_OPEN(name)                                                   \
    int name(const char* path, int flags, ...) {                                  \
        va_list args;                                                             \
        va_start(args, flags);                                                    \
        mode_t mode = ModeOf(flags, args);                                        \
        va_end(args);                                                             \
        if (RefusedTmpfile(flags)) return -1;                                     \
        return Next<int (*)(const char*, int, ...)>(#name)(path, flags, mode);    \
    }
#define KORVANE_SHIM_OPENAT(name)                                                     \
    int name(int dir, const char* path, int flags, ...) {                             \
        va_list args;                                                                 \
        va_start(args, flags);                                                        \
        mode_t mode = ModeOf(flags, args);                                            \
        va_end(args);                                                                 \
        if (RefusedTmpfile(flags)) return -1;                                         \
        return Next<int (*)(int, const char*, int, ...)>(#name)(dir, path, flags, mode); \
    }

KORVANE_SHIM_OPEN(open)
KORVANE_SHIM_OPEN(open64)
KORVANE_SHIM_OPENAT(openat)
KORVANE_SHIM_OPENAT(openat64)

ssize_t write(int fd, const void* bytes, size_t count) {
    struct stat st {};
    if (Set("KORVANE_SHIM_FULL_SCRATCH") && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0 &&
        static_cast<size_t>(st.st_size) + count > 65536) {
        errno = ENOSPC;
        return -1;
    }
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, count);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (Set("KORVANE_SHIM_NO_FALLOCATE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Next<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
    if (Set("KORVANE_SHIM_NO_FALLOCATE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Next<int (*)(int, int, off_t, off_t)>("fallocate64")(fd, mode, offset, length);
}

}  // extern "C"
