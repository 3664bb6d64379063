// Helpers shared by the core tests: Shift_JIS literals and fixture paths.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "intake/Cp932.h"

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

}  // namespace korvane::test
