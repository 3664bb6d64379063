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
    {Message::CannotCreate, Failure::Write, "ファイル \"{}\" を作成できません。{}"},
    {Message::WaitingForFile, Failure::None, "ファイル \"{}\" は他のプログラムが使用中です。使用が終わるのを待っています。"},
    {Message::CannotWrite, Failure::Write, "{} に書き込めません"},
    {Message::OutOfMemory, Failure::Memory, "メモリが不足しているため、処理を続けられません。"},
    {Message::NoClipboardText, Failure::None, "クリップボードにテキストデータがありません。"},
    {Message::CloseCancelled, Failure::None, "アプリケーションの終了を中止します。"},
    {Message::CannotStartBrowser, Failure::None, "ブラウザを起動できません。"},
    {Message::CharsetHint, Failure::None,
     "警告: {} のテキストのようですが、Shift_JIS として読みます。文字化けするときは --charset detect を付けて変換してください。"},
    {Message::SamePage, Failure::Write, "ページ {} は {} のページと同じファイルになるため、変換しません。"},
    {Message::SystemError, Failure::None, "システムエラー {} ({})"},
};

// Each row stands at the place of its id, so a message is found without a search.
constexpr bool EveryMessageInItsPlace() {
    std::size_t i = 0;
    for (const MessageText& m : kMessages)
        if (static_cast<std::size_t>(m.id) != i++) return false;
    return i == static_cast<std::size_t>(Message::SystemError) + 1;
}
static_assert(EveryMessageInItsPlace());

// The system's reasons, for the error codes that have a text of their own.
struct ErrorText {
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

const MessageText& Entry(Message id) { return kMessages[static_cast<std::size_t>(id)]; }

// `text` with each "{}" replaced in turn by the next of `pieces`.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> pieces) {
    std::string out;
    const std::string_view* piece = pieces.begin();
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "{}") == 0 && piece != pieces.end()) {
            out += *piece++;
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

Failure KindOf(Message id) { return Entry(id).kind; }

std::string Say(Message id, std::initializer_list<std::string_view> pieces) {
    // The pieces are code page bytes already: the text is converted around them, not with them.
    std::string out;
    std::string_view text = Entry(id).text;
    const std::string_view* piece = pieces.begin();
    for (std::size_t at; (at = text.find("{}")) != std::string_view::npos && piece != pieces.end();) {
        out += Sjis(text.substr(0, at));
        out += *piece++;
        text.remove_prefix(at + 2);
    }
    out += Sjis(text);
    return out;
}

std::string SayUtf8(Message id, std::initializer_list<std::string_view> pieces) { return Fill(Entry(id).text, pieces); }

Outcome FailWith(Message id, std::initializer_list<std::string_view> pieces, std::string path, int error) {
    return Outcome(KindOf(id), Say(id, pieces), std::move(path), error);
}

std::string SystemErrorText(int err) {
    for (const ErrorText& e : kErrorTexts)
        if (e.err == err) return Sjis(e.text);
    // Codes without a text of our own keep the system's name for them.
    return Say(Message::SystemError, {std::to_string(err), std::strerror(err)});
}

}  // namespace korvane
