// The settings file: defaults, value forms, rewriting in place, atomic writing and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/ChildProcess.h"
#include "support/TestUtil.h"
#include "core/settings/ProfileFile.h"
#include "core/settings/Settings.h"
#include "core/text/Messages.h"

using namespace korvane;
using korvane::test::TempDir;
using korvane::test::J;
using korvane::test::ReadFile;
using korvane::test::WriteFile;
using korvane::test::AsUser;

namespace {


// The order matters as well as the values: a new file is compared with this byte for byte. The
// text is passed through J first, because the file is stored in code page 932 and not in the
// encoding of this source.
const char* const kDefaultFile =
    "[Form]\r\nTop=100\r\nLeft=100\r\nWidth=660\r\nHeight=450\r\nInitMax=0\r\n"
    "[Attribute]\r\nFontName=ＭＳ ゴシック\r\nFontSize=9\r\nFontStyle=0\r\nDataForm=1\r\nUnicode=0\r\n";

// Each call writes the same file name in d again, so a test that loops over many texts reads just
// the text of the current case.
Settings ReadText(const TempDir& d, const std::string& text) {
    std::string p = d.Path("k.INI");
    WriteFile(p, text);
    return ReadSettings(p);
}

}  // namespace

TEST(Settings, NoFileGivesTheDefaultsAndTheFirstWriteCreatesTheTwelveEntries) {
    TempDir d;
    std::string p = d.Path("korvane.INI");
    Settings s = ReadSettings(p);
    EXPECT_TRUE(s == Settings());

    // The file written from them holds every default value.
    ASSERT_TRUE(WriteSettings(p, s).ok());
    EXPECT_EQ(ReadFile(p), J(kDefaultFile));
    // One entry means that the write left nothing but the settings file in the folder, no
    // temporary file either.
    EXPECT_EQ(d.Entries(), 1u);
}

TEST(Settings, EveryValueSurvivesARoundTrip) {
    TempDir d;
    std::string p = d.Path("k.INI");
    // Each value set here differs from its default, so an entry lost in writing or reading comes
    // back as the default and fails its check. Top is negative because a window may lie partly
    // above the screen's edge.
    Settings s;
    s.Top = -8;
    s.Left = 1920;
    s.Width = 1936;
    s.Height = 1056;
    s.InitMax = true;
    s.FontName = J("IPA ゴシック");
    s.FontSize = 14;
    s.FontStyle = 15;
    s.DataForm = false;
    s.Unicode = Charset::Auto;
    ASSERT_TRUE(WriteSettings(p, s).ok());
    Settings r = ReadSettings(p);
    EXPECT_EQ(r.Top, -8);
    EXPECT_EQ(r.Left, 1920);
    EXPECT_EQ(r.Width, 1936);
    EXPECT_EQ(r.Height, 1056);
    EXPECT_TRUE(r.InitMax);
    EXPECT_EQ(r.FontName, J("IPA ゴシック"));
    EXPECT_EQ(r.FontSize, 14);
    EXPECT_EQ(r.FontStyle, 15);
    EXPECT_FALSE(r.DataForm);
    EXPECT_EQ(r.Unicode, Charset::Auto);
}

