// The code editor: plain text in the chosen font and colour, the change notice, undo, the
// keys that behave as in a plain text edit, and its Japanese right-click menu.
#include <QAccessible>
#include <QClipboard>
#include <functional>
#include <memory>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include "shell/app/Application.h"
#include "shell/editor/CodeEditor.h"
#include "shell/text/QtText.h"
#include "core/text/Cp932.h"
#include "support/MenuCaptions.h"

using namespace korvane;
using korvane::test::Captions;

namespace {

QString Text(const CodeEditor& edit) {
    return QString::fromUtf8(edit.Utf8().data(), static_cast<qsizetype>(edit.Utf8().size()));
}

}  // namespace

class CodeEditorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutes(); }

    // Every change is told, a page set by the program included; undo never goes back past a set page.
    void changesAndUndo() {
        CodeEditor edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QSignalSpy changed(&edit, &CodeEditor::Changed);
        const std::string page = Sjis("<td>表</td>\r\n<td>x</td>\r\n");
        edit.SetPage(page);
        QVERIFY(changed.count() > 0);
        QVERIFY(!edit.IsEmpty());
        int line = -1, index = -1;
        edit.getCursorPosition(&line, &index);
        QCOMPARE(line, 0);
        QCOMPARE(index, 0);
        edit.undo();
        QCOMPARE(edit.Page(), page);  // nothing to undo after a new page

        edit.setFocus();
        edit.selectAll(true);
        changed.clear();
        QTest::keyClick(&edit, Qt::Key_Z);
        QCOMPARE(edit.Page(), std::string("z"));
        QVERIFY(changed.count() > 0);
        changed.clear();
        QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(changed.count() > 0);
        QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit.Page(), page);

        changed.clear();
        edit.selectAll(true);
        edit.removeSelectedText();
        QVERIFY(edit.IsEmpty());
        QVERIFY(changed.count() > 0);
        changed.clear();
        edit.removeSelectedText();  // nothing selected: nothing happens
        QCOMPARE(changed.count(), 0);
    }

    // The text takes the widget's font (a Japanese family name, pixels or points, the styles)
    // and the chosen colour, and no colouring of its own; tab stops are eight average widths.
    void fontColourAndTabStops() {
        CodeEditor edit;
        QFont font = ProgramFont("ＭＳ ゴシック");
        edit.setFont(font);
        edit.SetPage("a\tb");
        const QFontMetricsF metrics(font);
        QVERIFY(std::abs(edit.TabStopWidth() - 8 * metrics.averageCharWidth()) <= metrics.horizontalAdvance(' '));

        font.setPointSize(14);
        font.setBold(true);
        font.setItalic(true);
        font.setUnderline(true);
        edit.setFont(font);
        edit.SetTextColour(QColor(0xFF, 0, 0));
        char family[256] = {};
        edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, static_cast<void*>(family));
        QCOMPARE(QString::fromUtf8(family), Ui("ＭＳ ゴシック"));
        QCOMPARE(edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0UL), 14L);
        // Qt's weight, passed as Scintilla's Qt port takes it: negated.
        QCOMPARE(edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETWEIGHT, 0UL), -static_cast<long>(QFont::Bold));
        QVERIFY(edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, 0UL));
        QVERIFY(edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETUNDERLINE, 0UL));
        QCOMPARE(edit.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 0UL), 0xFFL);  // Scintilla's BGR
        QCOMPARE(edit.TextColour(), QColor(0xFF, 0, 0));
        QVERIFY(edit.TabStopWidth() > 0);
        for (int margin = 0; margin < edit.SendScintilla(QsciScintillaBase::SCI_GETMARGINS); ++margin)
            QCOMPARE(edit.marginWidth(margin), 0);

        // Strike-out covers the text, typed text included.
        font.setStrikeOut(true);
        edit.setFont(font);
        edit.setCursorPosition(0, 1);
        edit.insert("yy");
        edit.SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, static_cast<long>(QsciScintillaBase::INDIC_CONTAINER));
        const long length = edit.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        for (long position = 0; position < length; ++position)
            QVERIFY(edit.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, static_cast<unsigned long>(QsciScintillaBase::INDIC_CONTAINER), position));
    }

    // Keys that only Scintilla binds do nothing; Tab types over a selection; Home goes to the line's start.
    void keysAsInAPlainEdit() {
        struct Case {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            std::string after;
        };
        const Case cases[] = {
            {"ctrl+l (line cut)", Qt::Key_L, Qt::ControlModifier, "\tab\r\ncd"},
            {"ctrl+d (duplicate)", Qt::Key_D, Qt::ControlModifier, "\tab\r\ncd"},
            {"ctrl+t (transpose)", Qt::Key_T, Qt::ControlModifier, "\tab\r\ncd"},
            {"ctrl+u (lower case)", Qt::Key_U, Qt::ControlModifier, "\tab\r\ncd"},
            {"tab over the selection", Qt::Key_Tab, Qt::NoModifier, "\t"},
        };
        for (const Case& c : cases) {
            CodeEditor edit;
            edit.show();
            QVERIFY(QTest::qWaitForWindowExposed(&edit));
            edit.setFocus();
            edit.SetPage("\tab\r\ncd");
            edit.selectAll(true);
            QTest::keyClick(&edit, c.key, c.modifiers);
            QVERIFY2(edit.Page() == c.after, c.name);
        }
        CodeEditor edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        edit.SetPage("\tab");
        edit.setCursorPosition(0, 3);
        QTest::keyClick(&edit, Qt::Key_Home);
        QTest::keyClick(&edit, Qt::Key_X);
        QCOMPARE(edit.Page(), std::string("x\tab"));
    }

    // A character read from a second code shows with an invisible mark after it: the caret and
    // the deleting keys take the two as one, so the page keeps the code the user did not touch.
    void secondCodeCharacterIsOneForTheKeys() {
        using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
        const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier;
        struct Case {
            const char* name;
            Keys keys;
            std::string after;
        };
        const std::string page = "\xED\x40\xEE\xE0";  // two NEC-selected kanji, each with its mark
        const Case cases[] = {
            {"right, type", {{Qt::Key_Right, none}, {Qt::Key_X, none}}, "\xED\x40x\xEE\xE0"},
            {"end, left, type", {{Qt::Key_End, none}, {Qt::Key_Left, none}, {Qt::Key_X, none}}, "\xED\x40x\xEE\xE0"},
            {"shift+right, type", {{Qt::Key_Right, shift}, {Qt::Key_X, none}}, "x\xEE\xE0"},
            {"end, shift+left, type", {{Qt::Key_End, none}, {Qt::Key_Left, shift}, {Qt::Key_X, none}}, "\xED\x40x"},
            {"end, backspace", {{Qt::Key_End, none}, {Qt::Key_Backspace, none}}, "\xED\x40"},
            {"end, backspace, undo", {{Qt::Key_End, none}, {Qt::Key_Backspace, none}, {Qt::Key_Z, Qt::ControlModifier}}, page},
            {"delete", {{Qt::Key_Delete, none}}, "\xEE\xE0"},
        };
        for (const Case& c : cases) {
            CodeEditor edit;
            edit.show();
            QVERIFY(QTest::qWaitForWindowExposed(&edit));
            edit.setFocus();
            edit.SetPage(page);
            for (const auto& [key, modifiers] : c.keys) QTest::keyClick(&edit, key, modifiers);
            QVERIFY2(edit.Page() == c.after, c.name);
        }
        // A caret put between a character and its mark, as a click may put it, steps past the mark.
        CodeEditor edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        edit.SetPage(page);
        edit.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 3UL);
        QTRY_COMPARE(edit.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 6L);
        QTest::keyClick(&edit, Qt::Key_X);
        QCOMPARE(edit.Page(), std::string("\xED\x40x\xEE\xE0"));
    }

    // A right click shows the program's own menu, in Japanese and worded as the window's Edit
    // menu; each item is enabled only when it can act, and acts on the code.
    void rightClickMenuIsJapaneseAndEveryItemActs() {
        CodeEditor edit;
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.SetPage(Sjis("ab表c"));
        QApplication::clipboard()->clear();

        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 10), edit.viewport()->mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(edit.viewport(), &click);
        QMenu* shown = nullptr;
        QTRY_VERIFY((shown = edit.findChild<QMenu*>(QStringLiteral("EditorContextMenu"))) && shown->isVisible());
        QCOMPARE(Captions(*shown), QStringList({Ui("元に戻す(&U)"), Ui("やり直し(&R)"), Ui("切り取り(&T)"), Ui("コピー(&C)"),
                                                Ui("貼り付け(&P)"), Ui("削除(&L)"), Ui("全て選択(&A)")}));
        shown->close();

        // Which items can act, as the editor and the clipboard stand; then what each one does.
        struct Step {
            const char* name;
            std::function<void()> before;  // selection and clipboard before the menu is made
            QStringList enabled;
            const char* item;               // the item chosen
            const char* text;               // the text after it
            const char* clipboard;          // the clipboard's text after it, if it changes
        };
        const Step steps[] = {
            {"nothing selected, clipboard empty", [&] { edit.setCursorPosition(0, 1); }, {"SelectAll"}, "SelectAll",
             "ab表c", nullptr},
            {"a selection copies", [&] { edit.setSelection(0, 1, 0, 3); }, {"Cut", "Copy", "Delete", "SelectAll"},
             "Copy", "ab表c", "b表"},
            {"cut", [&] { edit.setSelection(0, 1, 0, 3); }, {"Cut", "Copy", "Paste", "Delete", "SelectAll"}, "Cut",
             "ac", "b表"},
            {"undo", [] {}, {"Undo", "Paste", "SelectAll"}, "Undo", "ab表c", nullptr},
            {"redo", [] {}, {"Redo", "Paste", "SelectAll"}, "Redo", "ac", nullptr},
            {"paste at the caret", [&] { edit.setCursorPosition(0, 2); }, {"Undo", "Paste", "SelectAll"}, "Paste",
             "acb表", nullptr},
            {"delete", [&] { edit.setSelection(0, 0, 0, 1); }, {"Undo", "Cut", "Copy", "Paste", "Delete", "SelectAll"},
             "Delete", "cb表", nullptr},
        };
        for (const Step& step : steps) {
            step.before();
            std::unique_ptr<QMenu> menu(edit.CreateContextMenu());
            QStringList enabled;
            Captions(*menu, &enabled);
            QVERIFY2(enabled == step.enabled, qPrintable(QString::fromLatin1(step.name) + QStringLiteral(": ") + enabled.join(',')));
            auto* item = menu->findChild<QAction*>(QString::fromLatin1(step.item));
            QVERIFY2(item, step.name);
            item->trigger();
            QVERIFY2(Text(edit) == Ui(step.text), qPrintable(QString::fromLatin1(step.name) + QStringLiteral(": ") + Text(edit)));
            if (step.clipboard) QTRY_COMPARE(QApplication::clipboard()->text(), Ui(step.clipboard));
        }
        // Select all selects the whole text.
        QCOMPARE(edit.selectedText(), QString());
        std::unique_ptr<QMenu> menu(edit.CreateContextMenu());
        menu->findChild<QAction*>(QStringLiteral("SelectAll"))->trigger();
        QCOMPARE(edit.selectedText(), Ui("cb表"));

        // A read-only view offers nothing that would change it.
        edit.setReadOnly(true);
        menu.reset(edit.CreateContextMenu());
        QStringList enabled;
        Captions(*menu, &enabled);
        QCOMPARE(enabled, QStringList({"Copy", "SelectAll"}));
    }

    // What Copy, Cut and every selection hand out is the text as it was then: another program
    // reads it as UTF-8, a paste into a code view gives the page's bytes back (second codes and
    // bytes that are no character included), and a later edit does not reach it.
    void clipboardAndSelectionKeepTheText() {
        const std::string page = Sjis("<td>表</td>\r\n") + "\xED\x40\x80\xFF" + "x\r\n";
        CodeEditor edit, other;
        for (CodeEditor* e : {&edit, &other}) {
            e->show();
            QVERIFY(QTest::qWaitForWindowExposed(e));
        }
        edit.SetPage(page);
        const QString text = Text(edit);
        struct Case {
            const char* name;
            QClipboard::Mode mode;
            std::function<void()> act;
        };
        const Case cases[] = {
            {"copy", QClipboard::Clipboard, [&] { edit.selectAll(true); edit.copy(); }},
            {"cut", QClipboard::Clipboard, [&] { edit.selectAll(true); edit.cut(); }},
        };
        for (const Case& c : cases) {
            edit.SetPage(page);
            QApplication::clipboard()->clear();
            c.act();
            QTRY_VERIFY2(QApplication::clipboard()->text(c.mode) == text, c.name);
            QVERIFY2(QApplication::clipboard()->mimeData(c.mode)->data(QStringLiteral("text/plain")) == text.toUtf8(), c.name);
            other.SetPage({});
            other.paste();
            QVERIFY2(other.Page() == page, c.name);
            // Typing over the text leaves what was handed out as it was.
            edit.setFocus();
            edit.selectAll(true);
            QTest::keyClick(&edit, Qt::Key_Z);
            QVERIFY2(QApplication::clipboard()->text(c.mode) == text, c.name);
        }
        // Under X11 every selection is offered to other programs as it is made, and stays as it
        // was made when the text changes or the view goes before anyone has read it.
        if (QApplication::clipboard()->supportsSelection()) {
            const std::string second = Sjis("二\r\n") + "\x80y";
            edit.SetPage(second);
            const QString secondText = Text(edit);
            edit.setFocus();
            edit.selectAll(true);
            QTest::keyClick(&edit, Qt::Key_Z);
            QTRY_COMPARE(QApplication::clipboard()->text(QClipboard::Selection), secondText);
            {
                CodeEditor gone;
                gone.SetPage(page);
                gone.selectAll(true);
            }
            QTRY_COMPARE(QApplication::clipboard()->text(QClipboard::Selection), text);
        }
    }

    // With no assistive tool listening the code view's accessible object is a plain one (the
    // full one counts the text up to the caret on every caret move); switched on, even after the
    // view was built and shown, it offers its text and caret, and switched off it is plain again.
    void assistiveToolsReadTheTextOnceSwitchedOn() {
        QVERIFY(!QAccessible::isActive());
        CodeEditor edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.SetPage(Sjis("ab表c\r\nd"));
        QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(plain && !plain->textInterface());
        {
            struct SwitchedOn {
                SwitchedOn() { QAccessible::setActive(true); }
                ~SwitchedOn() { QAccessible::setActive(false); }
            } on;
            QAccessibleInterface* full = QAccessible::queryAccessibleInterface(&edit);
            QVERIFY(full && full->textInterface());
            QAccessibleTextInterface* text = full->textInterface();
            QCOMPARE(text->text(0, text->characterCount()), Ui("ab表c\nd"));
            edit.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 6UL);  // after c
            QTRY_COMPARE(text->cursorPosition(), 4);
        }
        plain = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(plain && !plain->textInterface());
    }
};

QTEST_MAIN(CodeEditorTest)
#include "CodeEditorTest.moc"
