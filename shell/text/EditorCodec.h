// The code editor's byte codec: the program's Shift_JIS page (CR LF line breaks) to the editor's
// text and back, losslessly (bytes that are no valid character travel as escapes, see Cp932.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace korvane {

// Page bytes -> the editor's text: CR LF, a lone CR and a lone LF are each one line break.
QString EditorTextFromPage(std::string_view sjis);

// The editor's raw text (its paragraph and line separators included) -> page bytes with every
// line break as CR LF; a CR of its own is dropped.
std::string PageFromEditorText(QString raw);

// The same two ways for an editor that holds UTF-8: EditorTextFromPage(sjis).toUtf8() and
// PageFromEditorText(QString::fromUtf8(utf8)), in one pass over a page of tens of megabytes.
QByteArray EditorUtf8FromPage(std::string_view sjis);
std::string PageFromEditorUtf8(std::string_view utf8);

}  // namespace korvane
