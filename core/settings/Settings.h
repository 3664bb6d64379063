// The settings file: ten values kept between runs in an INI file, beside the executable or in
// the user's configuration folder.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/base/Charset.h"
#include "core/base/Limits.h"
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
    int FontSize = kDefaultFontSize;
    int FontStyle = 0;     // bits: 1 bold, 2 italic, 4 underline, 8 strike-out (0..15)
    bool DataForm = true;  // true CSV, false TAB
    Charset Unicode = Charset::Ansi;  // stored as 0 ANSI, 1 UNICODE, 2 AUTO
    Settings();

    bool operator==(const Settings&) const = default;
};

// Where the settings are kept: `file` is read at start and written at exit. Until it exists,
// `startingValues` (a korvane.INI beside an installed program that the user may not write)
// gives the values read at start instead. An empty name stands for no file.
struct SettingsPlace {
    std::string file;
    std::string startingValues;

    SettingsPlace() = default;
    SettingsPlace(std::string path) : file(std::move(path)) {}  // NOLINT: a plain file name is a place
    SettingsPlace(std::string path, std::string starting) : file(std::move(path)), startingValues(std::move(starting)) {}
    bool operator==(const SettingsPlace&) const = default;
};

// The settings place of this run: SettingsPlaceIn for the executable (/proc/self/exe), the
// environment's XDG_CONFIG_HOME and HOME, and the home folder that the password database gives
// the user. An empty place if the executable's path cannot be found.
SettingsPlace SettingsPlaceOfThisRun();

// Where the settings of `executable` are kept for the user running this process.
// - Beside it (SettingsPathFor), unless the executable is in a system folder, when a file there
//   is writable by the user, or when the executable's folder belongs to the user, who may write
//   it: a copy of the program carried on a stick keeps its settings with it.
// - Otherwise (an installed program, say /usr/bin/korvane, whoever runs it, root included)
//   "korvane/korvane.INI" in the user's configuration folder, as the XDG base directory rules
//   find it: `xdgConfigHome` when it is an absolute path, else ".config" in the home folder,
//   which is `home` when that is an absolute path, else `accountHome`. Relative values are
//   ignored. A configuration folder that cannot hold the file (a file in its place, a folder
//   the user cannot write) gives way to the next one. A file beside the executable that exists
//   then gives the starting values.
// Null or empty stand for an unset variable. With no configuration folder at all, the place
// has no file and only the starting values.
SettingsPlace SettingsPlaceIn(std::string_view executable, const char* xdgConfigHome, const char* home,
                              const char* accountHome);

// Whether `folder` is one of the system's folders for installed programs (/usr and below,
// /bin, /sbin, /lib..., /opt, /snap): a program there is shared by every user of the system.
bool IsSystemProgramFolder(std::string_view folder);

// `executable` with the extension of its file name replaced by ".INI", or ".INI" appended when
// the name has none (a leading dot, as in ".korvane", starts no extension).
std::string SettingsPathFor(std::string_view executable);

// Reads `path`; a missing file, key or malformed value gives the default. FontStyle keeps the
// low four of its low eight bits; Unicode outside 0..2 reads as ANSI.
Settings ReadSettings(const std::string& path);

// Reads `place.file`, or `place.startingValues` while the file does not exist.
Settings ReadSettings(const SettingsPlace& place);

// Writes the ten keys into `path`, keeping every other line of the file in place. Missing
// folders on the way are created (mode 0700, as for a configuration folder). The file is
// replaced whole and atomically; on failure it is left as it was and the message is
// Message::CannotWrite (the path).
Outcome WriteSettings(const std::string& path, const Settings& settings);

}  // namespace korvane
