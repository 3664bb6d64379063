// The preview of a page over its budget, and after its renderer ends: a notice with the first rows.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <cstdlib>
#include <limits>

#include "support/ShellFixture.h"
#include "core/page/HtmlWriter.h"
#include "core/io/EndingSignals.h"
#include "core/io/SystemError.h"
#include "core/text/Cp932.h"
#include "shell/window/BrowserCopies.h"
#include "shell/window/PreviewPane.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// How long a load may take in the longest test: it loads the page four times, and under the
// sanitizers, beside another test, one load has taken more than 20 s.
constexpr int kSlowLoad = 60000;

std::string Rows(int count) {
    std::string csv;
    for (int r = 0; r < count; ++r) csv += "row" + std::to_string(r) + ",x\n";
    return csv;
}

void SetEnvironment(const char* name, const QByteArray& value) {
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
}

// Sets environment variables for as long as it lives.
struct ScopedEnvironment {
    std::vector<std::pair<const char*, QByteArray>> old;
    void Set(const char* name, const QByteArray& value) {
        old.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        SetEnvironment(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = old.rbegin(); it != old.rend(); ++it) SetEnvironment(it->first, it->second);
    }
};

// A stand-in for the desktop's opener, first on PATH while it lives: it logs each start, with
// the file's mode, and keeps a copy of the file's bytes.
struct StandInOpener {
    QTemporaryDir tools;
    QString log = tools.filePath("opened.log"), copy = tools.filePath("opened.page");
    ScopedEnvironment env;
    StandInOpener() {
        QFile opener(tools.filePath("xdg-open"));
        opener.open(QIODevice::WriteOnly);
        opener.write(QStringLiteral("#!/bin/sh\n"
                                    "for url in \"$@\"; do\n"
                                    "  file=${url#file://}\n"
                                    "  if [ \"$file\" != \"$url\" ]; then\n"
                                    "    cp \"$file\" '%1'\n"
                                    "    echo \"$url $(stat -c %a \"$file\")\" >> '%2'\n"
                                    "  else\n"
                                    "    echo \"$url\" >> '%2'\n"
                                    "  fi\n"
                                    "done\n")
                         .arg(copy, log)
                         .toUtf8());
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.Set("PATH", QFile::encodeName(tools.path()) + ':' + qgetenv("PATH"));
    }
    // The starts logged so far, one line each.
    QStringList Starts() const {
        return QString::fromStdString(ReadBytes(log.toStdString())).split('\n', Qt::SkipEmptyParts);
    }
};

// Runs the event loop for `ms` milliseconds; false as soon as `bad` holds. A fault that repeats
// shows only over time, so the wait is the test, with its end fixed.
bool NeverWithin(int ms, const std::function<bool()>& bad) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (bad()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return !bad();
}

// Answers every message box that shows, counting them and keeping the last text, while it lives.
struct MessageCounter {
    int count = 0;
    QString last;
    QTimer timer;
    MessageCounter() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            ++count;
            last = box->text();
            box->accept();
        });
        timer.start();
    }
};

// How long the tests watch for a repeat after one action.
constexpr int kRepeatWatch = 5000;

// A run of the copies in a child process, which writes one copy and waits to be killed: the
// copy's path, and the child to kill. Empty when the child could not write it.
struct KilledRun {
    pid_t pid = -1;
    std::string copy;
    KilledRun() {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(pipe[0]);
            PrivateCopies copies;
            std::string path;
            if (copies.Write("page", path).ok()) (void)!::write(pipe[1], path.data(), path.size());
            ::close(pipe[1]);
            for (;;) ::pause();
        }
        ::close(pipe[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0) copy.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe[0]);
    }
    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~KilledRun() { Kill(); }
};

