#include "core/io/PrivateCopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "core/io/EndingSignals.h"
#include "core/io/FileIo.h"
#include "core/io/SystemError.h"

namespace korvane {

namespace {

constexpr std::string_view kPrefix = "korvane-";
constexpr std::string_view kCopySuffix = ".html";
constexpr std::string_view kRecordSuffix = ".lock";

// The six characters mkstemp puts in place of XXXXXX.
bool IsRandomPart(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// korvane-XXXXXX.html
bool IsCopyName(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kCopySuffix)) return false;
    return IsRandomPart(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kCopySuffix.size()));
}

// korvane-XXXXXX, a private folder of /tmp.
bool IsPrivateFolderName(std::string_view name) {
    return name.starts_with(kPrefix) && IsRandomPart(name.substr(kPrefix.size()));
}

// The process that wrote the record korvane-PID-XXXXXX.lock; 0 when `name` is not a record's.
pid_t RecordOwner(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kRecordSuffix)) return 0;
    std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kRecordSuffix.size());
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || !IsRandomPart(middle.substr(dash + 1))) return 0;
    pid_t pid = 0;
    for (char c : middle.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Up to `limit` bytes of the file open as `fd`, from its start.
std::string ReadUpTo(int fd, std::size_t limit) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::string ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes = ReadUpTo(fd, 65536);
    ::close(fd);
    return bytes;
}

// When the process `pid` started, in seconds since the epoch (to about a second: the boot
// time is kept in whole seconds); none when it is not known.
std::optional<double> ProcessStart(pid_t pid) {
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // The name, in parentheses, may hold anything: the fields are counted after its end.
    std::size_t at = stat.rfind(')');
    if (at == std::string::npos) return std::nullopt;
    // After the name: the state (field 3) ... the start time in clock ticks since boot (22).
    for (int field = 3; field <= 22; ++field) {
        at = stat.find_first_not_of(' ', stat.find(' ', at));
        if (at == std::string::npos) return std::nullopt;
    }
    const double ticks = std::strtod(stat.c_str() + at, nullptr);
    const std::string system = ReadSmallFile("/proc/stat");
    const std::size_t boot = system.find("\nbtime ");
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (boot == std::string::npos || perSecond <= 0) return std::nullopt;
    return std::strtod(system.c_str() + boot + 7, nullptr) + ticks / static_cast<double>(perSecond);
}

// Whether the program that made the record `st` may still be running though its record is
// not locked: it is between making the record and locking it. A process of that number that
// started after the record last changed has only taken over the number of one that ended.
bool MayStillBeRunning(pid_t pid, const struct stat& st) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    const std::optional<double> start = ProcessStart(pid);
    if (!start) return true;
    const double changed = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return *start <= changed + 1.0;
}

std::vector<std::string> Entries(int dir) {
    std::vector<std::string> names;
    const int copy = ::dup(dir);
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

// Removes, in the folder open as `dir`, the copies named by the records of this user's runs
// that ended, and those records; true when it removed a record.
bool RemoveEndedRuns(int dir) {
    bool removed = false;
    for (const std::string& name : Entries(dir)) {
        const pid_t owner = RecordOwner(name);
        if (owner <= 0) continue;
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A running program holds its record's lock; another user's record is theirs.
        const bool ended = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0 &&
                           !MayStillBeRunning(owner, st);
        if (ended) {
            const std::string names = ReadUpTo(fd, std::size_t{4} << 20);
            std::size_t begin = 0;
            while (begin < names.size()) {
                std::size_t end = names.find('\n', begin);
                if (end == std::string::npos) end = names.size();
                const std::string copy = names.substr(begin, end - begin);
                begin = end + 1;
                struct stat cs {};
                if (IsCopyName(copy) && ::fstatat(dir, copy.c_str(), &cs, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(cs.st_mode) &&
                    cs.st_uid == ::getuid())
                    ::unlinkat(dir, copy.c_str(), 0);
            }
            removed = ::unlinkat(dir, name.c_str(), 0) == 0 || removed;
        }
        ::close(fd);
    }
    return removed;
}

}  // namespace

bool FolderIsTheUsers(const char* folder) {
    if (folder == nullptr || folder[0] != '/') return false;
    struct stat st {};
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // In a folder that others may write, without the sticky bit, another user can rename the
    // copy away and put a page of theirs in its place, which the browser then opens.
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (st.st_mode & S_ISVTX) != 0;
    if (st.st_uid == ::getuid()) return !othersWrite || sticky;
    // The owner of a sticky folder may still remove anything in it: only root's will do.
    return st.st_uid == 0 && sticky;
}

std::optional<std::string> PrivateCopyFolder() {
    // The runtime folder is the user's alone (0700) and usually in memory, as the XDG base
    // directory rules have it; the temporary folder is held to the same test.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(name);
        if (FolderIsTheUsers(folder)) return std::string(folder);
    }
    return std::nullopt;
}

