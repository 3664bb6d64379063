// The fast loops (core/text/kernels) against their plain loops: for every kernel and each of
// its branches, the same answer on the input's bytes at every offset in two blocks and the
// lengths about the blocks' ends (and the whole rest), read from a buffer of exactly the
// input's size so that a read past it is caught.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "FuzzUtil.h"
#include "core/text/kernels/ByteRuns.h"
#include "core/text/kernels/SpecialBytes.h"
#include "core/text/kernels/TextForms.h"
#include "core/text/kernels/Utf8Lanes.h"
#include "core/text/kernels/Words.h"

using namespace korvane;
using namespace korvane::kernels;

namespace {

constexpr std::size_t kOffsets = 17;
constexpr std::size_t kShortLengths = 36;

template <class Finder>
std::vector<std::size_t> Found(const unsigned char* p, std::size_t size, const unsigned char* kind) {
    Finder finder(p, size, kind);
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at != size;) found.push_back(at = finder.Next());
    found.push_back(finder.Next());
    return found;
}

std::string_view Written(const std::vector<char>& room, const char* end) {
    return std::string_view(room.data(), static_cast<std::size_t>(end - room.data()));
}

// Room for the writing kernels' text: three times, for the plain loop and the two branches.
struct Rooms {
    std::vector<char> want, got, other;
};

void Compare(const unsigned char* p, std::size_t offset, std::size_t length, unsigned char pick, Rooms& rooms) {
    const unsigned char* q = p + offset;
    const std::size_t to = offset + length;
    if (length < 8) {
        const std::uint64_t word = plain::FewBytes(q, length);
        FUZZ_CHECK(fast::FewBytes<Branch::Native>(q, length) == word);
        FUZZ_CHECK(fast::FewBytes<Branch::Portable>(q, length) == word);
    }
    FUZZ_CHECK(fast::SkipAscii(p, offset, to) == plain::SkipAscii(p, offset, to));
    FUZZ_CHECK(fast::FindZeroUnit(p, offset, to) == plain::FindZeroUnit(p, offset, to));
    const bool raw = (pick & 1) != 0;
    FUZZ_CHECK(fast::PrintableAsciiWords(p, offset, to, raw) == plain::PrintableAsciiWords(p, offset, to, raw));
    const std::string_view text(reinterpret_cast<const char*>(q), length);
    for (const bool high : {false, true}) {
        for (const bool markup : {false, true}) {
            const bool want = plain::HasHighOrMarkup(text, high, markup);
            FUZZ_CHECK(fast::HasHighOrMarkup<Branch::Native>(text, high, markup) == want);
            FUZZ_CHECK(fast::HasHighOrMarkup<Branch::Portable>(text, high, markup) == want);
        }
    }
    // The stop bytes of the splitters, or the two bytes of the input that choose them.
    const unsigned char first = (pick & 6) == 0 ? ',' : (pick & 6) == 2 ? '"' : (pick & 6) == 4 ? '\t' : p[0];
    const unsigned char* stop = plain::FindFirstOf3(q, p + to, first, '\n', '\r');
    FUZZ_CHECK(fast::FindFirstOf3<Branch::Native>(q, p + to, first, '\n', '\r') == stop);
    FUZZ_CHECK(fast::FindFirstOf3<Branch::Portable>(q, p + to, first, '\n', '\r') == stop);

    std::vector<char>& want = rooms.want;
    std::vector<char>& got = rooms.got;
    std::vector<char>& other = rooms.other;
    char* keptTo = want.data();
    char* copiedTo = got.data();
    const std::size_t kept = plain::CopyKeptAscii(keptTo, p, offset, to, '\r', raw ? '\t' : '\r');
    FUZZ_CHECK(fast::CopyKeptAscii(copiedTo, p, offset, to, '\r', raw ? '\t' : '\r') == kept);
    FUZZ_CHECK(keptTo - want.data() == copiedTo - got.data() && std::memcmp(want.data(), got.data(), kept - offset) == 0);

    const std::string_view asText = Written(want, plain::PutAsText(want.data(), q, length));
    FUZZ_CHECK(Written(got, fast::PutAsText<Branch::Native>(got.data(), q, length)) == asText);
    FUZZ_CHECK(Written(other, fast::PutAsText<Branch::Portable>(other.data(), q, length)) == asText);
    char* wa = want.data();
    char* wb = got.data();
    char* wc = other.data();
    const std::size_t end = plain::PutAsciiAsText(wa, p, offset, to);
    FUZZ_CHECK(fast::PutAsciiAsText<Branch::Native>(wb, p, offset, to) == end);
    FUZZ_CHECK(fast::PutAsciiAsText<Branch::Portable>(wc, p, offset, to) == end);
    FUZZ_CHECK(Written(want, wa) == Written(got, wb) && Written(want, wa) == Written(other, wc));

    if (length <= 16) {
        const bool alone = plain::PlainLanesAlone(q, length, raw);
        FUZZ_CHECK(fast::PlainLanesAlone<Branch::Native>(q, length, raw) == alone);
        FUZZ_CHECK(fast::PlainLanesAlone<Branch::Portable>(q, length, raw) == alone);
    }
    if (length == 16 && offset >= 2) FUZZ_CHECK(fast::PlainLanes(q, raw) == plain::PlainLanes(q, raw));

    // The splitters' kind tables: comma-separated (four special bytes), tab-separated (three),
    // and the input's first bytes (any number).
    std::array<unsigned char, 256> kind{};
    if ((pick & 24) == 24) {
        for (std::size_t k = 0; k < 8 && k < offset; ++k) kind[p[k]] = 1;
    } else {
        kind['\n'] = kind['\r'] = kind['\t'] = 1;
        if ((pick & 8) != 0) kind[','] = 1;
    }
    const auto found = Found<plain::SpecialBytes>(q, length, kind.data());
    FUZZ_CHECK(Found<fast::SpecialBytes<Branch::Native>>(q, length, kind.data()) == found);
    FUZZ_CHECK(Found<fast::SpecialBytes<Branch::Portable>>(q, length, kind.data()) == found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A buffer of the input's size exactly: the address sanitizer stops a read past its end.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    std::memcpy(bytes.get(), data, size);
    const unsigned char* p = bytes.get();
    const unsigned char pick = p[size - 1];
    const std::size_t room = size * kMaxTextForm + 8;
    Rooms rooms{std::vector<char>(room), std::vector<char>(room), std::vector<char>(room)};
    // Every length up to four words and a half, then those about the next blocks' ends.
    static constexpr std::size_t kLongLengths[] = {47, 48, 49, 63, 64, 65, 79, 80};
    for (std::size_t offset = 0; offset < kOffsets && offset <= size; ++offset) {
        for (std::size_t length = 0; length <= kShortLengths && offset + length <= size; ++length) Compare(p, offset, length, pick, rooms);
        for (const std::size_t length : kLongLengths) {
            if (offset + length <= size) Compare(p, offset, length, pick, rooms);
        }
        if (size - offset > kLongLengths[std::size(kLongLengths) - 1]) Compare(p, offset, size - offset, pick, rooms);
    }
    return 0;
}
