// The code page 932 codec at the code editor's edge: bytes survive decoding and encoding
// exactly, and any UTF-16 text settles after one encoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzUtil.h"
#include "core/text/Cp932.h"

using namespace korvane;
using namespace korvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Whatever the user's bytes are, the editor gives them back unchanged: invalid bytes and
    // the NEC and IBM duplicate codes travel as escapes.
    const std::u16string decoded = DecodeForEditor(bytes);
    FUZZ_CHECK(decoded.size() <= bytes.size());
    FUZZ_CHECK(EncodeFromEditor(decoded) == bytes);

    // The same bytes taken as UTF-16 text typed or pasted into the editor: after one encoding
    // the text is fixed, a second trip through the editor changes nothing.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    const std::string once = EncodeFromEditor(units);
    FUZZ_CHECK(EncodeFromEditor(DecodeForEditor(once)) == once);
    // And so the text the editor shows after a save and a reload stays as it is.
    const std::u16string shown = DecodeForEditor(once);
    FUZZ_CHECK(DecodeForEditor(EncodeFromEditor(shown)) == shown);
    return 0;
}
