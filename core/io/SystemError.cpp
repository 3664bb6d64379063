#include "core/io/SystemError.h"

#include <cerrno>
#include <cstring>

#include "core/text/Cp932.h"

namespace korvane {

std::string SystemErrorText(int err) {
    const char* text;
    switch (err) {
        case ENOENT: text = "指定されたパスが見つかりません。"; break;
        case ENOTDIR: text = "パスの一部がフォルダーではありません。"; break;
        case EACCES:
        case EPERM: text = "アクセスが拒否されました。"; break;
        case EROFS: text = "書き込み禁止のメディアです。"; break;
        case ENOSPC: text = "ディスクに十分な空き領域がありません。"; break;
        case EDQUOT: text = "ディスクの使用量の上限を超えました。"; break;
        case EFBIG: text = "ファイルが大きすぎます。"; break;
        case EISDIR: text = "同じ名前のフォルダーがあります。"; break;
        case ENAMETOOLONG: text = "ファイル名が長すぎます。"; break;
        case EMFILE:
        case ENFILE: text = "開いているファイルが多すぎます。"; break;
        case EBUSY:
        case ETXTBSY: text = "ファイルは使用中です。"; break;
        case EIO: text = "デバイスの入出力エラーです。"; break;
        case ENOMEM: text = "メモリが不足しています。"; break;
        case EEXIST: text = "ファイルが既に存在します。"; break;
        case EINVAL: text = "パラメーターが間違っています。"; break;
        // A pipe that no program reads, or a device file without its device.
        case ENXIO: text = "デバイスがないか、パイプを読み取るプログラムがありません。"; break;
        case ELOOP: text = "シンボリックリンクが多すぎます。"; break;
        default: {
            // Codes without a text of our own keep the system's name for them.
            return Sjis("システムエラー ") + std::to_string(err) + " (" + std::strerror(err) + ")";
        }
    }
    return Sjis(text);
}

std::string CannotCreateMessage(const std::string& path, int err) {
    // File system names are UTF-8 here; the message is in the program's code page.
    return Sjis("ファイル \"") + Sjis(path) + Sjis("\" を作成できません。") + SystemErrorText(err);
}

std::string OutOfMemoryMessage() {
    // Called after the failed allocation has been unwound, so this short text finds memory.
    return Sjis("メモリが不足しているため、処理を続けられません。");
}

}  // namespace korvane
