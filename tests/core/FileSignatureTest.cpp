// Other kinds of file than text, known by their first bytes: each one refused and named, and text that only resembles them let through.
#include <gtest/gtest.h>

#include "core/intake/FileSignature.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

using namespace korvane;

TEST(FileSignature, OtherKindsOfFileAreNamedByTheirFirstBytes) {
    struct Case {
        const char* name;
        std::string start;
        const char* kind;  // in the message; nullptr: the bytes pass
    } cases[] = {
        {"xlsx", std::string("PK\x03\x04\x14\x00\x06\x00", 8), "ZIP 形式 (.xlsx .ods .docx など)"},
        {"xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "Office 97-2003 形式 (.xls .doc など)"},
        {"pdf", "%PDF-1.7\n%", "PDF 文書"},
        {"png", "\x89PNG\r\n\x1A\n", "PNG 画像"},
        {"jpeg", "\xFF\xD8\xFF\xE0", "JPEG 画像"},
        {"gif87a", "GIF87a\x01", "GIF 画像"},
        {"gif89a", "GIF89a\x01", "GIF 画像"},
        {"gzip", "\x1F\x8B\x08", "gzip"},
        // Text that starts like one of them.
        {"csv beginning with PK", "PK,1\r\n", nullptr},
        {"csv beginning with %PDF", "%PDF,x\r\n", nullptr},
        {"gif cut short", "GIF8", nullptr},
        {"jpeg cut short", "\xFF\xD8", nullptr},
        {"utf16 mark", std::string("\xFF\xFE" "a\0", 4), nullptr},
        {"utf8 mark", "\xEF\xBB\xBF" "a,b", nullptr},
        {"shift_jis", Sjis("品名,価格\r\n"), nullptr},
        {"zip signature later", "a,PK\x03\x04", nullptr},
        {"empty", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RefuseOtherFileType(c.start);
        if (!c.kind) {
            EXPECT_TRUE(o.ok());
            continue;
        }
        EXPECT_EQ(o.failure, Failure::Read);
        EXPECT_TRUE(SjisToUtf8(Say(o)).starts_with(c.kind)) << SjisToUtf8(Say(o));
    }
    // What to do is said for each family.
    EXPECT_NE(SjisToUtf8(Say(RefuseOtherFileType("PK\x03\x04"))).find("表計算ソフトで開いて CSV 形式で保存し"), std::string::npos);
    EXPECT_NE(SjisToUtf8(Say(RefuseOtherFileType("%PDF-"))).find("表のデータを CSV 形式で保存し"), std::string::npos);
    EXPECT_NE(SjisToUtf8(Say(RefuseOtherFileType("\x1F\x8B"))).find("展開してから変換してください。"), std::string::npos);
}
