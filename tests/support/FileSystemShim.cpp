// Loaded into korvane-convert with LD_PRELOAD, it makes the file system look like one without
// some features, as network and older file systems are:
//   KORVANE_SHIM_NO_TMPFILE=1    opening with O_TMPFILE fails with EOPNOTSUPP (NFS, CIFS)
//   KORVANE_SHIM_NO_FALLOCATE=1  fallocate fails with EOPNOTSUPP (ext2)
#include <dlfcn.h>
#include <fcntl.h>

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

}  // namespace

extern "C" {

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
