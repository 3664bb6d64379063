#include "cli/CharsetHint.h"

#include <sys/stat.h>

#include "cli/Names.h"
#include "core/intake/TextSource.h"
#include "core/text/Messages.h"

namespace korvane::cli {

std::string CharsetHintText(Charset hint) {
    switch (hint) {
    case Charset::Utf8:
        return SayOnTerminal(Message::CharsetHint, {MessagePiece::Words("UTF-8")});
    case Charset::Unicode:
        return SayOnTerminal(Message::CharsetHint, {MessagePiece::Words("UTF-16")});
    default:
        return {};
    }
}

bool DetectsUtf16(const std::string& path) {
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    TextSource source;
    return source.OpenFile(path, Charset::Detect).ok() && source.DecidedCharset() == Charset::Unicode;
}

}  // namespace korvane::cli
