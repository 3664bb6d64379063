// Where the main window goes, from the position and size the settings file stores, and what
// keeps its frame on the screen afterwards.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace korvane {

// The rectangle for a window stored as `left`, `top`, `width` and `height`, on screens whose
// available geometries are `screens` (the primary first). `frame` is what the window manager
// adds around that rectangle (the title bar above it); none when the rectangle is the frame.
// The stored values are kept where they fit: otherwise the window goes to the screen that
// holds most of its title bar (else most of the window, else the nearest screen), its size is
// cut to that screen, and it is moved just far enough that the whole frame is on it. A width
// or height below 1 becomes 1 (the window's minimum size then applies). With no screens the
// stored rectangle is returned.
QRect PlaceWindow(int left, int top, int width, int height, const QList<QRect>& screens, QMargins frame = {});

// The available geometries of the screens, the primary first.
QList<QRect> AvailableScreens();

// A main window's place: the stored one applied before the first show, and the frame kept on
// an available screen once it is known (the window is on the screen) and whenever the window
// leaves the maximized state. A child of the window, watching its events.
class WindowPlacement : public QObject {
public:
    explicit WindowPlacement(QWidget* window);

    // The stored values are kept as they are; the window goes where its title bar is on an
    // available screen and its size fits that screen. Before the window is first shown: a
    // window manager takes a request to move or resize a maximized window as the end of its
    // maximized state.
    void Apply(int left, int top, int width, int height, bool maximized);
    // Left and Top as Apply was given them.
    QPoint StoredPlace() const { return m_storedPlace; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves and cuts a normal window so that its frame, title bar and status bar included, is
    // on an available screen.
    void KeepFrameOnScreen();

    QWidget* m_window;
    QPoint m_storedPlace;
    bool m_exposed = false;    // the window has been on the screen (its frame is known)
    bool m_restoring = false;  // left the maximized state; its normal size is still to come
    QElapsedTimer m_restoredAt;  // since it left the maximized state
};

}  // namespace korvane
