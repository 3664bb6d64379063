#include "cli/CharsetHint.h"

#include <sys/stat.h>

#include "cli/Names.h"
#include "core/intake/TextSource.h"

namespace korvane::cli {

CharsetHintResult CharsetHint(const ConvertRequest& request) {
    // Standard input, a pipe or a device cannot be read twice; without a charset standard input
    // is the clipboard's text anyway.
    struct stat st {};
    if (request.charsetGiven || request.inputPath == "-" || ::stat(request.inputPath.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        return {};
    }
    TextSource source;
    Outcome read = source.OpenFile(request.inputPath, Charset::Detect);
    if (!read.ok()) {
        // Another program is writing the file: the page would be of a file other than the one
        // just read, perhaps of one half written.
        if (read.message == Message::ChangedWhileRead) return {{}, read};
        return {};
    }
    switch (source.DecidedCharset()) {
    case Charset::Utf8:
        return {SayOnTerminal(Message::CharsetHint, {MessagePiece::Words("UTF-8")}), {}};
    case Charset::Unicode:
        return {SayOnTerminal(Message::CharsetHint, {MessagePiece::Words("UTF-16")}), {}, true};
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
