// Conversions from the window: Open, Import, the start-up file, saving and the unsaved-code guard.
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QToolBar>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "support/ShellFixture.h"
#include "core/convert/CommandLineConversion.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// A folder that takes no new files while the object lives, so that a file in it is written in
// place: closed to writing, or for root (who writes anyway) made immutable.
class ClosedFolder {
public:
    explicit ClosedFolder(const std::string& path) : m_path(path) { ok = Flags(true); }
    ~ClosedFolder() { Flags(false); }
    bool ok = false;

private:
    bool Flags(bool closed) {
        if (::geteuid() != 0) return ::chmod(m_path.c_str(), closed ? 0555 : 0755) == 0;
        int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = closed ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return done;
    }
    std::string m_path;
};

// A shared lock on a file, held through an open file description of its own as another program
// would hold it. Should nothing Release it within a deadline, it lets go by itself, so that a
// window that waits for it fails its test instead of hanging it.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY)) {
        held = m_fd >= 0 && ::flock(m_fd, LOCK_SH) == 0;
        m_deadline = std::thread([this, done = m_done.get_future()] {
            if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) Release();
        });
    }
    ~HeldLock() {
        Release();
        m_done.set_value();
        m_deadline.join();
    }
    void Release() {
        const int fd = m_fd.exchange(-1);
        if (fd >= 0) ::close(fd);
    }
    bool held = false;

private:
    std::atomic<int> m_fd;
    std::promise<void> m_done;
    std::thread m_deadline;
};

// The window's file pickers answer through its seams: `path`, or a cancel when it is empty.
void ChooseFile(TF_Main& m, const QString& path) {
    m.AnswerOpenDialog([path] { return path; });
    m.AnswerSaveDialog([path] { return path; });
}

std::string Converted(const std::string& input, InputFormat format = InputFormat::Csv) {
    QTemporaryDir dir;
    ConvertRequest request;
    request.inputPath = input;
    request.format = format;
    request.outputPath = QDir(dir.path()).filePath("page.html").toStdString();
    Outcome o = ConvertToHtml(request);
    return o.ok() ? ReadBytes(request.outputPath) : "failed: " + Say(o);
}

void SetClipboardText(const QString& text) { QApplication::clipboard()->setText(text); }

void ClearClipboard() {
    auto* empty = new QMimeData;
    empty->setData("application/x-korvane-nothing", "x");
    QApplication::clipboard()->setMimeData(empty);
}

