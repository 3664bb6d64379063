// Fuzzes the machine-readability check: any text, split in any format and in pieces cut
// anywhere, is checked without a crash, and every finding lies within the text's lines and the
// columns of its widest line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzUtil.h"
#include "core/check/TableCheck.h"
#include "core/intake/FieldSplitter.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: the format and the level; the second: where the text is cut in two.
    const InputFormat formats[] = {InputFormat::Csv, InputFormat::Tab, InputFormat::Quoted, InputFormat::QuotedTab};
    const InputFormat format = formats[data[0] & 3];
    const int level = 1 + (data[0] >> 2) % 3;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    if (text.empty() || text.back() != '\n') text += '\n';
    const std::size_t cut = text.size() * data[1] / 256;

    std::int64_t lines = 1;
    for (char c : text) lines += c == '\n';
    std::int64_t findings = 0;
    int rows = 0, columns = 0;
    std::int64_t worstLine = 0;
    int worstColumn = 0;
    TableCheck check(format, level, [&](const CheckFinding& f) {
        ++findings;
        FUZZ_CHECK(f.line >= 0 && f.column >= 0);
        FUZZ_CHECK(f.text.size() <= text.size());
        if (f.line > worstLine) worstLine = f.line;
        if (f.column > worstColumn) worstColumn = f.column;
    });
    StreamSplitter<1 << 20> splitter(format);
    SplitStatus status = splitter.Feed(std::string_view(text).substr(0, cut), check, rows, columns);
    if (status == SplitStatus::Ok) status = splitter.Feed(std::string_view(text).substr(cut), check, rows, columns);
    if (status == SplitStatus::Ok) status = splitter.Finish(check, rows, columns);
    if (status != SplitStatus::Ok) return 0;
    check.Encoding("UTF-8");
    check.Finish();
    FUZZ_CHECK(worstLine <= lines);
    FUZZ_CHECK(worstColumn <= columns);
    FUZZ_CHECK(check.Lines() <= lines);
    FUZZ_CHECK(findings >= 0);
    return 0;
}
