// The navigation maths: box drawing and resizing on a panel, press zones and hover cursors,
// the views a box, a double click, a key zoom or the wheel lead to, key steps and the readout.
#include "app/zoombox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TZoomBox IdleBox(int l, int t, int w, int h)
{
    TZoomBox b;
    b.BoxLeft = l;
    b.BoxTop = t;
    b.BoxWidth = w;
    b.BoxHeight = h;
    b.BoxCentreX = l + w / 2;
    b.BoxCentreY = t + h / 2;
    b.BoxState = kBoxIdle;
    return b;
}

// Draws a box from (x0, y0) through the given pointer positions on a pw x ph panel.
TZoomBox Drawn(int x0, int y0, std::initializer_list<int> xs, int pw, int ph, bool outgoing = false)
{
    TZoomBox b;
    StartBox(b, x0, y0);
    for (int x : xs)
        DragBox(b, x, y0 + 50, pw, ph, outgoing);
    return b;
}

} // namespace

TEST(ZoomBox, DrawingKeepsThePanelsProportions)
{
    // 67 = Round (100 x 204 / 304); the vertical pointer position is not used.
    TZoomBox b = Drawn(10, 10, {110}, 304, 204);
    EXPECT_EQ(b.BoxState, kBoxDrawing);
    EXPECT_EQ(b.BoxLeft, 10);
    EXPECT_EQ(b.BoxTop, 10);
    EXPECT_EQ(b.BoxWidth, 100);
    EXPECT_EQ(b.BoxHeight, 67);
    EXPECT_EQ(b.BoxGrowth, 2);
    EXPECT_TRUE(b.Drawable());

    // Half-to-even rounding: 2 x 300 / 400 = 1.5 -> 2, 6 x 300 / 400 = 4.5 -> 4.
    EXPECT_EQ(Drawn(0, 0, {2}, 400, 300).BoxHeight, 2);
    EXPECT_EQ(Drawn(0, 0, {6}, 400, 300).BoxHeight, 4);
}

TEST(ZoomBox, DraggingLeftOfTheStartDrawsNothingUntilTheBoxHasGrown)
{
    TZoomBox left = Drawn(100, 100, {60}, 300, 300);
    EXPECT_LT(left.BoxWidth, 0);
    EXPECT_FALSE(left.Drawable());
    EXPECT_EQ(left.BoxGrowth, 1);

    // Once grown, the box never gets smaller than 5 x 5 while it is drawn.
    TZoomBox grown = Drawn(100, 100, {120, 101, 60}, 300, 300);
    EXPECT_EQ(grown.BoxWidth, 5);
    EXPECT_EQ(grown.BoxHeight, 5);
}

TEST(ZoomBox, OutgoingBoxStaysCentredOnItsStart)
{
    TZoomBox b = Drawn(100, 100, {140}, 300, 200, true);
    EXPECT_EQ(b.BoxWidth, 40);
    EXPECT_EQ(b.BoxHeight, 27); // Round (40 x 200 / 300) = Round (26.67)
    EXPECT_EQ(b.BoxLeft, 100 - 40 / 2);
    EXPECT_EQ(b.BoxTop, 100 - 27 / 2);
}

TEST(ZoomBox, ResizeHandlesKeepTheOppositeSideAndTheProportions)
{
    const int pw = 300, ph = 200;
    struct Case
    {
        uint8_t state;
        int x, y;
        int l, t, w, h; // expected
    } cases[] = {
        // Box 100,50 of 60 x 40: R = 160, B = 90.
        {kBoxRight, 190, 0, 100, 50, 90, 60},          // top-left stays
        {kBoxBottom, 0, 110, 100, 50, 90, 60},         // top stays; width from height
        {kBoxTop, 0, 30, 100, 30, 90, 60},             // bottom stays at 90
        {kBoxTopRight, 190, 0, 100, 30, 90, 60},       // bottom-left stays
        {kBoxTopLeft, 70, 0, 70, 30, 90, 60},          // bottom-right stays
        {kBoxLeft, 70, 0, 70, 50, 90, 60},             // top-right stays
        // The top-left corner dragged past the right edge: 5 wide, right edge fixed at 160.
        {kBoxTopLeft, 400, 0, 155, 85, 5, 5},
        {kBoxLeft, 159, 0, 155, 50, 5, 5},
        // The right edge dragged left of the left edge: at least 5 x 5.
        {kBoxRight, 20, 0, 100, 50, 5, 5},
    };
    for (const Case &c : cases) {
        TZoomBox b = IdleBox(100, 50, 60, 40);
        b.BoxState = c.state;
        DragBox(b, c.x, c.y, pw, ph, false);
        EXPECT_EQ(b.BoxLeft, c.l) << int(c.state) << " to " << c.x << "," << c.y;
        EXPECT_EQ(b.BoxTop, c.t) << int(c.state);
        EXPECT_EQ(b.BoxWidth, c.w) << int(c.state);
        EXPECT_EQ(b.BoxHeight, c.h) << int(c.state);
        if (c.state == kBoxTopLeft || c.state == kBoxLeft) {
            EXPECT_EQ(b.Right(), 160);
        }
        if (c.state == kBoxTop || c.state == kBoxTopLeft || c.state == kBoxTopRight) {
            EXPECT_EQ(b.Bottom(), 90);
        }
    }
}

