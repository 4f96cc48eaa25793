/*
 * Holds the palette editor's widget-free arithmetic: the recolour size check, the wrapping of
 * rotation steps, the mapping between mouse Y and channel levels in the curve and gradient boxes,
 * node hit tests, drag limits and insert points, the density field's steps and text, wheel notch
 * counting, and the names, captions and moves of quick slot files. Each function takes plain
 * values or a node list and returns a result, so the window code calls them with its mouse
 * positions and control values and keeps no state here apart from the remainder in TWheelNotches.
 */
#include "production/paletteeditorlogic.h"

#include "engine/fpal.h"
#include "platform/numeric.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace PaletteEditor {

const char *const kEmptySlot = "Empty slot";

int Nearest(long double v)
{
    return RoundToInt32(v);
}

bool CanRecolorAtSize(int number, int width, int height)
{
    // Orbit formulas (500..999) and 1001 pass whatever their image size; every other formula
    // depends on both sides, so 1024 x 1025 fails.
    const bool keepsValues = (number >= 500 && number <= 999) || number == 1001;
    if (keepsValues)
        return true;
    return width <= kMaxRecolorSide && height <= kMaxRecolorSide;
}

int RotateShift(int shift, int delta)
{
    int v = shift + delta;
    // One wrap of 510 brings a step just past an end round to the other side: 250 + 10 = 260
    // becomes -250. The clamp then bounds any step too large for one wrap.
    if (v > 255)
        v -= 510;
    else if (v < -255)
        v += 510;
    return std::clamp(v, -255, 255);
}

int RotateGradientShift(int position, int delta)
{
    int v = position + delta;
    // 355 + 10 = 365 becomes 5 and 0 - 5 becomes 355; 360 itself is kept, so both 0 and 360 are
    // reachable.
    if (v < 0)
        v += 360;
    else if (v > 360)
        v -= 360;
    return std::clamp(v, 0, 360);
}

int CurveValueFromY(int y, int boxHeight)
{
    if (boxHeight <= 0)
        return 0;
    const int yc = std::clamp(y, 0, boxHeight);
    // The top of the box is 255 and the bottom is 0: with height 34, y = 0 gives 255, y = 34 gives
    // 0, and y = 10 gives 24 * 255 / 34 = 180.
    return Nearest(static_cast<long double>(boxHeight - yc) * 255 / boxHeight);
}

std::vector<int> CurveHandles(int type, int channel)
{
    if (channel < 0 || channel > 2)
        return {};
    switch (type) {
    case TFPal::ptLinear:
        // Handles are numbered consecutively across types: linear 1..6 (two per channel), parabola
        // 7..15 (three), square 16..21 (two); for example, parabola blue (channel 2) is {13, 14,
        // 15}.
        return {1 + 2 * channel, 2 + 2 * channel};
    case TFPal::ptParabola:
        return {7 + 3 * channel, 8 + 3 * channel, 9 + 3 * channel};
    case TFPal::ptSquare:
        return {16 + 2 * channel, 17 + 2 * channel};
    default:
        return {};
    }
}

int HitCurveHandle(const TFPal &pal, int channel, int x, int y, int boxWidth, int boxHeight)
{
    for (int h : CurveHandles(pal.PaletteType, channel)) {
        const QPoint p = pal.CurveHandlePos(h, boxWidth, boxHeight);
        // The strict bounds accept points up to 5 pixels away on each axis; the first matching
        // handle in table order wins.
        if (p.x() - 6 < x && x < p.x() + 6 && p.y() - 6 < y && y < p.y() + 6)
            return h;
    }
    return 0;
}

int NodeValueFromY(int y)
{
    const int h1 = kGradientBoxHeight - 1;
    // With 47 as the last row, y = 0 gives 255 and y = 47 gives 0; Y outside the box is clamped
    // first.
    return 255 - Nearest(static_cast<long double>(std::clamp(y, 0, h1)) * 255 / h1);
}

int NodeMarkerY(int value)
{
    const int h1 = kGradientBoxHeight - 1;
    return h1 - Nearest(static_cast<long double>(value) * h1 / 255);
}

int NodeChannel(const TFPalNode &node, int channel)
{
    switch (channel) {
    case 0:
        return node.r;
    case 1:
        return node.g;
    default:
        return node.b;
    }
}

