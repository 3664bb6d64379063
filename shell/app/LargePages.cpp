#include "shell/app/LargePages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace korvane {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kLargePages = "glibc.malloc.hugetlb=1";
// Set for the restarted program: "=" and the user's GLIBC_TUNABLES, or "-" where there was none.
constexpr const char* kSaved = "KORVANE_SAVED_TUNABLES";

void RestoreTunables(const char* saved) {
    if (saved[0] == '=') setenv(kTunables, saved + 1, 1);
    else unsetenv(kTunables);
    unsetenv(kSaved);
}

}  // namespace

void RestartWithLargePages(char** argv) {
    if (const char* saved = std::getenv(kSaved)) {
        const std::string copy = saved;
        RestoreTunables(copy.c_str());
        return;
    }
    const char* user = std::getenv(kTunables);
    if (user && std::strstr(user, "glibc.malloc.hugetlb")) return;
    const std::string saved = user ? std::string("=") + user : std::string("-");
    const std::string tunables = user && *user ? std::string(user) + ":" + kLargePages : std::string(kLargePages);
    // The program's own file, not /proc/self/exe: the kernel names a process after the file it
    // runs, and "exe" is no name that ps, pgrep or a task manager should show. The arguments,
    // the first one included, stay as the user gave them.
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= self.size()) return;
    self.resize(static_cast<std::size_t>(n));
    setenv(kSaved, saved.c_str(), 1);
    setenv(kTunables, tunables.c_str(), 1);
    execv(self.c_str(), argv);
    // Not restarted: go on with the allocator as it is.
    RestoreTunables(saved.c_str());
}

}  // namespace korvane
