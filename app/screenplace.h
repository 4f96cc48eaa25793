#pragma once
// Where windows come back at a remembered place without being lost off the screen.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The remembered top-left corner of a small floating pad (the parameter plane, the light pad),
// pulled back onto the primary screen: a coordinate below -100 becomes -100; one beyond the
// screen's width (height) less 50 becomes the width (height) less 200. Without a screen the
// place is kept.
QPoint KeptOnScreen(int left, int top);

// Tool windows keep their place as the top-left corner of the window's frame: what pos() gives
// and move() takes, shown or not. StoredPlace and RestorePlace are the one pair every tool
// window uses, so a place read back is the place that was written.
QPoint StoredPlace(const QWidget *window);
// Puts a window at a stored place (and, when size is valid, gives its client that size), pulled
// wholly onto a visible screen.
void RestorePlace(QWidget *window, QPoint place, QSize size = QSize());
// A frame rectangle moved wholly into the available area of the screen that holds most of it
// (the primary screen when none does); a frame larger than the area keeps its top-left corner
// in the area. Without a screen the rectangle is kept.
QRect OnVisibleScreen(const QRect &frame);
// Centres a window (by its size now) in the available area of the primary screen.
void CentreOnScreen(QWidget *window);