void RemoveLeftoverCopies() {
    // Both folders a run may have used, whichever the environment names now.
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(variable);
        if (!FolderIsTheUsers(folder)) continue;
        const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) continue;
        RemoveEndedRuns(dir);
        ::close(dir);
    }
    // The private folders: the user's own, 0700. One that held an ended run's record goes
    // once it is empty; one without a record (a run between making it and its first copy) stays.
    const int tmp = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tmp < 0) return;
    for (const std::string& name : Entries(tmp)) {
        if (!IsPrivateFolderName(name)) continue;
        const int dir = ::openat(tmp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat st {};
        if (::fstat(dir, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700 && RemoveEndedRuns(dir))
            ::unlinkat(tmp, name.c_str(), AT_REMOVEDIR);
        ::close(dir);
    }
    ::close(tmp);
}

PrivateCopies::~PrivateCopies() {
    for (const Named& copy : m_copies) {
        EndingSignalsHeld held;
        ::unlink(copy.path.c_str());
        temporary_names::Release(copy.slot);
    }
    for (const Record& record : m_records) {
        EndingSignalsHeld held;
        ::unlink(record.file.path.c_str());
        temporary_names::Release(record.file.slot);
        ::close(record.fd);
    }
    if (m_privateFolder) {
        EndingSignalsHeld held;
        ::rmdir(m_privateFolder->path.c_str());
        temporary_names::Release(m_privateFolder->slot);
    }
}

Outcome PrivateCopies::Folder(std::string& folder) {
    if (std::optional<std::string> chosen = PrivateCopyFolder()) {
        folder = *chosen;
        return Outcome::Success();
    }
    if (!m_privateFolder) {
        // /tmp is root's and sticky; the new folder is made under a random name, 0700, so
        // only this user can add, rename or remove anything in it.
        const std::string pattern = "/tmp/korvane-XXXXXX";
        std::string name = pattern;
        const int slot = temporary_names::Claim();
        int err = 0;
        {
            EndingSignalsHeld held;
            if (::mkdtemp(name.data()) == nullptr) err = errno;
            else temporary_names::Fill(slot, name);
        }
        if (err != 0) {
            temporary_names::Release(slot);
            return CannotCreate(pattern, err);
        }
        m_privateFolder = Named{name, slot};
    }
    folder = m_privateFolder->path;
    return Outcome::Success();
}

int PrivateCopies::Note(const std::string& folder, const std::string& name, std::string& failed) {
    auto record = std::find_if(m_records.begin(), m_records.end(), [&](const Record& r) { return r.folder == folder; });
    if (record == m_records.end()) {
        m_records.reserve(m_records.size() + 1);
        const std::string pattern = folder + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX" +
                                    std::string(kRecordSuffix);
        std::string recordName = pattern;
        const int slot = temporary_names::Claim();
        int fd = -1;
        int err = 0;
        {
            EndingSignalsHeld held;
            fd = ::mkostemps(recordName.data(), static_cast<int>(kRecordSuffix.size()), O_APPEND | O_CLOEXEC);
            err = errno;
            if (fd >= 0) temporary_names::Fill(slot, recordName);
        }
        if (fd < 0) {
            temporary_names::Release(slot);
            failed = pattern;
            return err;
        }
        // Held until the program ends: a later start removes only records it can lock.
        if (::flock(fd, LOCK_EX) != 0) {
            err = errno;
            EndingSignalsHeld held;
            ::unlink(recordName.c_str());
            temporary_names::Release(slot);
            ::close(fd);
            failed = recordName;
            return err;
        }
        m_records.push_back({folder, {recordName, slot}, fd});
        record = m_records.end() - 1;
    }
    const int err = WriteAll(record->fd, name.substr(name.rfind('/') + 1) + "\n");
    if (err != 0) failed = record->file.path;
    return err;
}

Outcome PrivateCopies::Write(std::string_view page, std::string& path) {
    std::string folder;
    if (Outcome chosen = Folder(folder); !chosen.ok()) return chosen;
    const std::string pattern = folder + "/" + std::string(kPrefix) + "XXXXXX" + std::string(kCopySuffix);
    std::string name = pattern;
    m_copies.reserve(m_copies.size() + 1);
    const int slot = temporary_names::Claim();
    int fd = -1;
    int err = 0;
    {
        // The name is filed before an ending signal can act on the new file.
        EndingSignalsHeld held;
        // O_EXCL with a random name: a new file that no one else has opened or linked.
        fd = ::mkostemps(name.data(), static_cast<int>(kCopySuffix.size()), O_CLOEXEC);
        err = errno;
        if (fd >= 0) temporary_names::Fill(slot, name);
    }
    if (fd < 0) {
        temporary_names::Release(slot);
        return CannotCreate(pattern, err);
    }
    // Recorded before its bytes: a copy that a killed program leaves is named in its record.
    std::string failed = name;
    err = Note(folder, name, failed);
    // mkostemps makes it 0600 already; said once more so that the mode does not hang on that.
    if (err == 0) err = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    if (err == 0) err = WriteAll(fd, page);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        EndingSignalsHeld held;
        ::unlink(name.c_str());
        temporary_names::Release(slot);
        return CannotCreate(failed, err);
    }
    m_copies.push_back({name, slot});
    path = name;
    return Outcome::Success();
}

}  // namespace korvane
