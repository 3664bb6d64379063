#include "core/settings/Settings.h"

#include <unistd.h>

#include "core/settings/ProfileFile.h"
#include "core/text/Cp932.h"

namespace korvane {

namespace {

constexpr const char* kForm = "Form";
constexpr const char* kAttribute = "Attribute";

}  // namespace

Settings::Settings() : FontName(Sjis("ＭＳ ゴシック")) {}

std::string SettingsPathFor(std::string_view executable) {
    std::size_t nameStart = executable.rfind('/');
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    std::size_t dot = executable.rfind('.');
    std::string_view stem = dot != std::string_view::npos && dot > nameStart ? executable.substr(0, dot) : executable;
    return std::string(stem) + ".INI";
}

std::string SettingsFilePath() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return SettingsPathFor(path);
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
