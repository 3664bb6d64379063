// Shared helpers of the fuzz targets: invariant checks that abort, and a private temporary folder.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvane::fuzz {

// Stops the run with the broken invariant: libFuzzer records the input that led here.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::korvane::fuzz::Fail(#cond, __FILE__, __LINE__))

// A folder of this process's own, removed when the process ends normally.
inline const std::string& TempFolder() {
    struct Folder {
        std::string path;
        Folder() {
            const char* base = std::getenv("TMPDIR");
            std::string tmpl = std::string(base && *base ? base : "/tmp") + "/korvane-fuzz-XXXXXX";
            if (!::mkdtemp(tmpl.data())) Fail("mkdtemp", __FILE__, __LINE__);
            path = tmpl;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Folder folder;
    return folder.path;
}

// Writes a new file: the old one is removed first, since some file systems flush a file that
// is truncated and written again when it is closed, which slows every run down to the disk.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    ::unlink(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace korvane::fuzz
