// Build tool: writes the code page 932 tables as C++ source, read from glibc's iconv ("CP932")
// on the build machine. The program then needs no converter module at run time, where it may be
// missing (a stripped container) or impossible to open (no file descriptors left).
//
// Usage: korvane_cp932_tables OUTPUT.cpp
// Fails (exit 1, nothing written) when iconv has no CP932 or its answers look wrong.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr bool IsLeadByte(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrailByte(int b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Converts `in` completely; the number of bytes written, or -1.
int Convert(iconv_t cd, const char* in, std::size_t inLen, char* out, std::size_t outLen) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    std::size_t outLeft = outLen;
    if (iconv(cd, &inPtr, &inLen, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLen != 0) return -1;
    return static_cast<int>(outLen - outLeft);
}

int Fail(const char* what) {
    std::fprintf(stderr, "korvane_cp932_tables: %s\n", what);
    return 1;
}

void PutArray(std::string& out, const char* declaration, const std::vector<unsigned>& values) {
    out += declaration;
    out += " = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % 16 == 0) out += "\n";
        out += std::to_string(values[i]);
        out += ",";
    }
    out += "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: korvane_cp932_tables OUTPUT.cpp");
    iconv_t toU = iconv_open("UTF-32LE", "CP932");
    iconv_t fromU = iconv_open("CP932", "UTF-32LE");
    if (toU == reinterpret_cast<iconv_t>(-1) || fromU == reinterpret_cast<iconv_t>(-1)) {
        return Fail("iconv cannot convert CP932 on this machine");
    }
    auto decode = [&](const char* in, std::size_t len) -> unsigned {
        unsigned char out[8];
        if (Convert(toU, in, len, reinterpret_cast<char*>(out), sizeof out) != 4) return 0;
        unsigned cp = static_cast<unsigned>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        return cp <= 0xFFFF ? cp : 0;  // code page 932 has nothing beyond the BMP
    };

    std::vector<unsigned> single(256, 0), doubles(65536, 0), encode(65536, 0xFFFF);
    for (int b = 0; b < 256; ++b) {
        if (IsLeadByte(b)) continue;
        char in = static_cast<char>(b);
        single[static_cast<std::size_t>(b)] = decode(&in, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(lead)) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!IsTrailByte(trail)) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            doubles[static_cast<std::size_t>(lead << 8 | trail)] = decode(in, 2);
        }
    }
    // The encoder's choice for every BMP code point except the surrogates.
    for (unsigned cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8 & 0xFF), 0, 0};
        unsigned char out[8];
        int n = Convert(fromU, in, 4, reinterpret_cast<char*>(out), sizeof out);
        if (n == 1) encode[cp] = out[0];
        else if (n == 2) encode[cp] = static_cast<unsigned>(out[0] << 8 | out[1]);
    }
    encode[0] = 0;
    iconv_close(toU);
    iconv_close(fromU);

    // What every CP932 converter agrees on; anything else means the wrong tables.
    if (single['A'] != 'A' || single[0xB1] != 0xFF71 || doubles[0x82A0] != 0x3042 || doubles[0x889F] != 0x4E9C ||
        encode[0x3042] != 0x82A0 || encode[0x8868] != 0x955C || encode['\n'] != '\n') {
        return Fail("iconv's CP932 does not give the expected characters");
    }

    std::string out =
        "// Generated at build time from glibc's iconv (\"CP932\") by MakeCp932Tables.cpp. Do not edit.\n"
        "#include \"core/text/Cp932Tables.h\"\n\n"
        "namespace korvane::cp932 {\n\n";
    PutArray(out, "const char16_t kSingle[256]", single);
    PutArray(out, "const char16_t kDouble[65536]", doubles);
    PutArray(out, "const std::uint16_t kEncode[65536]", encode);
    out += "\n}  // namespace korvane::cp932\n";

    const std::string path = argv[1];
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return Fail("cannot create the output file");
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Fail("cannot write the output file");
    }
    return 0;
}
