// Editing commands, the font command, and the information pane with its timers and Help.
#include <QClipboard>
#include <QComboBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTcpSocket>
#include <QToolButton>
#include <QWebEngineView>

#include "support/PageServer.h"
#include "support/ShellFixture.h"
#include "shell/window/FontColorDialog.h"
#include "core/text/Cp932.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Drags the handle by `dy`; the handle moves with the mouse, so every point is taken from
// where the drag started in the splitter.
void Drag(QSplitter* splitter, int dy) {
    // Handle 0 of a QSplitter is always hidden. Handle 1 is the bar between the first and second
    // panes, so a negative `dy` makes the first pane smaller.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint start = handle->mapTo(splitter, handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(splitter, start));
    QTest::mouseMove(handle, handle->mapFrom(splitter, start + QPoint(0, dy)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(splitter, start + QPoint(0, dy)));
}

}  // namespace

// Each slot builds its own Window, so texts, titles and item states don't carry over. The
// clipboard is shared by the whole process, so slots that read it first put known text there.
class EditingTest : public QObject {
    Q_OBJECT
private slots:
    void cutDeleteAndPasteSetTheItems() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, "abc def");
        m.setWindowTitle("korvane  -  x.csv");
        ChooseTab(m, 0);
        // Cut of a part: all six enabled, Save included.
        P(m).Memo1->setSelection(0, 0, 0, 3);
        P(m).N9->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("abc"));
        // Four characters are left after the cut, so the items stay enabled and the title keeps
        // its file name. An emptied memo gives the opposite result further down.
        for (QAction* a : {P(m).N9, P(m).N8, P(m).N14, P(m).N10, P(m).N11, P(m).N3}) QVERIFY(a->isEnabled());
        QCOMPARE(m.windowTitle(), QString("korvane  -  x.csv"));
        // Delete with nothing selected removes nothing.
        P(m).N11->trigger();
        // The caret stands before " def" with nothing selected, so an ordinary forward delete
        // would have taken the space.
        QCOMPARE(P(m).Memo1->text(), QString(" def"));
        // Cut of everything: the caption loses the file name.
        P(m).N10->trigger();
        P(m).N9->trigger();
        QVERIFY(P(m).Memo1->text().isEmpty());
        QCOMPARE(m.windowTitle(), QString("korvane"));
        // N14 is left out of this list because an empty memo can still be pasted into; the next
        // line expects it enabled.
        for (QAction* a : {P(m).N9, P(m).N8, P(m).N10, P(m).N11, P(m).N3}) QVERIFY(!a->isEnabled());
        QVERIFY(P(m).N14->isEnabled());
        // Paste with no text on the clipboard.
        QApplication::clipboard()->setMimeData(new QMimeData);
        // A fresh title makes a wrong reset visible, since the emptied memo had already brought it
        // down to "korvane".
        m.setWindowTitle("korvane  -  y");
        P(m).N14->trigger();
        QVERIFY(!P(m).N3->isEnabled());
        QCOMPARE(m.windowTitle(), QString("korvane  -  y"));
        QApplication::clipboard()->setText("pasted");
        P(m).N14->trigger();
        QCOMPARE(P(m).Memo1->text(), QString("pasted"));
        QVERIFY(P(m).N3->isEnabled());
    }

    void keysActOnlyThroughTheirItems() {
        Window w;
        TF_Main& m = *w.main;
        P(m).Memo1->setFocus();
        QTest::keyClicks(P(m).Memo1, "abc");
        for (QAction* a : {P(m).N9, P(m).N8, P(m).N10, P(m).N11, P(m).N3}) QVERIFY(!a->isEnabled());  // typing enables nothing
        P(m).Memo1->setCursorPosition(0, 0);
        // This text is a marker: a Ctrl+C or Ctrl+X that got through while the items are disabled
        // would replace it. The caret is at 0 so that Delete has a character to remove if it acts.
        QApplication::clipboard()->setText("before");
        QTest::keyClick(P(m).Memo1, Qt::Key_Delete);
        QTest::keyClick(P(m).Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(P(m).Memo1, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(P(m).Memo1, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(P(m).Memo1->text(), QString("abc"));
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
        QVERIFY(!P(m).Memo1->hasSelectedText());

        // With the items enabled the keys work, and Del still never deletes after the caret.
        ChooseTab(m, 0);
        P(m).Memo1->setFocus();
        P(m).Memo1->setCursorPosition(0, 0);
        QTest::keyClick(P(m).Memo1, Qt::Key_Delete);
        QCOMPARE(P(m).Memo1->text(), QString("abc"));
        QTest::keyClick(P(m).Memo1, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(P(m).Memo1->hasSelectedText());
        QTest::keyClick(P(m).Memo1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("abc"));
        // The selection from Ctrl+A survives the copy, so this time Del has something to remove
        // and empties the memo.
        QTest::keyClick(P(m).Memo1, Qt::Key_Delete);
        QCOMPARE(P(m).Memo1->text(), QString());
        QCOMPARE(m.windowTitle(), QString("korvane"));
    }

    void selectAllFromThePane() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, "line one\r\nline two");
        ChooseTab(m, 0);
        P(m).CppWebBrowser1->View()->setFocus();
        // The focus change may arrive through the event loop, so the test waits for it; otherwise
        // the later focus check could pass without the command doing anything.
        QTRY_VERIFY(!P(m).Memo1->hasFocus());
        P(m).N10->trigger();
        QVERIFY(P(m).Memo1->hasFocus());
        // Only lengths are compared: 8 + 1 + 8 = 17, so the line end must count as one character
        // although the memo was filled with "\r\n".
        QCOMPARE(P(m).Memo1->selectedText().size(), QString("line one\nline two").size());
    }

    void fontDialogTakesTheColour() {
        Window w;
        TF_Main& m = *w.main;
        // The handler is set up before the trigger because the modal dialog blocks inside
        // trigger() until accept() ends it.
        WhenModalIs<FontColorDialog>([](FontColorDialog* d) {
            QFont f = d->CurrentFont();
            QCOMPARE(f.family(), Ui("ＭＳ ゴシック"));
            QCOMPARE(f.pointSize(), 9);
            f.setPointSize(14);
            d->SetCurrentFont(f);
            d->SetColor(QColor(0xFF, 0, 0));
            d->accept();
        });
        P(m).F1->trigger();
        QCOMPARE(P(m).Memo1->font().pointSize(), 14);
        QCOMPARE(P(m).Memo1->font().family(), Ui("ＭＳ ゴシック"));
        QCOMPARE(P(m).Memo1->TextColour(), QColor(0xFF, 0, 0));
        m.close();
        // The file is read after close() and as raw bytes, so the CRLF line ends and the encoding
        // of the font name are checked too.
        std::string ini = ReadBytes(w.ini);
        QVERIFY(ini.find("FontSize=14\r\n") != std::string::npos);
        QVERIFY(ini.find(Sjis("FontName=ＭＳ ゴシック\r\n")) != std::string::npos);
    }

    void splitterKeepsTheMinimumHeight() {
        Window w;
        TF_Main& m = *w.main;
        QCOMPARE(P(m).CppWebBrowser1->height(), 90);
        Drag(P(m).Splitter1, -50);
        // The drag asks for 90 - 50 = 40, but the pane stops at 89. This is checked at once,
        // because the wait on the next line runs the event loop, in which the height returns to
        // 90.
        QCOMPARE(P(m).Splitter1->sizes().value(0), 89);
        QTRY_COMPARE(P(m).Splitter1->sizes().value(0), 90);
        QVERIFY(!P(m).Timer2->isActive());
        Drag(P(m).Splitter1, 30);
        // 90 + 30 = 120 is above the minimum, so the height stays as dragged and Timer2 has no
        // work.
        QCOMPARE(P(m).Splitter1->sizes().value(0), 120);
        QVERIFY(!P(m).Timer2->isActive());
    }

    void helpTogglesThePane() {
        Window w;
        TF_Main& m = *w.main;
        // Growing the window by the difference brings Panel1 to exactly 240. Opening the pane from
        // 90 to 300 then takes 210 from it, leaving the 30 expected below.
        m.resize(m.width(), m.height() + 240 - P(m).Panel1->height());
        QTRY_COMPARE(P(m).Panel1->height(), 240);
        P(m).H1->trigger();
        QTRY_COMPARE(P(m).Panel1->height(), 30);
        QCOMPARE(P(m).Splitter1->sizes().value(0), 300);
        QTest::keyClick(&m, Qt::Key_F1);
        QTRY_COMPARE(P(m).Splitter1->sizes().value(0), 90);

        P(m).Splitter1->setSizes({150, 1000});
        // This leaves Panel1 about 40 high. With so little room, H1 brings the enlarged pane back
        // to 90 instead of opening it to 300.
        m.resize(m.width(), m.height() - (P(m).Panel1->height() - 40));
        QTRY_VERIFY(P(m).Panel1->height() < 50);
        P(m).H1->trigger();
        QCOMPARE(P(m).Splitter1->sizes().value(0), 90);
    }

    void reloadTimerAndButtons() {
        PageServer server;
        Window w("", false, QString(), server.Url("/home"));
        TF_Main& m = *w.main;
        // The short interval, in milliseconds, is set before the window is shown so that it
        // already holds for the first download.
        m.SetReloadInterval(300);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        QApplication::setActiveWindow(&m);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests >= 1, 20000);
        // Back shows its greyed picture once the control reports that going back is impossible.
        QTRY_COMPARE_WITH_TIMEOUT(ImageIndex(m, 1), 1, 20000);
        // The second button starts with picture 3 and must show 2 at the end of the test, just as
        // Back goes from 1 to 0.
        QCOMPARE(ImageIndex(m, 2), 3);

        // After the download the timer reloads the page that is shown.
        int seen = server.requests;
        QTRY_VERIFY_WITH_TIMEOUT(server.requests > seen, 20000);

        // No reload while a download is under way.
        server.holding = true;
        // A held request means a reload has started and is still unanswered. During that time the
        // timer is stopped and its interval is 0; releasing the request must bring back both the
        // timer and the 300.
        QTRY_VERIFY_WITH_TIMEOUT(!server.held.isEmpty(), 20000);
        QVERIFY(!P(m).Timer1->isActive());
        QCOMPARE(P(m).Timer1->interval(), 0);
        seen = server.requests;
        server.Release();
        QTRY_VERIFY_WITH_TIMEOUT(P(m).Timer1->isActive(), 20000);
        QCOMPARE(P(m).Timer1->interval(), 300);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests > seen, 20000);

        // Nor while the pane has the focus.
        QTRY_VERIFY_WITH_TIMEOUT(P(m).Timer1->isActive(), 20000);
        // The timer was seen running just before, so its stop can be put down to the focus change.
        P(m).CppWebBrowser1->View()->setFocus();
        QTRY_VERIFY(!P(m).Timer1->isActive());
        P(m).Memo1->setFocus();
        QTRY_VERIFY(P(m).Timer1->isActive());

        // A link followed: Back turns coloured; Home goes back to the home page.
        P(m).CppWebBrowser1->Navigate(server.Url("/other"));
        QTRY_COMPARE_WITH_TIMEOUT(ImageIndex(m, 1), 0, 20000);
        P(m).ToolButton1->click();
        QTRY_COMPARE_WITH_TIMEOUT(ImageIndex(m, 2), 2, 20000);
    }
};

// The class has Q_OBJECT inside a .cpp, so the moc output has to be included here, after the class
// definition; without it the meta-object code would be missing at link time.
KORVANE_SHELL_TEST_MAIN(EditingTest)
#include "EditingTest.moc"
