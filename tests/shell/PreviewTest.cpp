// The preview of a page over its budget, and after its renderer ends: a notice with the first rows.
#include <QPlainTextEdit>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>

#include "support/ShellFixture.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Cp932.h"
#include "shell/window/PreviewPane.h"

using namespace korvane;
using namespace korvane::test;

namespace {

std::string Rows(int count) {
    std::string csv;
    for (int r = 0; r < count; ++r) csv += "row" + std::to_string(r) + ",x\n";
    return csv;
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
};

KORVANE_SHELL_TEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
