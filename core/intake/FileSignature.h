// Files of other kinds that are given as a table's text by mistake (a workbook, a document, an
// image), known by the signature their first bytes carry.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Outcome.h"

namespace korvane {

// The most first bytes of a file that a signature takes.
constexpr std::size_t kSignatureBytes = 8;

// A Failure::Read outcome that names the kind of file and says what to do when `start` (a
// file's first bytes, kSignatureBytes of them where it has that many) is the beginning of a
// spreadsheet or office document (ZIP or OLE2), a PDF, a PNG, JPEG or GIF image or a gzip
// archive; success otherwise.
Outcome RefuseOtherFileType(std::string_view start);

// The same for the bytes of the open file `fd` from `at` on (read with pread: its offset stays).
Outcome RefuseOtherFileAt(int fd, off_t at);

// The same for the input `path` ("-": standard input), looked at without taking anything from
// the conversion: a regular file only, standard input from where it stands. A pipe, a device
// or a path that cannot be opened passes, and is left to the conversion.
Outcome RefuseOtherFileInput(const std::string& path);

}  // namespace korvane
