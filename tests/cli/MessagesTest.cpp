// A failure's message as data, said at each edge: in the code page in the window's box, and as
// UTF-8 on the converter's standard error with the names as their bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "cli/Names.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

using namespace korvane;
using korvane::cli::InputFailureLine;
using korvane::cli::SayOnTerminal;
using P = korvane::MessagePiece;

// Each case builds one outcome and checks its two wordings, Say for the window and SayOnTerminal
// for standard error. The escape byte of a\033b.html stays raw in the window's text, while the
// terminal's text has it shell-quoted as 'a'$'\033''b.html' inside the message's own double
// quotes.
TEST(Messages, EachEdgeSaysThePiecesByWhatTheirBytesAre) {
    const std::string outside = "\xE8\xA1\xA8\xF0\xA0\xAE\xB7.csv";  // 表 and a character the code page lacks
    const struct {
        const char* what;
        Outcome outcome;
        std::string window;    // the code page text
        std::string terminal;  // UTF-8
    } cases[] = {
        {"a name with a control byte, and the system's reason",
         FailWith(Message::CannotCreate, {P::Name("a\033b.html"), P::Reason(ENOSPC)}),
         Sjis("ファイル \"a\033b.html\" を作成できません。ディスクに十分な空き領域がありません。"),
         "ファイル \"'a'$'\\033''b.html'\" を作成できません。ディスクに十分な空き領域がありません。"},
        {"a name the code page cannot hold", FailWith(Message::CannotProcess, {P::Name(outside)}),
         Sjis(outside) + Sjis("\n\nこのファイルは処理できません。"), outside + "\n\nこのファイルは処理できません。"},
        {"a name in the code page, as the window has it", FailWith(Message::TooManyRows, {P::CodePage(Sjis("表.csv"))}),
         Sjis("表.csv\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。"),
         "表.csv\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。"},
        {"numbers", FailWith(Message::PageTooManyColumns, {P::Number(12), P::Number(2147483646)}),
         Sjis("12 行目の列が 2147483646 列を超えているため処理できません。"),
         "12 行目の列が 2147483646 列を超えているため処理できません。"},
        {"a code without a reason of its own", FailWith(Message::CannotCreate, {P::Name("p"), P::Reason(EDOM)}),
         Sjis("ファイル \"p\" を作成できません。システムエラー 33 (Numerical argument out of domain)"),
         "ファイル \"p\" を作成できません。システムエラー 33 (Numerical argument out of domain)"},
        {"a cancel says nothing", Outcome::Cancel(), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Say(c.outcome), c.window);
        // The name must still be a separate piece here: the character of `outside` that the code
        // page lacks has to reach the terminal as its own bytes.
        EXPECT_EQ(SayOnTerminal(c.outcome), c.terminal);
    }
}

TEST(Messages, AFailureLineNamesTheInputUnlessTheMessageBeginsWithIt) {
    const std::string input = "in\tput.csv";
    // The tab takes the $'\t' form and the parts beside it plain single quotes, three joined parts
    // in all.
    const std::string quoted = "'in'$'\\t''put.csv'";
    // The message already begins with this input's name, so no second name is put before it.
    EXPECT_EQ(InputFailureLine(input, FailWith(Message::TooManyColumns, {P::Name(input)})),
              quoted + "\n\nこのファイルは処理できません。\nカラム数がオーバーしました。");
    // The leading name is another file's, so the input is put first, followed by a colon.
    EXPECT_EQ(InputFailureLine(input, FailWith(Message::TooManyColumns, {P::Name("other.csv")})),
              quoted + ": other.csv\n\nこのファイルは処理できません。\nカラム数がオーバーしました。");
    // The first piece is a number, not a name, so the input goes in front here too.
    EXPECT_EQ(InputFailureLine(input, FailWith(Message::PageTooManyLines, {P::Number(2147483646)})),
              quoted + ": 行が 2147483646 行を超えているため処理できません。");
    EXPECT_EQ(InputFailureLine(input, FailWith(Message::NoSuchFile)), quoted + ": 指定されたファイルまたはディレクトリがない");
}
