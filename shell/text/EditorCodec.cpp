#include "shell/text/EditorCodec.h"

#include "shell/text/QtText.h"

namespace korvane {

QString EditorTextFromPage(std::string_view sjis) {
    std::string lf;
    lf.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        char c = sjis[i];
        if (c == '\r') {
            lf.push_back('\n');
            if (i + 1 < sjis.size() && sjis[i + 1] == '\n') ++i;
        } else {
            lf.push_back(c);
        }
    }
    return ToQString(lf);
}

std::string PageFromEditorText(QString raw) {
    // The editor's blocks are its lines; the program holds its line breaks as CR LF.
    for (QChar& c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    }
    std::string lf = FromQString(raw);
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') out.push_back('\r');
        if (c != '\r') out.push_back(c);
    }
    return out;
}

}  // namespace korvane
