// Fuzz target: the settings file reader on any bytes, and the ten keys written back into that
// same file reading as written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzUtil.h"
#include "core/settings/Settings.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::TempFolder() + "/korvane.INI";
    fuzz::WriteBytes(path, std::string(reinterpret_cast<const char*>(data), size));

    Settings read = ReadSettings(path);
    FUZZ_CHECK(read.FontStyle >= 0 && read.FontStyle <= 15);
    FUZZ_CHECK(static_cast<int>(read.Unicode) >= 0 && static_cast<int>(read.Unicode) <= 2);
    FUZZ_CHECK(read.FontName.size() <= 2047);
    FUZZ_CHECK(read.FontName.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);

    // Other values, so that every key is really rewritten.
    Settings s = read;
    s.Top = -read.Top / 2 + static_cast<int>(size);
    s.Left = read.Left ^ 0x55;
    s.Width = static_cast<int>(size) * 3;
    s.Height = read.Height - 7;
    s.InitMax = !read.InitMax;
    s.FontSize = read.FontSize + 1;
    s.FontStyle = (read.FontStyle + 5) % 16;
    s.DataForm = !read.DataForm;
    s.Unicode = static_cast<Charset>((static_cast<int>(read.Unicode) + 1) % 3);
    // A name the reader would change (blanks around it, enclosing quotes) is not the user's.
    const std::string& n = s.FontName;
    bool plain = !n.empty() && static_cast<unsigned char>(n.front()) > 0x20 && static_cast<unsigned char>(n.back()) > 0x20 &&
                 !(n.size() >= 2 && n.front() == '"' && n.back() == '"') && !(n.size() >= 2 && n.front() == '\'' && n.back() == '\'');
    if (!plain) s.FontName = "IPAGothic";

    Outcome written = WriteSettings(path, s);
    FUZZ_CHECK(written.ok());
    Settings back = ReadSettings(path);
    FUZZ_CHECK(back.Top == s.Top && back.Left == s.Left && back.Width == s.Width && back.Height == s.Height);
    FUZZ_CHECK(back.InitMax == s.InitMax && back.FontSize == s.FontSize && back.FontStyle == s.FontStyle);
    FUZZ_CHECK(back.DataForm == s.DataForm && back.Unicode == s.Unicode);
    FUZZ_CHECK(back.FontName == s.FontName);
    return 0;
}