TEST(Settings, StoredFormsAndTheirMappings) {
    TempDir d;
    struct Case {
        const char* line;
        // Picks the one setting a case is about and gives it as an int, so that numbers, flags and
        // the charset share one table.
        std::function<int(const Settings&)> field;
        int expected;
    };
    auto top = [](const Settings& s) { return s.Top; };
    auto style = [](const Settings& s) { return s.FontStyle; };
    auto unicode = [](const Settings& s) { return static_cast<int>(s.Unicode); };
    auto initMax = [](const Settings& s) { return int(s.InitMax); };
    auto dataForm = [](const Settings& s) { return int(s.DataForm); };
    // Text that is not wholly a number gives the default, never its leading digits: "12px" gives
    // 100 and not 12. A font style keeps its low four bits, so 260 (0x104) becomes 4 and -1
    // becomes 15. A Unicode value outside 0 to 2 becomes 0. A flag is set by any number but zero,
    // so -3 sets InitMax, while "no" is no number and leaves DataForm at its default of 1.
    const Case cases[] = {
        {"[Form]\nTop=0x20", top, 32},
        {"[Form]\nTop=$20", top, 32},
        {"[Form]\nTop=0X20", top, 32},
        {"[Form]\nTop= -5 ", top, -5},
        {"[Form]\nTop=\"40\"", top, 40},
        {"[Form]\nTop=12px", top, 100},
        {"[Form]\nTop=", top, 100},
        {"[Form]\nTop=0x", top, 100},
        {"[Attribute]\nFontStyle=3", style, 3},     // bold italic
        {"[Attribute]\nFontStyle=260", style, 4},   // 0x104: bit 8 dropped, underline stays
        {"[Attribute]\nFontStyle=255", style, 15},  // bits 4 to 7 name no style
        {"[Attribute]\nFontStyle=-1", style, 15},
        {"[Attribute]\nUnicode=1", unicode, 1},
        {"[Attribute]\nUnicode=2", unicode, 2},
        {"[Attribute]\nUnicode=7", unicode, 0},
        {"[Attribute]\nUnicode=-1", unicode, 0},
        {"[Form]\nInitMax=1", initMax, 1},
        {"[Form]\nInitMax=-3", initMax, 1},
        {"[Form]\nInitMax=yes", initMax, 0},
        {"[Attribute]\nDataForm=0", dataForm, 0},
        {"[Attribute]\nDataForm=$0", dataForm, 0},
        {"[Attribute]\nDataForm=no", dataForm, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.field(ReadText(d, c.line)), c.expected) << c.line;
}

TEST(Settings, NormalisedValuesAreWrittenBack) {
    TempDir d;
    std::string p = d.Path("k.INI");
    WriteFile(p, "[Form]\r\nTop=0x20\r\n[Attribute]\r\nFontStyle=260\r\nUnicode=7\r\nDataForm=0\r\n");
    ASSERT_TRUE(WriteSettings(p, ReadSettings(p)).ok());
    // Entries already in the file are rewritten where they stand, now in plain decimal. Missing
    // ones follow the last entry of their section in the default order, which is why FontName
    // comes after DataForm here.
    EXPECT_EQ(ReadFile(p), J("[Form]\r\nTop=32\r\nLeft=100\r\nWidth=660\r\nHeight=450\r\nInitMax=0\r\n"
                             "[Attribute]\r\nFontStyle=4\r\nUnicode=0\r\nDataForm=0\r\nFontName=ＭＳ ゴシック\r\n"
                             "FontSize=9\r\n"));
}

TEST(Settings, SectionsAndKeysAreFoundWithoutRegardToCase) {
    TempDir d;
    std::string p = d.Path("k.INI");
    WriteFile(p, "[FORM]\r\ntop=7\r\n[attribute]\r\nFONTNAME=Courier\r\nfontsize=12\r\n");
    Settings s = ReadSettings(p);
    EXPECT_EQ(s.Top, 7);
    EXPECT_EQ(s.FontName, "Courier");
    EXPECT_EQ(s.FontSize, 12);
    // Rewriting keeps the file's spelling and adds no second entry.
    s.Top = 8;
    ASSERT_TRUE(WriteSettings(p, s).ok());
    // Left goes below the existing "top" line, inside [FORM]. A match that minded case would have
    // added a second [Form] section at the end instead.
    EXPECT_EQ(ReadFile(p), "[FORM]\r\ntop=8\r\nLeft=100\r\nWidth=660\r\nHeight=450\r\nInitMax=0\r\n"
                           "[attribute]\r\nFONTNAME=Courier\r\nfontsize=12\r\nFontStyle=0\r\nDataForm=1\r\nUnicode=0\r\n");
}

TEST(Settings, RewriteKeepsEverythingElseInPlace) {
    TempDir d;
    std::string p = d.Path("k.INI");
    // LF line ends, a comment, a line of no form, a foreign section between ours, blank lines,
    // keys in another order, and a last line without a line end.
    WriteFile(p,
              "; korvane\n"
              "[Attribute]\n"
              "Unicode=2\n"
              "Recent=a.csv\n"
              "\n"
              "[Other]\n"
              "Top=1\n"
              "junk\n"
              "[Form]\n"
              "Height=500\n"
              "Left=3\n"
              "; placed by hand\n"
              "\n"
              "[Tail]\n"
              "x=y");
    // Only three of our twelve entries are in this file, so the rewrite below has to add the other
    // eight around foreign lines.
    Settings s = ReadSettings(p);
    EXPECT_EQ(s.Top, 100);  // [Other] Top is not the window's
    EXPECT_EQ(s.Left, 3);
    EXPECT_EQ(s.Unicode, Charset::Auto);
    ASSERT_TRUE(WriteSettings(p, s).ok());
    // New entries go directly after the last entry of their section, before any comment or blank
    // line that follows it: Top lands between "Left=3" and "; placed by hand", FontName between
    // "Recent=a.csv" and the blank line. Lines are put out again with CR LF, and the last one
    // gains a line end.
    EXPECT_EQ(ReadFile(p), J("; korvane\r\n"
                             "[Attribute]\r\n"
                             "Unicode=2\r\n"
                             "Recent=a.csv\r\n"
                             "FontName=ＭＳ ゴシック\r\n"
                             "FontSize=9\r\n"
                             "FontStyle=0\r\n"
                             "DataForm=1\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "Top=1\r\n"
                             "junk\r\n"
                             "[Form]\r\n"
                             "Height=500\r\n"
                             "Left=3\r\n"
                             "Top=100\r\n"
                             "Width=660\r\n"
                             "InitMax=0\r\n"
                             "; placed by hand\r\n"
                             "\r\n"
                             "[Tail]\r\n"
                             "x=y\r\n"));
}

TEST(Settings, FailedWriteGivesTheMessageAndLeavesNoFile) {
    TempDir d;
    WriteFile(d.Path("plain"), "x");
    // "plain" is an ordinary file, so nothing can be created beneath it. The first path fails at
    // the settings file itself, the second already at the missing folder "sub".
    for (const std::string& p : {d.Path("plain/k.INI"), d.Path("plain/sub/k.INI")}) {
        Outcome o = WriteSettings(p, Settings());
        EXPECT_FALSE(o.ok());
        // The message begins with the full path that was asked for, even where a folder above it
        // was the obstacle.
        EXPECT_EQ(Say(o), p + J(" に書き込めません"));
    }
    EXPECT_EQ(ReadFile(d.Path("plain")), "x");
    EXPECT_EQ(d.Entries(), 1u);
}

TEST(Settings, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
    TempDir d;
    std::string p = d.Path("k.INI");
    WriteFile(p, "[Form]\r\nTop=5\r\n");
    ::chmod(p.c_str(), 0666);
    ::chmod(d.Path().c_str(), 0555);
    // The folder refuses new entries, so a temporary file cannot be made and renamed over the old
    // one. The file itself may be written by anyone, which leaves writing into it as the way to
    // succeed. AsUser is needed because root is not held back by the folder's mode.
    EXPECT_TRUE(AsUser([&] { return WriteSettings(p, Settings()).ok(); }));
    ::chmod(d.Path().c_str(), 0700);
    // Top was 5 before, so 100 shows that the new contents arrived.
    EXPECT_EQ(ReadSettings(p).Top, 100);
    EXPECT_EQ(d.Entries(), 1u);
}

TEST(Settings, AFileThatCannotBeReadIsNotReplaced) {
    TempDir d;
    std::string p = d.Path("k.INI");
    // The [Mine] section stands for what a rewrite would lose: a writer that cannot read the old
    // lines cannot carry them over.
    const std::string old = "[Form]\r\nTop=5\r\n[Mine]\r\nsecret=1\r\n";
    WriteFile(p, old);
    ::chmod(p.c_str(), 0);
    ::chmod(d.Path().c_str(), 0777);  // the folder would let the file be replaced
    EXPECT_TRUE(AsUser([&] {
        // Reading falls back to the defaults without an error, so the caller may well go on to
        // save them. It is the write that must refuse, although the folder's mode would allow a
        // replacement.
        Settings s = ReadSettings(p);
        Outcome o = WriteSettings(p, s);
        return s.Top == 100 && !o.ok() && Say(o) == p + J(" に書き込めません");
    }));
    ::chmod(p.c_str(), 0600);  // so that a run as an ordinary user can look at it too
    EXPECT_EQ(ReadFile(p), old);
    EXPECT_EQ(d.Entries(), 1u);
}

TEST(Settings, ReplacedFileKeepsItsPermissionsAndItsLink) {
    TempDir d;
    std::string real = d.Path("real.INI");
    std::string link = d.Path("k.INI");
    WriteFile(real, "[Form]\r\nTop=5\r\n");
    ::chmod(real.c_str(), 0640);
    ::symlink(real.c_str(), link.c_str());
    // The write is given the link but has to replace the file it points to. Renaming a new file
    // over the link itself would turn the link into an ordinary file and leave the real one out of
    // date.
    ASSERT_TRUE(WriteSettings(link, Settings()).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadSettings(real).Width, 660);
    struct stat st {};
    ::stat(real.c_str(), &st);
    // The mask drops the file type bits and keeps the permissions together with the set-ID and
    // sticky bits. 0640 is neither wider nor narrower than before, so a new file's default mode
    // would show.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Settings, FilePathIsTheExecutableWithTheExtensionIni) {
    // Only a dot in the last part of the path begins an extension, so the one in "k.d" is left
    // alone. The last dot counts, giving "korvane.bin.INI", a dot that begins the name is not an
    // extension, and a dot at the very end is replaced instead of doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/korvane/korvane.exe", "/opt/korvane/korvane.INI"},
        {"/opt/korvane/korvane", "/opt/korvane/korvane.INI"},
        {"/opt/k.d/korvane", "/opt/k.d/korvane.INI"},
        {"/opt/k/korvane.bin.old", "/opt/k/korvane.bin.INI"},
        {"/opt/k/.korvane", "/opt/k/.korvane.INI"},
        {"/opt/k/korvane.", "/opt/k/korvane.INI"},
    };
    for (auto [exe, ini] : cases) EXPECT_EQ(SettingsPathFor(exe), ini) << exe;

    // The test program lies in a build folder of the user's own.
    std::string self = std::filesystem::canonical("/proc/self/exe");
    // A place built from one path has no file of starting values. This holds only while the test
    // program runs from a folder its user may write to.
    EXPECT_EQ(SettingsPlaceOfThisRun(), SettingsPlace(SettingsPathFor(self)));
    // This ties the test to the program's file name: renaming the core_tests target breaks it.
    EXPECT_TRUE(SettingsPlaceOfThisRun().file.ends_with("/core_tests.INI")) << SettingsPlaceOfThisRun().file;
}

