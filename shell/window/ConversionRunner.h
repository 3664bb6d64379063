// The window's conversions: the format dialog, reading a file or the clipboard's text into the
// cell table, and the page of that table.
#pragma once

#include <QString>
#include <string>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"
#include "core/intake/CellTable.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/SourceReader.h"

namespace korvane {

class TF_Property;

class ConversionRunner {
public:
    // Asks for the page's format with `formatDialog`.
    explicit ConversionRunner(TF_Property& formatDialog) : m_formatDialog(formatDialog) {}

    // Shows the format dialog: DialogResult::Ok or DialogResult::Cancel.
    int AskFormat();

    // Reads the file `path` in `charset` and splits it into the table; `sourceFileName` heads a
    // split message, now and in later imports. Fails with the reading or the split message (see
    // ReadIntoTable).
    Outcome ReadFile(const QString& path, std::string sourceFileName, Charset charset, InputFormat format);
    // Splits the clipboard's `text` into the table, by the clipboard's rule (see SourceText::FromBytes).
    Outcome SplitText(std::string text, InputFormat format);
    // Frees the source text once the table is built.
    void ReleaseSource() { m_source.Release(); }

    // The page of the table in the format the dialog holds.
    std::string BuildPage() const;

    const CellTable& Table() const { return m_table; }
    void ClearTable() { m_table.ClearCellTable(); }

private:
    TF_Property& m_formatDialog;
    CellTable m_table;
    SourceText m_source;
    std::string m_sourceFileName;  // heads a split message: the file last opened, as named
};

}  // namespace korvane
