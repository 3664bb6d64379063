// The input of the page fuzz targets: any bytes written as a file and read as the converter
// reads them, and a sink that keeps what a split gives, line by line.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzUtil.h"
#include "core/base/Charset.h"
#include "core/base/Limits.h"
#include "core/intake/WholeSource.h"
#include "core/text/Cp932.h"

namespace korvane::fuzz {

// An input read in its charset: the code page text, and the UTF-8 copy the pages are made of.
struct ReadInput {
    std::string path;
    SourceText text;
    SourceText utf8;
    bool shiftJis = false;  // read as Shift_JIS: the reader gave no UTF-8 copy
};

// Writes `bytes` as the input file and reads it in `charset`, which must succeed.
inline ReadInput WriteAndRead(const std::string& bytes, Charset charset, InputFormat format) {
    ReadInput input;
    input.path = TempFolder() + "/input.csv";
    WriteBytes(input.path, bytes);
    Utf8Copy copy;
    copy.always = true;
    FUZZ_CHECK(ReadSourceFile(input.path, charset, input.text, &copy).ok());
    // Shift_JIS text has no copy from the reader: the converter reads it as the splitter does.
    input.shiftJis = !copy.text.Exists();
    input.utf8 = copy.text.Exists() ? std::move(copy.text)
                                    : SourceText::FromBytes(Cp932ToUtf8(input.text.View(), format == InputFormat::Csv));
    return input;
}

// The fields of a split, line by line; the last line is the unfinished one (empty after a line end).
struct SplitLines {
    int rows = 0, columns = 0;
    std::vector<std::vector<std::string>> lines{{}};
    void Field(int, int, std::string_view text) { lines.back().emplace_back(text); }
    void LineEnd(int, int) { lines.emplace_back(); }
};

}  // namespace korvane::fuzz
