// The window's edge between the program's Shift_JIS bytes and Qt's strings.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <string_view>

namespace korvane {

// Bytes -> QString; bytes that are no valid character travel as escapes (see Cp932.h).
QString ToQString(std::string_view sjis);

// QString -> bytes; escapes become their bytes again, missing characters "?".
std::string FromQString(const QString& text);

// The program's own text (UTF-8 literal in the source) as the window shows it.
QString Ui(const char* utf8);

// The program's font `utf8Name` ("ＭＳ ゴシック", "ＭＳ Ｐゴシック") at its 12 pixels.
QFont ProgramFont(const char* utf8Name);

}  // namespace korvane
