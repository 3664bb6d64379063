#include "core/settings/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/settings/ProfileFile.h"
#include "core/text/Cp932.h"

namespace korvane {

namespace {

constexpr const char* kForm = "Form";
constexpr const char* kAttribute = "Attribute";

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// Creates the folders leading to `path` that do not exist yet. False when one cannot be made.
bool MakeParentFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;  // "a//b"
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

Settings::Settings() : FontName(Sjis("ＭＳ ゴシック")) {}

std::string SettingsPathFor(std::string_view executable) {
    std::size_t nameStart = executable.rfind('/');
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    std::size_t dot = executable.rfind('.');
    std::string_view stem = dot != std::string_view::npos && dot > nameStart ? executable.substr(0, dot) : executable;
    return std::string(stem) + ".INI";
}

std::string SettingsPathIn(std::string_view executable, const char* xdgConfigHome, const char* home) {
    std::string beside = SettingsPathFor(executable);
    const std::size_t slash = executable.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(executable.substr(0, slash));
    if (::access(beside.c_str(), F_OK) == 0 || ::access(folder.c_str(), W_OK) == 0) return beside;
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    if (IsSet(xdgConfigHome) && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/korvane/korvane.INI";
    if (IsSet(home)) return std::string(home) + "/.config/korvane/korvane.INI";
    return beside;
}

std::string SettingsFilePath() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return SettingsPathIn(path, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

Settings ReadSettings(const std::string& path) {
    const ProfileFile file(path);
    Settings s;
    s.Top = file.ReadInteger(kForm, "Top", s.Top);
    s.Left = file.ReadInteger(kForm, "Left", s.Left);
    s.Width = file.ReadInteger(kForm, "Width", s.Width);
    s.Height = file.ReadInteger(kForm, "Height", s.Height);
    s.InitMax = file.ReadBool(kForm, "InitMax", s.InitMax);
    s.FontName = file.ReadString(kAttribute, "FontName", s.FontName);
    s.FontSize = file.ReadInteger(kAttribute, "FontSize", s.FontSize);
    // The style set is the number's low byte; of that, bits 4 to 7 name no style.
    s.FontStyle = file.ReadInteger(kAttribute, "FontStyle", s.FontStyle) & 0xFF & 0x0F;
    s.DataForm = file.ReadBool(kAttribute, "DataForm", s.DataForm);
    const int unicode = file.ReadInteger(kAttribute, "Unicode", 0);
    s.Unicode = unicode >= 0 && unicode <= 2 ? static_cast<Charset>(unicode) : Charset::Ansi;
    return s;
}

Outcome WriteSettings(const std::string& path, const Settings& settings) {
    // The user's configuration folder may not exist before the first exit.
    if (!MakeParentFolders(path)) return {Failure::Write, Sjis(path) + Sjis(" に書き込めません")};
    // Read afresh: lines the user added to the file while the program ran are kept.
    ProfileFile file(path);
    file.WriteInteger(kForm, "Top", settings.Top);
    file.WriteInteger(kForm, "Left", settings.Left);
    file.WriteInteger(kForm, "Width", settings.Width);
    file.WriteInteger(kForm, "Height", settings.Height);
    file.WriteBool(kForm, "InitMax", settings.InitMax);
    file.WriteString(kAttribute, "FontName", settings.FontName);
    file.WriteInteger(kAttribute, "FontSize", settings.FontSize);
    file.WriteInteger(kAttribute, "FontStyle", settings.FontStyle);
    file.WriteBool(kAttribute, "DataForm", settings.DataForm);
    file.WriteInteger(kAttribute, "Unicode", static_cast<int>(settings.Unicode));
    return file.Save();
}

}  // namespace korvane
