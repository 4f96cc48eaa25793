#pragma once
// The navigation maths of the escape-time window: the zoom box (drawing, moving, the eight
// resize handles, proportional sizes), the views that a box, a double click, a key or the
// wheel leads to, the key pan step and the coordinate readout. Pure functions over plain
// values, so they are tested without a window; the window keeps a TZoomBox as its overlay
// state and paints the box from it.
//
// Coordinates are pixels of the image panel: PW x PH is the panel, W x H the document's image.
// "Pixel size" is ViewW / (W - 1); "div" rounds toward zero; Round is half-to-even.
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// The preferences of the navigation, named like their fractal.ini [Options] keys (the program
// keeps them in MainSettings(); the window hands them to these functions as one record).
struct TNavigationOptions
{
    bool PersistentBlock = true; // a drawn box stays for adjustment instead of zooming at once
    bool OutgoingBlock = false;  // the box grows around the point where the drawing began
    bool CrossedBlock = false;   // diagonals in the drawn box
    int BlockDrawMode = 2;       // frame style of the box (0..7)
    int Shift = 10;              // key pan step in pixels
    int ShiftShift = 1;          // ... with Shift
    int CtrlShift = 50;          // ... with Ctrl
    int AltShift = 100;          // ... with Alt
    int dblClick = 1;            // zoom-factor index of a double click
    int dblCtrl = 2;             // ... with Ctrl
    int dblShift = 0;            // ... with Shift
    bool WheelForZoom = true;    // the wheel zooms
};


// The mouse state that all escape-time windows share (only the window under the mouse
// changes it; every new window resets MouseMode).
enum : uint8_t { kMouseNormal = 0, kMousePanning = 1, kMouseColorPick = 2 };
struct TNavigationMouse
{
    uint8_t MouseMode = kMouseNormal;
    int32_t PanStartX = 0, PanStartY = 0; // where the panning drag began
    int32_t PanX = 0, PanY = 0;           // the pointer while panning
};
TNavigationMouse &NavigationMouse();

// Zoom factor of a double click by index 0..5: 1.5, 2, 3, 4, 5, 6 (an index outside the
// table, e.g. from a hand-edited ini file, is clamped into it).
float DoubleClickFactor(int index);
// The factor index for the modifiers: dblClick; with Ctrl dblCtrl; with Shift dblShift
// (Shift winning over Ctrl).
int DoubleClickIndex(bool shift, bool ctrl, const TNavigationOptions &o);
// The key pan step in pixels: Shift; with the Shift key ShiftShift; with Ctrl CtrlShift;
// with Alt AltShift (Alt wins over Ctrl, Ctrl over Shift).
int KeyPanPixels(bool shift, bool ctrl, bool alt, const TNavigationOptions &o);
// The wheel's step in pixels: 4; 8 with Ctrl; 2 with Shift (Shift winning).
int WheelStepPixels(bool shift, bool ctrl);

// ---- the box ---------------------------------------------------------------------------

enum : uint8_t {
    kBoxNone = 0,
    kBoxIdle = 1,        // shown; can be moved, resized, zoomed into
    kBoxDrawing = 2,     // being drawn with the left button
    kBoxMoving = 3,
    kBoxTopLeft = 4,     // resizing by the top-left corner
    kBoxRight = 5,       // by the right edge or the bottom-right corner
    kBoxTopRight = 6,    // by the top-right corner
    kBoxLeft = 7,        // by the left edge or the bottom-left corner
    kBoxTop = 8,         // by the top edge
    kBoxBottom = 9,      // by the bottom edge
};

enum class TBoxCursor { Default, Cross, Hand, SizeHor, SizeVer, SizeFDiag, SizeBDiag };

struct TZoomBox
{
    int32_t BoxLeft = 0, BoxTop = 0, BoxWidth = 0, BoxHeight = 0;
    int32_t MoveAnchorX = 0, MoveAnchorY = 0; // last pointer while the box is moved
    int32_t BoxCentreX = 0, BoxCentreY = 0;   // where the drawing began; moves with the box
    uint8_t BoxState = kBoxNone;
    int32_t BoxGrowth = 0; // 1 while a new box is tiny, 2 once it exceeded 4 pixels

    int32_t Right() const { return BoxLeft + BoxWidth; }
    int32_t Bottom() const { return BoxTop + BoxHeight; }
    // The box is drawn: a state other than 0 and at least 5 x 5.
    bool Drawable() const { return BoxState != kBoxNone && BoxWidth >= 5 && BoxHeight >= 5; }
    // Left, top, right, bottom as a QRect (right and bottom exclusive as width and height).
    QRect Rect() const { return QRect(BoxLeft, BoxTop, BoxWidth, BoxHeight); }
};

// Where a press on an idle box lands (the first matching zone, ranges inclusive).
enum class TBoxZone { Outside, RightEdge, LeftEdge, TopEdge, BottomEdge, BottomRight, TopLeft,
                      BottomLeft, TopRight, Inside };
TBoxZone PressZone(const TZoomBox &b, int x, int y);
// The state a press in the zone starts (kBoxNone for Outside) and the cursor it shows.
uint8_t StateForZone(TBoxZone zone);
TBoxCursor CursorForZone(TBoxZone zone);
// The cursor over an idle box; nullopt where the cursor keeps its shape.
std::optional<TBoxCursor> HoverCursor(const TZoomBox &b, int x, int y);

// Starts a new box at (x, y): drawing, growth 1, 1 x 1.
void StartBox(TZoomBox &b, int x, int y);
// A pointer move to (x, y) while the box is drawn, moved or resized (states 2 to 9) on a panel
// of pw x ph: the box keeps the panel's proportions and, once grown, at least 5 x 5; with
// outgoing it stays centred on the point where the drawing began. Other states: nothing.
void DragBox(TZoomBox &b, int x, int y, int pw, int ph, bool outgoing);

// ---- views ---------------------------------------------------------------------------------

struct TView
{
    long double X = 0, Y = 0, W = 0; // left edge, top edge, width
};

// ViewW / (W - 1); ViewW itself for an image narrower than 2 pixels.
long double PixelSize(long double viewW, int width);
// The view of a box whose centre is the plane point (cre, cim): the half extents use the
// pixel size, the new width ViewW / W per box pixel.
TView BoxZoomView(long double cre, long double cim, int boxWidth, int boxHeight,
                  long double viewW, int width);
// Zooming in by f about the plane point (re, im), which stays where it is on the screen.
TView ZoomInAbout(const TView &v, long double re, long double im, long double f);
// Zooming out by f about (re, im).
TView ZoomOutAbout(const TView &v, long double re, long double im, long double f);
// One wheel step of step pixels (pixel size ps): in narrows every edge, out widens it.
TView WheelZoomView(const TView &v, int step, long double ps, bool zoomIn);

// The decimals of the coordinate readout: Round (log10 ((W - 1) / ViewW) + 2) kept within
// 0..18; false (no readout) for an image narrower than 2 pixels or a width that is 0,
// negative or not finite.
bool CoordinateDigits(int width, long double viewW, int &digits);
// "X=<re>, Y=<im>" with the given decimals.
QString CoordinateText(long double re, long double im, int digits);
// The pixel value readout: "infinity" for 0, else two decimals.
QString PixelValueText(float value);
// "L x T  [W:H]" of status panel 9.
QString BoxStatusText(const TZoomBox &b);

// The two strips that the panning preview leaves uncovered when the W x H image is drawn
// shifted by (dx, dy): the horizontal strip first (left, top, width, height).
std::array<QRect, 2> PanStrips(int dx, int dy, int width, int height);
