// What the core asks of the system and the browser's system lacks under that name.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" {

// Linux's getrandom, from getentropy (the browser's crypto.getRandomValues), 256 bytes at a time.
ssize_t getrandom(void* buffer, std::size_t size, unsigned) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = size - at < 256 ? size - at : 256;
        if (::getentropy(bytes + at, n) != 0) return at > 0 ? static_cast<ssize_t>(at) : -1;
        at += n;
    }
    return static_cast<ssize_t>(size);
}

// Linux's fallocate: the browser's files reserve no room ahead, as a file system without the call.
int fallocate(int, int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
}

}  // extern "C"
