// The size fields of the format dialog: an edit that holds digits only, and its up-down arrows.
#pragma once

#include <QLineEdit>
#include <QValidator>
#include <QWidget>

class QToolButton;

namespace korvane {

// Keeps only the digits 0 to 9 of whatever reaches the edit, pasted, dropped or composed text
// included: "1x2" becomes "12". Never rejects a change, so a paste is filtered, not refused.
class DigitsOnly : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// An edit for a size of 0 to 30 that never holds anything but digits.
class SizeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SizeEdit(QWidget* parent);

signals:
    // The focus went from this edit to another control of the same window (not to another
    // window or a popup); the edit has finished its own focus-out handling by then.
    void Exited();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// Up-down arrows bound to a size edit. A click steps the edit's number by one within the range
// and writes it back; the edit's text is the starting point when it reads as a number in range,
// the last position otherwise. The arrows never take the focus.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(SizeEdit* associate, int min, int max, int position, QWidget* parent);

    // +1 up, -1 down; stops at the ends of the range, leaving the text alone there.
    void Step(int delta);
    int Position() const { return m_position; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SizeEdit* m_associate;
    int m_min;
    int m_max;
    int m_position;
    QToolButton* m_up;
    QToolButton* m_down;
};

}  // namespace korvane
