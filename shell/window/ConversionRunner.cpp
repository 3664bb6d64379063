/*
 * Reads and splits a source into the one cell table held here, then builds the page from whatever
 * that table contains.
 */
#include "shell/window/ConversionRunner.h"

#include <QFile>

#include "core/intake/FieldSplitter.h"
#include "core/intake/WholeSource.h"
#include "core/page/HtmlWriter.h"

namespace korvane {

Outcome ConversionRunner::ReadFile(const QString& path, std::string sourceFileName, Charset charset, InputFormat format) {
    m_sourceFileName = std::move(sourceFileName);
    // Emptied before the read, so a file that cannot be read leaves an empty table.
    m_table.ClearCellTable();
    // The file system's own bytes for the name, whatever the locale makes of them.
    const QByteArray native = QFile::encodeName(path);
    SourceText source;
    Outcome read = ReadSourceFile(std::string(native.constData(), static_cast<std::size_t>(native.size())), charset, source);
    if (!read.ok()) return read;
    return SplitSourceText(source.View(), format, m_sourceFileName, m_table);
}

// Nothing is cleared here, and m_sourceFileName stays as the last ReadFile set it, or empty before
// the first.
Outcome ConversionRunner::SplitText(std::string text, InputFormat format) {
    const SourceText source = SourceText::FromBytes(std::move(text));
    return SplitSourceText(source.View(), format, m_sourceFileName, m_table);
}

std::string ConversionRunner::BuildPage(const TableFormat& format) const {
    return BuildHtmlDocument(m_table, format, LineEnds::CrLf);
}

}  // namespace korvane
