// Reading any bytes as a file in ANSI, UNICODE and AUTO modes, and taking them as the clipboard
// or as UTF-8 does: every source text ends with a line feed and holds no NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzUtil.h"
#include "core/intake/CharsetDetect.h"
#include "core/intake/SourceDecoder.h"
#include "core/intake/WholeSource.h"
#include "tests/support/WholeText.h"

using namespace korvane;
using namespace korvane::fuzz;

namespace {

bool IsSourceText(std::string_view text) {
    return !text.empty() && text.back() == '\n' && text.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = TempFolder() + "/input.csv";
    WriteBytes(path, bytes);

    // The clipboard's rule, which ANSI reading of a file must match byte for byte.
    const SourceText clip = SourceText::FromBytes(bytes);
    FUZZ_CHECK(clip.Exists() && IsSourceText(clip.View()));
    const std::size_t nul = bytes.find('\0');
    const std::string_view kept = std::string_view(bytes).substr(0, nul);
    FUZZ_CHECK(clip.View().substr(0, kept.size()) == kept);
    FUZZ_CHECK(clip.View().size() == kept.size() + (kept.ends_with('\n') ? 0 : 1));

    std::string asBytes, asUtf16;
    for (Charset mode : {Charset::Ansi, Charset::Unicode, Charset::Auto}) {
        SourceText text;
        const Outcome read = ReadSourceFile(path, mode, text);
        FUZZ_CHECK(read.ok() && read.message == Message::None);
        FUZZ_CHECK(text.Exists() && IsSourceText(text.View()));
        if (mode == Charset::Ansi) {
            asBytes = text.View();
            FUZZ_CHECK(asBytes == clip.View());
        } else if (mode == Charset::Unicode) {
            asUtf16 = text.View();
            FUZZ_CHECK(asUtf16 == ConvertUtf16Le(bytes));
        } else {
            // AUTO is one of the other two, as the test decides.
            FUZZ_CHECK(text.View() == (LooksLikeUtf16Le(bytes) ? asUtf16 : asBytes));
        }
        text.Release();
        FUZZ_CHECK(!text.Exists() && text.View().empty());
    }

    // UTF-8 conversion keeps the line feed rule; what it makes of NUL-free bytes holds no NUL.
    const std::string utf8 = ConvertUtf8(bytes);
    FUZZ_CHECK(!utf8.empty() && utf8.back() == '\n');
    const std::string utf8Clean = ConvertUtf8(kept);
    FUZZ_CHECK(IsSourceText(utf8Clean));
    FUZZ_CHECK(IsSourceText(SourceText::FromBytes(utf8).View()));
    return 0;
}
