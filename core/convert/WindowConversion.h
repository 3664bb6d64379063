// The window's conversion steps: a file or the clipboard's text into the cell table, and the
// table into the page. The converter streams the same steps without holding a table.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"
#include "core/intake/CellTable.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/SourceReader.h"
#include "core/page/TableFormat.h"

namespace korvane {

// Clears `table`, reads the file `path` in `charset` into `source` and splits it into `table`.
// Fails with the reading message (Failure::Read) or the split message headed by
// `sourceFileName` (Failure::Split; the table keeps what was stored). `source` is the caller's
// to release.
Outcome ReadIntoTable(const std::string& path, Charset charset, InputFormat format, std::string_view sourceFileName,
                      SourceText& source, CellTable& table);

// The page of `table` as the code editor holds it (CR LF line ends).
std::string BuildPage(const CellTable& table, const TableFormat& format);

}  // namespace korvane
