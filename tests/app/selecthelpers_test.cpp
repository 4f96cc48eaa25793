// The number rules of the selection dialog and the parameter plane, as tables.
#include "app/selecthelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each row feeds ParamFromText. Magnitudes below 0.0001 are expected to snap to 0, so "0.00005"
// gives 0 while "0.0001" stays. Magnitudes above 10000 are clamped to the limit with their sign,
// so "20000" gives 10000 and "-20000" gives -10000. Unparsable, empty and blank text all read as
// 0.
TEST(SelectHelpers, ParameterTextIsClampedAndSnapped)
{
    const struct
    {
        const char *text;
        double value;
    } cases[] = {
        {"0.00005", 0},   {"-0.00009", 0}, {"0.0001", 0.0001}, {"20000", 10000}, {"-20000", -10000},
        {"abc", 0},       {"", 0},         {"  ", 0},          {"1.25", 1.25},   {"-3", -3},
    };
    // The input text is streamed into each failure message, so a failing row names itself.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(double(ParamFromText(QString::fromLatin1(c.text))), c.value) << c.text;
    // Spin steps go past the limit and do not snap.
    EXPECT_DOUBLE_EQ(double(StepParamText("10000", 0.1L)), 10000.1);
    // Unparsable text counts as 0 before the step, so "x" stepped by -0.01 lands on -0.01.
    EXPECT_DOUBLE_EQ(double(StepParamText("x", -0.01L)), -0.01);
    // A zero step leaves 0.00005 as it is: stepping does not apply the 0.0001 snap that
    // ParamFromText does.
    EXPECT_DOUBLE_EQ(double(StepParamText("0.00005", 0)), 0.00005);
    // The field width of the format is not kept: the padding spaces are trimmed, leaving "1.5000".
    EXPECT_EQ(FormatTrimmed("%10.4f", 1.5L), "1.5000");
    // A tiny negative value keeps its minus sign after rounding to four places.
    EXPECT_EQ(FormatTrimmed("%10.4f", -0.00001L), "-0.0000");
}

// Up rows go to the square of floor(sqrt)+1. For "5", sqrt 2.236 floors to 2, so the result is 3*3
// = 9, and for 1e9, 31622 gives 31623^2. Down rows go to the square of round(sqrt)-1, never below
// 1. Results are capped at 1e12.
TEST(SelectHelpers, BailoutStepsThroughThePerfectSquares)
{
    const struct
    {
        bool up;
        const char *text;
        double value;
        const char *shown;
        // Set when the input could not be used and the shown text was rebuilt from the fallback
        // value 9.
        bool replaced;
    } cases[] = {
        {true, "1000000000", 31623.0 * 31623.0, "1000014129", false},
        {true, "4", 9, "9", false},
        {true, "5", 9, "9", false},
        {true, "1e12", 1e12, "1000000000000", false}, // 1000001^2 is capped
        {true, "garbage", 16, "16", true},             // from 9
        {true, "-4", 16, "16", true},
        {false, "10", 4, "4", false}, // sqrt 3.16 rounds to 3
        {false, "1", 1, "1", false},
        {false, "0", 1, "1", false},
        {false, "16", 9, "9", false},
        {false, "garbage", 4, "4", true},
        {false, "2.5", 4, "4", true}, // not a 32-bit integer
        {false, "99999999999", 4, "4", true},
    };
    for (const auto &c : cases) {
        // The row's direction picks which step function runs, and both return the same
        // TBailoutStep.
        const TBailoutStep s = c.up ? BailoutStepUp(c.text) : BailoutStepDown(c.text);
        EXPECT_DOUBLE_EQ(double(s.Value), c.value) << c.text;
        EXPECT_EQ(s.Text, QString::fromLatin1(c.shown)) << c.text;
        EXPECT_EQ(s.TextWasReplaced, c.replaced) << c.text;
    }
    // BailoutFromText trims spaces, rounds halves to the even integer, and returns false for
    // unparsable text.
    long double v = 0;
    EXPECT_TRUE(BailoutFromText(" 2.5 ", v));
    EXPECT_EQ(double(v), 2.0); // halves to even
    EXPECT_TRUE(BailoutFromText("3.5", v));
    EXPECT_EQ(double(v), 4.0);
    EXPECT_FALSE(BailoutFromText("x", v));
}

