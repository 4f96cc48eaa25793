/*
 * Pure helpers behind the selection dialog's number controls. They turn edit text into parameters,
 * bailout, rotation, filter limit and coordinates, and compute the next value for the spin
 * buttons. They also decide which keys the edits accept, and work out the preview's zoomed views
 * and the mapping between the parameter plane and its pixels. Text that does not parse usually
 * becomes 0 through NumberOrZero, while the functions that return bool leave their output
 * untouched on failure. No function keeps state.
 */
#include "app/selecthelpers.h"

#include "platform/numtext.h"

#include <cmath>
#include <limits>

// The value goes through printf as a double, so precision beyond double is lost; trimming drops
// the padding of width fields, e.g. "%6.1f" of 12.34 gives "  12.3", returned as "12.3".
QString FormatTrimmed(const QString &format, long double v)
{
    return QString::asprintf(format.toLatin1().constData(), static_cast<double>(v)).trimmed();
}

namespace {

// The text as a number; 0 for an empty text or one that is not a number.
long double NumberOrZero(const QString &text)
{
    long double v = 0;
    if (!TextToFloat(text.trimmed().isEmpty() ? QStringLiteral("0") : text, v))
        return 0;
    return v;
}

long double Clamp(long double v, long double lo, long double hi)
{
    // NaN fails every comparison, so it is tested explicitly and mapped to lo.
    if (std::isnan(v) || v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

} // namespace

long double ParamFromText(const QString &text)
{
    long double v = Clamp(NumberOrZero(text), -kParamLimit, kParamLimit);
    // Values closer to zero than kParamSnap become exactly 0.
    if (std::fabs(v) < kParamSnap)
        v = 0;
    return v;
}

long double StepParamText(const QString &text, long double step)
{
    long double v = NumberOrZero(text);
    // An infinite or NaN value restarts the step from 0.
    if (!std::isfinite(v))
        v = 0;
    return v + step;
}

TBailoutStep BailoutStepUp(const QString &text)
{
    TBailoutStep r;
    long double a = 0;
    // Unreadable or negative text restarts from 9 and is flagged so the caller can rewrite the
    // edit.
    if (!TextToFloat(text, a) || !std::isfinite(a) || a < 0) {
        a = 9;
        r.TextWasReplaced = true;
    }
    // Jumps to the next perfect square above: 9 gives 3+1=4, so 16; 10 also gives 16. The result
    // is capped at 1e12.
    const long double b = std::trunc(std::sqrt(a)) + 1;
    long double c = b * b;
    if (c > 1e12L)
        c = 1e12L;
    r.Value = c;
    r.Text = FloatToText(c);
    return r;
}

TBailoutStep BailoutStepDown(const QString &text)
{
    TBailoutStep r;
    bool ok = false;
    // Parsed as an integer, so text such as "4.5" fails and restarts from 9.
    int x = text.trimmed().toInt(&ok, 10);
    if (!ok || x < 0) {
        x = 9;
        r.TextWasReplaced = true;
    }
    // Goes to the square below the rounded root: 16 gives 4, so 9; 10 gives 3, so 4; 1 gives 0,
    // raised to the floor of 1.
    const long double a = std::nearbyint(std::sqrt(static_cast<long double>(x)));
    long double n = (a - 1) * (a - 1);
    if (n < 1)
        n = 1;
    r.Value = n;
    r.Text = FloatToText(n);
    return r;
}

bool BailoutFromText(const QString &text, long double &value)
{
    long double v = 0;
    if (!TextToFloat(text.trimmed(), v) || !std::isfinite(v))
        return false;
    // The bailout is kept as a whole number.
    value = std::nearbyint(v);
    return true;
}

float WrapRotation(float degrees)
{
    if (std::isnan(degrees))
        return 0;
    // Only one turn is removed, so -800 becomes -440; values within ±360 are unchanged.
    if (degrees < -360)
        degrees += 360;
    else if (degrees > 360)
        degrees -= 360;
    return degrees;
}

QString RotationText(float degrees)
{
    return FormatTrimmed(QStringLiteral("%6.1f"), degrees);
}

float RotationFromText(const QString &text)
{
    const long double v = NumberOrZero(text);
    return WrapRotation(std::isfinite(v) ? static_cast<float>(v) : 0.0f);
}

float StepRotationText(const QString &text, float step)
{
    const long double v = NumberOrZero(text);
    const float x = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
    return WrapRotation(x + step);
}

bool RotationChangeValue(const QString &text, float &degrees)
{
    long double v = 0;
    if (!TextToFloat(text.trimmed(), v))
        return false;
    const float a = static_cast<float>(v);
    // The negated test also rejects NaN.
    if (!(a >= -360 && a <= 360))
        return false;
    degrees = a;
    return true;
}

bool FilterTakesLimit(int n)
{
    // Filter 0 and the listed index ranges take no limit value.
    return !(n == 0 || (n >= 92 && n <= 95) || (n >= 97 && n <= 102) || (n >= 104 && n <= 106));
}

long double FilterLimitFromText(const QString &text)
{
    return Clamp(NumberOrZero(text), -kParamLimit, kParamLimit);
}

long double StepFilterLimit(const QString &text, long double step)
{
    long double v = NumberOrZero(text);
    if (!std::isfinite(v))
        v = 0;
    v += step;
    // Stepping down stops at 0; stepping up has no bound.
    if (step < 0 && v < 0)
        v = 0;
    return v;
}

bool CoordinateFromText(int tag, const QString &text, long double &value)
{
    long double v = 0;
    if (!TextToFloat(text.trimmed(), v) || !std::isfinite(v))
        return false;
    // Tag 1003 accepts only values greater than 0.
    if (tag == 1003 && !(v > 0))
        return false;
    value = v;
    return true;
}

bool IsEditingControlChar(QChar key, bool withSelectAll)
{
    const ushort c = key.unicode();
    // These are the control characters for Ctrl+C (3), Backspace (8), Ctrl+V (22), Ctrl+X (24)
    // and, optionally, Ctrl+A (1).
    return c == 3 || c == 8 || c == 22 || c == 24 || (withSelectAll && c == 1);
}

bool ParamEditAcceptsKey(const QString &text, QChar key)
{
    if (IsEditingControlChar(key, true))
        return true;
    if (key >= QLatin1Char('0') && key <= QLatin1Char('9'))
        return true;
    // A minus or a point is accepted only while the text has none yet.
    if (key == QLatin1Char('-'))
        return !text.contains(QLatin1Char('-'));
    if (key == QLatin1Char('.'))
        return !text.contains(QLatin1Char('.'));
    return false;
}

bool BailoutEditAcceptsKey(QChar key)
{
    return IsEditingControlChar(key, false) || key == QLatin1Char('.') ||
           (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

bool FilterLimitEditAcceptsKey(const QString &text, QChar key)
{
    // No minus is accepted, so a typed limit cannot be negative.
    if (key.unicode() == 8 || (key >= QLatin1Char('0') && key <= QLatin1Char('9')))
        return true;
    return key == QLatin1Char('.') && !text.contains(QLatin1Char('.'));
}

TSelectView WheelZoomView(const TSelectView &view, int previewWidth, bool forward, Qt::KeyboardModifiers mods)
{
    if (previewWidth < 2 || !(view.W > 0) || !std::isfinite(view.W))
        return view;
    // s is the width of one preview pixel; each notch moves every edge by k pixels. With W=3 and a
    // width of 301, s=0.01 and k=4, so d=0.04 and forward gives W=2.92.
    const long double s = view.W / (previewWidth - 1);
    long double k = 4;
    if (mods & Qt::ShiftModifier)
        k = 2;
    else if (mods & Qt::ControlModifier)
        k = 8;
    const long double d = forward ? k * s : -k * s;
    return {view.X + d, view.Y - d, view.W - 2 * d};
}

TSelectView ZoomButtonView(const TSelectView &v, long double cre, long double cim, bool zoomIn)
{
    // Zooming in halves W and moves the corner halfway toward (cre, cim). Zooming out mirrors it:
    // X=-2 with cre=0 becomes -1 on the way in and -4 on the way out.
    if (zoomIn)
        return {v.X + (cre - v.X) * 0.5L, v.Y - (v.Y - cim) * 0.5L, v.W * 0.5L};
    return {v.X - (cre - v.X), v.Y + (v.Y - cim), v.W * 2};
}

bool PreviewDragPans(int dx, int dy)
{
    // A move of 3 pixels or more on either axis counts as a pan.
    return std::abs(dx) > 2 || std::abs(dy) > 2;
}

QPoint PlaneSquareCorner(const TPlaneMapping &m, long double re, long double im)
{
    const auto toPixel = [](long double v) {
        const long double r = std::nearbyint(v);
        // Keeps the int conversion in range; NaN fails both tests and maps to -1000000.
        if (!(r > -1e6L && r < 1e6L))
            return r > 0 ? 1000000 : -1000000;
        return static_cast<int>(r);
    };
    const int x = m.Width / 2 + toPixel((re - m.OffsetX) / m.Scale);
    const int y = m.Height / 2 + toPixel((m.OffsetY - im) / m.Scale);
    // Offset so that the marker is centred 2 pixels right of and below its corner;
    // PlaneSquareValue adds the 2 back.
    return {x - 2, y - 2};
}

void PlaneSquareValue(const TPlaneMapping &m, int left, int top, long double &re, long double &im)
{
    re = m.OffsetX + static_cast<long double>(m.Scale) * (left + 2 - m.Width / 2);
    im = m.OffsetY - static_cast<long double>(m.Scale) * (top + 2 - m.Height / 2);
}

QPoint PlaneAxesOrigin(const TPlaneMapping &m)
{
    // Truncates rather than rounds, so the origin can differ by one pixel from a point placed by
    // PlaneSquareCorner.
    return {m.Width / 2 - static_cast<int>(std::trunc(m.OffsetX / m.Scale)),
            m.Height / 2 + static_cast<int>(std::trunc(m.OffsetY / m.Scale))};
}
