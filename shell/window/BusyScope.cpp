/*
 * Pairs the window's busy state with a wait cursor on Qt's override stack; m_cursorShown records
 * whether this scope's own cursor is on it, so a repeated release or restore changes nothing.
 */
#include "shell/window/BusyScope.h"

#include <QApplication>

namespace korvane {

BusyScope::BusyScope(BusyWindow& window) : m_window(window) {
    m_window.EnterBusy();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorShown = true;
}

BusyScope::~BusyScope() {
    if (m_cursorShown) QApplication::restoreOverrideCursor();
    m_window.LeaveBusy();
}

void BusyScope::ReleaseCursor() {
    if (!m_cursorShown) return;
    QApplication::restoreOverrideCursor();
    m_cursorShown = false;
}

void BusyScope::RestoreCursor() {
    if (m_cursorShown) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorShown = true;
}

}  // namespace korvane
