#include "shell/window/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstdint>

namespace korvane {

namespace {

// Rectangles in 64 bits: stored values may be anything an int holds, and their sums overflow.
struct Box {
    std::int64_t left, top, width, height;
    std::int64_t Right() const { return left + width; }   // one past the last column
    std::int64_t Bottom() const { return top + height; }  // one past the last row
};

Box ToBox(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

std::int64_t Overlap(const Box& a, const Box& b) {
    const std::int64_t w = std::min(a.Right(), b.Right()) - std::max(a.left, b.left);
    const std::int64_t h = std::min(a.Bottom(), b.Bottom()) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from the point to the nearest point of the box.
std::int64_t Distance(std::int64_t x, std::int64_t y, const Box& b) {
    const std::int64_t dx = x < b.left ? b.left - x : x >= b.Right() ? x - b.Right() + 1 : 0;
    const std::int64_t dy = y < b.top ? b.top - y : y >= b.Bottom() ? y - b.Bottom() + 1 : 0;
    // Far off values are capped so that the squares cannot overflow.
    const std::int64_t cx = std::min<std::int64_t>(dx, 1 << 30), cy = std::min<std::int64_t>(dy, 1 << 30);
    return cx * cx + cy * cy;
}

int ToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

QRect PlaceWindow(int left, int top, int width, int height, const QList<QRect>& screens, QMargins frame) {
    const std::int64_t w = std::max(width, 1), h = std::max(height, 1);
    if (screens.isEmpty()) return QRect(left, top, static_cast<int>(w), static_cast<int>(h));

    // The frame around the window, and its title bar: the frame's top, or the window's first
    // rows when the rectangle is the frame itself.
    const Box outer{std::int64_t{left} - frame.left(), std::int64_t{top} - frame.top(),
                    w + frame.left() + frame.right(), h + frame.top() + frame.bottom()};
    const std::int64_t titleHeight = frame.top() > 0 ? frame.top() : std::min<std::int64_t>(h, 32);
    const Box title{outer.left, outer.top, outer.width, titleHeight};

    int chosen = -1;
    std::int64_t best = 0;
    for (const Box& part : {title, outer}) {
        for (int i = 0; i < screens.size(); ++i) {
            std::int64_t area = Overlap(part, ToBox(screens[i]));
            if (area > best) {
                best = area;
                chosen = i;
            }
        }
        if (chosen >= 0) break;
    }
    if (chosen < 0) {
        const std::int64_t cx = outer.left + outer.width / 2, cy = outer.top + titleHeight / 2;
        std::int64_t nearest = INT64_MAX;
        for (int i = 0; i < screens.size(); ++i) {
            std::int64_t d = Distance(cx, cy, ToBox(screens[i]));
            if (d < nearest) {
                nearest = d;
                chosen = i;
            }
        }
    }
    const Box screen = ToBox(screens[chosen]);

    // The size is cut so that the frame fits, then the frame is moved onto the screen.
    const std::int64_t extraW = frame.left() + frame.right(), extraH = frame.top() + frame.bottom();
    const std::int64_t fitW = std::clamp<std::int64_t>(w, 1, std::max<std::int64_t>(screen.width - extraW, 1));
    const std::int64_t fitH = std::clamp<std::int64_t>(h, 1, std::max<std::int64_t>(screen.height - extraH, 1));
    const std::int64_t frameLeft = std::clamp(outer.left, screen.left, std::max(screen.left, screen.Right() - fitW - extraW));
    const std::int64_t frameTop = std::clamp(outer.top, screen.top, std::max(screen.top, screen.Bottom() - fitH - extraH));
    return QRect(ToInt(frameLeft + frame.left()), ToInt(frameTop + frame.top()), ToInt(fitW), ToInt(fitH));
}

QList<QRect> AvailableScreens() {
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
    return screens;
}

WindowPlacement::WindowPlacement(QWidget* window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
}

void WindowPlacement::Apply(int left, int top, int width, int height, bool maximized) {
    m_storedPlace = QPoint(left, top);
    const QRect placed = PlaceWindow(left, top, width, height, AvailableScreens());
    m_window->move(placed.topLeft());
    m_window->resize(placed.size());
    if (maximized) m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    else m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
}

void WindowPlacement::KeepFrameOnScreen() {
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QRect client = m_window->geometry();
    const QRect outer = m_window->frameGeometry();
    const QMargins frame(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                         outer.bottom() - client.bottom());
    const QRect placed = PlaceWindow(client.x(), client.y(), client.width(), client.height(), AvailableScreens(), frame);
    if (placed != client) m_window->setGeometry(placed);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* e) {
    QWindow* handle = m_window->windowHandle();
    if (watched == m_window) {
        if (e->type() == QEvent::Show && !m_exposed && handle) handle->installEventFilter(this);
        if (e->type() == QEvent::WindowStateChange) {
            // Back from maximized, the window takes the size it had before, which the window
            // manager's frame may push off the screen. That size arrives after the state.
            const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
            m_restoring = (old & (Qt::WindowMaximized | Qt::WindowFullScreen)) && !(m_window->windowState() & Qt::WindowMaximized);
            if (m_restoring) m_restoredAt.start();
        }
        // The normal size may equal the maximized one (the frame added around it), so a move
        // may be all there is to see of it. The window manager may move and size the frame in
        // more than one step: for two seconds every step is answered, the frame put back on the
        // screen where it has left it (a frame on the screen is left where it is).
        if ((e->type() == QEvent::Resize || e->type() == QEvent::Move) && m_restoring &&
            !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            if (m_restoredAt.elapsed() > 2000) m_restoring = false;
            else QTimer::singleShot(0, this, &WindowPlacement::KeepFrameOnScreen);
        }
    } else if (handle && watched == handle && e->type() == QEvent::Expose && !m_exposed && handle->isExposed()) {
        // On the screen for the first time: the window manager's frame is known now.
        m_exposed = true;
        handle->removeEventFilter(this);
        QTimer::singleShot(0, this, &WindowPlacement::KeepFrameOnScreen);
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace korvane