// A step adds to the value and wraps once only past ±360: 350+10 stays 360.0, 350+20 becomes 10.0,
// and -355-10 becomes -5.0. RotationFromText folds "-400" to -40 in the same way, and RotationText
// rounds to one decimal.
TEST(SelectHelpers, RotationWrapsOnceAndShowsOneDecimal)
{
    EXPECT_EQ(RotationText(StepRotationText("350", 10)), "360.0");
    EXPECT_EQ(RotationText(StepRotationText("350", 20)), "10.0");
    EXPECT_EQ(RotationText(StepRotationText("-355", -10)), "-5.0");
    EXPECT_EQ(RotationText(StepRotationText("junk", 1)), "1.0");
    EXPECT_EQ(RotationText(RotationFromText("-400")), "-40.0");
    EXPECT_EQ(RotationText(RotationFromText("")), "0.0");
    EXPECT_EQ(RotationText(RotationFromText("12.345")), "12.3");
    float a = 0;
    // RotationChangeValue accepts the bound -360 itself, but rejects 361 and a lone minus sign.
    EXPECT_TRUE(RotationChangeValue("-360", a));
    EXPECT_EQ(a, -360.0f);
    EXPECT_FALSE(RotationChangeValue("361", a));
    EXPECT_FALSE(RotationChangeValue("-", a));
}

// Filter numbers split into those whose limit edit is enabled and those without one. The two
// tables list the expected members of each group.
TEST(SelectHelpers, FilterLimitEnablingAndStepping)
{
    const int without[] = {0, 92, 93, 94, 95, 97, 98, 99, 100, 101, 102, 104, 105, 106};
    for (int n : without)
        EXPECT_FALSE(FilterTakesLimit(n)) << n;
    const int with[] = {1, 50, 91, 96, 103, 107, 117};
    for (int n : with)
        EXPECT_TRUE(FilterTakesLimit(n)) << n;
    // A step from 0.005 by -0.01 is expected to land exactly on 0. A step up from 10000 passes the
    // limit, as parameter steps do.
    EXPECT_DOUBLE_EQ(double(StepFilterLimit("0.005", -0.01L)), 0.0);
    EXPECT_DOUBLE_EQ(double(StepFilterLimit("10000", 0.01L)), 10000.01);
    // Typed limits are clamped to ±10000, but small values are not snapped to 0.
    EXPECT_DOUBLE_EQ(double(FilterLimitFromText("0.00005")), 0.00005); // no snapping
    EXPECT_DOUBLE_EQ(double(FilterLimitFromText("-99999")), -10000);
}

// Tag 1003 must be positive and finite, so 0, -1, nan and inf fail there, while tags 1001 and 1002
// take 0 and negatives. Overflowing, unparsable and comma-decimal text fails for any tag.
TEST(SelectHelpers, CoordinatesRejectWidthsThatCannotBeDividedBy)
{
    const struct
    {
        int tag;
        const char *text;
        bool ok;
    } cases[] = {
        {1001, "-2.5", true}, {1002, "0", true},  {1003, "0.5", true}, {1003, "0", false},
        {1003, "-1", false},  {1003, "nan", false}, {1003, "inf", false}, {1001, "1e5000", false},
        {1001, "x", false},   {1002, "1,5", false},
    };
    for (const auto &c : cases) {
        // Each row starts from the same out value.
        long double v = 7;
        EXPECT_EQ(CoordinateFromText(c.tag, c.text, v), c.ok) << c.tag << " " << c.text;
    }
}

// ParamEditAcceptsKey looks at the current text: a second '.' or '-' is refused, and letters are
// refused. The listed control characters pass even when both signs are already present. The
// bailout edit takes '.' but not '-' or control characters, and the filter limit edit refuses '-'
// even on "0".
TEST(SelectHelpers, EditKeys)
{
    EXPECT_TRUE(ParamEditAcceptsKey("1.5", QChar('7')));
    EXPECT_FALSE(ParamEditAcceptsKey("1.5", QChar('.')));
    EXPECT_TRUE(ParamEditAcceptsKey("15", QChar('.')));
    EXPECT_FALSE(ParamEditAcceptsKey("-1", QChar('-')));
    EXPECT_TRUE(ParamEditAcceptsKey("1", QChar('-')));
    EXPECT_FALSE(ParamEditAcceptsKey("1", QChar('e')));
    for (ushort c : {1, 3, 8, 22, 24})
        EXPECT_TRUE(ParamEditAcceptsKey("1.-", QChar(c))) << c;
    EXPECT_TRUE(BailoutEditAcceptsKey(QChar('.')));
    EXPECT_FALSE(BailoutEditAcceptsKey(QChar('-')));
    EXPECT_FALSE(BailoutEditAcceptsKey(QChar(1)));
    EXPECT_FALSE(FilterLimitEditAcceptsKey("0.1", QChar('.')));
    EXPECT_FALSE(FilterLimitEditAcceptsKey("0", QChar('-')));
}

