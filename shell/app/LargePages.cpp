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
    setenv(kSaved, saved.c_str(), 1);
    setenv(kTunables, tunables.c_str(), 1);
    execv("/proc/self/exe", argv);
    // Not restarted: go on with the allocator as it is.
    RestoreTunables(saved.c_str());
}

}  // namespace korvane
