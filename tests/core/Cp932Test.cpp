// The code page 932 codec: exact round trips at the editor's edge, the lossy encoders and the UTF-8 one with references.
#include <gtest/gtest.h>

#include "support/TestUtil.h"
#include "core/text/Cp932.h"

using namespace korvane;

TEST(Cp932, JapaneseDecodesToItsCharacters) {
    EXPECT_EQ(DecodeForEditor(Sjis("表ソ,ｱ①")), u"表ソ,ｱ①");
    EXPECT_EQ(EncodeFromEditor(u"表ソ,ｱ①"), Sjis("表ソ,ｱ①"));
}

TEST(Cp932, EveryByteStringSurvivesTheRoundTrip) {
    std::vector<std::string> samples = {
        std::string("\x80\xA0\xFD\xFE\xFF", 5),  // bytes that are no character
        "\xED\x40\xFA\x5C",                      // the same kanji under its NEC and IBM codes
        "\x87\x90\x81\xE0",                      // a NEC duplicate of a JIS symbol
        "\x81\x0A\x81",                          // a lead byte before a line feed and at the end
        "\xF0\x40",                              // user-defined area
    };
    std::string all;
    for (int b = 0x80; b < 0x100; ++b)
        for (int c = 0x00; c < 0x100; c += 7) all += {static_cast<char>(b), static_cast<char>(c ? c : 1)};
    samples.push_back(all);
    for (const auto& s : samples) EXPECT_EQ(EncodeFromEditor(DecodeForEditor(s)), s);
    // A duplicate travels as escapes; the kanji's own code decodes as the character.
    EXPECT_EQ(DecodeForEditor("\xFA\x5C"), u"\u7E8A");
    EXPECT_EQ(DecodeForEditor("\xED\x40").size(), 2u);
}

TEST(Cp932, LossyEncodersPutOneQuestionMarkPerCharacter) {
    EXPECT_EQ(EncodeUtf16Lossy(u"a\u00E9\U0001F600\xDC00\uF7A0b"), "a????b");
    EXPECT_EQ(EncodeFromEditor(u"\uF7A0"), "\xA0");
    EXPECT_EQ(EncodeUtf8Lossy("x\xC0\xAFy\xE2\x82\xACz"), "x??y?z");
}

TEST(Cp932, Utf8WithReferencesLosesNoCharacter) {
    struct {
        const char* name;
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"code_page_text", "名前,ｶﾅ,髙,①\n", Sjis("名前,ｶﾅ,髙,①\n")},
        {"outside_the_bmp", "a𠮷b😀", "a&#x20BB7;b&#x1F600;"},
        {"bmp_lacking", "€é", "&#x20AC;&#xE9;"},
        {"escape_range_is_text", "\uF7A0\uF780", "&#xF7A0;&#xF780;"},
        {"mark_inside_text", "x\uFEFF", "x&#xFEFF;"},
        {"invalid_bytes", "\xFF\xC0\xAF\x80", "????"},
        {"surrogate_and_beyond", "\xED\xA0\x80|\xF4\x90\x80\x80", "???|????"},
        {"truncated_sequence", "a\xE3\x81", "a??"},
        {"reference_syntax_in_text", "&#x41;", "&#x41;"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeUtf8WithReferences(c.utf8), c.expected) << c.name;
}
