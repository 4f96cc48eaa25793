#pragma once
// The zoom selection of the fractal windows drawn on a widget or image.
#include <QRect>

class QPainter;

// Draws the selection of the rectangle left, top, right, bottom (right and bottom exclusive):
// a frame by style (0..7, anything else none) on a black opaque background, with cross the
// two diagonals drawn by inverting the pixels, then the four 5 x 5 corner handles.
// Style 0 white at 1; 1 white diagonal-cross hatch at 1; 2 white at 1, black at 2; 3 white
// forward-diagonal hatch at 1 and 2; 4 diagonal-cross hatch at 1 and 2; 5 forward-diagonal
// hatch at 1, 2 and 3; 6 diagonal-cross hatch at 1, 2 and 3; 7 white at 1, diagonal-cross
// hatch at 2 and 3 ("at k": the outline k pixels outside the rectangle).
void DrawSelectionFrame(QPainter &p, int left, int top, int right, int bottom, int style, bool cross);
// The same for a QRect (its right and bottom edges taken as x + width and y + height).
void DrawSelectionFrame(QPainter &p, const QRect &r, int style, bool cross);