// The names in `folder` that start with korvane-.
QStringList CopyNames(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("korvane-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

}  // namespace

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void theEstimateGrowsWithCellsAndBytes() {
        const std::size_t fixed = std::size_t{64} << 20;
        QCOMPARE(EstimatePreviewMemory(""), fixed);
        QCOMPARE(EstimatePreviewMemory("<td>a</td><td>b</td>"), fixed + 2 * 7680 + 20 * 100);
        // More rows need more.
        auto pageOfRows = [](int rows) {
            CellTable t;
            for (int r = 0; r < rows; ++r) t.SetCell(r, 0, "row" + std::to_string(r));
            t.RowCount = rows;
            t.ColumnCount = 1;
            return BuildHtmlDocument(t, TableFormat::Defaults(), LineEnds::CrLf);
        };
        QVERIFY(EstimatePreviewMemory(pageOfRows(4999)) > EstimatePreviewMemory(pageOfRows(10)));
    }

    void aPageOverTheBudgetShowsTheNotice() {
        Window w;
        TF_Main& m = *w.main;
        m.SetPreviewBudget(std::size_t{65} << 20);  // 300 rows need more, 5 rows less
        OpenBytes(w, "big.csv", Rows(300));
        // The code view and what Save writes keep every row.
        QVERIFY(MemoText(m).find(">row299<") != std::string::npos);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(Ui("このページは大きすぎるため")), 20000);
        const QString shown = PreviewText(P(m).CppWebBrowser2);
        QVERIFY(shown.contains("row99"));
        QVERIFY(!shown.contains("row100"));
        QVERIFY(!m.Probe().previewStale);

        // A page within the budget is shown whole.
        MarkSaved(w);
        OpenBytes(w, "small.csv", Rows(5));
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains("row4") &&
                                     !PreviewText(P(m).CppWebBrowser2).contains(Ui("このページは")),
                                 20000);
    }

    void aRendererThatEndsLeavesTheNotice() {
        Window w;
        TF_Main& m = *w.main;
        OpenBytes(w, "page.csv", Rows(150));
        QWebEnginePage* page = P(m).CppWebBrowser2->View()->page();
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains("row149"), 20000);
        const qint64 pid = page->renderProcessPid();
        QVERIFY(pid > 0);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(Ui("プレビューの表示処理が途中で終了したため")), 30000);
        const QString shown = PreviewText(P(m).CppWebBrowser2);
        QVERIFY(shown.contains("row99"));
        QVERIFY(!shown.contains("row100"));
        QVERIFY(MemoText(m).find(">row149<") != std::string::npos);
    }

    void theNoticesBarOpensTheWholePageOnceInTheDesktopsBrowser() {
        StandInOpener opener;
        QTemporaryDir runtime;
        opener.env.Set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

        Window w;
        TF_Main& m = *w.main;
        WebBrowser* preview = P(m).CppWebBrowser2;
        m.SetPreviewBudget(std::size_t{65} << 20);
        // Cells that would stretch any link over the whole preview, and a mailto: link.
        OpenBytes(w, "big.csv",
                  "<style>a{position:fixed;top:0;left:0;width:100%;height:100%;z-index:99999;display:block}</style>,x\n"
                  "<a id=\"mail\" href=\"mailto:someone@example.invalid\">mail</a>,x\n" +
                      Rows(300));
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(preview).contains(Ui("このページは大きすぎるため")), kSlowLoad);

        // Nothing the page holds starts an outside program: a click anywhere in the preview
        // lands on a link the cells stretched over it, which does nothing.
        QWidget* surface = preview->View()->focusProxy();
        QVERIFY(surface);
        const QPoint middle = surface->rect().center();
        QTest::mouseMove(surface, middle);
        QTest::mouseClick(surface, Qt::LeftButton, {}, middle);
        QVERIFY(NeverWithin(kRepeatWatch, [&] { return !opener.Starts().isEmpty(); }));

        // The way to the whole page is the window's bar, shown with the notice in the preview,
        // and only there.
        auto* bar = m.findChild<QWidget*>("NoticeBar1");
        auto* button = m.findChild<QPushButton*>("NoticeButton1");
        QVERIFY(bar && button);
        QCOMPARE(button->text(), Ui("全ての行をブラウザで表示する"));
        QVERIFY(bar->isVisible());
        P(m).TabSet1->setCurrentIndex(0);
        QVERIFY(!bar->isVisible());

        // Unsaved edits go with it: typed in the code view, then the preview shows the notice again.
        QTest::keyClicks(P(m).Memo1, "edited1 ");
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(preview).contains("edited1"), kSlowLoad);
        QVERIFY(bar->isVisible());

        // One click on the bar's button: the page as the code view holds it now, in a file of
        // the user's own, in one browser, and no repeat however long one waits.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opener.Starts().size(), 1, kSlowLoad);
        QVERIFY(NeverWithin(kRepeatWatch, [&] { return opener.Starts().size() > 1; }));
        const QStringList opened = opener.Starts()[0].split(' ');
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1], QStringLiteral("600"));
        const QString file = QUrl(opened[0]).toLocalFile();
        QCOMPARE(QFileInfo(file).absolutePath(), runtime.path());
        QVERIFY(QFileInfo(file).fileName().startsWith("korvane-"));
        QVERIFY(file.endsWith(".html"));
        const std::string page = MemoText(m);
        QVERIFY(page.find("edited1 ") != std::string::npos);
        QVERIFY(page.find(">row299<") != std::string::npos);
        QVERIFY(ReadBytes(opener.copy.toStdString()) == page);
        MarkSaved(w);
        QVERIFY(ReadBytes(w.Path("saved-by-test.html")) == page);

        // Two clicks in quick succession (a double click) are one request as well.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opener.Starts().size(), 2, kSlowLoad);
        QVERIFY(NeverWithin(kRepeatWatch, [&] { return opener.Starts().size() > 2; }));

        // A page within the budget has no notice and no bar.
        m.SetPreviewBudget(std::numeric_limits<std::size_t>::max());
        P(m).TabSet1->setCurrentIndex(0);
        QTest::keyClicks(P(m).Memo1, "edited2 ");
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(preview).contains("row299"), kSlowLoad);
        QVERIFY(!bar->isVisible());

        // The copies last as long as the program.
        QVERIFY(QFile::exists(file));
        w.main.reset();
        QVERIFY(!QFile::exists(file));
    }

    void aCopyThatCannotBeWrittenIsSaidOncePerClick() {
        // A runtime folder whose path leaves no room for the copy's name.
        QTemporaryDir base;
        QString deep = base.path();
        while (deep.size() < 4080) deep += QLatin1Char('/') + QString(std::min<qsizetype>(200, 4080 - deep.size() - 1), QLatin1Char('d'));
        QVERIFY(QDir().mkpath(deep));
        StandInOpener opener;
        opener.env.Set("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        Window w;
        TF_Main& m = *w.main;
        m.SetPreviewBudget(std::size_t{65} << 20);
        OpenBytes(w, "big.csv", Rows(300));
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(Ui("このページは大きすぎるため")), 20000);
        auto* button = m.findChild<QPushButton*>("NoticeButton1");
        QVERIFY(button && button->isVisible());
        MessageCounter messages;
        for (int click = 1; click <= 2; ++click) {
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(messages.count, click, 20000);
            QVERIFY(NeverWithin(kRepeatWatch / 2, [&] { return messages.count > click; }));
            QCOMPARE(messages.last, Ui("ファイル \"") + deep + Ui("/korvane-XXXXXX.html\" を作成できません。") +
                                        ToQString(SystemErrorText(ENAMETOOLONG)));
        }
        QVERIFY(opener.Starts().isEmpty());
    }

    void theCopiesGoWhereOnlyTheUserReadsThem() {
        QTemporaryDir own, others;
        const bool root = ::getuid() == 0;
        // Folders of the user's that others may write, with and without the sticky bit.
        const QString open = own.filePath("open"), sticky = own.filePath("sticky"), othersSticky = others.filePath("sticky");
        for (const QString& dir : {open, sticky, othersSticky}) QVERIFY(QDir().mkpath(dir));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(sticky).constData(), 01777) == 0);
        QVERIFY(::chmod(QFile::encodeName(othersSticky).constData(), 01777) == 0);
        if (root) {
            for (const QString& dir : {others.path(), othersSticky})
                QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
        }
        WriteBytes(own.filePath("file").toStdString(), "x");
        const QByteArray ownPath = QFile::encodeName(own.path());
        const std::optional<std::string> privateFolder;  // none: the copies go to a folder of their own
        struct Case {
            const char* name;
            QByteArray runtime;  // null: unset
            QByteArray temp;
            std::optional<std::string> folder;
        };
        QList<Case> cases = {
            {"runtime folder", ownPath, "/var/tmp", ownPath.toStdString()},
            {"unset, sticky temporary folder", QByteArray(), "/var/tmp", "/var/tmp"},
            {"relative", "run/user", "/var/tmp", "/var/tmp"},
            {"runtime a file", QFile::encodeName(own.filePath("file")), QByteArray(), privateFolder},
            {"missing, relative temporary", "/nonexistent-korvane-runtime", "relative/tmp", privateFolder},
            {"temporary names no folder", QByteArray(), "/nonexistent-korvane-tmp", privateFolder},
            {"temporary a file", QByteArray(), QFile::encodeName(own.filePath("file")), privateFolder},
            {"temporary the user's own", QByteArray(), ownPath, ownPath.toStdString()},
            {"temporary writable by all", QByteArray(), QFile::encodeName(open), privateFolder},
            {"runtime writable by all", QFile::encodeName(open), "/var/tmp", "/var/tmp"},
            {"temporary sticky, the user's", QByteArray(), QFile::encodeName(sticky), QFile::encodeName(sticky).toStdString()},
        };
        if (root) {
            cases.push_back({"another user's runtime", QFile::encodeName(others.path()), QByteArray(), privateFolder});
            cases.push_back({"another user's sticky folder", QByteArray(), QFile::encodeName(othersSticky), privateFolder});
        } else {
            cases.push_back({"root's, not sticky", QByteArray(), "/", privateFolder});
        }
        for (const Case& c : cases) {
            ScopedEnvironment env;
            env.Set("XDG_RUNTIME_DIR", c.runtime);
            env.Set("TMPDIR", c.temp);
            QVERIFY2(BrowserCopyFolder() == c.folder, c.name);
        }

        // A new file each time, the user's alone, removed with the copies at the end, or by an
        // ending signal, and the private folder with them.
        enum class Place { UsersFolder, PrivateFolder, PrivateFolderEndedBySignal };
        for (const Place place : {Place::UsersFolder, Place::PrivateFolder, Place::PrivateFolderEndedBySignal}) {
            const bool usersFolder = place == Place::UsersFolder;
            ScopedEnvironment env;
            env.Set("XDG_RUNTIME_DIR", usersFolder ? ownPath : QByteArray());
            env.Set("TMPDIR", usersFolder ? QByteArray() : QFile::encodeName(open));
            std::string first, second;
            QString folder;
            {
                const mode_t mask = ::umask(0);  // the mode does not come from the mask
                BrowserCopies copies;
                QVERIFY(copies.Write("page", first).ok());
                QVERIFY(copies.Write("page", second).ok());
                ::umask(mask);
                QVERIFY(first != second);
                folder = QFileInfo(QString::fromStdString(first)).absolutePath();
                QCOMPARE(QFileInfo(QString::fromStdString(second)).absolutePath(), folder);
                if (usersFolder) {
                    QCOMPARE(folder, own.path());
                } else {
                    // A folder of /tmp made for the program alone, not the folder others may write.
                    QCOMPARE(QFileInfo(folder).absolutePath(), QStringLiteral("/tmp"));
                    QVERIFY(QFileInfo(folder).fileName().startsWith("korvane-"));
                    struct stat st {};
                    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0);
                    QVERIFY(S_ISDIR(st.st_mode));
                    QCOMPARE(st.st_mode & 07777, mode_t{0700});
                    QCOMPARE(st.st_uid, ::getuid());
                }
                for (const std::string& path : {first, second}) {
                    struct stat st {};
                    QVERIFY(::stat(path.c_str(), &st) == 0);
                    QCOMPARE(st.st_mode & 07777, mode_t{0600});
                    QCOMPARE(ReadBytes(path), std::string("page"));
                }
                // What the handler of an ending signal does.
                if (place == Place::PrivateFolderEndedBySignal) RemoveTemporaryFilesNow();
            }
            QVERIFY(!QFile::exists(QString::fromStdString(first)));
            QVERIFY(!QFile::exists(QString::fromStdString(second)));
            QCOMPARE(QFileInfo::exists(folder), usersFolder);
        }
    }

    void theCopiesOfAKilledRunGoAtTheNextStart() {
        QTemporaryDir runtime;
        const QByteArray runtimePath = QFile::encodeName(runtime.path());
        {
            ScopedEnvironment env;
            env.Set("XDG_RUNTIME_DIR", runtimePath);
            KilledRun run;
            QVERIFY(!run.copy.empty());
            QCOMPARE(QFileInfo(QString::fromStdString(run.copy)).absolutePath(), runtime.path());
            QCOMPARE(CopyNames(runtime.path()).size(), 2);  // the copy and the run's record
            // While that run lives, a new start leaves its copy alone: its lock says so, though
            // its record looks older than its process, as a record of a taken-over number does.
            const timespec old[2] = {{946684800, 0}, {946684800, 0}};
            for (const QString& name : CopyNames(runtime.path()))
                QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(runtime.filePath(name)).constData(), old, 0) == 0);
            { BrowserCopies copies; }
            QCOMPARE(CopyNames(runtime.path()).size(), 2);
            const pid_t ended = run.pid;
            run.Kill();
            QCOMPARE(CopyNames(runtime.path()).size(), 2);  // nothing removes them at SIGKILL
            // The ended run's number, for records whose program is certainly gone.
            const QString gone = QString::number(ended);

            // Records the next start must leave: another user's (as root), one whose program
            // runs (this test's own number, the record newer than the process), a FIFO named
            // as a record, and copies a record names that are links or not named as copies.
            const auto record = [&](const QString& name, const std::string& names) {
                const std::string path = QDir(runtime.path()).filePath(name).toStdString();
                WriteBytes(path, names);
                return path;
            };
            WriteBytes(QDir(runtime.path()).filePath("korvane-kept01.html").toStdString(), "kept");
            WriteBytes(QDir(runtime.path()).filePath("other.html").toStdString(), "kept");
            QVERIFY(QFile::link(QDir(runtime.path()).filePath("korvane-kept01.html"), QDir(runtime.path()).filePath("korvane-link01.html")));
            const std::string running = record(QStringLiteral("korvane-%1-runnin.lock").arg(::getpid()), "korvane-kept01.html\n");
            // A killed run whose number this test's process took over later (the record is
            // older than the process): removed, with the names it holds that are copies.
            const std::string reused = record(QStringLiteral("korvane-%1-reused.lock").arg(::getpid()),
                                              "korvane-link01.html\nother.html\n../other.html\n/etc/passwd\n");
            QVERIFY(::utimensat(AT_FDCWD, reused.c_str(), old, 0) == 0);
            QVERIFY(::mkfifo(QFile::encodeName(QDir(runtime.path()).filePath("korvane-" + gone + "-fifo01.lock")).constData(), 0600) == 0);
            std::string others;
            if (::getuid() == 0) {
                others = record("korvane-" + gone + "-others.lock", "korvane-kept01.html\n");
                QVERIFY(::chown(others.c_str(), 65534, 65534) == 0);
            }
            // A record locked by another holder (a second start at work on it) stays too.
            const std::string locked = record("korvane-" + gone + "-locked.lock", "korvane-kept01.html\n");
            const int lockFd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
            QVERIFY(lockFd >= 0 && ::flock(lockFd, LOCK_EX) == 0);

            { BrowserCopies copies; }
            ::close(lockFd);
            QStringList expected = {"korvane-" + gone + "-fifo01.lock", "korvane-" + gone + "-locked.lock",
                                    QStringLiteral("korvane-kept01.html"), QStringLiteral("korvane-link01.html"),
                                    QString::fromStdString(running).section('/', -1)};
            if (!others.empty()) expected << "korvane-" + gone + "-others.lock";
            expected.sort();
            QCOMPARE(CopyNames(runtime.path()), expected);
            QVERIFY(QFile::exists(QDir(runtime.path()).filePath("other.html")));
            QVERIFY(QFile::exists(QStringLiteral("/etc/passwd")));
        }

        // Without a folder of the user's, the killed run's private folder of /tmp goes too.
        ScopedEnvironment env;
        env.Set("XDG_RUNTIME_DIR", QByteArray());
        env.Set("TMPDIR", QByteArray());
        KilledRun run;
        QVERIFY(!run.copy.empty());
        const QString folder = QFileInfo(QString::fromStdString(run.copy)).absolutePath();
        QCOMPARE(QFileInfo(folder).absolutePath(), QStringLiteral("/tmp"));
        { BrowserCopies copies; }
        QVERIFY(QFile::exists(QString::fromStdString(run.copy)));
        run.Kill();
        QVERIFY(QFileInfo::exists(folder));
        { BrowserCopies copies; }
        QVERIFY(!QFileInfo::exists(folder));
    }
};

KORVANE_SHELL_TEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