void SetNodeChannel(TFPalNode &node, int channel, int value)
{
    switch (channel) {
    case 0:
        node.r = value;
        break;
    case 1:
        node.g = value;
        break;
    default:
        node.b = value;
        break;
    }
}

int HitNode(const std::vector<TFPalNode> &nodes, int channel, int x, int y)
{
    int hit = -1;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int xi = nodes[i].x;
        const int yi = NodeMarkerY(NodeChannel(nodes[i], channel));
        // The loop does not stop at a match, so with overlapping markers the node with the highest
        // index is picked.
        if (x - 6 < xi && xi < x + 6 && y - 6 < yi && yi < y + 6)
            hit = static_cast<int>(i);
    }
    return hit;
}

int ClampDragX(const std::vector<TFPalNode> &nodes, int index, int x)
{
    int v = std::clamp(x, 0, 359);
    // The left neighbour is checked first and the right one last, so when the two neighbours leave
    // no gap the right limit wins. With neighbours at 100 and 120, x = 90 becomes 101.
    if (index > 0 && index - 1 < static_cast<int>(nodes.size()) && nodes[index - 1].x >= v)
        v = nodes[index - 1].x + 1;
    if (index >= 0 && index + 1 < static_cast<int>(nodes.size()) && v >= nodes[index + 1].x)
        v = nodes[index + 1].x - 1;
    return v;
}

int InsertAfterFor(const std::vector<TFPalNode> &nodes, int x)
{
    int after = -1;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].x <= x)
            after = static_cast<int>(i);
    return after;
}

int WrapGradientPosition(long long p)
{
    if (p > 360)
        p = (p - 1) % 360 + 1;
    else if (p < 0)
        p = ((p % 360) + 360) % 360;
    return static_cast<int>(p);
}

double DensityStep(const QString &text, double step)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        t = QStringLiteral("0");
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        v = 0;
    v += step;
    // The field shows two decimals: compare on that grid so 99.95 + 0.1 is the top.
    if (!(v > 0.0))
        v = 0.01;
    if (!(v < 99.99))
        v = 99.99;
    return v;
}

QString DensityText(double value)
{
    // The width of 5 pads values below 10 with a space, which trimming removes: 3.5 gives "3.50".
    return QString::asprintf("%5.2f", value).trimmed();
}

int WheelStep(int direction, bool ctrl, bool shift)
{
    if (shift)
        return direction;
    if (ctrl)
        return 8 * direction;
    return 4 * direction;
}

int TWheelNotches::Add(int delta)
{
    rest_ += delta;
    // Division truncates towards zero, so the remainder keeps its sign: a rest of 100 plus 50
    // gives one notch and 30 left, and -150 gives -1 and -30 left.
    const int notches = rest_ / kWheelNotch;
    rest_ -= notches * kWheelNotch;
    return notches;
}

QString SlotFileName(const QString &folder, int slot)
{
    QString f = folder;
    // An empty folder yields a bare name such as "p_slot3.frp"; otherwise exactly one slash
    // separates the folder and the name.
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + QStringLiteral("p_slot") + QString::number(slot) + QStringLiteral(".frp");
}

void MoveOldQuickSlots(const QString &oldFolder, const QString &newFolder)
{
    if (oldFolder.isEmpty() || newFolder.isEmpty() || QDir(oldFolder) == QDir(newFolder))
        return;
    for (int n = 0; n < kQuickSlots; ++n) {
        const QString from = SlotFileName(oldFolder, n), to = SlotFileName(newFolder, n);
        const QFileInfo old(from);
        // QFile::copy does not overwrite, and the exists check also keeps a slot file already in
        // the new folder from being touched.
        if (!old.isFile() || old.isSymLink() || QFileInfo::exists(to))
            continue;
        // The old file is removed only after a successful copy, so a failed copy leaves it in
        // place.
        if (QFile::copy(from, to))
            QFile::remove(from);
    }
}

QString SlotDateCaption(int slot, const QDateTime &when)
{
    return QStringLiteral("Palette slot ") + QString::number(slot) + QStringLiteral("  (") +
           when.toString(QStringLiteral("dd/MM/yyyy  hh:mm:ss")) + QStringLiteral(")");
}

bool HasPaletteExtension(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    for (const char *ext : {".frp", ".frs", ".fri"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive) && name.size() > 4)
            return true;
    return false;
}

bool IsPaletteFile(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isFile() && HasPaletteExtension(path);
}

} // namespace PaletteEditor
