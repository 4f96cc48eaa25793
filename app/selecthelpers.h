#pragma once
// The number rules of the formula selection dialog and the parameter plane, as plain functions:
// how parameter, bailout, rotation, filter-limit and coordinate texts are read, clamped,
// stepped and written back, which filters take a limit, which keys the edits accept, the
// preview's wheel zoom and the plane's pixel mapping.
#include <QChar>
#include <QPoint>
#include <QString>
#include <Qt>

// Parameter values the edits accept: -10000 .. 10000; magnitudes below 0.0001 become 0.
constexpr long double kParamLimit = 10000;
constexpr long double kParamSnap = 0.0001L;

// A value written with a printf format ("%10.4f", "%6.1f"), surrounding blanks removed.
QString FormatTrimmed(const QString &format, long double v);

// A parameter edit's text on leaving it: an empty text or one that is not a number gives 0;
// the value is clamped into -10000 .. 10000 and magnitudes below 0.0001 become 0.
long double ParamFromText(const QString &text);

// A spin step of a parameter: the text's value (0 when empty or not a number) plus step; no
// clamping and no snapping to 0.
long double StepParamText(const QString &text, long double step);

// The bailout's up and down steps through the perfect squares. A text that is not a usable
// number (or is negative) starts from 9 and the edit then shows "9" (textWasReplaced).
struct TBailoutStep
{
    long double Value = 0;
    QString Text;
    bool TextWasReplaced = false;
};
// b = trunc(sqrt(a)) + 1, b * b at most 1e12.
TBailoutStep BailoutStepUp(const QString &text);
// a = round(sqrt(x)) with x a 32-bit integer; (a - 1)^2, at least 1.
TBailoutStep BailoutStepDown(const QString &text);
// The bailout edit's change: the text rounded to the nearest integer (halves to even); false
// when the text is not a finite number.
bool BailoutFromText(const QString &text, long double &value);

// One wrap of a rotation: below -360 gets 360 added, above 360 gets 360 subtracted.
float WrapRotation(float degrees);
// "%6.1f", trimmed.
QString RotationText(float degrees);
// The rotation edit on leaving it: 0 for an empty text or one that is not a number, wrapped.
float RotationFromText(const QString &text);
// A rotation spin step of step degrees (negative for down), wrapped.
float StepRotationText(const QString &text, float step);
// The rotation edit's change: true with the value when the text is a number within -360 .. 360.
bool RotationChangeValue(const QString &text, float &degrees);

// Filters that use the filter limit: every number but 0, 92..95, 97..102 and 104..106.
bool FilterTakesLimit(int filterNumber);

// The filter limit on leaving its edit: 0 for an empty text or one that is not a number,
// clamped into -10000 .. 10000 (no snapping to 0).
long double FilterLimitFromText(const QString &text);
// A filter-limit spin step: a down step below 0 gives 0, an up step has no limit.
long double StepFilterLimit(const QString &text, long double step);

// The coordinate edits (tag 1001 X, 1002 Y, 1003 W): false when the text does not convert,
// is not finite, or (for the width) is not above 0.
bool CoordinateFromText(int tag, const QString &text, long double &value);

// Keys: the parameter, coordinate and rotation edits take select-all, copy, backspace, paste
// and cut, digits, one "-" and one "."; the bailout edit copy, backspace, paste, cut, "." and
// digits; the filter limit digits, backspace and one ".".
bool ParamEditAcceptsKey(const QString &text, QChar key);
// The editing keys a number edit lets through whatever it holds: copy (Ctrl+C), backspace,
// paste (Ctrl+V), cut (Ctrl+X) and, with withSelectAll, select-all (Ctrl+A).
bool IsEditingControlChar(QChar key, bool withSelectAll);
bool BailoutEditAcceptsKey(QChar key);
bool FilterLimitEditAcceptsKey(const QString &text, QChar key);

// A view as the dialog sets it.
struct TSelectView
{
    long double X = 0, Y = 0, W = 0;
};
// The wheel over the preview: s = W / (previewWidth - 1); k = 4, 8 with Ctrl, 2 with Shift
// (Shift wins). Forward narrows the view by k s on each side, backward widens it. The view is
// returned unchanged for a preview narrower than 2 pixels or a width that is not above 0.
TSelectView WheelZoomView(const TSelectView &view, int previewWidth, bool forward,
                          Qt::KeyboardModifiers mods);
// The zoom buttons about the preview centre c: in halves the width, out doubles it.
TSelectView ZoomButtonView(const TSelectView &view, long double centreRe, long double centreIm, bool zoomIn);
// A preview drag moves the view only when it moved by more than 2 pixels on either axis.
bool PreviewDragPans(int dx, int dy);

// The parameter plane: a value's square top-left corner in a w x h area, and back.
struct TPlaneMapping
{
    float OffsetX = 0, OffsetY = 0; // plane point at the centre of the area
    float Scale = 0.02f;            // plane units per pixel
    int Width = 200, Height = 200;
};
QPoint PlaneSquareCorner(const TPlaneMapping &m, long double re, long double im);
void PlaneSquareValue(const TPlaneMapping &m, int left, int top, long double &re, long double &im);
// Where the grid's axes stand: x0 = w / 2 - trunc(OffsetX / Scale), y0 = h / 2 + trunc(OffsetY / Scale).
QPoint PlaneAxesOrigin(const TPlaneMapping &m);
