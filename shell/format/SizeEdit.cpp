#include "shell/format/SizeEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QToolButton>
#include <algorithm>

namespace korvane {

QValidator::State DigitsOnly::validate(QString& input, int& pos) const {
    QString digits;
    digits.reserve(input.size());
    int newPos = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        // ASCII digits only: full-width digits or other scripts' digits would not read as a number.
        if (c >= u'0' && c <= u'9') {
            digits += c;
            if (i < pos) ++newPos;
        }
    }
    input = digits;
    pos = newPos;
    return Acceptable;
}

SizeEdit::SizeEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new DigitsOnly(this));
}

void SizeEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Losing the focus to another window (a message box, the desktop) or to a popup (the context
    // menu) is no leaving of the field; neither is the dialog hiding.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    QWidget* next = QApplication::focusWidget();
    if (next && next != this && window()->isAncestorOf(next)) emit Exited();
}

UpDown::UpDown(SizeEdit* associate, int min, int max, int position, QWidget* parent)
    : QWidget(parent), m_associate(associate), m_min(min), m_max(max), m_position(position),
      m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    setFocusPolicy(Qt::NoFocus);
    m_up->setObjectName(QStringLiteral("Up"));
    m_down->setObjectName(QStringLiteral("Down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::Step(int delta) {
    bool ok = false;
    const int current = m_associate->text().toInt(&ok);
    if (ok && current >= m_min && current <= m_max) m_position = current;
    const int next = std::clamp(m_position + delta, m_min, m_max);
    if (ok && next == current) return;
    m_position = next;
    m_associate->setText(QString::number(next));
}

void UpDown::resizeEvent(QResizeEvent*) {
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace korvane
