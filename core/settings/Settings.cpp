#include "core/settings/Settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/settings/ProfileFile.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

constexpr const char* kForm = "Form";
constexpr const char* kAttribute = "Attribute";

// Creates the folders leading to `path` that do not exist yet. False when one cannot be made.
bool MakeParentFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;  // "a//b"
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool IsAbsolute(const char* value) { return value != nullptr && value[0] == '/'; }

// Whether the settings file `path` can be written: it exists and the user may write it, or the
// nearest folder on its way that exists is one the user may create folders and files in.
bool CanHold(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
    std::string folder = path;
    while (true) {
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos) return false;
        folder.resize(slash == 0 ? 1 : slash);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
        if (errno != ENOENT || folder == "/") return false;
    }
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

bool IsSystemProgramFolder(std::string_view folder) {
    for (std::string_view top : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/snap"}) {
        if (folder.starts_with(top) && (folder.size() == top.size() || folder[top.size()] == '/')) return true;
    }
    return false;
}

SettingsPlace SettingsPlaceIn(std::string_view executable, const char* xdgConfigHome, const char* home,
                              const char* accountHome) {
    std::string beside = SettingsPathFor(executable);
    const std::size_t slash = executable.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(executable.substr(0, slash));
    const bool besideExists = ::access(beside.c_str(), F_OK) == 0;
    // Nothing beside a program in a system folder is ever written, not even a file that is
    // there already (one that an older version left, say): removing the package must leave
    // nothing behind.
    const bool systemFolder = IsSystemProgramFolder(folder);
    if (besideExists && !systemFolder && ::access(beside.c_str(), W_OK) == 0) return {beside};
    struct stat st {};
    const uid_t user = ::geteuid();
    if (!systemFolder && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user &&
        ::access(folder.c_str(), W_OK | X_OK) == 0) {
        return {beside};
    }

    // The base directory rules: relative values are to be ignored, and an unset or empty
    // XDG_CONFIG_HOME means ".config" in the home folder.
    std::vector<std::string> candidates;
    if (IsAbsolute(xdgConfigHome)) candidates.push_back(std::string(xdgConfigHome) + "/korvane/korvane.INI");
    if (IsAbsolute(home)) candidates.push_back(std::string(home) + "/.config/korvane/korvane.INI");
    else if (IsAbsolute(accountHome)) candidates.push_back(std::string(accountHome) + "/.config/korvane/korvane.INI");
    std::string starting = besideExists ? beside : std::string();
    for (const std::string& candidate : candidates) {
        if (CanHold(candidate)) return {candidate, starting};
    }
    // Nowhere the file can be written: the first choice, whose failure the user is told of.
    return {candidates.empty() ? std::string() : candidates.front(), starting};
}

SettingsPlace SettingsPlaceOfThisRun() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    const char* accountHome = nullptr;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) accountHome = found->pw_dir;
    return SettingsPlaceIn(path, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), accountHome);
}

Settings ReadSettings(const SettingsPlace& place) {
    if (place.file.empty() || (::access(place.file.c_str(), F_OK) != 0 && !place.startingValues.empty()))
        return ReadSettings(place.startingValues);
    return ReadSettings(place.file);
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
    if (!MakeParentFolders(path)) return FailWith(Message::CannotWrite, {MessagePiece::Name(path)}, path);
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
