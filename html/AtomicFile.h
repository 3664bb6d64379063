// Writing a file so that it is replaced whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "app/Outcome.h"

namespace korvane {

// A temporary file beside the target; Commit renames it over the target, and anything that
// goes wrong before (or a destruction without Commit) removes it and leaves the target as it was.
class AtomicFile {
public:
    explicit AtomicFile(std::string path) : m_path(std::move(path)) {}
    ~AtomicFile() { Abort(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; fails with "ファイル "<path>" を作成できません。<reason>".
    Outcome Open();
    int Fd() const { return m_fd; }
    // Closes and renames; `writeError` is an errno from writing (0 when the writes succeeded).
    Outcome Commit(int writeError = 0);
    void Abort();

private:
    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
};

// Writes `bytes` to `path` through an AtomicFile.
Outcome WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace korvane
