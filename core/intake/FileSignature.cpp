#include "core/intake/FileSignature.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/intake/SourceReader.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

struct Signature {
    std::string_view start;  // the first bytes
    Message advice;          // the message, which says what to do with such a file
    const char* kind;        // UTF-8, the kind of file as the message names it
};

// Only signatures that no table's text begins with: each has a control byte or a byte that is
// no text in any of the charsets read, or (PDF, GIF) a spelling that only those files start with.
constexpr Signature kSignatures[] = {
    {{"PK\x03\x04", 4}, Message::OfficeFile, "ZIP 形式 (.xlsx .ods .docx など)"},
    {{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8}, Message::OfficeFile, "Office 97-2003 形式 (.xls .doc など)"},
    {{"%PDF-", 5}, Message::NotTextFile, "PDF 文書"},
    {{"\x89PNG\r\n\x1A\n", 8}, Message::NotTextFile, "PNG 画像"},
    {{"\xFF\xD8\xFF", 3}, Message::NotTextFile, "JPEG 画像"},
    {{"GIF87a", 6}, Message::NotTextFile, "GIF 画像"},
    {{"GIF89a", 6}, Message::NotTextFile, "GIF 画像"},
    {{"\x1F\x8B", 2}, Message::CompressedFile, "gzip"},
};

}  // namespace

Outcome RefuseOtherFileType(std::string_view start) {
    for (const Signature& s : kSignatures) {
        if (start.starts_with(s.start)) return FailWith(s.advice, {MessagePiece::Words(s.kind)});
    }
    return {};
}

Outcome RefuseOtherFileAt(int fd, off_t at) {
    char start[kSignatureBytes];
    const ssize_t n = ::pread(fd, start, sizeof start, at);
    return n > 0 ? RefuseOtherFileType(std::string_view(start, static_cast<std::size_t>(n))) : Outcome{};
}

Outcome RefuseOtherFileInput(const std::string& path) {
    const bool standardInput = path == "-";
    // Only a regular file is opened to be looked at: opening a pipe would meet its writer, who
    // would then write to a reader that is gone and be ended by SIGPIPE.
    struct stat named {};
    if (!standardInput && (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))) return {};
    const int fd = standardInput ? 0 : OpenInput(path);
    if (fd < 0) return {};
    struct stat st {};
    Outcome refused;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Standard input may have been read up to some place before: its text starts there.
        const off_t at = standardInput ? ::lseek(fd, 0, SEEK_CUR) : 0;
        if (at >= 0) refused = RefuseOtherFileAt(fd, at);
    }
    if (!standardInput) ::close(fd);
    return refused;
}

}  // namespace korvane
