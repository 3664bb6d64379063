// Runs part of a test in a child process: as an ordinary user, under resource limits, with a
// time limit; the one place the tests fork.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

// Skips a Google Test whose point is a limit on the address space, where none can hold: a
// sanitizer reserves more than any such limit, and qemu-user does not apply an emulated
// program's limit (RLIMIT_AS).
#if defined(KORVANE_SANITIZED)
#define SKIP_WHERE_NO_ADDRESS_SPACE_LIMIT_HOLDS() GTEST_SKIP() << "a sanitizer cannot run under an address space limit"
#elif defined(KORVANE_EMULATED)
#define SKIP_WHERE_NO_ADDRESS_SPACE_LIMIT_HOLDS() \
    GTEST_SKIP() << "qemu-user does not apply an emulated program's limit on the address space (RLIMIT_AS)"
#else
#define SKIP_WHERE_NO_ADDRESS_SPACE_LIMIT_HOLDS() static_cast<void>(0)
#endif

namespace korvane::test {

struct ChildLimits {
    // Root reads and writes anything: as root the child becomes the unprivileged user "nobody",
    // so that permissions are the ones a user meets.
    bool asUser = false;
    std::optional<mode_t> umask;
    rlim_t addressSpace = RLIM_INFINITY;  // as under "ulimit -v", in bytes
    // As under "ulimit -f": every file written may grow to this many bytes only. The system
    // sends SIGXFSZ at the first write beyond; with `fileSizeSignal` off it is ignored and the
    // write fails with EFBIG instead.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool fileSizeSignal = false;
    unsigned alarmSeconds = 0;  // the child ends with SIGALRM after this long (0: never)
};

struct ChildExit {
    int status = -1;  // exit code, -1 when the child did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string report;  // what the body returned (RunInChild)
    bool Succeeded() const { return status == 0 && report.empty(); }
};

// Applies `limits` in the child; false when one of them could not be applied.
inline bool ApplyLimits(const ChildLimits& limits) {
    if (limits.asUser && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
    if (limits.umask) ::umask(*limits.umask);
    if (limits.addressSpace != RLIM_INFINITY) {
        struct rlimit limit {limits.addressSpace, limits.addressSpace};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
    }
    if (limits.fileSizeLimit != RLIM_INFINITY) {
        ::signal(SIGXFSZ, limits.fileSizeSignal ? SIG_DFL : SIG_IGN);
        struct rlimit limit {limits.fileSizeLimit, limits.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    }
    if (limits.alarmSeconds > 0) ::alarm(limits.alarmSeconds);
    return true;
}

// Everything readable from `fd` until its end; closes it.
inline std::string DrainFd(int fd) {
    std::string all;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return all;
}

// Waits for `child` to end and says how it ended.
inline ChildExit WaitForChild(pid_t child) {
    ChildExit e;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return e;
}

// Runs `body` in a forked child under `limits`. What it returns (empty when all went well) comes
// back as the report; a child whose limits cannot be applied exits with 120.
inline ChildExit RunInChild(const std::function<std::string()>& body, const ChildLimits& limits = {}) {
    int report[2];
    if (::pipe(report) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (!ApplyLimits(limits)) ::_exit(120);
        std::string failure = body();
        (void)!::write(report[1], failure.data(), failure.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string failure = DrainFd(report[0]);
    ChildExit e = WaitForChild(child);
    e.report = std::move(failure);
    return e;
}

// Starts `body` in a forked child under `limits` and returns the child's id at once; the child
// exits with 0 when `body` returned true, 1 when false, 120 when the limits cannot be applied.
inline pid_t StartInChild(const std::function<bool()>& body, const ChildLimits& limits = {}) {
    pid_t child = ::fork();
    if (child == 0) {
        if (!ApplyLimits(limits)) ::_exit(120);
        ::_exit(body() ? 0 : 1);
    }
    return child;
}

// Runs `body` as an ordinary user (see ChildLimits::asUser) and returns whether it returned true.
inline bool AsUser(const std::function<bool()>& body, ChildLimits limits = {}) {
    limits.asUser = true;
    return RunInChild([&] { return body() ? std::string() : std::string("failed"); }, limits).Succeeded();
}

}  // namespace korvane::test
