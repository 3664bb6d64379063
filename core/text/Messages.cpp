#include "core/text/Messages.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/text/Cp932.h"

namespace korvane {

namespace {

struct MessageText {
    Message id;
    Failure kind;
    const char* text;  // UTF-8; "{}" marks where a piece goes
};

// Texts a user reads, byte for byte as the program has always said them.
constexpr MessageText kMessages[] = {
    {Message::None, Failure::None, ""},
    {Message::NoSuchFile, Failure::Read, "指定されたファイルまたはディレクトリがない"},
    {Message::TooManyOpenFiles, Failure::Read, "オープンファイルが多すぎる"},
    {Message::AccessDenied, Failure::Read, "アクセスは許可されていない"},
    {Message::CannotRead, Failure::Read, "ファイルを読み込めません。"},
    {Message::TooLarge, Failure::Read, "このファイルは大きすぎて処理できません。"},
    {Message::ChangedWhileRead, Failure::Read, "読み込み中にファイルが変更されました。"},
    {Message::InputIdle, Failure::Read, "入力からデータが届かないため、読み込みを中止しました。"},
    {Message::OfficeFile, Failure::Read,
     "{}のファイルです。CSV やタブ区切りのテキストではないため、変換できません。表計算ソフトで開いて CSV 形式で保存し、そのファイルを変換してください。"},
    {Message::NotTextFile, Failure::Read,
     "{}のファイルです。CSV やタブ区切りのテキストではないため、変換できません。表のデータを CSV 形式で保存し、そのファイルを変換してください。"},
    {Message::CompressedFile, Failure::Read, "{} で圧縮されたファイルです。展開してから変換してください。"},
    {Message::TooManyRows, Failure::Split, "{}\n\nこのファイルは処理できません。\nレコード行数がオーバーしました。"},
    {Message::TooManyColumns, Failure::Split, "{}\n\nこのファイルは処理できません。\nカラム数がオーバーしました。"},
    {Message::CannotProcess, Failure::Split, "{}\n\nこのファイルは処理できません。"},
    {Message::PageTooManyLines, Failure::Split, "行が {} 行を超えているため処理できません。"},
    {Message::PageTooManyColumns, Failure::Split, "{} 行目の列が {} 列を超えているため処理できません。"},
    {Message::PageCellTooLong, Failure::Split, "{} 行目のセルが 16 MiB ({} バイト) を超えているため処理できません。"},
    {Message::CannotCreate, Failure::Write, "ファイル \"{}\" を作成できません。{}"},
    {Message::WaitingForFile, Failure::None, "ファイル \"{}\" は他のプログラムが使用中です。使用が終わるのを待っています。"},
    {Message::CannotWrite, Failure::Write, "{} に書き込めません"},
    {Message::OutOfMemory, Failure::Memory, "メモリが不足しているため、処理を続けられません。"},
    {Message::NoClipboardText, Failure::None, "クリップボードにテキストデータがありません。"},
    {Message::CloseCancelled, Failure::None, "アプリケーションの終了を中止します。"},
    {Message::CannotStartBrowser, Failure::None, "ブラウザを起動できません。"},
    {Message::CharsetHint, Failure::None,
     "警告: {} のテキストのようですが、Shift_JIS として読みます。文字化けするときは --charset detect を付けて変換してください。"},
    {Message::ZeroByteEndsText, Failure::None,
     "警告: {} 行目にゼロのバイトがあり、テキストはそこで終わります。それより後は変換されません。"},
    {Message::ZeroByteEndsUtf16Text, Failure::None,
     "警告: {} 行目にゼロのバイトがあり、テキストはそこで終わります。UTF-16 のテキストなら --charset detect を付けて変換してください。"},
    {Message::SamePage, Failure::Write, "ページ {} は {} のページと同じファイルになるため、変換しません。"},
    {Message::SystemReason, Failure::None, "{}"},
    {Message::SystemError, Failure::None, "システムエラー {} ({})"},
};

// Each row stands at the place of its id, so a message is found without a search.
constexpr bool EveryMessageInItsPlace() {
    std::size_t i = 0;
    // A row that is missing, doubled or out of order makes the ids and the count differ at that
    // point.
    for (const MessageText& m : kMessages)
        if (static_cast<std::size_t>(m.id) != i++) return false;
    // Rows missing at the end pass the loop, so the count is compared too: the last row must be
    // SystemError.
    return i == static_cast<std::size_t>(Message::SystemError) + 1;
}
static_assert(EveryMessageInItsPlace());

// The system's reasons, for the error codes that have a text of their own.
struct ErrorText {
    // Values of errno differ between systems, so this table is searched by code and, unlike
    // kMessages, may stand in any order.
    int err;
    const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {ENOENT, "指定されたパスが見つかりません。"},
    {ENOTDIR, "パスの一部がフォルダーではありません。"},
    {EACCES, "アクセスが拒否されました。"},
    {EPERM, "アクセスが拒否されました。"},
    {EROFS, "書き込み禁止のメディアです。"},
    {ENOSPC, "ディスクに十分な空き領域がありません。"},
    {EDQUOT, "ディスクの使用量の上限を超えました。"},
    {EFBIG, "ファイルが大きすぎます。"},
    {EISDIR, "同じ名前のフォルダーがあります。"},
    {ENAMETOOLONG, "ファイル名が長すぎます。"},
    {EMFILE, "開いているファイルが多すぎます。"},
    {ENFILE, "開いているファイルが多すぎます。"},
    {EBUSY, "ファイルは使用中です。"},
    {ETXTBSY, "ファイルは使用中です。"},
    {EIO, "デバイスの入出力エラーです。"},
    {ENOMEM, "メモリが不足しています。"},
    {EEXIST, "ファイルが既に存在します。"},
    {EINVAL, "パラメーターが間違っています。"},
    // A pipe that no program reads, or a device file without its device.
    {ENXIO, "デバイスがないか、パイプを読み取るプログラムがありません。"},
    {ELOOP, "シンボリックリンクが多すぎます。"},
};

// The id is not checked at run time: a value beyond the last row would read past the table.
const MessageText& Entry(Message id) { return kMessages[static_cast<std::size_t>(id)]; }

// The system's reason for `err`, UTF-8: a text of our own, else the system's name for the code.
template <class Say>
std::string Reason(int err, Say say) {
    for (const ErrorText& e : kErrorTexts)
        if (e.err == err) return say(Message::SystemReason, {MessagePiece::Words(e.text)});
    // A code without a row still gives a message, with its number first and then the system's
    // wording.
    return say(Message::SystemError, {MessagePiece::Number(err), MessagePiece::Words(std::strerror(err))});
}

// The text of `id` with its places filled in turn by `pieces`: each run of the message's own
// words goes through `words`, each piece through `piece`, and the results are joined. A place
// without a piece stays as it is written.
template <class Words, class Piece>
std::string Compose(Message id, const MessagePieces& pieces, Words&& words, Piece&& piece) {
    std::string out;
    std::string_view text = TextOf(id);
    auto next = pieces.begin();
    for (std::size_t at; next != pieces.end() && (at = text.find("{}")) != std::string_view::npos;) {
        out += words(text.substr(0, at));
        out += piece(*next++);
        text.remove_prefix(at + 2);
    }
    out += words(text);
    return out;
}

// Serves Reason alone, which passes just Words and Number pieces, so the other kinds get no
// treatment of their own here.
std::string Utf8(Message id, const MessagePieces& pieces) {
    return Compose(id, pieces, [](std::string_view words) { return std::string(words); },
                   [](const MessagePiece& p) {
                       return p.kind == MessagePiece::Kind::Number ? std::to_string(p.number) : p.text;
                   });
}

}  // namespace

Failure KindOf(Message id) { return Entry(id).kind; }

std::string_view TextOf(Message id) { return Entry(id).text; }

std::string Say(Message id, const MessagePieces& pieces) {
    // The code page text is made around the pieces, each piece by what its bytes are.
    return Compose(id, pieces, [](std::string_view words) { return Sjis(words); },
                   [](const MessagePiece& p) -> std::string {
                       switch (p.kind) {
                       case MessagePiece::Kind::Name:
                       case MessagePiece::Kind::Words: return Sjis(p.text);
                       // These bytes are in the code page already; Sjis would read them as UTF-8.
                       case MessagePiece::Kind::CodePage: return p.text;
                       case MessagePiece::Kind::Number: return std::to_string(p.number);
                       // This calls back into Say through SystemErrorText, but ends there: the
                       // inner message holds only Words and Number pieces.
                       case MessagePiece::Kind::Reason: return SystemErrorText(static_cast<int>(p.number));
                       }
                       // Reached only by a kind the switch does not list, which then adds nothing
                       // to the text.
                       return {};
                   });
}

std::string Say(const Outcome& outcome) { return outcome.HasMessage() ? Say(outcome.message, outcome.pieces) : std::string(); }

std::string SayInUtf8(Message id, const MessagePieces& pieces, std::string (*name)(std::string_view)) {
    // The message's words are UTF-8 already; only a text of the code page is converted.
    return Compose(id, pieces, [](std::string_view words) { return std::string(words); },
                   [name](const MessagePiece& p) -> std::string {
                       switch (p.kind) {
                       case MessagePiece::Kind::Name: return name(p.text);
                       case MessagePiece::Kind::CodePage: return SjisToUtf8(p.text);
                       case MessagePiece::Kind::Words: return p.text;
                       case MessagePiece::Kind::Number: return std::to_string(p.number);
                       case MessagePiece::Kind::Reason: return SystemErrorTextUtf8(static_cast<int>(p.number));
                       }
                       return {};
                   });
}

Outcome FailWith(Message id, MessagePieces pieces, std::string path, int error) {
    // The kind is looked up from the id, so a caller cannot pair a message with the wrong kind of
    // failure.
    return Outcome(KindOf(id), id, std::move(pieces), std::move(path), error);
}

// Say is overloaded, so its bare name could not tell the template which one to take; the lambda
// picks the one with pieces. Utf8 has a single form and is passed directly below.
std::string SystemErrorText(int err) { return Reason(err, [](Message id, const MessagePieces& p) { return Say(id, p); }); }

std::string SystemErrorTextUtf8(int err) { return Reason(err, Utf8); }

}  // namespace korvane