TEST(Settings, FirstWriteCreatesTheMissingFoldersForTheUserOnly) {
    TempDir d;
    std::string p = d.Path("config/korvane/korvane.INI");
    ASSERT_TRUE(WriteSettings(p, Settings()).ok());
    EXPECT_EQ(ReadFile(p), J(kDefaultFile));
    // Both folders were missing, so each level is checked: creating just the last one with mode
    // 0700 would leave "config" open to others.
    for (const char* folder : {"config", "config/korvane"}) {
        struct stat st {};
        ASSERT_EQ(::stat(d.Path(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST(Settings, SystemProgramFolders) {
    // A folder matches as a whole path component, itself or as a parent: "/usr" covers
    // "/usr/local/bin" but not "/usrx/bin", and "/bin" does not cover "/binaries".
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin", true},   {"/usr/local/bin", true}, {"/usr", true},     {"/bin", true},
        {"/opt/korvane", true}, {"/snap/bin", true},    {"/lib64", true},   {"/usrx/bin", false},
        {"/binaries", false}, {"/home/u/bin", false},   {"/root/bin", false}, {"/work/build/bin", false},
    };
    for (auto [folder, system] : cases) EXPECT_EQ(IsSystemProgramFolder(folder), system) << folder;
}

// A portable copy keeps its file beside it; an installed program, or one in a folder that is not
// the user's, keeps it in the user's configuration folder as the XDG base directory rules find
// it, and a file beside it that the user may not write gives the starting values.
TEST(Settings, PlaceIsBesideAPortableExecutableElseInTheConfigurationFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the folders must belong to other users than the one tested";
    TempDir d;
    ::chmod(d.Path().c_str(), 0755);
    // Makes a folder and returns its path. The mode is set by chmod at the end because the one
    // given to mkdir is cut by the umask. With nobodys the folder goes to user 65534, otherwise it
    // stays with root. The odd cast quiets the warning about chown's unused result.
    auto folder = [&](const char* name, mode_t mode, bool nobodys) {
        ::mkdir(d.Path(name).c_str(), 0700);
        if (nobodys) (void)!::chown(d.Path(name).c_str(), 65534, 65534);
        ::chmod(d.Path(name).c_str(), mode);
        return d.Path(name);
    };
    const std::string own = folder("own", 0755, true);
    const std::string shared = folder("shared", 0777, false);  // anyone may write, but it is root's
    const std::string installed = folder("installed", 0755, false);
    // Nobody but root can add a file here, yet the settings file already in it is writable, and
    // that alone makes the copy portable.
    const std::string portable = folder("portable", 0555, false);
    WriteFile(d.Path("portable/korvane.INI"), "[Form]\r\n");
    ::chmod(d.Path("portable/korvane.INI").c_str(), 0666);
    const std::string lent = folder("lent", 0755, false);  // a file beside it the user may only read
    WriteFile(d.Path("lent/korvane.INI"), "[Form]\r\nTop=7\r\n");
    ::chmod(d.Path("lent/korvane.INI").c_str(), 0644);
    const std::string home = folder("home", 0755, true);
    const std::string account = folder("account", 0755, true);
    const std::string xdg = folder("xdg", 0755, true);
    const std::string rootsXdg = folder("rootsxdg", 0755, false);
    // An ordinary file where a folder is expected: XDG_CONFIG_HOME may name one by mistake.
    WriteFile(d.Path("xdgfile"), "");
    const std::string xdgFile = d.Path("xdgfile");
    // Deliberately not created. Its parent belongs to the tested user, so the folder could be made
    // when needed.
    const std::string newXdg = xdg + "/new";

    const std::string inHome = home + "/.config/korvane/korvane.INI";
    const std::string inAccount = account + "/.config/korvane/korvane.INI";
    // The pointers stand for the environment's values and may be null for an unset one. They point
    // into the strings above, which must therefore outlive the table. The expected place is the
    // file to write and, where there is one, a file of starting values.
    struct Case {
        const char* name;
        std::string executable;
        const char* xdg;
        const char* home;
        const char* account;
        SettingsPlace expected;
    };
    // The place beside the program wins if it is the user's own or its file is writable. After
    // that come xdg, home and account in this order, each passed over if it is null, empty,
    // relative or not writable. If none is writable, the first usable path is still named, so that
    // saving reports an error there: with rootsXdg and installed it is rootsXdg. With no candidate
    // at all the file is empty and only the starting values remain.
    const Case cases[] = {
        {"folder of the user's own", own + "/korvane", nullptr, home.c_str(), nullptr, {own + "/korvane.INI"}},
        {"writable file beside", portable + "/korvane", nullptr, home.c_str(), nullptr, {portable + "/korvane.INI"}},
        {"another's writable folder", shared + "/korvane", nullptr, home.c_str(), nullptr, {inHome}},
        {"read-only file beside", lent + "/korvane", nullptr, home.c_str(), nullptr, {inHome, lent + "/korvane.INI"}},
        {"xdg", installed + "/korvane", xdg.c_str(), home.c_str(), nullptr, {xdg + "/korvane/korvane.INI"}},
        {"xdg empty", installed + "/korvane", "", home.c_str(), nullptr, {inHome}},
        {"xdg relative", installed + "/korvane", "xdg", home.c_str(), nullptr, {inHome}},
        {"xdg a file", installed + "/korvane", xdgFile.c_str(), home.c_str(), nullptr, {inHome}},
        {"xdg not writable", installed + "/korvane", rootsXdg.c_str(), home.c_str(), nullptr, {inHome}},
        {"xdg not there yet", installed + "/korvane", newXdg.c_str(), home.c_str(), nullptr,
         {xdg + "/new/korvane/korvane.INI"}},
        {"home unset", installed + "/korvane", nullptr, nullptr, account.c_str(), {inAccount}},
        {"home relative", installed + "/korvane", nullptr, ".", account.c_str(), {inAccount}},
        {"nothing writable", installed + "/korvane", rootsXdg.c_str(), installed.c_str(), nullptr,
         {rootsXdg + "/korvane/korvane.INI"}},
        {"no configuration folder", lent + "/korvane", nullptr, nullptr, nullptr, {"", lent + "/korvane.INI"}},
    };
    // Root may write anywhere: the folders are judged as an ordinary user sees them.
    EXPECT_TRUE(AsUser([&] {
        // The callback hands back a single bool, so a mismatch is printed with its case name and
        // the loop goes on to show the others as well.
        bool all = true;
        for (const Case& c : cases) {
            SettingsPlace got = SettingsPlaceIn(c.executable, c.xdg, c.home, c.account);
            if (got != c.expected) {
                std::fprintf(stderr, "%s: got %s | %s\n", c.name, got.file.c_str(), got.startingValues.c_str());
                all = false;
            }
        }
        return all;
    }));
    // Root runs a program in a system folder: nothing is created beside it.
    EXPECT_EQ(SettingsPlaceIn("/usr/bin/korvane-not-installed", nullptr, home.c_str(), nullptr), SettingsPlace(inHome));
}

TEST(Settings, InstalledProgramWritesIntoTheNewConfigurationFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the folders must belong to other users than the one tested";
    // "bin" stays root's with mode 0755, as for an installed program, while "home" is opened to
    // everyone so that the tested user can create ".config" in it.
    TempDir d;
    ::mkdir(d.Path("bin").c_str(), 0755);
    ::mkdir(d.Path("home").c_str(), 0700);
    ::chmod(d.Path("home").c_str(), 0777);
    ::chmod(d.Path().c_str(), 0755);
    const std::string home = d.Path("home");
    EXPECT_TRUE(AsUser([&] {
        SettingsPlace p = SettingsPlaceIn(d.Path("bin/korvane"), nullptr, home.c_str(), nullptr);
        Settings s;
        s.Width = 800;
        // The order matters: the place is checked before anything is written to it, and the file
        // is read back only after a write that succeeded. This write also has to create ".config"
        // and "korvane".
        return p == SettingsPlace(home + "/.config/korvane/korvane.INI") && WriteSettings(p.file, s).ok() &&
               ReadSettings(p).Width == 800;
    }));
    // Seen from outside the callback: nothing was put beside the program, and the width is in the
    // new file.
    EXPECT_FALSE(std::filesystem::exists(d.Path("bin/korvane.INI")));
    EXPECT_EQ(ReadSettings(d.Path("home/.config/korvane/korvane.INI")).Width, 800);
}

TEST(Settings, StartingValuesAreReadUntilTheUsersOwnFileExists) {
    TempDir d;
    const std::string lent = d.File("korvane.INI", "[Form]\r\nTop=7\r\n");
    // The user's own file does not exist yet, nor do its folders. The second path is the file that
    // supplies the values until then.
    const SettingsPlace place(d.Path("home/.config/korvane/korvane.INI"), lent);
    Settings s = ReadSettings(place);
    EXPECT_EQ(s.Top, 7);
    s.Width = 800;
    // Writing goes to the user's file alone. It stores the borrowed Top=7 along with the new
    // width, and the file it came from stays as it was.
    ASSERT_TRUE(WriteSettings(place.file, s).ok());
    EXPECT_EQ(ReadFile(lent), "[Form]\r\nTop=7\r\n");
    s = ReadSettings(place);
    EXPECT_EQ(s.Top, 7);
    EXPECT_EQ(s.Width, 800);
    // Changing the starting values now must have no effect, since Top=7 is already in the user's
    // file. A read that still merged the two files could give 9.
    WriteFile(lent, "[Form]\r\nTop=9\r\n");
    EXPECT_EQ(ReadSettings(place).Top, 7);  // the user's own file decides from now on
}

TEST(Settings, AFileLinkedToADeviceIsWrittenIntoSilently) {
    TempDir d;
    const std::string link = d.Path("korvane.INI");
    // A user may do this to have settings discarded. Reading gives no bytes and so the defaults,
    // and writing has to succeed without a message.
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    EXPECT_TRUE(ReadSettings(link) == Settings());
    Outcome o = WriteSettings(link, Settings());
    EXPECT_TRUE(o.ok()) << Say(o);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Replacing the link's target as an ordinary file is replaced would, when run as root, put a
    // regular file in place of the system's null device.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(ProfileFile, IntegerForms) {
    // The sign comes before the prefix, as in "-$20". Hexadecimal covers 32 bits and is taken as a
    // signed number, so $FFFFFFFF is -1. The lowest int is written as a subtraction because
    // 2147483648 alone does not fit an int.
    const std::pair<const char*, int> good[] = {
        {"0", 0},           {"32", 32},         {"+32", 32},       {"-32", -32},
        {"$20", 32},        {"0x20", 32},       {"0X20", 32},      {"$ff", 255},
        {"-$20", -32},      {"-0x20", -32},     {"0x0000000000020", 32},
        {"$FFFFFFFF", -1},  {"2147483647", 2147483647},           {"-2147483648", -2147483647 - 1},
        {"007", 7},
    };
    for (auto [text, expected] : good) {
        int v = 99;
        EXPECT_TRUE(ParseProfileInteger(text, v)) << text;
        EXPECT_EQ(v, expected) << text;
    }
    // The decimal numbers here are one beyond either end of an int, and $100000000 needs a 33rd
    // bit. Blanks are refused too, so "Top= -5 " in a settings file works only because the value
    // is trimmed before it gets here.
    const char* const bad[] = {"", "-", "+", "$", "0x", "x20", "$-20", "0x-20", "2147483648", "-2147483649",
                               "$100000000", "1 2", " 5", "5 ", "1e3", "3.0", "12px", "0b1", "--1"};
    for (const char* text : bad) {
        // 99 is in none of the texts: finding it afterwards shows that a failed parse leaves the
        // caller's value alone, so a default may be put there beforehand.
        int v = 99;
        EXPECT_FALSE(ParseProfileInteger(text, v)) << text;
        EXPECT_EQ(v, 99) << text;
    }
}

TEST(ProfileFile, TextValues) {
    TempDir d;
    std::string p = d.Path("t.INI");
    std::string longValue;
    while (longValue.size() < 2046) longValue += 'a';
    // The limit is 2047 bytes. After 2046 letters the two-byte character would end at 2048, so it
    // is dropped whole and 2046 bytes remain. In "short" it follows 2045 letters, ends exactly at
    // 2047 and is kept.
    longValue += J("表表");  // the first double-byte character would straddle the limit
    WriteFile(p, "[S]\r\nquoted=\"  spaced \"\r\nsingle='x'\r\nhalf=\"x\r\nempty=\r\nlong=" + longValue +
                     "\r\nshort=" + longValue.substr(0, 2045) + J("表") + "\r\n");
    ProfileFile f(p);
    // One pair of matching quotes is removed and the blanks inside it stay. A quote without its
    // partner belongs to the value. An entry with nothing after the equals sign gives an empty
    // text, and only a missing key or section gives the default.
    EXPECT_EQ(f.ReadString("S", "quoted", "-"), "  spaced ");
    EXPECT_EQ(f.ReadString("S", "single", "-"), "x");
    EXPECT_EQ(f.ReadString("S", "half", "-"), "\"x");
    EXPECT_EQ(f.ReadString("S", "empty", "-"), "");
    EXPECT_EQ(f.ReadString("S", "none", "-"), "-");
    EXPECT_EQ(f.ReadString("T", "quoted", "-"), "-");
    EXPECT_EQ(f.ReadString("S", "long", "-"), longValue.substr(0, 2046));
    EXPECT_EQ(f.ReadString("S", "short", "-").size(), kProfileTextLimit);
}

TEST(ProfileFile, DoubleByteNamesAreMatchedWholeAndExactly) {
    TempDir d;
    std::string p = d.Path("t.INI");
    // ゾ is 83 5D (its trail byte is "]"); ア (83 41) and ヂ (83 61) differ only in a trail byte
    // that ASCII folding would take for "A" and "a".
    WriteFile(p, J("[ゾーン]\r\nア=1\r\n"));
    ProfileFile f(p);
    EXPECT_EQ(f.ReadInteger(J("ゾーン"), J("ア"), 0), 1);
    EXPECT_EQ(f.ReadInteger(J("ゾーン"), J("ヂ"), 0), 0);
    // No entry has this name, so a new one is added. Folding the trail byte would have overwritten
    // the entry with the value 1.
    f.WriteString(J("ゾーン"), J("ヂ"), "2");
    // A line break inside a value would start a new line in the file, so the value is written only
    // up to it. The missing section is added at the end.
    f.WriteString("New", "k", "line\r\nbreak");
    ASSERT_TRUE(f.Save().ok());
    EXPECT_EQ(ReadFile(p), J("[ゾーン]\r\nア=1\r\nヂ=2\r\n[New]\r\nk=line\r\n"));
}

TEST(ProfileFile, LineEndsOfEveryKindAreRead) {
    TempDir d;
    std::string p = d.Path("t.INI");
    // The section line ends in a lone CR, the next in CR LF, the third in LF and the last in
    // nothing. Taking CR LF for two ends would do no harm here, but missing the lone CR would hide
    // the whole section.
    WriteFile(p, "[A]\rx=1\r\ny=2\nz=3");
    ProfileFile f(p);
    EXPECT_EQ(f.ReadInteger("A", "x", 0), 1);
    EXPECT_EQ(f.ReadInteger("A", "y", 0), 2);
    EXPECT_EQ(f.ReadInteger("A", "z", 0), 3);
}

TEST(ProfileFile, OnlyTheFirstOfRepeatedSectionsAndKeysCounts) {
    TempDir d;
    std::string p = d.Path("t.INI");
    WriteFile(p, "[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\nm=4\r\n");
    ProfileFile f(p);
    EXPECT_EQ(f.ReadInteger("A", "k", 0), 1);
    // m exists only in the second section, which differs from the first in case alone and is
    // therefore a repeat that is not searched.
    EXPECT_EQ(f.ReadInteger("A", "m", 0), 0);
    f.WriteInteger("a", "K", 9);
    f.WriteInteger("A", "m", 5);
    ASSERT_TRUE(f.Save().ok());
    // K changes the first k and keeps the file's spelling, and m is added to the first section
    // although the second has one. The repeats stay in the file untouched.
    EXPECT_EQ(ReadFile(p), "[A]\r\nk=9\r\nk=2\r\nm=5\r\n[a]\r\nk=3\r\nm=4\r\n");
}

TEST(Settings, ANulByteEndsAValue) {
    TempDir d;
    // The length is given because a string made from the literal alone would stop at the first
    // zero byte. The second escape uses three octal digits so that the "2" after it stays a
    // character of its own: the size reads as 1, not 12.
    Settings s = ReadText(d, std::string("[Attribute]\nFontName=IPA\0Gothic\nFontSize=1\0002\n", 45));
    EXPECT_EQ(s.FontName, "IPA");
    EXPECT_EQ(s.FontSize, 1);
}

TEST(Settings, AFifoInPlaceOfTheFileGivesTheDefaultsAndIsLeftAlone) {
    TempDir d;
    std::string p = d.Path("k.INI");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    // Nobody writes into the FIFO: reading must not wait for a writer.
    EXPECT_TRUE(ReadSettings(p) == Settings());
    // Writing must not wait for a reader either, nor replace the FIFO with a file. It fails with
    // the usual message.
    Outcome o = WriteSettings(p, Settings());
    EXPECT_FALSE(o.ok());
    EXPECT_EQ(Say(o), p + J(" に書き込めません"));
    struct stat st {};
    // lstat looks at the path itself, so the check shows that the FIFO is still there under its
    // name.
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
