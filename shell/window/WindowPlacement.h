// Where the main window goes, from the position and size the settings file stores.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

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

}  // namespace korvane
