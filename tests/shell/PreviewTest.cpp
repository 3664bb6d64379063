// The preview of a page over its budget, and after its renderer ends: a notice with the first rows.
#include <sys/stat.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <csignal>
#include <cstdlib>
#include <limits>

#include "support/ShellFixture.h"
#include "core/page/HtmlWriter.h"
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

// Runs `script` in the preview's page in a world of its own (the page itself runs none).
QVariant RunScript(WebBrowser* browser, const QString& script) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    browser->View()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                           [answer](const QVariant& v) { *answer = v; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 20000)) return {};
    return answer->value();
}

// Clicks the first link that `selector` finds in the preview, with the mouse, as the user would.
void ClickLink(WebBrowser* browser, const QString& selector) {
    const QVariantList at = RunScript(browser, QStringLiteral("(function() { const r = document.querySelector('%1')"
                                                              ".getBoundingClientRect(); return [r.left + r.width / 2, "
                                                              "r.top + r.height / 2]; })()")
                                                   .arg(selector))
                                .toList();
    QCOMPARE(at.size(), 2);
    const QPoint point(static_cast<int>(at[0].toDouble()), static_cast<int>(at[1].toDouble()));
    QWidget* surface = browser->View()->focusProxy();
    QVERIFY(surface);
    QTest::mouseMove(surface, point);
    QTest::mouseClick(surface, Qt::LeftButton, {}, point);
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

// The notice's own link (in its paragraph: a copy of it may lie before the notice).
const QString kWholePageLink = QStringLiteral("p > a[href*=\"/command-\"]");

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
        QVERIFY(m.MemoText().find(">row299<") != std::string::npos);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(Ui("このページは大きすぎるため")), 20000);
        const QString shown = PreviewText(P(m).CppWebBrowser2);
        QVERIFY(shown.contains("row99"));
        QVERIFY(!shown.contains("row100"));
        QVERIFY(!m.previewStale());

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
        QVERIFY(m.MemoText().find(">row149<") != std::string::npos);
    }

    void theNoticesLinkOpensTheWholePageInTheDesktopsBrowser() {
        // A stand-in for the desktop's opener, first on PATH: it logs what it is asked to open,
        // with the file's mode, and keeps a copy of the file's bytes.
        QTemporaryDir tools, runtime;
        const QString log = tools.filePath("opened.log"), copy = tools.filePath("opened.page");
        {
            QFile opener(tools.filePath("xdg-open"));
            QVERIFY(opener.open(QIODevice::WriteOnly));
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
        }
        ScopedEnvironment env;
        env.Set("PATH", QFile::encodeName(tools.path()) + ':' + qgetenv("PATH"));
        env.Set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

        Window w;
        TF_Main& m = *w.main;
        WebBrowser* preview = P(m).CppWebBrowser2;
        m.SetPreviewBudget(std::size_t{65} << 20);
        OpenBytes(w, "big.csv", "<a id=\"mail\" href=\"mailto:someone@example.invalid\">mail</a>,x\n" + Rows(300));
        const QString linkText = Ui("全ての行をブラウザで表示する");
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(preview).contains(linkText), kSlowLoad);

        // Unsaved edits go with it: typed in the code view, then the preview shows the notice again.
        P(m).TabSet1->setCurrentIndex(0);
        QTest::keyClicks(P(m).Memo1, "edited1 ");
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(preview).contains("edited1"), kSlowLoad);

        // A mailto: link among the rows starts nothing outside the program.
        ClickLink(preview, "#mail");

        // The notice's address, copied into a page that is no notice, is no way out either: the
        // preview follows it as any other address and finds nothing there.
        const QString address = RunScript(preview, QStringLiteral("document.querySelector('%1').href").arg(kWholePageLink)).toString();
        QVERIFY(address.startsWith("korvane-doc:"));
        m.SetPreviewBudget(std::numeric_limits<std::size_t>::max());
        P(m).TabSet1->setCurrentIndex(0);
        QTest::keyClicks(P(m).Memo1, QStringLiteral("<a id=\"copied\" href=\"%1\">copied</a>").arg(address));
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(preview).contains("row299"), kSlowLoad);
        ClickLink(preview, "#copied");
        QTRY_COMPARE_WITH_TIMEOUT(preview->View()->url().toString(), address, kSlowLoad);

        // The notice's own link: the page as the code view holds it now, in a file of the user's own.
        m.SetPreviewBudget(std::size_t{65} << 20);
        P(m).TabSet1->setCurrentIndex(0);
        QTest::keyClicks(P(m).Memo1, "edited2 ");
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(preview).contains("edited2"), kSlowLoad);
        QVERIFY(PreviewText(preview).contains(linkText));
        ClickLink(preview, kWholePageLink);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), kSlowLoad);
        QTRY_VERIFY_WITH_TIMEOUT(ReadBytes(log.toStdString()).find('\n') != std::string::npos, kSlowLoad);

        // Exactly one program was started, for the copy: mode 0600, in the runtime folder, the
        // bytes Save writes.
        const QStringList lines = QString::fromStdString(ReadBytes(log.toStdString())).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        const QStringList opened = lines[0].split(' ');
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1], QStringLiteral("600"));
        const QString file = QUrl(opened[0]).toLocalFile();
        QCOMPARE(QFileInfo(file).absolutePath(), runtime.path());
        QVERIFY(QFileInfo(file).fileName().startsWith("korvane-"));
        QVERIFY(file.endsWith(".html"));
        const std::string page = m.MemoText();
        QVERIFY(page.find("edited2 ") != std::string::npos);
        QVERIFY(page.find("id=\"copied\"") != std::string::npos);
        QVERIFY(page.find(">row299<") != std::string::npos);
        QVERIFY(ReadBytes(copy.toStdString()) == page);
        MarkSaved(w);
        QVERIFY(ReadBytes(w.Path("saved-by-test.html")) == page);

        // The copy lasts as long as the program.
        QVERIFY(QFile::exists(file));
        w.main.reset();
        QVERIFY(!QFile::exists(file));
    }

    void aCopyThatCannotBeWrittenIsSaid() {
        // A runtime folder whose path leaves no room for the copy's name.
        QTemporaryDir base;
        QString deep = base.path();
        while (deep.size() < 4080) deep += QLatin1Char('/') + QString(std::min<qsizetype>(200, 4080 - deep.size() - 1), QLatin1Char('d'));
        QVERIFY(QDir().mkpath(deep));
        ScopedEnvironment env;
        env.Set("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        Window w;
        TF_Main& m = *w.main;
        m.SetPreviewBudget(std::size_t{65} << 20);
        OpenBytes(w, "big.csv", Rows(300));
        P(m).TabSet1->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser2).contains(Ui("全ての行をブラウザで表示する")), 20000);
        QString said;
        AcceptMessage(&said);
        ClickLink(P(m).CppWebBrowser2, kWholePageLink);
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 20000);
        QCOMPARE(said, Ui("ファイル \"") + deep + Ui("/korvane-XXXXXX.html\" を作成できません。") +
                           ToQString(SystemErrorText(ENAMETOOLONG)));
    }

    void theCopiesGoWhereOnlyTheUserReadsThem() {
        QTemporaryDir own, others;
        QVERIFY(::chown(QFile::encodeName(others.path()).constData(), 65534, 65534) == 0 || ::getuid() != 0);
        const QByteArray ownPath = QFile::encodeName(own.path());
        struct Case {
            const char* name;
            QByteArray runtime;  // null: unset
            QByteArray temp;
            QByteArray folder;
        };
        QList<Case> cases = {
            {"runtime folder", ownPath, "/var/tmp", ownPath},
            {"unset", QByteArray(), "/var/tmp", "/var/tmp"},
            {"relative", "run/user", "/var/tmp", "/var/tmp"},
            {"a file", QFile::encodeName(own.filePath("file")), QByteArray(), "/tmp"},
            {"missing", "/nonexistent-korvane-runtime", "relative/tmp", "/tmp"},
        };
        WriteBytes(own.filePath("file").toStdString(), "x");
        if (::getuid() == 0) cases.push_back({"another user's", QFile::encodeName(others.path()), QByteArray(), "/tmp"});
        for (const Case& c : cases) {
            ScopedEnvironment env;
            env.Set("XDG_RUNTIME_DIR", c.runtime);
            env.Set("TMPDIR", c.temp);
            QVERIFY2(BrowserCopyFolder() == c.folder.toStdString(), c.name);
        }
        // A new file each time, the user's alone, removed with the copies.
        ScopedEnvironment env;
        env.Set("XDG_RUNTIME_DIR", ownPath);
        std::string first, second;
        {
            const mode_t mask = ::umask(0);  // the mode does not come from the mask
            BrowserCopies copies;
            QVERIFY(copies.Write("page", first).ok());
            QVERIFY(copies.Write("page", second).ok());
            ::umask(mask);
            QVERIFY(first != second);
            for (const std::string& path : {first, second}) {
                struct stat st {};
                QVERIFY(::stat(path.c_str(), &st) == 0);
                QCOMPARE(st.st_mode & 07777, mode_t{0600});
                QCOMPARE(ReadBytes(path), std::string("page"));
            }
        }
        QVERIFY(!QFile::exists(QString::fromStdString(first)));
        QVERIFY(!QFile::exists(QString::fromStdString(second)));
    }
};

KORVANE_SHELL_TEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
