// How input text is read: the one vocabulary of the settings file, the reader and the converter.
#pragma once

namespace korvane {

// The first three are the settings file's "Unicode" values (0, 1, 2); Utf8 and Detect are the
// converter's own. Detect decides per file among Unicode, Utf8 and Ansi (see DetectCharset).
enum class Charset { Ansi = 0, Unicode = 1, Auto = 2, Utf8 = 3, Detect = 4 };

// The status bar's name of a window charset ("ANSI", "UNICODE", "AUTO").
constexpr const char* CharsetName(Charset c) {
    return c == Charset::Unicode ? "UNICODE" : c == Charset::Auto ? "AUTO" : c == Charset::Utf8 ? "UTF-8"
         : c == Charset::Detect ? "DETECT" : "ANSI";
}

}  // namespace korvane
