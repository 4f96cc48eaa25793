#pragma once
// Where a small floating pad (the parameter plane, the light pad) comes back at a remembered
// place without being lost off the screen.
#include <QPoint>

// The remembered top-left corner, pulled back onto the primary screen: a coordinate below
// -100 becomes -100; one beyond the screen's width (height) less 50 becomes the width
// (height) less 200. Without a screen the place is kept.
QPoint KeptOnScreen(int left, int top);