TEST(ZoomBox, MovingFollowsThePointerAndMayLeaveTheImage)
{
    TZoomBox b = IdleBox(10, 10, 50, 40);
    b.BoxState = kBoxMoving;
    b.MoveAnchorX = 20;
    b.MoveAnchorY = 20;
    DragBox(b, 5, 30, 100, 100, false);
    DragBox(b, -10, 31, 100, 100, false);
    EXPECT_EQ(b.BoxLeft, -20);
    EXPECT_EQ(b.BoxTop, 21);
    EXPECT_EQ(b.BoxCentreX, 35 - 30);
    EXPECT_EQ(b.BoxCentreY, 30 + 11);
    EXPECT_EQ(b.BoxWidth, 50);
}

TEST(ZoomBox, PressZonesAndHoverCursors)
{
    const TZoomBox b = IdleBox(100, 100, 100, 60); // R = 200, B = 160
    struct Case
    {
        int x, y;
        TBoxZone zone;
        uint8_t state;
        std::optional<TBoxCursor> hover;
    } cases[] = {
        {200, 130, TBoxZone::RightEdge, kBoxRight, TBoxCursor::SizeHor},
        {99, 130, TBoxZone::LeftEdge, kBoxLeft, TBoxCursor::SizeHor},
        {150, 98, TBoxZone::TopEdge, kBoxTop, TBoxCursor::SizeVer},
        {150, 162, TBoxZone::BottomEdge, kBoxBottom, TBoxCursor::SizeVer},
        {201, 161, TBoxZone::BottomRight, kBoxRight, TBoxCursor::SizeFDiag},
        {98, 98, TBoxZone::TopLeft, kBoxTopLeft, TBoxCursor::SizeFDiag},
        {98, 161, TBoxZone::BottomLeft, kBoxLeft, TBoxCursor::SizeBDiag},
        {201, 98, TBoxZone::TopRight, kBoxTopRight, TBoxCursor::SizeBDiag},
        {150, 130, TBoxZone::Inside, kBoxMoving, TBoxCursor::Hand},
        {300, 300, TBoxZone::Outside, kBoxNone, TBoxCursor::Default},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PressZone(b, c.x, c.y), c.zone) << c.x << "," << c.y;
        EXPECT_EQ(StateForZone(c.zone), c.state) << c.x << "," << c.y;
    }
    // Below B - 2 counts as outside first; the bottom zone, tested later, overrides it (the
    // cases at 150,162 and 201,161).
    for (const Case &c : cases) {
        if (c.hover) {
            EXPECT_EQ(HoverCursor(b, c.x, c.y), c.hover) << c.x << "," << c.y;
        }
    }
    // Just inside the frame but outside every zone: the cursor keeps its shape.
    EXPECT_EQ(HoverCursor(b, 203, 130), std::nullopt);
}

TEST(ZoomBox, BoxViewUsesPixelSizeForExtentsAndViewWPerPixelForWidth)
{
    // Image 101 wide, view 0..100 wide: pixel size 1, ViewW / W = 100/101.
    const TView v = BoxZoomView(50, -20, 20, 10, 100, 101);
    EXPECT_DOUBLE_EQ(double(v.X), 40.0);
    EXPECT_DOUBLE_EQ(double(v.Y), -15.0);
    EXPECT_DOUBLE_EQ(double(v.W), 20.0 * 100.0 / 101.0);
}

