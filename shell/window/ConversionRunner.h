// The window's conversions: a file or the clipboard's text into the cell table, and the page of
// that table.
#pragma once

#include <QString>
#include <string>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"
#include "core/intake/CellTable.h"
#include "core/base/Limits.h"

namespace korvane {

struct TableFormat;

class ConversionRunner {
public:
    // Empties the table, reads the file `path` in `charset` and splits it into the table;
    // `sourceFileName` heads a split message, now and in later imports. Fails with the reading
    // message (Failure::Read, or Failure::Memory) or the split message (Failure::Split; the table
    // keeps what was stored). The text read is freed before it returns: the table holds its own.
    Outcome ReadFile(const QString& path, std::string sourceFileName, Charset charset, InputFormat format);
    // Splits the clipboard's `text` into the table, by the clipboard's rule (see SourceText::FromBytes).
    Outcome SplitText(std::string text, InputFormat format);

    // The page of the table in `format`, as the code view holds it (CR LF line ends).
    std::string BuildPage(const TableFormat& format) const;

    const CellTable& Table() const { return m_table; }
    void ClearTable() { m_table.ClearCellTable(); }

private:
    CellTable m_table;
    std::string m_sourceFileName;  // heads a split message: the file last opened, as named
};

}  // namespace korvane
