// The format settings dialog: showing, ending, the size fields' filters and checks, the alignment box and colours.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>

#include "shell/text/QtText.h"
#include "shell/format/U_property.h"

using namespace korvane;

namespace {

// One message box as the tests saw it, noted just before it was closed. The tests compare these
// records after the event, since no box is still open by the time a check runs.
struct Message {
    QString title;
    QString text;
    int buttons = 0;
    QString focusWhenShown;  // objectName of the dialog's focus field while the message was up
};

// These strings are built during static initialisation, before QTEST_MAIN creates the application
// object, so Ui has to work without one. The tests compare them with the box text character by
// character, including the line break in kSizeEmpty.
const QString kBorderSizeRange = Ui("枠線のサイズは0から30です。");
const QString kSizeRange = Ui("サイズは0から30です。");
const QString kSizeEmpty = Ui("空白です。\n枠線のサイズは0から30を入力してください。");

}  // namespace

// Qt Test runs the private slots as tests and calls init and cleanup around each one, and again
// for each data row. A typical test passes a lambda to Run, which drives the controls from inside
// the dialog's modal loop, then checks the return value, the stored Format() and the recorded
// messages once the dialog has ended. OK (Button4) ends a showing with 1 and Cancel (Button9) with
// 99. Message boxes and colour pickers also block, so their answers are queued before the action
// that opens them.
class PropertyDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TF_Property> m_dialog;
    // Filled by AnswerMessage for expected boxes and by the stray-box timer for the rest. An empty
    // list at the end of a test therefore means that no box was recorded at all.
    QList<Message> m_messages;
    // The colour the dialog handed to the picker at each call, in call order, cancelled calls
    // included.
    QList<QColor> m_pickerStarts;
    std::deque<std::optional<QColor>> m_picks;  // what the picker answers, in turn
    QTimer m_strayBoxes;  // closes a message box that no test step expected, so a fault fails instead of hanging

    // Looks a control up by its object name. A wrong name aborts the whole test program through
    // qFatal, so callers can use the result without a null check. The default type QWidget suits
    // tests that loop over controls of mixed kinds.
    template <typename W = QWidget>
    W* Child(const char* name) {
        W* w = m_dialog->findChild<W*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
    // Asks the application rather than the dialog, so the answer is empty while no widget of this
    // program has the keyboard focus.
    QString FocusName() const {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName() : QString();
    }

    // Shows the dialog modally, runs `steps` once it is active, then presses `closer` if it is
    // still open; returns the dialog's result.
    int Run(const std::function<void()>& steps, const char* closer = "Button9") {
        // ShowModal blocks, so the steps have to be queued first; the zero timer then fires inside
        // the modal loop. The lambda holds its own copy of steps. A failing QCOMPARE inside steps
        // returns from that lambda alone, so the code below still closes the dialog and the test
        // function carries on after Run.
        QTimer::singleShot(0, this, [this, steps, closer] {
            if (QTest::qWaitForWindowActive(m_dialog.get())) steps();
            else qWarning("the dialog did not become active");
            // The steps may have ended the dialog themselves, for example by pressing Return on
            // OK, and then this press is skipped. Using click() leaves the focus where it was, so
            // pressing a button this way does not count as leaving a field.
            if (m_dialog->isVisible()) Child<QPushButton>(closer)->click();
        });
        return m_dialog->ShowModal();
    }

    // Queues the answer to a message box that the next action may open: records it and presses OK.
    void AnswerMessage() {
        // Must be called before the action, because the action does not return while its box is
        // open. The timer waits for the next turn of an event loop, which is the box's own loop if
        // one opens.
        QTimer::singleShot(0, this, [this] {
            // The settings dialog is modal too, so the cast is what tells a message box from it.
            // When several answers are queued, the first to run closes the box and the later ones
            // find none and return.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;  // the action opened none
            // The message box has the application's focus at this moment, so the dialog is asked
            // for the field it remembers as its own focus widget.
            QWidget* field = m_dialog->focusWidget();
            m_messages.append({box->windowTitle(), box->text(), static_cast<int>(box->buttons().size()),
                               field ? field->objectName() : QString()});
            box->button(QMessageBox::Ok)->click();
        });
    }

    // Replaces the field's text by typing, as the user would after selecting it all.
    void Retype(QLineEdit* edit, const QString& keys) {
        // Typing key by key sends the text through the field's key filter and range check, which
        // setText would not imitate. Backspace leaves the field empty for a moment, so a size
        // field needs at least one digit in keys or the next change of focus raises the
        // empty-field message.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, keys);
    }

    // Compares the controls with TableFormat::Defaults() and has to run inside a showing, before
    // any step moves the focus. A failed check leaves this helper only; the caller's next step
    // still runs.
    void CheckDefaultsShown() {
        const TableFormat d = TableFormat::Defaults();
        QCOMPARE(Edit("Edit1")->text(), ToQString(d.PageBgColor));
        QCOMPARE(Edit("Edit2")->text(), ToQString(d.BorderSize));
        QCOMPARE(Edit("Edit4")->text(), ToQString(d.LightBorderColor));
        QCOMPARE(Edit("Edit5")->text(), ToQString(d.DarkBorderColor));
        QCOMPARE(Edit("Edit6")->text(), ToQString(d.TableBgColor));
        // The list order is right, left, centre: index 0 is stored as TableAlignment::Right, index
        // 1 carries the text for left, and the default is the third item.
        QCOMPARE(Child<QComboBox>("ComboBox1")->currentIndex(), 2);
        QCOMPARE(Child<QComboBox>("ComboBox1")->currentText(), Ui("中央"));
        QCOMPARE(Edit("Edit7")->text(), ToQString(d.CellPadding));
        QCOMPARE(Edit("Edit8")->text(), ToQString(d.CellSpacing));
        QCOMPARE(Child<QCheckBox>("CheckBox1")->isChecked(), false);
        // All four default samples are light enough for black text.
        const std::pair<const char*, QColor> samples[] = {
            {"Edit1", QColor(0xF6, 0xF6, 0xF6)}, {"Edit4", QColor(0xDD, 0xDD, 0xDD)},
            {"Edit5", QColor(0x80, 0x80, 0x80)}, {"Edit6", QColor(0xFF, 0xFF, 0xFF)}};
        for (const auto& [name, background] : samples) {
            QCOMPARE(Edit(name)->palette().color(QPalette::Base), background);
            QCOMPARE(Edit(name)->palette().color(QPalette::Text), QColor(Qt::black));
        }
        // PendingResult stays 0 for as long as no button has ended the dialog; other tests read it
        // to show that a key press did not count as OK or Cancel.
        QCOMPARE(m_dialog->PendingResult, 0);
        QCOMPARE(FocusName(), QStringLiteral("Button4"));
    }

    // Sets every control away from its default.
    void ChangeEverything() {
        // The picks are used up in the order of the buttons below: Button2 fills Edit1, Button5
        // Edit4, Button6 Edit5 and Button7 Edit6. Changing either order changes which colour lands
        // in which field.
        m_picks = {QColor(0x12, 0x34, 0x56), QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)};
        for (const char* button : {"Button2", "Button5", "Button6", "Button7"}) Child<QPushButton>(button)->click();
        Retype(Edit("Edit2"), QStringLiteral("7"));
        Retype(Edit("Edit7"), QStringLiteral("8"));
        Retype(Edit("Edit8"), QStringLiteral("9"));
        Child<QComboBox>("ComboBox1")->setCurrentIndex(0);
        Child<QCheckBox>("CheckBox1")->setChecked(true);
    }

