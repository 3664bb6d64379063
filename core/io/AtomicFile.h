// Writing a file so that it is replaced whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Outcome.h"

namespace korvane {

// A temporary file beside the target; Commit syncs it and renames it over the target, and
// anything that goes wrong before (or a destruction without Commit) removes it and leaves the
// target as it was. A symbolic link stays a link: the file it names is replaced.
class AtomicFile {
public:
    explicit AtomicFile(std::string path) : m_path(std::move(path)) {}
    ~AtomicFile() { Abort(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; fails with "ファイル "<path>" を作成できません。<reason>".
    Outcome Open();
    int Fd() const { return m_fd; }
    // Syncs, closes and renames; `writeError` is an errno from writing (0 when the writes
    // succeeded). Fails with the same message as Open.
    Outcome Commit(int writeError = 0);
    // Removes the temporary file; the target stays as it was.
    void Abort();

private:
    std::string m_path;    // as given, for messages
    std::string m_target;  // the file replaced: the path with its links followed
    std::string m_temporary;
    int m_fd = -1;
};

// Writes `bytes` to `path` through an AtomicFile.
Outcome WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace korvane