// With 129 pixels, one pixel is W/128 = 4/128 = 1/32. Wheel-in without modifiers moves each side
// in by 4 pixels, so X += 4/32 and W -= 8/32. Control-wheel-out grows W by 16 pixels. The zoom
// buttons halve or double W about the view centre (0, 0): in gives -1, 1, 2 and out gives -4, 4,
// 8.
TEST(SelectHelpers, PreviewWheelAndZoomButtons)
{
    const TSelectView v{-2, 2, 4};
    // 129 pixels wide: one pixel is 1/32.
    const TSelectView in = WheelZoomView(v, 129, true, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(double(in.X), -2 + 4.0 / 32);
    EXPECT_DOUBLE_EQ(double(in.W), 4 - 8.0 / 32);
    const TSelectView both = WheelZoomView(v, 129, true, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(double(both.X), -2 + 2.0 / 32); // Shift wins: 2 pixels per side
    EXPECT_DOUBLE_EQ(double(both.Y), 2 - 2.0 / 32);
    const TSelectView out = WheelZoomView(v, 129, false, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(double(out.W), 4 + 16.0 / 32);
    // With zero width the pixel size is 0, so the view stays flat.
    const TSelectView flat = WheelZoomView({0, 0, 0}, 129, true, Qt::NoModifier);
    EXPECT_EQ(double(flat.W), 0.0); // nothing to divide
    const TSelectView zin = ZoomButtonView(v, 0, 0, true);
    EXPECT_DOUBLE_EQ(double(zin.X), -1);
    EXPECT_DOUBLE_EQ(double(zin.Y), 1);
    EXPECT_DOUBLE_EQ(double(zin.W), 2);
    const TSelectView zout = ZoomButtonView(v, 0, 0, false);
    EXPECT_DOUBLE_EQ(double(zout.X), -4);
    EXPECT_DOUBLE_EQ(double(zout.W), 8);
    // A drag of 2 pixels on both axes stays a click; 3 pixels on either axis pans.
    EXPECT_FALSE(PreviewDragPans(2, -2));
    EXPECT_TRUE(PreviewDragPans(3, 0));
    EXPECT_TRUE(PreviewDragPans(0, -3));
}

// With scale 0.02, one unit is 50 pixels from the centre 100. The point 1+1i maps to (150, 50),
// and the square's corner sits 2 pixels up and to the left of it, at (148, 48). PlaneSquareValue
// undoes this. Offsets 0.5 and -0.5 move the axes origin 25 pixels, to (75, 75).
TEST(SelectHelpers, PlaneMapping)
{
    const TPlaneMapping m; // 200 x 200, scale 0.02, centred on 0
    EXPECT_EQ(PlaneSquareCorner(m, 1, 1), QPoint(148, 48));
    EXPECT_EQ(PlaneSquareCorner(m, 0, 0), QPoint(98, 98));
    long double re, im;
    PlaneSquareValue(m, 148, 48, re, im);
    EXPECT_NEAR(double(re), 1.0, 1e-6);
    EXPECT_NEAR(double(im), 1.0, 1e-6);
    EXPECT_EQ(PlaneAxesOrigin(m), QPoint(100, 100));
    TPlaneMapping moved = m;
    moved.OffsetX = 0.5f;
    moved.OffsetY = -0.5f;
    EXPECT_EQ(PlaneAxesOrigin(moved), QPoint(75, 75));
    // Far-off values do not overflow the pixel maths.
    const QPoint far = PlaneSquareCorner(m, 1e30L, -std::numeric_limits<long double>::infinity());
    // Both coordinates land past the 200-pixel plane rather than wrapping to the other side.
    EXPECT_GT(far.x(), 200);
    EXPECT_GT(far.y(), 200);
}

} // namespace
