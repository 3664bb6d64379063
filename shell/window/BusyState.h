// The busy state of a conversion: entered and left with one scope object.
#pragma once

#include <vector>

namespace korvane {

class TF_Main;

// While it lives: the close box refuses, the top-level menus and the information pane's toolbar
// are disabled, and the hourglass shows. Its end restores all of it, on every path.
class BusyScope {
public:
    explicit BusyScope(TF_Main& window);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // The hourglass steps aside while a modal dialog waits for the user, and comes back after.
    void ReleaseCursor();
    void RestoreCursor();

private:
    TF_Main& m_window;
    bool m_cursorShown = false;
    std::vector<bool> m_menuStates;
};

}  // namespace korvane
