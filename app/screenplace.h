#pragma once
// Where windows come back at a remembered place without being lost off the screen.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The remembered top-left corner of a small floating pad (the parameter plane, the light pad),
// pulled back onto the primary screen: a coordinate below -100 becomes -100; one beyond the
// screen's width (height) less 50 becomes the width (height) less 200. Without a screen the
// place is kept.
QPoint KeptOnScreen(int left, int top);

// Tool windows keep their place as the top-left corner of their client area, the one corner
// Qt sets and reads the same way before and after the window manager has framed the window
// (a frame position given before the first show is taken as the client's on X11).
// StoredPlace and RestorePlace are the one pair every tool window uses, so a place read back is
// the place that was written.
QPoint StoredPlace(const QWidget *window);
// Puts a window's client area at a stored place (with the given client size when valid),
// moved so that the whole window, frame and caption included, lies on a visible screen.
void RestorePlace(QWidget *window, QPoint place, QSize size = QSize());
// A frame rectangle moved wholly into the available area of the screen that holds most of it
// (the primary screen when none does); a frame larger than the area keeps its top-left corner
// in the area. Without a screen the rectangle is kept.
QRect OnVisibleScreen(const QRect &frame);
// Centres a window (by its size now) in the available area of the primary screen.
void CentreOnScreen(QWidget *window);

// Where a new window of the given frame size goes in a work area that already holds the frames
// others: a top-left corner that puts it wholly inside area when it fits there (a larger one
// keeps to the area's top or left edge), chosen to cover as little of the others as can be.
// The proposed corner wins a tie, then the highest, then the leftmost place.
QPoint NewWindowPlace(QSize size, QPoint proposed, const QList<QRect> &others, const QRect &area);