// After every conversion, failed or not, the window is idle again.
void VerifyIdle(TF_Main& m) {
    QVERIFY(!m.Probe().busy);
    QVERIFY(m.Probe().closeBoxEnabled);
    QVERIFY(P(m).ToolBar1->isEnabled());
    for (QAction* a : {P(m).Fail1->menuAction(), P(m).N2->menuAction(), P(m).S1->menuAction(), P(m).H1}) QVERIFY(a->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

}  // namespace

class ConversionTest : public QObject {
    Q_OBJECT
private slots:
    void openConvertsAFile() {
        Window w;
        TF_Main& m = *w.main;
        std::string input = w.Path("list.csv");
        WriteBytes(input, Sjis("品名,価格\r\nりんご,1200\r\n"));
        ChooseFile(m, QString::fromStdString(input));
        bool busyAtDialog = true;
        WhenModalIs<TF_Property>([&](TF_Property* dialog) {
            busyAtDialog = m.Probe().busy;  // the busy state begins after the dialog
            dialog->findChild<QAbstractButton*>("Button4")->click();
        });
        P(m).N1->trigger();
        QVERIFY(!busyAtDialog);
        QCOMPARE(MemoText(m), Converted(input));
        QCOMPARE(m.windowTitle(), QString("korvane  -  ") + QString::fromStdString(input));
        QVERIFY(!m.Probe().codeSaved);
        QVERIFY(!m.Probe().previewStale);
        QVERIFY(P(m).N3->isEnabled());
        VerifyIdle(m);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(Ui("りんご")), 20000);
    }

    void openCancelledChangesNothing() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, "old");
        MarkSaved(w);
        ChooseFile(m, QString());
        P(m).N1->trigger();
        QCOMPARE(MemoText(m), std::string("old"));
        QCOMPARE(m.windowTitle(), QString("korvane"));

        std::string input = w.Path("a.csv");
        WriteBytes(input, "a\n");
        ChooseFile(m, QString::fromStdString(input));
        AnswerFormat(DialogResult::Cancel);
        P(m).N1->trigger();
        QCOMPARE(MemoText(m), std::string("old"));
        QCOMPARE(m.windowTitle(), QString("korvane"));
        QVERIFY(m.Probe().codeSaved);
        VerifyIdle(m);
    }

    void failuresKeepThePreviousDocument() {
        Window w;
        TF_Main& m = *w.main;
        std::string good = w.Path("good.csv");
        WriteBytes(good, "a,b\n");
        ChooseFile(m, QString::fromStdString(good));
        AnswerFormat(DialogResult::Ok);
        P(m).N1->trigger();
        const std::string before = MemoText(m);
        MarkSaved(w);  // no guard question in between

        // A split failure: the message is headed by the file name.
        std::string wide = w.Path("wide.csv");
        WriteBytes(wide, std::string(256, ',') + "\n");
        ChooseFile(m, QString::fromStdString(wide));
        AnswerFormat(DialogResult::Ok);
        QString text;
        bool busyDuringMessage = false;
        WhenModalIs<QMessageBox>([&](QMessageBox* box) {
            busyDuringMessage = m.Probe().busy && !m.Probe().closeBoxEnabled && !P(m).Fail1->menuAction()->isEnabled();
            text = box->text();
            box->accept();
        });
        P(m).N1->trigger();
        QTRY_VERIFY(!text.isEmpty());
        QCOMPARE(text, QString::fromStdString(wide) + Ui("\n\nこのファイルは処理できません。\nカラム数がオーバーしました。"));
        QVERIFY(busyDuringMessage);
        QCOMPARE(MemoText(m), before);
        QCOMPARE(m.windowTitle(), QString("korvane  -  ") + QString::fromStdString(wide));
        VerifyIdle(m);

        // A read failure: a folder given as the file.
        QDir(w.dir.path()).mkdir("folder.csv");
        m.SetCommandLineArgument(QString());
        m.AnswerOpenDialog([&] { return w.QPath("folder.csv"); });
        AnswerFormat(DialogResult::Ok);
        text.clear();
        AcceptMessage(&text);
        P(m).N1->trigger();
        QCOMPARE(text, Ui("ファイルを読み込めません。"));
        QCOMPARE(MemoText(m), before);
        VerifyIdle(m);
    }

    void importTakesTheClipboard() {
        Window w;
        TF_Main& m = *w.main;
        SetClipboardText(Ui("品名,価格\n蜜柑,98"));  // no final line feed
        AnswerFormat(DialogResult::Ok);
        P(m).N13->trigger();
        QCOMPARE(m.Probe().table.RowCount, 2);
        QCOMPARE(std::string(m.Probe().table.Cell(1, 0)), Sjis("蜜柑"));
        QCOMPARE(m.windowTitle(), QString("korvane  -  from Clip Board"));
        QVERIFY(MemoText(m).find(Sjis("<td align=\"left\">蜜柑</td>")) != std::string::npos);
        VerifyIdle(m);

        MarkSaved(w);
        SetClipboardText(QString());
        AnswerFormat(DialogResult::Ok);
        P(m).N13->trigger();
        QCOMPARE(m.Probe().table.RowCount, 1);
        QCOMPARE(m.Probe().table.ColumnCount, 1);
        QVERIFY(MemoText(m).find("\t\t<tr>\r\n\t\t\t<td align=\"right\"></td>\r\n\t\t</tr>\r\n") != std::string::npos);

        // No text at all: the message, and everything as before.
        MarkSaved(w);
        const std::string before = MemoText(m);
        ClearClipboard();
        QString text;
        AcceptMessage(&text);
        P(m).N13->trigger();
        QCOMPARE(text, Ui("クリップボードにテキストデータがありません。"));
        QCOMPARE(MemoText(m), before);
        VerifyIdle(m);
    }

    void importSplitFailureShowsNoFormatDialog() {
        Window w;
        TF_Main& m = *w.main;
        std::string input = w.Path("last.csv");
        WriteBytes(input, "x\n");
        m.AnswerOpenDialog([&] { return QString::fromStdString(input); });
        AnswerFormat(DialogResult::Ok);
        P(m).N1->trigger();
        MarkSaved(w);
        SetClipboardText(QString(300, ','));
        QString text;
        bool sawFormatDialog = false;
        WhenModal([&](QWidget* box) {
            sawFormatDialog = qobject_cast<TF_Property*>(box) != nullptr;
            if (auto* mb = qobject_cast<QMessageBox*>(box)) {
                text = mb->text();
                mb->accept();
            }
        });
        P(m).N13->trigger();
        QVERIFY(!sawFormatDialog);
        QCOMPARE(text, QString::fromStdString(input) + Ui("\n\nこのファイルは処理できません。\nカラム数がオーバーしました。"));
        QCOMPARE(m.windowTitle(), QString("korvane  -  ") + QString::fromStdString(input));
        VerifyIdle(m);
    }

    void inputFormatFlipsFromEitherItem() {
        Window w;
        TF_Main& m = *w.main;
        P(m).CSV1->trigger();  // clicking the checked item switches to the other format
        QVERIFY(P(m).Tab1->isChecked() && !P(m).CSV1->isChecked());
        QCOMPARE(PanelText(m, 0), QString("TAB"));
        P(m).CSV1->trigger();
        QVERIFY(P(m).CSV1->isChecked() && !P(m).Tab1->isChecked());
        QCOMPARE(PanelText(m, 0), QString("CSV"));
        P(m).Tab1->trigger();
        QVERIFY(P(m).Tab1->isChecked());
        P(m).Tab1->trigger();
        QVERIFY(P(m).CSV1->isChecked());
    }

    void startUpConversion() {
        QTemporaryDir dir;
        std::string input = QDir(dir.path()).filePath("start.csv").toStdString();
        WriteBytes(input, "1,2\n");
        {
            AnswerFormat(DialogResult::Ok);
            Window w("", true, "  " + QString::fromStdString(input) + " \t");
            QTRY_VERIFY(MemoText(*w.main).find("<td align=\"right\">2</td>") != std::string::npos);
            QCOMPARE(w.main->windowTitle(), QString("korvane  -  ") + QString::fromStdString(input));
            VerifyIdle(*w.main);
        }
        {
            Window w("", true, QString::fromStdString(input) + ".missing");
            QCOMPARE(w.main->windowTitle(), QString("korvane"));
            QVERIFY(MemoText(*w.main).empty());
        }
    }

    void guardAtOpenImportAndExit() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, Sjis("　"));  // a full-width space is code
        // Open: No keeps the code and does nothing else.
        bool dialogShown = false;
        m.AnswerOpenDialog([&] { dialogShown = true; return QString(); });
        QString question;
        AnswerMessage(Ui("いいえ(&N)"), &question);
        P(m).N1->trigger();
        QCOMPARE(question, Ui("保存されていないHTMLコードがあります。\n破棄して新しいデータで制作しますか？"));
        QVERIFY(!dialogShown);
        // Closing the question from its title bar keeps the code too.
        WhenModalIs<QMessageBox>([](QMessageBox* box) { box->close(); });
        P(m).N13->trigger();
        QCOMPARE(MemoText(m), Sjis("　"));
        // Yes goes on; a cancelled file dialog leaves the old code.
        AnswerMessage(Ui("はい(&Y)"));
        P(m).N1->trigger();
        QVERIFY(dialogShown);
        QCOMPARE(MemoText(m), Sjis("　"));

        // Blanks and line breaks alone are never asked about.
        SetMemoText(m, " \r\n\t");
        dialogShown = false;
        P(m).N1->trigger();
        QVERIFY(dialogShown);

        // Exit: Cancel stays, Yes with a cancelled save stays with the message, No ends.
        SetMemoText(m, "code");
        PressMessageButton(QMessageBox::Cancel);
        QVERIFY(!m.close());
        QVERIFY(m.isVisible());
        m.AnswerSaveDialog([] { return QString(); });
        QString text;
        WhenModalIs<QMessageBox>([&](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();
            AcceptMessage(&text);
        });
        QVERIFY(!m.close());
        QCOMPARE(text, Ui("アプリケーションの終了を中止します。"));
        PressMessageButton(QMessageBox::No);
        QVERIFY(m.close());
    }

    void exitWithSaveThenNoQuestion() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, "code");
        m.AnswerSaveDialog([&] { return w.QPath("saved.html"); });
        PressMessageButton(QMessageBox::Yes);
        QVERIFY(m.close());
        QCOMPARE(ReadBytes(w.Path("saved.html")), std::string("code"));
    }

    void savingWritesTheEditorsBytes() {
        Window w;
        TF_Main& m = *w.main;
        // The save dialog: HTML files first, html added to a bare name, no overwrite question.
        QCOMPARE(P(m).SaveDialog1->defaultSuffix(), QString("html"));
        QVERIFY(P(m).SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(P(m).SaveDialog1->nameFilters(),
                 QStringList({Ui("HTMLファイル（*.html） (*.html)"), Ui("全てのファイル（*.*） (*)")}));
        QCOMPARE(P(m).SaveDialog1->acceptMode(), QFileDialog::AcceptSave);

        SetMemoText(m, Sjis("<html>\r\n表\r\n</html>\r\n"));
        WriteBytes(w.Path("old.html"), "old contents");
        ChooseFile(m, w.QPath("old.html"));
        QVERIFY(Save(m).ok());
        QCOMPARE(ReadBytes(w.Path("old.html")), Sjis("<html>\r\n表\r\n</html>\r\n"));
        QVERIFY(m.Probe().codeSaved);
        QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList{"old.html"});

        // The real dialog opens with an empty name every time, also after a name was chosen.
        Window other;
        SetMemoText(*other.main, "x");
        P(*other.main).SaveDialog1->selectFile(w.QPath("old.html"));
        QString shown = "unset";
        WhenModalIs<QFileDialog>([&](QFileDialog* d) {
            shown = d->findChild<QLineEdit*>("fileNameEdit")->text();
            d->reject();
        });
        QVERIFY(!Save(*other.main).ok());
        QCOMPARE(shown, QString());
        QVERIFY(!other.main->Probe().codeSaved);

        // Typing one character brings the question back.
        QTest::keyClick(P(m).Memo1, Qt::Key_A);
        QVERIFY(!m.Probe().codeSaved);
    }

    void failedSaveLosesNothing() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, std::string(200000, 'x'));
        const std::string target = w.Path("keep.html");
        WriteBytes(target, "precious");
        // The disk "fills up" halfway through the write.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        m.AnswerSaveDialog([&] { return QString::fromStdString(target); });
        QString text;
        AcceptMessage(&text);
        QVERIFY(!Save(m).ok());
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(text.startsWith(Ui("ファイル \"") + QString::fromStdString(target) + Ui("\" を作成できません。")));
        QCOMPARE(ReadBytes(target), std::string("precious"));
        QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList{"keep.html"});
        QVERIFY(!m.Probe().codeSaved);

        // A folder that cannot be written (as root, /proc takes no new files).
        const QString folder = w.QPath("ro");
        QDir().mkdir(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const QString path = ::geteuid() == 0 ? QStringLiteral("/proc/korvane-save.html") : folder + "/page.html";
        m.AnswerSaveDialog([&] { return path; });
        text.clear();
        AcceptMessage(&text);
        QVERIFY(!Save(m).ok());
        QVERIFY(text.contains(Ui("を作成できません。")));
        QVERIFY(!QFile::exists(path));
        // At exit the user is still asked.
        QString question;
        PressMessageButton(QMessageBox::Cancel, &question);
        QVERIFY(!m.close());
        QCOMPARE(question, Ui("HTMLコードが保存されていません。\n保存してから終了しますか？"));
    }

    // Another program holds the page, written in place, that Save writes (any program that may
    // read a file can lock it): the window does not wait for it but asks, with Retry and Cancel.
    // Retry after the lock has gone saves; Cancel leaves the code unsaved and the file as it was.
    void saveToAHeldPageAsksToRetry() {
        Window w;
        TF_Main& m = *w.main;
        const QString folder = w.QPath("closed");
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + "/page.html";
        const std::string file = target.toStdString();
        WriteBytes(file, "old page");
        QCOMPARE(::chmod(file.c_str(), 0666), 0);
        ClosedFolder closed(folder.toStdString());
        QVERIFY(closed.ok);
        const QString expected = Ui("ファイル \"") + target + Ui("\" を作成できません。ファイルは使用中です。");

        SetMemoText(m, "new page");
        {
            HeldLock lock(file);
            QVERIFY(lock.held);
            QString text, caption;
            bool both = false;
            int asked = 0;
            // Retry while the lock is still held asks again; once it has gone, Retry saves.
            std::function<void(QMessageBox*)> answer = [&](QMessageBox* box) {
                text = box->text();
                caption = box->windowTitle();
                both = box->button(QMessageBox::Retry) && box->button(QMessageBox::Cancel);
                if (++asked == 1) WhenModalIs<QMessageBox>(answer);
                else lock.Release();
                box->button(QMessageBox::Retry)->click();
            };
            WhenModalIs<QMessageBox>(answer);
            m.AnswerSaveDialog([&] { return target; });
            QVERIFY(Save(m).ok());
            QCOMPARE(asked, 2);
            QCOMPARE(text, expected);
            QCOMPARE(caption, QStringLiteral("korvane"));
            QVERIFY(both);
            QCOMPARE(ReadBytes(file), std::string("new page"));
            QVERIFY(m.Probe().codeSaved);
        }

        SetMemoText(m, "newer page");
        {
            HeldLock lock(file);
            QVERIFY(lock.held);
            QString text;
            PressMessageButton(QMessageBox::Cancel, &text);
            m.AnswerSaveDialog([&] { return target; });
            Outcome saved = Save(m);
            QCOMPARE(text, expected);
            QVERIFY(saved.failure == Failure::Cancelled);
            QCOMPARE(ReadBytes(file), std::string("new page"));
            QVERIFY(!m.Probe().codeSaved);
        }
    }

    // A FIFO nobody writes into, chosen in Open: refused at once with the reading message.
    void aFifoIsRefusedWithoutWaiting() {
        Window w;
        TF_Main& m = *w.main;
        const std::string fifo = w.Path("pipe.csv");
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        ChooseFile(m, QString::fromStdString(fifo));
        AnswerFormat(DialogResult::Ok);
        QString text;
        AcceptMessage(&text);
        P(m).N1->trigger();
        QCOMPARE(text, Ui("ファイルを読み込めません。"));
        QVERIFY(MemoText(m).empty());
        VerifyIdle(m);
    }

    void shortcutsDoNothingWhileBusy() {
        Window w;
        TF_Main& m = *w.main;
        int opened = 0;
        m.AnswerOpenDialog([&] { ++opened; return QString(); });
        {
            BusyScope busy(m);
            QTest::keyClick(&m, Qt::Key_O, Qt::ControlModifier);
            QCOMPARE(opened, 0);
            QVERIFY(!m.close());
        }
        QTest::keyClick(&m, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(opened, 1);
        VerifyIdle(m);
    }
};

KORVANE_SHELL_TEST_MAIN(ConversionTest)
#include "ConversionTest.moc"
