// The busy state of a conversion: entered and left with one scope object.
#pragma once

namespace korvane {

// A window that can be busy: what it refuses and disables while a conversion runs is its own.
class BusyWindow {
public:
    // Refuses the close box and disables the commands that must wait for the conversion.
    virtual void EnterBusy() = 0;
    // Gives back what EnterBusy took, as it was before.
    virtual void LeaveBusy() = 0;

protected:
    ~BusyWindow() = default;
};

// While it lives: the window is busy (see BusyWindow) and the hourglass shows. Its end restores
// both, on every path.
class BusyScope {
public:
    explicit BusyScope(BusyWindow& window);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // The hourglass steps aside while a modal dialog waits for the user, and comes back after.
    void ReleaseCursor();
    void RestoreCursor();

private:
    BusyWindow& m_window;
    bool m_cursorShown = false;
};

}  // namespace korvane