TEST(ZoomBox, DoubleClickAndKeyZoomsKeepThePointUnderThePointer)
{
    const TView v{-2, 1.5, 4};
    const long double re = -0.5, im = 0.25;
    for (long double f : {1.5L, 2.0L, 3.0L}) {
        const TView in = ZoomInAbout(v, re, im, f);
        const TView out = ZoomOutAbout(v, re, im, f);
        EXPECT_NEAR(double(in.W), double(v.W / f), 1e-15);
        EXPECT_NEAR(double(out.W), double(v.W * f), 1e-15);
        // The fraction of the view across which the point lies is the same before and after.
        const double fx = double((re - v.X) / v.W), fy = double((v.Y - im) / v.W);
        EXPECT_NEAR(double((re - in.X) / in.W), fx, 1e-15);
        EXPECT_NEAR(double((in.Y - im) / in.W), fy, 1e-15);
        EXPECT_NEAR(double((re - out.X) / out.W), fx, 1e-15);
        EXPECT_NEAR(double((out.Y - im) / out.W), fy, 1e-15);
    }
}

TEST(ZoomBox, FactorsStepsAndModifiers)
{
    const TNavigationOptions o;
    EXPECT_FLOAT_EQ(DoubleClickFactor(DoubleClickIndex(false, false, o)), 2.0f);
    EXPECT_FLOAT_EQ(DoubleClickFactor(DoubleClickIndex(false, true, o)), 3.0f);
    EXPECT_FLOAT_EQ(DoubleClickFactor(DoubleClickIndex(true, false, o)), 1.5f);
    EXPECT_FLOAT_EQ(DoubleClickFactor(DoubleClickIndex(true, true, o)), 1.5f); // Shift wins
    // Indices from a hand-edited ini stay inside the table.
    EXPECT_FLOAT_EQ(DoubleClickFactor(-3), 1.5f);
    EXPECT_FLOAT_EQ(DoubleClickFactor(99), 6.0f);

    EXPECT_EQ(KeyPanPixels(false, false, false, o), 10);
    EXPECT_EQ(KeyPanPixels(true, false, false, o), 1);
    EXPECT_EQ(KeyPanPixels(true, true, false, o), 50);  // Ctrl over Shift
    EXPECT_EQ(KeyPanPixels(false, true, true, o), 100); // Alt over Ctrl

    EXPECT_EQ(WheelStepPixels(false, false), 4);
    EXPECT_EQ(WheelStepPixels(false, true), 8);
    EXPECT_EQ(WheelStepPixels(true, true), 2);

    const TView v{0, 0, 10};
    const TView in = WheelZoomView(v, 4, 0.5L, true);
    const TView out = WheelZoomView(v, 4, 0.5L, false);
    EXPECT_EQ(double(in.X), 2.0);
    EXPECT_EQ(double(in.Y), -2.0);
    EXPECT_EQ(double(in.W), 6.0);
    EXPECT_EQ(double(out.X), -2.0);
    EXPECT_EQ(double(out.Y), 2.0);
    EXPECT_EQ(double(out.W), 14.0);
}

TEST(ZoomBox, CoordinateReadoutDigitsStayInRange)
{
    int d = -1;
    ASSERT_TRUE(CoordinateDigits(301, 3.0L, d));
    EXPECT_EQ(d, 4); // log10 (300 / 3) + 2
    ASSERT_TRUE(CoordinateDigits(301, 1e-30L, d));
    EXPECT_EQ(d, 18);
    ASSERT_TRUE(CoordinateDigits(301, 1e9L, d));
    EXPECT_EQ(d, 0);
    // No readout without a usable view width.
    EXPECT_FALSE(CoordinateDigits(301, 0.0L, d));
    EXPECT_FALSE(CoordinateDigits(301, -1.0L, d));
    EXPECT_FALSE(CoordinateDigits(301, std::nanl(""), d));
    EXPECT_FALSE(CoordinateDigits(1, 3.0L, d));

    EXPECT_EQ(CoordinateText(-0.5L, 1.25L, 3), "X=-0.500, Y=1.250");
    EXPECT_EQ(PixelValueText(0), "infinity");
    EXPECT_EQ(PixelValueText(12.3456f), "12.35");
    EXPECT_EQ(PixelValueText(1234567.0f), "1234567.00");

    EXPECT_EQ(BoxStatusText(IdleBox(12, 40, 100, 75)), "12x40  [100:75]");
}

TEST(ZoomBox, PanStripsCoverWhatTheShiftedImageLeaves)
{
    auto s = PanStrips(10, -5, 100, 80);
    EXPECT_EQ(s[0], QRect(0, 0, 10, 80));
    EXPECT_EQ(s[1], QRect(0, 75, 100, 5));
    s = PanStrips(-7, 3, 100, 80);
    EXPECT_EQ(s[0], QRect(93, 0, 7, 80));
    EXPECT_EQ(s[1], QRect(0, 0, 100, 3));
}
