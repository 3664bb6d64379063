// The main window: first start, the settings round trip, the view switch and the preview.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QStandardPaths>
#include <QLabel>
#include <QScreen>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "support/ShellFixture.h"
#include "shell/app/Application.h"
#include "core/settings/Settings.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Cp932.h"

using namespace korvane;
using namespace korvane::test;

// Apart from the root test, which works on environment variables alone, each slot builds a Window,
// drives TF_Main through its actions and widgets, and compares what the widgets, Probe() and the
// files on disk then hold. Settings are read when the window is created and written when it
// closes, so a slot that checks the INI file closes the window first.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void rootKeepsToItsOwnHome() {
        if (::getuid() != 0) QSKIP("what root does with another user's HOME needs root");
        // Taken from the password database, because HOME is the very thing the cases change.
        const QString rootHome = QString::fromLocal8Bit(::getpwuid(0)->pw_dir);
        // A user's home (nobody's here), a folder of root's inside it (the user can rename it
        // away), a link the user made, and a folder of root's in sticky /tmp.
        QTemporaryDir base;
        // Others may enter the base but not write to it, so `own` lies in a folder only root can
        // change.
        QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
        const QString user = base.filePath("user"), inside = base.filePath("user/root-made"), own = base.filePath("own");
        QVERIFY(QDir().mkpath(inside) && QDir().mkpath(own));
        // Only `user` changes hands: `inside` was made before and stays root's, which gives the
        // case of a root folder below a parent that somebody else owns.
        QVERIFY(::chown(QFile::encodeName(user).constData(), 65534, 65534) == 0);
        const QString link = base.filePath("link");
        QVERIFY(QFile::link(user, link));
        struct Case {
            const char* name;
            QByteArray home, config;  // null: unset
            QString wantedHome;
            bool configKept;
        };
        const QByteArray ownPath = QFile::encodeName(own);
        // In the first seven rows XDG_CONFIG_HOME is unset to begin with, so a false configKept
        // only says that it stays unset. The last two rows set it and show whether the value is
        // dropped or kept.
        const Case cases[] = {
            {"a user's HOME (sudo -E)", QFile::encodeName(user), QByteArray(), rootHome, false},
            {"root's folder in a user's home", QFile::encodeName(inside), QByteArray(), rootHome, false},
            {"a link to a user's home", QFile::encodeName(link), QByteArray(), rootHome, false},
            {"a folder still to be made in a user's home", QFile::encodeName(user + "/new"), QByteArray(), rootHome, false},
            {"unset", QByteArray(), QByteArray(), rootHome, false},
            {"relative", "home/user", QByteArray(), rootHome, false},
            {"root's own folder", ownPath, QByteArray(), own, false},
            {"a user's XDG_CONFIG_HOME", ownPath, QFile::encodeName(user + "/.config"), own, false},
            {"root's XDG_CONFIG_HOME", ownPath, ownPath + "/config", own, true},
        };
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        // An unset variable has to be unset again afterwards: putting back an empty value would
        // leave it set.
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // The guard also runs when a QVERIFY2 in the loop fails and returns from the slot, so the
        // changed variables do not reach the tests that follow.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (hadConfig) qputenv("XDG_CONFIG_HOME", oldConfig);
            else qunsetenv("XDG_CONFIG_HOME");
        });
        for (const Case& c : cases) {
            // Both variables are set or unset anew for each case, because the call below changes
            // the environment of the whole process.
            if (c.home.isNull()) qunsetenv("HOME");
            else qputenv("HOME", c.home);
            if (c.config.isNull()) qunsetenv("XDG_CONFIG_HOME");
            else qputenv("XDG_CONFIG_HOME", c.config);
            KeepRootInItsOwnHome();
            QVERIFY2(QString::fromLocal8Bit(qgetenv("HOME")) == c.wantedHome, c.name);
            QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME") == c.configKept, c.name);
            // Where the settings of the installed program and Qt's own settings then go.
            const QString config = c.configKept ? QString::fromLocal8Bit(c.config) : c.wantedHome + "/.config";
            // For "root's own folder" this gives own/.config/korvane/korvane.INI; with root's
            // XDG_CONFIG_HOME it is own/config/korvane/korvane.INI, without the .config step.
            const SettingsPlace place = SettingsPlaceIn("/usr/bin/korvane", std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), nullptr);
            QVERIFY2(QString::fromStdString(place.file) == config + "/korvane/korvane.INI", c.name);
            // Qt works out the folder from the same two variables by itself, so this shows that
            // both ways end in one place.
            QVERIFY2(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) == config, c.name);
        }
    }

    void firstStartWithoutSettings() {
        Window w;
        TF_Main& m = *w.main;
        QCOMPARE(m.pos(), QPoint(100, 100));
        QCOMPARE(m.size(), QSize(660, 450));
        QVERIFY(!m.isMaximized());
        QCOMPARE(P(m).Memo1->font().family(), Ui("ＭＳ ゴシック"));
        QCOMPARE(P(m).Memo1->font().pointSize(), 9);
        QVERIFY(!P(m).Memo1->font().bold() && !P(m).Memo1->font().italic());
        QVERIFY(P(m).CSV1->isChecked());
        QVERIFY(!P(m).Tab1->isChecked());
        QCOMPARE(PanelText(m, 0), QString("CSV"));
        QCOMPARE(PanelText(m, 1), QString("ANSI"));
        QCOMPARE(PanelText(m, 2), QString());
        // These five stay off while the editor is empty; N14 does not depend on text.
        for (QAction* a : {P(m).N3, P(m).N9, P(m).N8, P(m).N10, P(m).N11}) QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(P(m).N14->isEnabled());
        QCOMPARE(P(m).TabSet1->currentIndex(), 0);
        QCOMPARE(P(m).TabSet1->tabText(0), Ui("HTMLコード"));
        QCOMPARE(P(m).TabSet1->tabText(1), Ui("プレビュー"));
        // The captions fit their tabs in the fonts installed: nothing cut off at the bottom.
        QVERIFY(P(m).TabSet1->height() >= P(m).TabSet1->sizeHint().height());
        QCOMPARE(m.windowTitle(), QString("korvane"));
        QCOMPARE(P(m).Fail1->title(), Ui("ファイル(&F)"));
        QCOMPARE(P(m).N1->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(P(m).N11->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(P(m).H1->shortcut(), QKeySequence(Qt::Key_F1));
        // In milliseconds: five minutes.
        QCOMPARE(P(m).Timer1->interval(), 300000);
        QVERIFY(P(m).Timer1->isActive());
        QVERIFY(!P(m).Timer2->isActive());
        QCOMPARE(P(m).CppWebBrowser1->height(), 90);
        QVERIFY(!m.Probe().previewStale);
        QVERIFY(!m.Probe().codeSaved);

        // Exit writes a new settings file from the defaults.
        P(m).N5->trigger();
        // The whole file is compared, so the order of the keys, the CRLF ends and the Shift_JIS
        // bytes of the font name count too.
        QCOMPARE(ReadBytes(w.ini),
                 (Sjis("[Form]\r\nTop=100\r\nLeft=100\r\nWidth=660\r\nHeight=450\r\nInitMax=0\r\n[Attribute]\r\n"
                                "FontName=ＭＳ ゴシック\r\nFontSize=9\r\nFontStyle=0\r\nDataForm=1\r\nUnicode=0\r\n")));
    }

    void settingsRoundTrip() {
        // Numbers may be written in C's or Pascal's hexadecimal: 0x20 is 32 and $30 is 48.
        // FontStyle 260 is 256 + 4, of which only the 4, underline, is kept. Unicode=7 names no
        // mode and falls back to ANSI.
        Window w(Sjis("[Form]\nTop=0x20\nLeft=$30\n[Attribute]\nFontStyle=260\nDataForm=0\nUnicode=7\n"));
        TF_Main& m = *w.main;
        // QPoint takes x first, so Left comes before Top.
        QCOMPARE(m.pos(), QPoint(48, 32));
        QVERIFY(P(m).Memo1->font().underline());
        QVERIFY(!P(m).Memo1->font().bold());
        QVERIFY(P(m).Tab1->isChecked());
        QVERIFY(!P(m).CSV1->isChecked());
        QCOMPARE(PanelText(m, 0), QString("TAB"));
        QCOMPARE(PanelText(m, 1), QString("ANSI"));
        QCOMPARE(m.Probe().mode, Charset::Ansi);
        P(m).CSV1->trigger();  // back to CSV: stored at exit
        m.close();
        std::string ini = ReadBytes(w.ini);
        // What is written is the state in use, in decimal, not the text that was read:
        // FontStyle=260 comes back as 4, Unicode=7 as 0, and DataForm=0 as 1 after the switch to
        // CSV.
        for (const char* line : {"Top=32\r\n", "Left=48\r\n", "FontStyle=4\r\n", "DataForm=1\r\n", "Unicode=0\r\n"})
            QVERIFY2(ini.find(line) != std::string::npos, line);
    }

    void maximizedAndModes() {
        // FontStyle is a sum of bits: 3 is 1 + 2, bold and italic together.
        Window w("[Form]\nInitMax=1\n[Attribute]\nUnicode=2\nFontStyle=3\n");
        QVERIFY(w.main->isMaximized());
        QCOMPARE(PanelText(*w.main, 1), QString("AUTO"));
        QVERIFY(P(*w.main).Memo1->font().bold() && P(*w.main).Memo1->font().italic());
        w.main->close();
        std::string ini = ReadBytes(w.ini);
        QVERIFY(ini.find("InitMax=1\r\n") != std::string::npos);
        QVERIFY(ini.find("Unicode=2\r\n") != std::string::npos);
        QVERIFY(ini.find("FontStyle=3\r\n") != std::string::npos);
    }

    // Stored values that would put the window off every screen or make it larger than the screen
    // are kept in the file as they are, but the window is placed on the screen, and that is saved.
    void geometryFromTheSettingsFileFitsTheScreen() {
        struct Case {
            const char* name;
            const char* ini;
        };
        // $7FFFFFFF is the largest 32-bit int, so adding a position to it would overflow;
        // -2147483648 is the smallest, and its negation does not fit in an int.
        const Case cases[] = {
            {"far above", "[Form]\nTop=-100000\nLeft=50\n"},
            {"far right", "[Form]\nLeft=99999\nTop=10\n"},
            {"huge", "[Form]\nTop=0\nLeft=0\nWidth=$7FFFFFFF\nHeight=$7FFFFFFF\n"},
            {"negative size", "[Form]\nWidth=-5\nHeight=-2147483648\n"},
        };
        for (const Case& c : cases) {
            Window w(c.ini);
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QVERIFY2(screen.contains(w.main->geometry()), c.name);
            // QRect::contains() turns a rectangle of negative size the right way round before
            // comparing, so the size needs a check of its own.
            QVERIFY2(w.main->width() > 0 && w.main->height() > 0, c.name);
            const QRect shown = w.main->geometry();
            w.main->close();
            const std::string ini = ReadBytes(w.ini);
            // The window object outlives close(), so y() can still be asked. Top is the position
            // with the frame, Height the size without it.
            QVERIFY2(ini.find("Top=" + std::to_string(w.main->y()) + "\r\n") != std::string::npos, c.name);
            QVERIFY2(ini.find("Height=" + std::to_string(shown.height()) + "\r\n") != std::string::npos, c.name);
        }
    }

    void unwritableSettingsFolderShowsTheMessage() {
        Window w;
        std::string old = "[Form]\r\nTop=5\r\n";
        WriteBytes(w.ini, old);
        // Destroying the window must leave the file alone; only closing writes it.
        w.main.reset();  // without closing: nothing written
        QCOMPARE(ReadBytes(w.ini), old);
        // A missing folder would be created: a plain file where the folder should be cannot be.
        WriteBytes(w.Path("not-a-folder"), "x");
        // The path has to change before Create(), so that the new window works with it.
        w.ini = w.Path("not-a-folder/korvane.INI");
        w.Create();
        QString text, caption;
        // Set up before close(), during which the write fails. The strings are filled when the
        // message is answered, hence the retrying comparison below.
        AcceptMessage(&text, &caption);
        w.main->close();
        QTRY_COMPARE(text, QString::fromStdString(w.ini) + Ui(" に書き込めません"));
        QCOMPARE(caption, QString("korvane"));
    }

    void viewSwitchFollowsTheRules() {
        Window w;
        TF_Main& m = *w.main;
        // The preview tab at start loads nothing and disables every item.
        P(m).TabSet1->setCurrentIndex(1);
        QVERIFY(!m.Probe().previewStale);
        for (QAction* a : {P(m).N9, P(m).N8, P(m).N14, P(m).N10, P(m).N11, P(m).N3}) QVERIFY(!a->isEnabled());
        // isHidden() asks for the widget's own state, while isVisible() would also be false
        // whenever the window itself is not shown.
        QVERIFY(P(m).Memo1->isHidden());
        QVERIFY(P(m).CppWebBrowser2->BrowserVisible());
        P(m).TabSet1->setCurrentIndex(0);
        QVERIFY(!P(m).Memo1->isHidden());
        QVERIFY(!P(m).CppWebBrowser2->BrowserVisible());
        QVERIFY(!P(m).N3->isEnabled());  // empty editor
        QVERIFY(P(m).N14->isEnabled());

        // Typing enables nothing; the next switch does.
        P(m).Memo1->setFocus();
        // One space is enough: the editor is no longer empty and the preview no longer matches it.
        QTest::keyClick(P(m).Memo1, Qt::Key_Space);
        QVERIFY(m.Probe().previewStale);
        QVERIFY(!P(m).N3->isEnabled());
        P(m).TabSet1->setCurrentIndex(1);
        QVERIFY(!m.Probe().previewStale);  // reloaded because of the change
        P(m).TabSet1->setCurrentIndex(0);
        for (QAction* a : {P(m).N9, P(m).N8, P(m).N14, P(m).N10, P(m).N11, P(m).N3}) QVERIFY(a->isEnabled());
    }

    void previewShowsTheEditorsDocument() {
        Window w;
        TF_Main& m = *w.main;
        // If the cell's script ran in the preview, the page's title would become "ran"; the check
        // of the title below would then fail.
        OpenBytes(w, "script.csv", Sjis("品名,<script>document.title='ran'</script>\n"));
        QVERIFY(!m.Probe().previewStale);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(Ui("品名")), 20000);
        QCOMPARE(P(m).CppWebBrowser2->View()->page()->title(), Ui("ポルメナ"));

        // A document of several megabytes arrives whole.
        MarkSaved(w);
        std::string big;
        // 4999 rows of four cells, each 150 equal letters and the row number, come to about 3 MB
        // before any markup. The last cell is 150 times 'd' and 4998, so finding it in the preview
        // shows that the end of the page arrived.
        for (int r = 0; r < 4999; ++r)
            for (int c = 0; c < 4; ++c) big += std::string(150, 'a' + c) + std::to_string(r) + (c < 3 ? "," : "\n");
        OpenBytes(w, "big.csv", big);
        QVERIFY(MemoText(m).size() > 3'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(QString(150, 'd') + "4998"), 30000);
    }

    void editorKeepsEveryByte() {
        Window w;
        TF_Main& m = *w.main;
        // Cells of every byte from 0x80 up, valid characters or not, through a file as Open reads it.
        std::string bytes;
        // Steps of two from 0x80 to 0xFE make 64 cells, the ColumnCount expected below; the first
        // is 80 81 'x' 80.
        for (int b = 0x80; b < 0x100; b += 2) {
            if (b > 0x80) bytes += ',';
            // The closing byte stands right before the comma. Where it is a Shift_JIS lead byte, a
            // reader that paired it with the comma would join two cells and the count would fall
            // below 64.
            bytes += std::string{static_cast<char>(b), static_cast<char>(b + 1), 'x', static_cast<char>(b)};
        }
        // The second row is a single cell, so the table's width still comes from the first. One of
        // its second bytes is 0x5C, the code of the backslash, which must not be taken for one.
        bytes += "\n\xED\x40\xFA\x5C\x87\x90\n";
        OpenBytes(w, "bytes.csv", bytes);
        QCOMPARE(m.Probe().table.ColumnCount, 64);
        QCOMPARE(m.Probe().table.RowCount, 2);
        // Called by name, it runs at once in this thread; invokeMethod() returns false if the
        // class has no such invokable method.
        QVERIFY(QMetaObject::invokeMethod(&m, "WriteHtmlDocument"));
        // The expected text is built straight from the table, so a byte changed on its way into or
        // out of the editor shows up here.
        QCOMPARE(MemoText(m), BuildHtmlDocument(m.Probe().table, w.property->Format(), LineEnds::CrLf));
        QVERIFY(!m.Probe().codeSaved);
        QVERIFY(m.Probe().previewStale);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in a .cpp file, not in a
// header.
KORVANE_SHELL_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