private slots:
    void initTestCase() {
        // Runs through the whole test program. A box that stays open for up to two seconds without
        // an answer is closed here, which lets the blocked step return.
        m_strayBoxes.setInterval(2000);
        connect(&m_strayBoxes, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The extra entry makes the checks on an empty list or on exactly one message
                // fail, and its prefix shows the text of the box in the failure output.
                m_messages.append({box->windowTitle(), QStringLiteral("unexpected: ") + box->text(), 0, QString()});
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_strayBoxes.start();
        // Lets the two Japanese font families resolve to IPA fonts on a machine that lacks them.
        // font().family() still returns the name that was asked for, which is what formAndTabOrder
        // compares.
        QFont::insertSubstitution(Ui("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
        QFont::insertSubstitution(Ui("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    }

    // Each test starts from a dialog as the program creates it at start-up.
    void init() {
        m_dialog = std::make_unique<TF_Property>();
        // Replaces the picker with a scripted one, so no colour window opens. Each call notes the
        // start colour and takes the next entry of m_picks; an entry of nullopt, or an empty
        // queue, stands for a cancelled picker.
        m_dialog->PickColor = [this](const QColor& initial) -> std::optional<QColor> {
            m_pickerStarts.append(initial);
            if (m_picks.empty()) return std::nullopt;
            std::optional<QColor> pick = m_picks.front();
            m_picks.pop_front();
            return pick;
        };
        m_messages.clear();
        m_pickerStarts.clear();
        m_picks.clear();
    }
    void cleanup() { m_dialog.reset(); }

    void formAndTabOrder() {
        QCOMPARE(m_dialog->windowTitle(), Ui("書式設定"));
        QCOMPARE(m_dialog->minimumSize(), QSize(351, 253));
        QCOMPARE(m_dialog->maximumSize(), QSize(351, 253));
        QCOMPARE(m_dialog->font().family(), Ui("ＭＳ Ｐゴシック"));
        QCOMPARE(Edit("Edit1")->font().family(), Ui("ＭＳ ゴシック"));
        QCOMPARE(Edit("Edit1")->font().pixelSize(), 12);
        QCOMPARE(Edit("Edit2")->font().family(), Ui("ＭＳ Ｐゴシック"));
        for (const char* name : {"Button1", "Button3"}) {
            QVERIFY(!Child<QPushButton>(name)->isEnabled());
            QVERIFY(Child<QPushButton>(name)->isHidden());
        }
        for (const char* name : {"Button4", "Button9"}) {
            // In a QDialog, Enter in a field presses the default button. Neither button may take
            // that role, since Enter has to move on through the fields as enterMovesOnLikeTab
            // checks.
            QVERIFY(!Child<QPushButton>(name)->isDefault());
            QVERIFY(!Child<QPushButton>(name)->autoDefault());
        }
        QStringList visited;
        Run([&] {
            Edit("Edit1")->setFocus();
            // Fifteen stops and one more step: the sixteenth name is Edit1 again, which shows that
            // the order wraps round. Every size field holds its default here, so leaving it raises
            // no message.
            for (int i = 0; i < 16; ++i) {
                visited << FocusName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
        });
        QCOMPARE(visited, (QStringList{"Edit1", "Button2", "Edit2", "Edit4", "Button5", "Edit5", "Button6", "Edit6",
                                       "Button7", "ComboBox1", "Edit7", "Edit8", "CheckBox1", "Button4", "Button9",
                                       "Edit1"}));
        QVERIFY(m_messages.isEmpty());
    }

    // Enter in a field moves on as Tab does (the combo box's case is in alignmentBox).
    void enterMovesOnLikeTab() {
        const std::pair<const char*, const char*> moves[] = {{"Edit1", "Button2"}, {"Edit2", "Edit4"}, {"Edit4", "Button5"},
                                                             {"Edit5", "Button6"}, {"Edit6", "Button7"}, {"Edit7", "Edit8"},
                                                             {"Edit8", "CheckBox1"}, {"CheckBox1", "Button4"}};
        Run([&] {
            for (const auto& [from, to] : moves) {
                Child(from)->setFocus();
                QTest::keyClick(Child(from), Qt::Key_Return);
                QCOMPARE(FocusName(), QString::fromLatin1(to));
            }
            // Return on the check box moved the focus to OK without ticking the box, and arriving
            // at OK did not press it.
            QCOMPARE(Child<QCheckBox>("CheckBox1")->isChecked(), false);
            QCOMPARE(m_dialog->PendingResult, 0);
        });
        QVERIFY(m_messages.isEmpty());
    }

    // The first showing starts from the defaults; OK stores the changes; the next showing shows
    // the defaults again whatever OK stored.
    void everyShowingStartsFromDefaults() {
        int result = Run([&] {
            CheckDefaultsShown();
            ChangeEverything();
        }, "Button4");
        QCOMPARE(result, 1);
        QCOMPARE(m_dialog->Format().PageBgColor, "#123456");
        QCOMPARE(m_dialog->Format().BorderSize, "7");
        QCOMPARE(m_dialog->Format().LightBorderColor, "#FF0000");
        QCOMPARE(m_dialog->Format().DarkBorderColor, "#00FF00");
        QCOMPARE(m_dialog->Format().TableBgColor, "#0000FF");
        QCOMPARE(m_dialog->Format().TableAlign, TableAlignment::Right);
        QCOMPARE(m_dialog->Format().CellPadding, "8");
        QCOMPARE(m_dialog->Format().CellSpacing, "9");
        QCOMPARE(m_dialog->Format().CollapseBorders, true);

        // The second showing follows an OK that stored other values, and both the controls and,
        // after this OK, the stored format are back at the defaults.
        result = Run([&] { CheckDefaultsShown(); }, "Button4");
        QCOMPARE(result, 1);
        QVERIFY((m_dialog->Format() == TableFormat::Defaults()));
    }

    void okAtOnceStoresDefaults_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void okAtOnceStoresDefaults() {
        QFETCH(int, key);
        // Run would close with Cancel and give 99, so a result of 1 proves that the key itself
        // pressed OK, which has the focus when the dialog opens.
        const int result = Run([&] {
            QCOMPARE(FocusName(), QStringLiteral("Button4"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        QCOMPARE(result, 1);
        QVERIFY((m_dialog->Format() == TableFormat::Defaults()));
    }

    void cancelAfterChangesKeepsDefaults() {
        QCOMPARE(Run([&] { ChangeEverything(); }, "Button4"), 1);
        // The first OK stored the changed values, yet after this Cancel Format() equals the
        // defaults. Showing the dialog resets the stored format as well as the controls; Cancel
        // does not bring back what the earlier OK stored.
        QCOMPARE(Run([&] { ChangeEverything(); }, "Button9"), 99);
        QVERIFY((m_dialog->Format() == TableFormat::Defaults()));
    }

    void enterOnAFocusedButtonPressesIt() {
        // OK is the fallback here on purpose: if Return did not press Cancel, the result would be
        // 1 instead of 99.
        const int result = Run([&] {
            Child<QPushButton>("Button9")->setFocus();
            QTest::keyClick(Child<QPushButton>("Button9"), Qt::Key_Return);
        }, "Button4");
        QCOMPARE(result, 99);
        m_picks = {QColor(Qt::red)};
        Run([&] {
            Child<QPushButton>("Button2")->setFocus();
            QTest::keyClick(Child<QPushButton>("Button2"), Qt::Key_Return);
            QCOMPARE(Edit("Edit1")->text(), QStringLiteral("#FF0000"));
            // Return on a colour button opens the picker, and the focus stays on that button
            // instead of moving to the next control.
            QCOMPARE(FocusName(), QStringLiteral("Button2"));
        });
    }

    // Only OK and Cancel end the dialog; the title bar, Alt+F4 and Esc leave it open and unchanged.
    void onlyOkOrCancelEndIt() {
        const int result = Run([&] {
            // A changed value that must survive all the attempts to close below, and is then
            // stored by OK.
            Retype(Edit("Edit2"), QStringLiteral("5"));
            // windowHandle() is available because the dialog is on screen. This request comes in
            // through the window, while close() below goes straight to the widget; both must be
            // refused.
            m_dialog->windowHandle()->close();  // the window system's close: title bar button, Alt+F4, system menu
            QVERIFY(m_dialog->isVisible());
            m_dialog->close();
            QVERIFY(m_dialog->isVisible());
            QTest::keyClick(m_dialog.get(), Qt::Key_F4, Qt::AltModifier);
            QVERIFY(m_dialog->isVisible());
            // Line edits, the combo box and buttons can each treat Esc in their own way, so one of
            // each kind is tried, with both a size field and a colour field. The field name is
            // printed if the dialog closes.
            for (const char* field : {"Button4", "Edit2", "Edit1", "ComboBox1"}) {
                Child(field)->setFocus();
                QTest::keyClick(Child(field), Qt::Key_Escape);
                QVERIFY2(m_dialog->isVisible(), field);
            }
            QCOMPARE(m_dialog->PendingResult, 0);
            QCOMPARE(Edit("Edit2")->text(), QStringLiteral("5"));
        }, "Button4");
        QCOMPARE(result, 1);
        QCOMPARE(m_dialog->Format().BorderSize, "5");
        QVERIFY(m_messages.isEmpty());
    }

    // Only digits and Backspace get into a size field, however they are typed.
    void sizeFieldsTakeDigitsOnly() {
        // A digit on the clipboard makes a working Ctrl+V visible: it would pass the digit filter
        // and turn the default "1" into "17".
        QGuiApplication::clipboard()->setText(QStringLiteral("7"));
        Run([&] {
            for (const char* name : {"Edit2", "Edit7", "Edit8"}) {
                QLineEdit* edit = Edit(name);
                edit->setFocus();
                // Puts the cursor behind the default "1" with nothing selected, so that a typed
                // character is added and does not replace it.
                edit->end(false);
                for (char c : {'a', 'Z', '-', '+', ' ', '.', '#'}) QTest::keyClick(edit, c);
                for (Qt::Key k : {Qt::Key_V, Qt::Key_C, Qt::Key_X, Qt::Key_A, Qt::Key_Z})
                    QTest::keyClick(edit, k, Qt::ControlModifier);
                QCOMPARE(edit->text(), QStringLiteral("1"));
                // Getting "12" also shows that Ctrl+A selected nothing; with the "1" selected,
                // this key would have left just "2".
                QTest::keyClick(edit, '2');
                QCOMPARE(edit->text(), QStringLiteral("12"));
                QTest::keyClick(edit, Qt::Key_Backspace);
                QCOMPARE(edit->text(), QStringLiteral("1"));
                // Shows that Delete works: it removes the "1", and the typed "0" stands alone. Had
                // Delete been filtered out, the text would be "01". The field also ends up filled,
                // so moving on to the next one raises no message.
                QTest::keyClick(edit, Qt::Key_Home);
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, QStringLiteral("0"));
                QCOMPARE(edit->text(), QStringLiteral("0"));
                QCOMPARE(FocusName(), QString::fromLatin1(name));
            }
        });
        QVERIFY(m_messages.isEmpty());
    }

    // An empty message means that no box may appear. The check goes by the number and not the
    // length: "0031" counts as 31 and is put back to "1", while "030" counts as 30 and keeps its
    // zero.
    void rangeCheck_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("border 31") << "Edit2" << "31" << kBorderSizeRange << "1";
        QTest::newRow("padding 31") << "Edit7" << "31" << kSizeRange << "1";
        QTest::newRow("spacing 31") << "Edit8" << "31" << kSizeRange << "1";
        QTest::newRow("border 0031") << "Edit2" << "0031" << kBorderSizeRange << "1";
        QTest::newRow("border 30") << "Edit2" << "30" << QString() << "30";
        QTest::newRow("border 030") << "Edit2" << "030" << QString() << "030";
        QTest::newRow("border 0") << "Edit2" << "0" << QString() << "0";
        QTest::newRow("border 00") << "Edit2" << "00" << QString() << "00";
        QTest::newRow("spacing 05") << "Edit8" << "05" << QString() << "05";
    }
    void rangeCheck() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, text);
        Run([&] {
            QLineEdit* edit = Edit(field.toLatin1().constData());
            edit->setFocus();
            edit->clear();
            // The check runs on each key, so "31" passes at "3" and raises the message at the
            // second digit. An answer is queued before every digit because any of them could open
            // the box.
            for (QChar c : typed) {
                AnswerMessage();
                QTest::keyClick(edit, c.toLatin1());
            }
            QCOMPARE(edit->text(), text);
        });
        if (message.isEmpty()) {
            QVERIFY(m_messages.isEmpty());
        } else {
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages[0].title, QStringLiteral("korvane"));
            QCOMPARE(m_messages[0].text, message);
            QCOMPARE(m_messages[0].buttons, 1);
        }
    }

    void upDownStepsWithinRange() {
        Run([&] {
            struct Case { const char* field; const char* upDown; const char* start; const char* arrow; const char* text; };
            // Steps stop at 30 and at 0 without a message. The arrows work on the number, so "05"
            // becomes "6" or "4" and loses its leading zero.
            const Case cases[] = {
                {"Edit2", "UpDown1", "29", "Up", "30"}, {"Edit2", "UpDown1", "30", "Up", "30"},
                {"Edit7", "UpDown2", "05", "Up", "6"},  {"Edit7", "UpDown2", "05", "Down", "4"},
                {"Edit8", "UpDown3", "0", "Down", "0"}, {"Edit8", "UpDown3", "1", "Down", "0"},
            };
            // Gives the focus a known place outside the size fields, so the check after the loop
            // can tell whether a click on an arrow moved it.
            Child<QPushButton>("Button4")->setFocus();
            for (const Case& c : cases) {
                Edit(c.field)->setText(QString::fromLatin1(c.start));
                auto* arrow = Child(c.upDown)->findChild<QToolButton*>(QString::fromLatin1(c.arrow));
                QVERIFY(arrow);
                QTest::mouseClick(arrow, Qt::LeftButton);
                QCOMPARE(Edit(c.field)->text(), QString::fromLatin1(c.text));
            }
            QCOMPARE(FocusName(), QStringLiteral("Button4"));  // the arrows take no focus
            // The arrow keys in the field step it too.
            Edit("Edit2")->setFocus();
            Edit("Edit2")->setText(QStringLiteral("3"));
            QTest::keyClick(Edit("Edit2"), Qt::Key_Up);
            QCOMPARE(Edit("Edit2")->text(), QStringLiteral("4"));
            QTest::keyClick(Edit("Edit2"), Qt::Key_Down);
            QTest::keyClick(Edit("Edit2"), Qt::Key_Down);
            QCOMPARE(Edit("Edit2")->text(), QStringLiteral("2"));
        });
        QVERIFY(m_messages.isEmpty());
    }

    // Leaving an empty size field puts the focus back first, then says so; nothing is stored.
    void leavingAnEmptyField_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Tab") << "Tab";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("click on OK") << "click";
    }
    void leavingAnEmptyField() {
        QFETCH(QString, how);
        const int result = Run([&] {
            QLineEdit* spacing = Edit("Edit8");
            spacing->setFocus();
            spacing->end(false);
            QTest::keyClick(spacing, Qt::Key_Backspace);
            QCOMPARE(spacing->text(), QString());
            AnswerMessage();
            if (how == "Tab") QTest::keyClick(spacing, Qt::Key_Tab);
            else if (how == "Enter") QTest::keyClick(spacing, Qt::Key_Return);
            else QTest::mouseClick(Child<QPushButton>("Button4"), Qt::LeftButton);
            // The action returns only after its box has been answered, so the record is already
            // there and can be compared without waiting.
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages[0].focusWhenShown, QStringLiteral("Edit8"));
            // The dialog has to become active again after the box closes, which can take a few
            // turns of the event loop, so this check is repeated until it holds or times out.
            QTRY_COMPARE(FocusName(), QStringLiteral("Edit8"));
            QVERIFY(m_dialog->isVisible());
            // With the "click" row, the press on OK was cut short by the message. The button must
            // neither stay down nor end the dialog.
            QVERIFY(!Child<QPushButton>("Button4")->isDown());
            QCOMPARE(spacing->text(), QString());
        });
        // OK had no effect, so the dialog was still open for Run to close with Cancel. That press
        // adds no second message although the field is still empty.
        QCOMPARE(result, 99);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].title, QStringLiteral("korvane"));
        QCOMPARE(m_messages[0].text, kSizeEmpty);
        QVERIFY((m_dialog->Format() == TableFormat::Defaults()));
    }

    void leadingZerosAreStored() {
        // The three sizes are kept as text exactly as typed: "007" is stored as "007" and not as
        // 7.
        const int result = Run([&] {
            Retype(Edit("Edit2"), QStringLiteral("007"));
            Retype(Edit("Edit7"), QStringLiteral("05"));
            Retype(Edit("Edit8"), QStringLiteral("00"));
        }, "Button4");
        QCOMPARE(result, 1);
        QCOMPARE(m_dialog->Format().BorderSize, "007");
        QCOMPARE(m_dialog->Format().CellPadding, "05");
        QCOMPARE(m_dialog->Format().CellSpacing, "00");
    }

    // The stored value is the item index, or -1 for text that matches no item. Typing the text of
    // the second item is enough to store 1 without choosing it from the list.
    void alignmentBox_data() {
        QTest::addColumn<QString>("typed");      // typed into the box after emptying it
        QTest::addColumn<int>("chosen");         // item chosen from the list afterwards, or -1
        QTest::addColumn<int>("stored");
        QTest::newRow("free text") << "top" << -1 << -1;
        QTest::newRow("emptied") << "" << -1 << -1;
        QTest::newRow("an item's text") << Ui("左") << -1 << 1;
        QTest::newRow("chosen from the list") << "x" << 0 << 0;
    }
    void alignmentBox() {
        QFETCH(QString, typed);
        QFETCH(int, chosen);
        QFETCH(int, stored);
        QCOMPARE(Run([&] {
            auto* box = Child<QComboBox>("ComboBox1");
            box->setFocus();
            box->lineEdit()->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            // Typed as the keyboard or the input method would enter it.
            for (QChar c : typed) {
                // QTest::keyClick takes a plain char, so a character outside ASCII is put into the
                // line edit directly.
                if (c.unicode() < 0x80) QTest::keyClick(box, c.toLatin1());
                else box->lineEdit()->insert(QString(c));
            }
            // Typed text must stay as typed, with no completion to an item. An editable QComboBox
            // adds unknown text to its list on Return by default, hence the count of 3 both here
            // and after Return.
            QCOMPARE(box->currentText(), typed);
            QCOMPARE(box->count(), 3);
            if (chosen >= 0) box->setCurrentIndex(chosen);
            QTest::keyClick(box, Qt::Key_Return);  // moves on, adds no item
            QCOMPARE(FocusName(), QStringLiteral("Edit7"));
            QCOMPARE(box->count(), 3);
        }, "Button4"), 1);
        QCOMPARE(static_cast<int>(m_dialog->Format().TableAlign), stored);
    }

    void colourSample_data() {
        QTest::addColumn<QColor>("picked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("ink");
        // The ink depends on the plain sum of red, green and blue: 127+127+126 = 380 gives white
        // and 127+127+127 = 381 gives black. Pure blue sums to 255 and gets white. The "red first"
        // row pins the byte order, since a swapped order would read #563412.
        QTest::newRow("sum 380") << QColor(0x7F, 0x7F, 0x7E) << "#7F7F7E" << QColor(Qt::white);
        QTest::newRow("sum 381") << QColor(0x7F, 0x7F, 0x7F) << "#7F7F7F" << QColor(Qt::black);
        QTest::newRow("pure blue") << QColor(0, 0, 0xFF) << "#0000FF" << QColor(Qt::white);
        QTest::newRow("red first") << QColor(0x12, 0x34, 0x56) << "#123456" << QColor(Qt::white);
        QTest::newRow("white") << QColor(Qt::white) << "#FFFFFF" << QColor(Qt::black);
    }
    void colourSample() {
        QFETCH(QColor, picked);
        QFETCH(QString, text);
        QFETCH(QColor, ink);
        m_picks = {picked};
        Run([&] {
            Child<QPushButton>("Button2")->click();
            QCOMPARE(Edit("Edit1")->text(), text);
            QCOMPARE(Edit("Edit1")->palette().color(QPalette::Base), picked);
            QCOMPARE(Edit("Edit1")->palette().color(QPalette::Text), ink);
        }, "Button4");
        QCOMPARE(m_dialog->Format().PageBgColor, text.toStdString());
    }

    // The picker starts from the colour last confirmed with any button, never from the field;
    // cancelling it changes nothing.
    void pickerStartsFromLastConfirmed() {
        const QColor pageBg(0x12, 0x34, 0x56), darkBorder(0x20, 0x40, 0x60);
        // Button2 confirms the first colour, Button7 cancels and Button6 confirms the second, in
        // the order in which the steps press them.
        m_picks = {pageBg, std::nullopt, darkBorder};
        Run([&] {
            Child<QPushButton>("Button2")->click();  // page background: picked
            const QPalette before = Edit("Edit6")->palette();
            Child<QPushButton>("Button7")->click();  // table background: cancelled
            QCOMPARE(Edit("Edit6")->text(), QStringLiteral("#FFFFFF"));
            QCOMPARE(Edit("Edit6")->palette().color(QPalette::Base), before.color(QPalette::Base));
            QCOMPARE(Edit("Edit6")->palette().color(QPalette::Text), before.color(QPalette::Text));
            Child<QPushButton>("Button6")->click();  // dark border: picked
        });
        m_picks = {std::nullopt};
        Run([&] { Child<QPushButton>("Button5")->click(); });  // the next showing keeps the start
        // Black is the start before anything is confirmed. The cancelled call and the one after it
        // both start from pageBg, and the second showing starts from darkBorder even though its
        // fields are back at their defaults.
        QCOMPARE(m_pickerStarts, (QList<QColor>{QColor(Qt::black), pageBg, pageBg, darkBorder}));
    }

    // The program's own picker is one dialog that keeps the colour last confirmed.
    void realPickerKeepsLastColour() {
        // init gave its dialog a scripted picker, so a new one is made here that still has the
        // picker it was built with.
        m_dialog = std::make_unique<TF_Property>();
        // The test drives the picker as a QColorDialog widget, which requires Qt's own dialog
        // instead of the platform's.
        Child<QColorDialog>("ColorDialog1")->setOption(QColorDialog::DontUseNativeDialog);
        QList<QColor> starts;
        auto answerPicker = [&](std::optional<QColor> pick) {
            // Queued before the click, because the click blocks until the picker closes. The pick
            // is copied, as the parameter is gone when the timer fires; starts is held by
            // reference and outlives Run.
            QTimer::singleShot(0, this, [&starts, pick] {
                auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                if (!picker) return;
                starts.append(picker->currentColor());
                if (pick) {
                    picker->setCurrentColor(*pick);
                    picker->accept();
                } else {
                    picker->reject();
                }
            });
        };
        Run([&] {
            answerPicker(QColor(Qt::blue));
            Child<QPushButton>("Button2")->click();
            QCOMPARE(Edit("Edit1")->text(), QStringLiteral("#0000FF"));
            answerPicker(std::nullopt);
            Child<QPushButton>("Button7")->click();
            QCOMPARE(Edit("Edit6")->text(), QStringLiteral("#FFFFFF"));
            answerPicker(std::nullopt);
            Child<QPushButton>("Button5")->click();
        });
        // Each cancelled picker leaves blue as the start for the next call, whichever button opens
        // it.
        QCOMPARE(starts, (QList<QColor>{QColor(Qt::black), QColor(Qt::blue), QColor(Qt::blue)}));
    }

    // Pasted text goes through the same filter as typing: only its digits are taken.
    void pastedTextKeepsDigitsOnly() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const int result = Run([&] {
            QLineEdit* border = Edit("Edit2");
            border->setFocus();
            border->end(false);
            clipboard->setText(QStringLiteral("abc"));
            // Shift+Insert pastes in a QLineEdit. With no digit in "abc" nothing is added, so the
            // default "1" stays.
            QTest::keyClick(border, Qt::Key_Insert, Qt::ShiftModifier);
            QCOMPARE(border->text(), QStringLiteral("1"));
            clipboard->setText(QStringLiteral("1x2"));
            border->selectAll();
            QTest::keyClick(border, Qt::Key_Insert, Qt::ShiftModifier);
            QCOMPARE(border->text(), QStringLiteral("12"));
            QTest::keyClick(border, Qt::Key_V, Qt::ControlModifier);  // Ctrl+V is no paste here
            QCOMPARE(border->text(), QStringLiteral("12"));

            // The context menu's Paste: " 2 " into the padding, and an out-of-range "9x9".
            QLineEdit* padding = Edit("Edit7");
            padding->setFocus();
            padding->selectAll();
            clipboard->setText(QStringLiteral(" 2 "));
            padding->paste();
            QCOMPARE(padding->text(), QStringLiteral("2"));
            padding->selectAll();
            clipboard->setText(QStringLiteral("9x9"));
            // The digits of "9x9" join to 99, which is above 30, so the paste raises the range
            // message once and the field goes back to "1", as it does after typing.
            AnswerMessage();
            padding->paste();
            QCOMPARE(padding->text(), QStringLiteral("1"));
            // A paste with no digit at all leaves an emptied field empty, as Backspace would.
            padding->selectAll();
            clipboard->setText(QStringLiteral("abc"));
            padding->paste();
            QCOMPARE(padding->text(), QString());
            // Fills the emptied field again, so that OK has a value to store; it is compared with
            // CellPadding below.
            QTest::keyClick(padding, '3');
        }, "Button4");
        QCOMPARE(result, 1);
        QCOMPARE(m_dialog->Format().BorderSize, "12");
        QCOMPARE(m_dialog->Format().CellPadding, "3");
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, kSizeRange);
    }
};

// Creates the QApplication that the widgets need and runs the class above. The moc include after
// it is required because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(PropertyDialogTest)
#include "PropertyDialogTest.moc"
