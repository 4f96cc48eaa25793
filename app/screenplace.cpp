/*
 * Keeps remembered window places on the visible screens. RestorePlace turns a stored client-area
 * corner into a whole frame rectangle, using the window's real or expected frame margins and size.
 * It lets OnVisibleScreen shift that frame into the screen holding most of it, then sets the
 * client geometry back inside the margins. KeptOnScreen and CentreOnScreen work on the primary
 * screen only, and NewWindowPlace picks a corner for a new frame that overlaps the given frames
 * least.
 */
#include "app/screenplace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QPoint KeptOnScreen(int left, int top)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Example on a 1920-wide screen: left 1900 is beyond 1870, so it becomes 1720; left -300
        // becomes -100.
        if (left < -100)
            left = -100;
        else if (left > s.width() - 50)
            left = s.width() - 200;
        if (top < -100)
            top = -100;
        else if (top > s.height() - 50)
            top = s.height() - 200;
    }
    return {left, top};
}

namespace {

QMargins FrameMargins(const QWidget *w)
{
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    // Each margin is the gap between frame and client edges; right() and bottom() are both
    // inclusive, so subtracting them gives the pixel count directly.
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The frame a window not shown yet will get: the window manager tells it only when the window
// is mapped, so a shown window's frame stands in for it.
QMargins ExpectedFrameMargins(const QWidget *w)
{
    if (w->isVisible())
        return FrameMargins(w);
    QMargins best;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != w && other->isVisible() && other->isWindow()) {
            const QMargins m = FrameMargins(other);
            // The visible window with the tallest top margin wins; with no other visible window
            // the margins stay zero.
            if (m.top() > best.top())
                best = m;
        }
    return best;
}

QSize ExpectedSize(const QWidget *w)
{
    // WA_Resized marks a size set explicitly, which is kept; otherwise the size hint, grown to the
    // minimum size, is what showing will give.
    if (w->isVisible() || w->testAttribute(Qt::WA_Resized))
        return w->size();
    const QSize hint = w->sizeHint();
    return hint.isValid() ? hint.expandedTo(w->minimumSize()) : w->size();
}

} // namespace

QRect OnVisibleScreen(const QRect &frame)
{
    const QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry() & frame;
        // 64-bit product so a large overlap cannot overflow int.
        const qint64 area = static_cast<qint64>(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    // No screen overlaps the frame at all, so the primary screen takes it.
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (!best)
        return frame;
    const QRect area = best->availableGeometry();
    QRect placed = frame;
    // Example: area 0..1919, frame width 800 at left 1500 gives min(1500, 1120) = 1120; a frame
    // wider than the area gets a negative min and max pulls it to area.left().
    placed.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    placed.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return placed;
}

QPoint StoredPlace(const QWidget *window)
{
    return window->geometry().topLeft();
}

void RestorePlace(QWidget *window, QPoint place, QSize size)
{
    const QSize client = size.isValid() ? size : ExpectedSize(window);
    const QMargins m = ExpectedFrameMargins(window);
    // Example: margins left 4, top 30 and place (100, 50) give a frame corner of (96, 20).
    const QRect frame(place - QPoint(m.left(), m.top()),
                      QSize(client.width() + m.left() + m.right(), client.height() + m.top() + m.bottom()));
    window->setGeometry(QRect(OnVisibleScreen(frame).topLeft() + QPoint(m.left(), m.top()), client));
}

void CentreOnScreen(QWidget *window)
{
    // Sizes a never-shown window first, so rect() below is the size it will appear with.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

QPoint NewWindowPlace(QSize size, QPoint proposed, const QList<QRect> &others, const QRect &area)
{
    // A window wider than the area gets maxX equal to area.left(), so every x clamps to the left
    // edge.
    const int maxX = area.left() + std::max(0, area.width() - size.width());
    const int maxY = area.top() + std::max(0, area.height() - size.height());
    const auto inside = [&](int x, int y) {
        return QPoint(std::clamp(x, area.left(), maxX), std::clamp(y, area.top(), maxY));
    };
    const auto covered = [&](QPoint p) {
        const QRect r(p, size);
        qint64 sum = 0;
        for (const QRect &o : others) {
            const QRect both = r.intersected(o);
            if (!both.isEmpty())
                sum += qint64(both.width()) * both.height();
        }
        return sum;
    };
    // The places worth trying: the area's edges and the edges beside every other window.
    QList<int> xs{area.left(), maxX}, ys{area.top(), maxY};
    for (const QRect &o : others) {
        // Each other window offers the column just right of it and the column that ends just left
        // of it.
        xs << o.right() + 1 << o.left() - size.width();
        ys << o.bottom() + 1 << o.top() - size.height();
    }
    QList<QPoint> candidates;
    for (int y : ys)
        for (int x : xs)
            candidates << inside(x, y);
    std::sort(candidates.begin(), candidates.end(), [](QPoint a, QPoint b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    // The proposed corner is the first best; only a strictly smaller overlap replaces it, so the
    // sorted order decides ties, and a zero overlap ends the search.
    QPoint best = inside(proposed.x(), proposed.y());
    qint64 least = covered(best);
    for (const QPoint &p : std::as_const(candidates)) {
        if (least == 0)
            break;
        const qint64 c = covered(p);
        if (c < least) {
            least = c;
            best = p;
        }
    }
    return best;
}
