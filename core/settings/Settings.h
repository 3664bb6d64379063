// The settings file: ten values kept between runs in an INI file, beside the executable or in
// the user's configuration folder.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"

namespace korvane {

// The values as stored (Shift_JIS text), with their defaults.
struct Settings {
    int Top = 100;
    int Left = 100;
    int Width = 660;
    int Height = 450;
    bool InitMax = false;
    std::string FontName;  // default "ＭＳ ゴシック" (set by the constructor)
    int FontSize = 9;
    int FontStyle = 0;     // bits: 1 bold, 2 italic, 4 underline, 8 strike-out (0..15)
    bool DataForm = true;  // true CSV, false TAB
    Charset Unicode = Charset::Ansi;  // stored as 0 ANSI, 1 UNICODE, 2 AUTO
    Settings();

    bool operator==(const Settings&) const = default;
};

// The settings file of this run: SettingsPathIn for the executable (/proc/self/exe) and the
// environment's XDG_CONFIG_HOME and HOME. Empty if the executable's path cannot be found.
std::string SettingsFilePath();

// Where the settings file of `executable` is. Beside it (SettingsPathFor) when that file exists
// or the executable's folder is writable, so a copy of the program carried on a stick keeps its
// settings with it. Otherwise (an installed program, say /usr/bin/korvane) "korvane.INI" in the
// user's configuration folder: "<xdgConfigHome>/korvane/" when `xdgConfigHome` is an absolute
// path, else "<home>/.config/korvane/"; beside the executable again when neither is usable.
// Null or empty stand for an unset variable.
std::string SettingsPathIn(std::string_view executable, const char* xdgConfigHome, const char* home);

// `executable` with the extension of its file name replaced by ".INI", or ".INI" appended when
// the name has none (a leading dot, as in ".korvane", starts no extension).
std::string SettingsPathFor(std::string_view executable);

// Reads `path`; a missing file, key or malformed value gives the default. FontStyle keeps the
// low four of its low eight bits; Unicode outside 0..2 reads as ANSI.
Settings ReadSettings(const std::string& path);

// Writes the ten keys into `path`, keeping every other line of the file in place. Missing
// folders on the way are created (mode 0700, as for a configuration folder). The file is
// replaced whole and atomically; on failure it is left as it was and the message is
// "<path> に書き込めません".
Outcome WriteSettings(const std::string& path, const Settings& settings);

}  // namespace korvane
