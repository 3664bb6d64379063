// The code editor's byte codec: the program's Shift_JIS page (CR LF line breaks) to the editor's
// text and back, losslessly (bytes that are no valid character travel as escapes, see Cp932.h).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace korvane {

// Page bytes -> the editor's text: CR LF, a lone CR and a lone LF are each one line break.
QString EditorTextFromPage(std::string_view sjis);

// The editor's raw text (its paragraph and line separators included) -> page bytes with every
// line break as CR LF; a CR of its own is dropped.
std::string PageFromEditorText(QString raw);

}  // namespace korvane
