// Helpers shared by the core tests: Shift_JIS literals and fixture paths.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/intake/WholeSource.h"
#include "core/text/Cp932.h"

namespace korvane::test {

inline std::string J(const char* utf8) { return Sjis(utf8); }

inline std::string Fixture(const std::string& name) { return std::string(KORVANE_TEST_DATA) + "/" + name; }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A folder of the test's own, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/korvane-test-XXXXXX";
        m_path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::string operator/(const std::string& name) const { return Path(name); }
    // Writes `bytes` to the file `name` and returns its path.
    std::string File(const std::string& name, const std::string& bytes) const {
        WriteFile(Path(name), bytes);
        return Path(name);
    }
    // The names in the folder, to see that no temporary file is left behind.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_path)) names.insert(e.path().filename().string());
        return names;
    }
    std::size_t Entries() const { return Names().size(); }

private:
    std::string m_path;
};

// The source text ReadSourceFile gives for `path` in `mode`, which must read.
inline std::string ReadAs(const std::string& path, Charset mode) {
    SourceText t;
    Outcome o = ReadSourceFile(path, mode, t);
    EXPECT_TRUE(o.ok()) << path;
    return std::string(t.View());
}

}  // namespace korvane::test
