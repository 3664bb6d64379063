/*
 * Marks the main window busy while the scope lives and undoes it at its end. Each top-level menu's
 * enabled state is kept in m_menuStates and put back by position, so both ends take the menus from
 * TopItems in the same order.
 */
#include "shell/window/BusyState.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>

#include "shell/window/U_korvane.h"

namespace korvane {

namespace {

// The items of the menu bar, in their order.
std::vector<QAction*> TopItems(QMenu* file, QMenu* edit, QMenu* settings, QAction* help) {
    return {file->menuAction(), edit->menuAction(), settings->menuAction(), help};
}

}  // namespace

BusyScope::BusyScope(TF_Main& window) : m_window(window) {
    // HandleDrop and OpenDroppedFile read this flag and refuse files until the destructor clears
    // it.
    m_window.m_busy = true;
    m_window.m_closeBoxEnabled = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorShown = true;
    for (QAction* a : TopItems(m_window.Fail1, m_window.N2, m_window.S1, m_window.H1)) {
        m_menuStates.push_back(a->isEnabled());
        a->setEnabled(false);
    }
    m_window.ToolBar1->setEnabled(false);
}

BusyScope::~BusyScope() {
    std::vector<QAction*> tops = TopItems(m_window.Fail1, m_window.N2, m_window.S1, m_window.H1);
    for (std::size_t i = 0; i < tops.size() && i < m_menuStates.size(); ++i) tops[i]->setEnabled(m_menuStates[i]);
    m_window.ToolBar1->setEnabled(true);
    m_window.m_closeBoxEnabled = true;
    if (m_cursorShown) QApplication::restoreOverrideCursor();
    m_window.repaint();
    // Cleared last, after the synchronous repaint, so the window still counts as busy while it is
    // redrawn.
    m_window.m_busy = false;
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
