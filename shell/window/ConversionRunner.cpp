#include "shell/window/ConversionRunner.h"

#include <QFile>

#include "core/convert/WindowConversion.h"
#include "shell/format/U_property.h"

namespace korvane {

int ConversionRunner::AskFormat() { return m_formatDialog.ShowModal(); }

Outcome ConversionRunner::ReadFile(const QString& path, std::string sourceFileName, Charset charset, InputFormat format) {
    m_sourceFileName = std::move(sourceFileName);
    // The file system's own bytes for the name, whatever the locale makes of them.
    const QByteArray native = QFile::encodeName(path);
    return ReadIntoTable(std::string(native.constData(), static_cast<std::size_t>(native.size())), charset, format,
                         m_sourceFileName, m_source, m_table);
}

Outcome ConversionRunner::SplitText(std::string text, InputFormat format) {
    m_source = SourceText::FromBytes(std::move(text));
    return SplitSourceText(m_source.View(), format, m_sourceFileName, m_table);
}

std::string ConversionRunner::BuildPage() const { return korvane::BuildPage(m_table, m_formatDialog.Format()); }

}  // namespace korvane
