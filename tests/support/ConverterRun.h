// Runs korvane-convert in a child process, with the limits and standard streams a test gives it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace korvane::test {

struct ConverterRun {
    int status = -1;  // exit code, -1 when the converter did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;  // UTF-8, as the converter prints it
};

struct ConverterOptions {
    const char* stdinPath = nullptr;               // standard input; /dev/null when not given
    const char* stdoutPath = nullptr;              // standard output instead of the capture
    const char* cwd = nullptr;                     // the folder it runs in
    rlim_t addressSpace = RLIM_INFINITY;           // as under "ulimit -v", in bytes
    // As under "ulimit -f": every file written may grow to this many bytes only, and the
    // system sends SIGXFSZ (at its default action) at the first write beyond.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::function<void(pid_t)> whileRunning;       // called in the parent once the child runs
    // Called in the child just before the program starts; a false answer ends the child with
    // kChildSetupFailed instead (a test may skip when what it needs cannot be set up).
    std::function<bool()> inChild;
    bool asNobody = false;                         // run as the user "nobody" (when root)
    std::vector<std::string> environment;          // "NAME=value" added to the environment
};

constexpr int kChildSetupFailed = 125;

// The environment that makes the converter see a file system without unnamed temporary files
// (O_TMPFILE) or without fallocate, through a library preloaded into it.
inline std::vector<std::string> FileSystemWithout(bool tmpfile, bool fallocate) {
    std::vector<std::string> env{std::string("LD_PRELOAD=") + KORVANE_FS_SHIM};
    if (tmpfile) env.push_back("KORVANE_SHIM_NO_TMPFILE=1");
    if (fallocate) env.push_back("KORVANE_SHIM_NO_FALLOCATE=1");
    // A converter built with the address sanitizer wants its runtime loaded first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    return env;
}

// Runs `program` with `args`, capturing its standard output and error.
inline ConverterRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                               const ConverterOptions& options = {}) {
    // Everything the child needs is made before the fork: under a limit on memory the child
    // could not allocate it (and would go on running the tests).
    std::string path = program;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        if (options.cwd && ::chdir(options.cwd) != 0) ::_exit(122);
        int in = ::open(options.stdinPath ? options.stdinPath : "/dev/null", O_RDONLY);
        ::dup2(in, 0);
        if (options.stdoutPath) ::dup2(::open(options.stdoutPath, O_WRONLY), 1);
        else ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        // Only as 1 and 2: a process the program leaves running must not hold the harness's
        // pipes open after the program is gone.
        if (out[1] > 2) ::close(out[1]);
        if (err[1] > 2) ::close(err[1]);
        for (const std::string& e : options.environment) ::putenv(const_cast<char*>(e.c_str()));
        ChildLimits limits;
        limits.addressSpace = options.addressSpace;
        limits.fileSizeLimit = options.fileSizeLimit;
        limits.fileSizeSignal = true;
        if (!ApplyLimits(limits)) ::_exit(120);
        if (options.inChild && !options.inChild()) ::_exit(kChildSetupFailed);
        struct rlimit noCore {0, 0};  // a signal that dumps core leaves no file behind
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (options.asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(123);
        ::execv(path.c_str(), argv.data());
        ::_exit(121);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (options.whileRunning) options.whileRunning(child);
    ConverterRun r;
    // Both streams at once: a child that fills one pipe while the other is read would wait for ever.
    std::thread errors([&] { r.err = DrainFd(err[0]); });
    r.out = DrainFd(out[0]);
    errors.join();
    const ChildExit exit = WaitForChild(child);
    r.status = exit.status;
    r.signal = exit.signal;
    return r;
}

// Runs the converter with `args`, capturing its standard output and error.
inline ConverterRun RunConverter(const std::vector<std::string>& args, const ConverterOptions& options = {}) {
    return RunProgram(KORVANE_CONVERT, args, options);
}

// Runs the converter through the shell: `args` is shell text (quotes, redirections).
inline ConverterRun RunConverterShell(const std::string& args, const ConverterOptions& options = {}) {
    return RunProgram("/bin/sh", {"-c", std::string("exec '") + KORVANE_CONVERT + "' " + args}, options);
}

}  // namespace korvane::test
