/*
 * Keeps a colour palette as a list of nodes (position, red, green, blue) on a 360-degree circle,
 * plus settings for several palette types, and turns the nodes into the fixed-size Gradient table
 * with a cubic spline that wraps round the circle. Node edits, rotation and curve-level changes
 * end in BuildGradient, which also refreshes the curve terms and calls the OnChange handler; some
 * setters call Changed directly instead. The palette is stored as ini sections or as a fixed-order
 * binary stream. Both loaders fill a copy and swap it in only after every value has been read,
 * keeping the current OnChange handler.
 */
#include "engine/fpal.h"

#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numeric.h"
#include "platform/numtext.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Section names shared by SaveToIni and LoadFromIni; NodeKeys reads the node keys of kUF on its
// own.
const QString kColors = QStringLiteral("Colors");
const QString kStandart = QStringLiteral("Standart palette");
const QString kLinear = QStringLiteral("Linear palette");
const QString kParabola = QStringLiteral("Parabola palette");
const QString kSquare = QStringLiteral("Square palette");
const QString kUF = QStringLiteral("UF palette");

// Palette types 1 to 3 decide which IterChanging key is written and which one wins on load.
bool IsCurveType(int32_t t) { return t == 1 || t == 2 || t == 3; }

// Reserved is left as default construction gives it; only the stream form carries those bytes.
TFPalNode MakeNode(int32_t x, int32_t r, int32_t g, int32_t b)
{
    TFPalNode n;
    n.x = x;
    n.r = r;
    n.g = g;
    n.b = b;
    return n;
}

// Always throws, so callers need no value after calling it; the offending text goes into the
// message through VisibleText.
[[noreturn]] void NotANumber(const QString &section, const QString &key, const QString &value)
{
    throw PaletteFormatError(QStringLiteral("'%1' is not a valid number ([%2] %3)").arg(VisibleText(value), section, key));
}

// Integer keys: missing gives the default; present but not a number is an error.
// Accepts what the profile reader accepts (decimal, "$" or "0x" hexadecimal).
int ReadIntKey(const IniFile &ini, const QString &section, const QString &key, int def)
{
    if (!ini.valueExists(section, key))
        return def;
    // The two reads can disagree only when the default comes back, that is when the text is not an
    // integer: "12" gives 12 twice, while "abc" gives 0 and 1 and throws.
    int a = ini.readInteger(section, key, 0);
    int b = ini.readInteger(section, key, 1);
    if (a != b)
        NotANumber(section, key, ini.readString(section, key, QString()));
    return a;
}

bool ReadBoolKey(const IniFile &ini, const QString &section, const QString &key, bool def)
{
    // Any nonzero integer counts as true, so "2" gives true; text that is not an integer throws
    // rather than giving the default.
    return ReadIntKey(ini, section, key, def ? 1 : 0) != 0;
}

long double ReadFloatKey(const IniFile &ini, const QString &section, const QString &key, long double def)
{
    if (!ini.valueExists(section, key))
        return def;
    // A key that exists but fails TextToFloat throws instead of falling back to def.
    QString s = ini.readString(section, key, QString());
    long double v;
    if (!TextToFloat(s, v))
        NotANumber(section, key, s);
    return v;
}

void ReadCurve(const IniFile &ini, const QString &section, TFPalCurve &c)
{
    // Each level keeps its current value when its key is absent, so a section may set only some of
    // the six.
    c.Red1 = ReadIntKey(ini, section, QStringLiteral("Red1"), c.Red1);
    c.Red2 = ReadIntKey(ini, section, QStringLiteral("Red2"), c.Red2);
    c.Green1 = ReadIntKey(ini, section, QStringLiteral("Green1"), c.Green1);
    c.Green2 = ReadIntKey(ini, section, QStringLiteral("Green2"), c.Green2);
    c.Blue1 = ReadIntKey(ini, section, QStringLiteral("Blue1"), c.Blue1);
    c.Blue2 = ReadIntKey(ini, section, QStringLiteral("Blue2"), c.Blue2);
}

void WriteCurve(IniFile &ini, const QString &section, const TFPalCurve &c)
{
    ini.writeInteger(section, QStringLiteral("Red1"), c.Red1);
    ini.writeInteger(section, QStringLiteral("Red2"), c.Red2);
    ini.writeInteger(section, QStringLiteral("Green1"), c.Green1);
    ini.writeInteger(section, QStringLiteral("Green2"), c.Green2);
    ini.writeInteger(section, QStringLiteral("Blue1"), c.Blue1);
    ini.writeInteger(section, QStringLiteral("Blue2"), c.Blue2);
}

void WriteCurve(BinWriter &w, const TFPalCurve &c)
{
    // The order Red1, Red2, Green1, Green2, Blue1, Blue2 is the stream format and matches
    // ReadCurve(BinReader&).
    w.i32(c.Red1);
    w.i32(c.Red2);
    w.i32(c.Green1);
    w.i32(c.Green2);
    w.i32(c.Blue1);
    w.i32(c.Blue2);
}

void ReadCurve(BinReader &r, TFPalCurve &c)
{
    c.Red1 = r.i32();
    c.Red2 = r.i32();
    c.Green1 = r.i32();
    c.Green2 = r.i32();
    c.Blue1 = r.i32();
    c.Blue2 = r.i32();
}

// The node keys of [UF palette] looked up once: palettes may hold many nodes and a key lookup
// in the ini text is linear. Same rules as the ini reader: case-insensitive, first match wins,
// one pair of surrounding quotes removed.
class NodeKeys
{
public:
    explicit NodeKeys(const IniFile &ini)
    {
        // Keys are lower-cased here and again in value(), which is what makes the lookup
        // case-insensitive.
        const QStringList lines = ini.readSectionValues(kUF);
        for (const QString &l : lines) {
            int eq = l.indexOf('=');
            QString k = l.left(eq).trimmed().toLower();
            QString v = l.mid(eq + 1).trimmed();
            // Only a matching pair is stripped: a value written as "12" or '12' becomes 12, but a
            // lone leading quote stays and later fails as a number.
            if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                v = v.mid(1, v.size() - 2);
            // Later duplicates of a key are ignored, as with the ini reader's first-match rule.
            if (!map_.contains(k))
                map_.insert(k, v);
        }
    }
    int32_t value(const QString &key) const
    {
        // A missing node key reads as 0; a key that is present but blank or not an integer throws.
        auto it = map_.constFind(key.toLower());
        if (it == map_.constEnd())
            return 0;
        QString s = it.value().trimmed();
        if (s.isEmpty())
            NotANumber(kUF, key, s);
        int v = 0;
        if (!TextToInt(s, v))
            NotANumber(kUF, key, s);
        return v;
    }

private:
    // Lower-cased key to trimmed, unquoted value text.
    QHash<QString, QString> map_;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TFPal::TFPal()
{
    // Reset does not touch InfinityColor, so it is set only here and a later Reset keeps the
    // infinity colour.
    InfinityColor = TPalColor{};
    Grayed = false;
    Reset();
}

std::shared_ptr<const TFPal> TFPal::Snapshot() const
{
    // The copy is const to its holders and has no handler, so nothing done with it reaches this
    // palette's listeners.
    auto copy = std::make_shared<TFPal>(*this);
    copy->OnChange = nullptr;
    return copy;
}

std::vector<TFPalNode> TFPal::DefaultNodes()
{
    // Four nodes spread round the circle; also the fallback for Assign and both loaders when a
    // node list is empty.
    return {MakeNode(0, 255, 210, 0), MakeNode(89, 192, 128, 128), MakeNode(179, 0, 192, 255),
            MakeNode(269, 0, 0, 0)};
}

void TFPal::Reset()
{
    Nodes = DefaultNodes();
    UFDensity = 4.0f;
    UFmappingMode = 4;
    NodeRotation = 0;
    PaletteType = 0;
    Contrast = 0;
    Saturation = 100;
    Brightness = 0;
    IterChanging = 0;
    ColorOrder = 0;
    Grayed = false;
    NewUFpalette = true;
    RedStep = GreenStep = BlueStep = 5;
    RedShift = 128;
    GreenShift = 0;
    BlueShift = -255;
    Linear = TFPalCurve{0, 255, 0, 255, 128, 0};
    Parabola = TFPalCurve{0, 255, 0, 255, 255, 0};
    Square = TFPalCurve{0, 128, 0, 0, 0, 255};
    // BuildGradient also recomputes the curve terms and fires Changed once for the whole reset.
    BuildGradient();
}

void TFPal::Assign(const TFPal &s)
{
    // Self-assignment copies nothing but still rebuilds the gradient and notifies.
    if (&s == this) {
        BuildGradient();
        return;
    }
    // An empty source list is replaced, so Assign never leaves a palette without nodes. OnChange
    // is not copied, so each palette keeps its own listener; the gradient and curve terms are
    // recomputed, not copied.
    Nodes = s.Nodes.empty() ? DefaultNodes() : s.Nodes;
    UFDensity = s.UFDensity;
    UFmappingMode = s.UFmappingMode;
    NodeRotation = s.NodeRotation;
    PaletteType = s.PaletteType;
    Contrast = s.Contrast;
    Saturation = s.Saturation;
    Brightness = s.Brightness;
    IterChanging = s.IterChanging;
    ColorOrder = s.ColorOrder;
    Grayed = s.Grayed;
    NewUFpalette = s.NewUFpalette;
    InfinityColor = s.InfinityColor;
    RedStep = s.RedStep;
    GreenStep = s.GreenStep;
    BlueStep = s.BlueStep;
    RedShift = s.RedShift;
    GreenShift = s.GreenShift;
    BlueShift = s.BlueShift;
    Linear = s.Linear;
    Parabola = s.Parabola;
    Square = s.Square;
    BuildGradient();
}

void TFPal::Changed()
{
    // An empty handler is skipped; the handler receives the palette with the change already in
    // place.
    if (OnChange)
        OnChange(*this);
}

// --- setters ---------------------------------------------------------------------------------

void TFPal::SetPaletteType(int32_t v)
{
    // These four setters notify directly; the equality check keeps repeated sets silent.
    if (v == PaletteType)
        return;
    PaletteType = v;
    Changed();
}

void TFPal::SetColorOrder(int32_t v)
{
    if (v == ColorOrder)
        return;
    ColorOrder = v;
    Changed();
}

void TFPal::SetUFDensity(float v)
{
    // Floating equality: NaN never compares equal, so setting NaN notifies every time.
    if (v == UFDensity)
        return;
    UFDensity = v;
    Changed();
}

void TFPal::SetUFMappingMode(int32_t v)
{
    if (v == UFmappingMode)
        return;
    UFmappingMode = v;
    Changed();
}

void TFPal::SetIterChanging(int32_t v)
{
    // These setters go through BuildGradient, which rebuilds the table and then notifies.
    if (v == IterChanging)
        return;
    IterChanging = v;
    BuildGradient();
}

void TFPal::SetContrast(int32_t v)
{
    if (v == Contrast)
        return;
    Contrast = v;
    BuildGradient();
}

void TFPal::SetSaturation(int32_t v)
{
    if (v == Saturation)
        return;
    Saturation = v;
    BuildGradient();
}

namespace {

// The turning of the node list, one node at a time: while the last node lies past 360 it
// loses 360 and moves to the front; then, while the first node lies below 0, it gains 360 and
// moves to the end. Node positions from files can lie any distance away, so the walk is not
// made step by step. The first loop walks the list backwards, round and round, turning each
// node it passes and stopping at the first node that needs no more turn; a node k places from
// the end that needs t turns stops the walk on its visit t x n + k. The earliest such visit
// tells how far every node was turned and how far the list went round. The second loop is the
// same walk forwards.
int64_t TurnsNeeded(int64_t excess) { return excess > 0 ? (excess + 359) / 360 : 0; }

// Only a node with x above 360 is turned; 360 itself stays. Example: x 100, 189, 279, 369 (n = 4);
// the last node needs 1 turn (stop 1·4+0 = 4), the one before needs none (stop 0·4+1 = 1), so stop
// = 1, rounds 0, moved 1; 369 becomes 9 and the rotate gives 9, 100, 189, 279.
void TurnNodesPast360(std::vector<TFPalNode> &nodes)
{
    const int64_t n = static_cast<int64_t>(nodes.size());
    // n is never 0 here, because SetRotation calls these only for a non-empty list, so stop / n
    // and stop % n are defined.
    int64_t stop = std::numeric_limits<int64_t>::max();
    for (int64_t k = 0; k < n; ++k)
        stop = std::min(stop, TurnsNeeded(int64_t(nodes[size_t(n - 1 - k)].x) - 360) * n + k);
    const int64_t rounds = stop / n, moved = stop % n;
    for (int64_t k = 0; k < n; ++k) {
        TFPalNode &node = nodes[size_t(n - 1 - k)];
        // Nodes with k below moved were visited once more than the rest, in the partial last
        // round.
        node.x = static_cast<int32_t>(node.x - 360 * (rounds + (k < moved ? 1 : 0)));
    }
    // Rotating right by moved puts the turned tail nodes in front, in their old order.
    std::rotate(nodes.begin(), nodes.end() - moved, nodes.end());
}

// Mirror walk from the front: only x below 0 is turned, 0 itself stays. Example after rotating the
// defaults by −100: −100, −11, 79, 169 give stops 4, 5, 2, 3, so moved 2; the first two become 260
// and 349 and the left rotate gives 79, 169, 260, 349.
void TurnNodesBelow0(std::vector<TFPalNode> &nodes)
{
    const int64_t n = static_cast<int64_t>(nodes.size());
    int64_t stop = std::numeric_limits<int64_t>::max();
    for (int64_t k = 0; k < n; ++k)
        stop = std::min(stop, TurnsNeeded(-int64_t(nodes[size_t(k)].x)) * n + k);
    const int64_t rounds = stop / n, moved = stop % n;
    for (int64_t k = 0; k < n; ++k) {
        TFPalNode &node = nodes[size_t(k)];
        node.x = static_cast<int32_t>(node.x + 360 * (rounds + (k < moved ? 1 : 0)));
    }
    std::rotate(nodes.begin(), nodes.begin() + moved, nodes.end());
}

} // namespace

void TFPal::SetRotation(int32_t degrees)
{
    if (degrees == NodeRotation)
        return;
    // Wrapping arithmetic: node positions from files are not range-checked.
    const uint32_t delta = uint32_t(degrees) - uint32_t(NodeRotation);
    for (TFPalNode &n : Nodes)
        n.x = int32_t(uint32_t(n.x) + delta);
    // An empty list skips both passes, which divide by the node count.
    if (!Nodes.empty()) {
        TurnNodesPast360(Nodes);
        TurnNodesBelow0(Nodes);
    }
    // NodeRotation records the total applied so far, which the next call subtracts.
    NodeRotation = degrees;
    BuildGradient();
}

int32_t *TFPal::CurveLevel(int handle)
{
    // Handles 1–6 are Linear levels, 7–15 Parabola and 16–21 Square. Each parabola channel has
    // three handles sharing two levels: 7 and 9 both edit Red1 and 8 edits Red2, and likewise for
    // green and blue. Any other handle gives nullptr.
    switch (handle) {
    case 1: return &Linear.Red1;
    case 2: return &Linear.Red2;
    case 3: return &Linear.Green1;
    case 4: return &Linear.Green2;
    case 5: return &Linear.Blue1;
    case 6: return &Linear.Blue2;
    case 7:
    case 9: return &Parabola.Red1;
    case 8: return &Parabola.Red2;
    case 10:
    case 12: return &Parabola.Green1;
    case 11: return &Parabola.Green2;
    case 13:
    case 15: return &Parabola.Blue1;
    case 14: return &Parabola.Blue2;
    case 16: return &Square.Red1;
    case 17: return &Square.Red2;
    case 18: return &Square.Green1;
    case 19: return &Square.Green2;
    case 20: return &Square.Blue1;
    case 21: return &Square.Blue2;
    default: return nullptr;
    }
}

int32_t TFPal::CurveParam(int handle) const
{
    // const_cast only reuses the lookup; the pointer is read, never written. Unknown handles read
    // as 0.
    const int32_t *p = const_cast<TFPal *>(this)->CurveLevel(handle);
    return p ? *p : 0;
}

void TFPal::SetCurveParam(int handle, int32_t value)
{
    int32_t *p = CurveLevel(handle);
    // An unknown handle or an unchanged value returns early, with no rebuild or notification.
    if (!p || *p == value)
        return;
    *p = value;
    BuildGradient();
}

QPoint TFPal::CurveHandlePos(int handle, int boxWidth, int boxHeight) const
{
    // x is 1 for the left handles, boxWidth − 2 for the right ones and boxWidth / 2 for the
    // parabola middles; unknown handles stay at 0.
    int x = 0;
    switch (handle) {
    case 1: case 3: case 5: case 7: case 10: case 13: case 16: case 18: case 20:
        x = 1;
        break;
    case 2: case 4: case 6: case 9: case 12: case 15: case 17: case 19: case 21:
        x = boxWidth - 2;
        break;
    case 8: case 11: case 14:
        x = boxWidth / 2;
        break;
    default:
        break;
    }
    // Levels map to rows from bottom to top: with boxHeight 256, k = 1, so level 255 gives y 0 and
    // level 0 gives y 255. The scale is narrowed to float before it is used.
    const float k = static_cast<float>((boxHeight - 1) / 255.0L);
    const long double value = CurveParam(handle);
    const int y = boxHeight - static_cast<int>(RoundToInt64(value * static_cast<long double>(k))) - 1;
    return QPoint(x, y);
}

// --- nodes -----------------------------------------------------------------------------------

const TFPalNode *TFPal::GetNode(int index) const
{
    if (index < 0 || index >= NodeCount())
        return nullptr;
    // The pointer is into Nodes and is invalidated by any later insert or delete.
    return &Nodes[static_cast<size_t>(index)];
}

void TFPal::SetNode(int index, const TFPalNode &node)
{
    if (index < 0 || index >= NodeCount())
        return;
    // Only x and the colour are copied, and the node's Reserved bytes stay as they were. The list
    // is not re-sorted when x changes.
    TFPalNode &n = Nodes[static_cast<size_t>(index)];
    n.x = node.x;
    n.r = node.r;
    n.g = node.g;
    n.b = node.b;
    BuildGradient();
}

void TFPal::DeleteNode(int index)
{
    if (index < 0 || index >= NodeCount())
        return;
    // Deleting the last node leaves the list empty, and BuildGradient then fills the table with
    // the default colour.
    Nodes.erase(Nodes.begin() + index);
    BuildGradient();
}

void TFPal::InsertNode(int after, int32_t x, int32_t r, int32_t g, int32_t b)
{
    // after is the index to insert behind: −1 inserts at the front and NodeCount() − 1 appends;
    // with 4 nodes, after 3 puts the new node at index 4.
    if (after < -1 || after > NodeCount() - 1)
        return;
    Nodes.insert(Nodes.begin() + (after + 1), MakeNode(x, r, g, b));
    BuildGradient();
}

// --- gradient --------------------------------------------------------------------------------

long double TFPal::SplineInterpolate(long double x, long double x0, long double y0, long double x1, long double y1,
                                     long double x2, long double y2, long double x3, long double y3)
{
    (void)x0;
    (void)x3;
    // Two nodes at the same position: no segment between them, the first one's colour holds.
    if (x2 == x1)
        return y1;
    // s runs from 0 at x1 to 1 at x2. The tangents are half the difference of the neighbours'
    // values, taken per segment and not scaled by node spacing, which is why x0 and x3 go unused.
    const long double s = (x - x1) / (x2 - x1);
    const long double m1 = (y2 - y0) / 2;
    const long double m2 = (y3 - y1) / 2;
    const long double s2 = s * s, s3 = s2 * s;
    // Hermite basis: s = 0 gives exactly y1 and s = 1 gives exactly y2, so the curve passes
    // through every node.
    return y1 * (2 * s3 - 3 * s2 + 1) + m1 * (s3 - 2 * s2 + s) + y2 * (3 * s2 - 2 * s3) + m2 * (s3 - s2);
}

void TFPal::RebuildCurveTerms()
{
    // Linear and Square get {0, L2 − L1, L1}; the subtraction is done unsigned, so out-of-range
    // levels from files wrap instead of overflowing. Example: Linear red 0 to 255 gives {0, 255,
    // 0}.
    auto linearLike = [](const TFPalCurve &c, std::array<CurveTerms, 3> &t) {
        const int32_t lv[3][2] = {{c.Red1, c.Red2}, {c.Green1, c.Green2}, {c.Blue1, c.Blue2}};
        for (int i = 0; i < 3; ++i)
            t[size_t(i)] = CurveTerms{0, int32_t(uint32_t(lv[i][1]) - uint32_t(lv[i][0])), lv[i][0]};
    };
    linearLike(Linear, linearTerms_);
    linearLike(Square, squareTerms_);
    const TFPalCurve &p = Parabola;
    const int32_t lv[3][2] = {{p.Red1, p.Red2}, {p.Green1, p.Green2}, {p.Blue1, p.Blue2}};
    for (int i = 0; i < 3; ++i) {
        // Parabola terms are {a, −a, L1} with a = 4(L1 − L2). The quadratic a·t² − a·t + L1 equals
        // L1 at t = 0 and 1 and L2 at t = 0.5, matching the end and middle handles. Example:
        // levels 0 and 255 give a = −1020, so {−1020, 1020, 0}.
        const int32_t a = int32_t(4u * (uint32_t(lv[i][0]) - uint32_t(lv[i][1])));
        parabolaTerms_[size_t(i)] = CurveTerms{a, int32_t(0u - uint32_t(a)), lv[i][0]};
    }
}

void TFPal::BuildGradient()
{
    // The curve terms are refreshed on every rebuild, so any path through BuildGradient keeps them
    // in step with the levels.
    RebuildCurveTerms();
    const int n = NodeCount();
    if (n == 0) {
        // With no nodes the whole table is the default TPalColor.
        Gradient.fill(TPalColor{});
    } else {
        for (int i = 0; i < kGradientSize; ++i) {
            int j = 0;
            // The scan stops at the first node with x above i; with nodes in ascending order, i
            // then lies between node j − 1 and node j. With the default nodes, i = 0 gives j = 1
            // and i = 100 gives j = 2.
            while (j < n && Nodes[size_t(j)].x <= i)
                ++j;
            long double px[4];
            const TFPalNode *pn[4];
            for (int k = 0; k < 4; ++k) {
                // The four neighbours are j − 2 to j + 1, and indices past either end wrap with a
                // 360 shift so positions keep rising. With the defaults and i = 0, index −1
                // becomes node 3 at 269 − 360 = −91, giving −91, 0, 89, 179. A single node appears
                // four times, 360 apart, so the table takes its colour throughout.
                int idx = j - 2 + k;
                long double off = 0;
                while (idx < 0) {
                    idx += n;
                    off -= 360;
                }
                while (idx >= n) {
                    idx -= n;
                    off += 360;
                }
                pn[k] = &Nodes[size_t(idx)];
                px[k] = static_cast<long double>(pn[k]->x) + off;
            }
            int ch[3];
            for (int c = 0; c < 3; ++c) {
                auto y = [&](int k) -> long double {
                    const TFPalNode *p = pn[k];
                    return c == 0 ? p->r : c == 1 ? p->g : p->b;
                };
                long double v = SplineInterpolate(i, px[0], y(0), px[1], y(1), px[2], y(2), px[3], y(3));
                v = RoundHalfEven(v);
                // Rounded half to even, then clamped to 0–255, which also cuts spline overshoot
                // between nodes; the negated test turns NaN into 0 as well.
                if (!(v >= 0))
                    v = 0;
                if (v > 255)
                    v = 255;
                ch[c] = static_cast<int>(v);
            }
            Gradient[size_t(i)] = PalColorRGB(ch[0], ch[1], ch[2]);
        }
    }
    // Changed fires after every rebuild, including one with an empty list.
    Changed();
}

// --- ini sections and files ------------------------------------------------------------------

void TFPal::SaveToIni(IniFile &ini) const
{
    ini.writeInteger(kColors, QStringLiteral("Palette type"), PaletteType);
    ini.writeInteger(kColors, QStringLiteral("ColorOrder"), ColorOrder);
    ini.writeInteger(kColors, QStringLiteral("Brightness"), Brightness);
    ini.writeInteger(kColors, QStringLiteral("Contrast"), Contrast);
    ini.writeInteger(kColors, QStringLiteral("Saturation"), Saturation);
    ini.writeBool(kColors, QStringLiteral("Grayed"), Grayed);
    ini.writeBool(kColors, QStringLiteral("NewUFpalette"), NewUFpalette);
    ini.writeInteger(kColors, QStringLiteral("IterChanging"), IterChanging);
    // IterChanging1 is written only for non-curve types; LoadFromIni reads it first and lets
    // IterChanging win for curve types, so the value round-trips either way.
    if (!IsCurveType(PaletteType))
        ini.writeInteger(kColors, QStringLiteral("IterChanging1"), IterChanging);
    ini.writeFloat(kColors, QStringLiteral("UFDensity"), UFDensity);
    ini.writeInteger(kColors, QStringLiteral("UFmappingMode"), UFmappingMode);
    ini.writeInteger(kColors, QStringLiteral("InfinityRed"), InfinityColor.r);
    ini.writeInteger(kColors, QStringLiteral("InfinityGreen"), InfinityColor.g);
    ini.writeInteger(kColors, QStringLiteral("InfinityBlue"), InfinityColor.b);

    ini.writeInteger(kStandart, QStringLiteral("RedStep"), RedStep);
    ini.writeInteger(kStandart, QStringLiteral("RedShift"), RedShift);
    ini.writeInteger(kStandart, QStringLiteral("GreenStep"), GreenStep);
    ini.writeInteger(kStandart, QStringLiteral("GreenShift"), GreenShift);
    ini.writeInteger(kStandart, QStringLiteral("BlueStep"), BlueStep);
    ini.writeInteger(kStandart, QStringLiteral("BlueShift"), BlueShift);

    WriteCurve(ini, kLinear, Linear);
    WriteCurve(ini, kParabola, Parabola);
    WriteCurve(ini, kSquare, Square);

    // Nodes are written as Node0x, Node0r, Node0g, Node0b and so on, the keys NodeKeys reads back.
    ini.writeInteger(kUF, QStringLiteral("Count"), NodeCount());
    for (int i = 0; i < NodeCount(); ++i) {
        const TFPalNode &n = Nodes[size_t(i)];
        const QString p = QStringLiteral("Node") + QString::number(i);
        ini.writeInteger(kUF, p + 'x', n.x);
        ini.writeInteger(kUF, p + 'r', n.r);
        ini.writeInteger(kUF, p + 'g', n.g);
        ini.writeInteger(kUF, p + 'b', n.b);
    }
}

void TFPal::LoadFromIni(const IniFile &ini)
{
    // Everything is read into a copy first, so a bad key leaves this palette as it was.
    TFPal t(*this);
    // The copy's handler is cleared; the original is put back on this palette after the swap.
    t.OnChange = nullptr;

    // PaletteType, the Standart steps and shifts and the curve levels default to their current
    // values when absent; the other keys fall back to fixed defaults.
    t.PaletteType = ReadIntKey(ini, kColors, QStringLiteral("Palette type"), PaletteType);
    t.ColorOrder = ReadIntKey(ini, kColors, QStringLiteral("ColorOrder"), 0);
    t.Brightness = ReadIntKey(ini, kColors, QStringLiteral("Brightness"), 0);
    const long double contrast = ReadFloatKey(ini, kColors, QStringLiteral("Contrast"), 0);
    // Contrast may be fractional in a file: values smaller than 1 in size read as 0 and the rest
    // are rounded, so 0.7 gives 0 and 2.6 gives 3.
    t.Contrast = std::fabs(contrast) >= 1 ? RoundToInt32(contrast) : 0;
    const long double density = ReadFloatKey(ini, kColors, QStringLiteral("UFDensity"), 4);
    // The density is parsed at long double precision and must fit a float, or the load fails.
    if (!NarrowToSingle(density, t.UFDensity))
        throw PaletteFormatError(QStringLiteral("UFDensity out of range ([Colors] UFDensity)"));
    t.UFmappingMode = ReadIntKey(ini, kColors, QStringLiteral("UFmappingMode"), 4);
    t.Saturation = ReadIntKey(ini, kColors, QStringLiteral("Saturation"), 100);
    t.Grayed = ReadBoolKey(ini, kColors, QStringLiteral("Grayed"), false);
    // A file marked Grayed with full saturation loads with saturation 0.
    if (t.Saturation == 100 && t.Grayed)
        t.Saturation = 0;
    t.NewUFpalette = ReadBoolKey(ini, kColors, QStringLiteral("NewUFpalette"), false);
    t.IterChanging = ReadIntKey(ini, kColors, QStringLiteral("IterChanging1"), 0);
    if (IsCurveType(t.PaletteType))
        t.IterChanging = ReadIntKey(ini, kColors, QStringLiteral("IterChanging"), t.IterChanging);
    // Only the low 8 bits of each infinity channel are kept, so 300 reads as 44.
    t.InfinityColor.r = uint8_t(ReadIntKey(ini, kColors, QStringLiteral("InfinityRed"), 0));
    t.InfinityColor.g = uint8_t(ReadIntKey(ini, kColors, QStringLiteral("InfinityGreen"), 0));
    t.InfinityColor.b = uint8_t(ReadIntKey(ini, kColors, QStringLiteral("InfinityBlue"), 0));

    t.RedStep = ReadIntKey(ini, kStandart, QStringLiteral("RedStep"), RedStep);
    t.RedShift = ReadIntKey(ini, kStandart, QStringLiteral("RedShift"), RedShift);
    t.GreenStep = ReadIntKey(ini, kStandart, QStringLiteral("GreenStep"), GreenStep);
    t.GreenShift = ReadIntKey(ini, kStandart, QStringLiteral("GreenShift"), GreenShift);
    t.BlueStep = ReadIntKey(ini, kStandart, QStringLiteral("BlueStep"), BlueStep);
    t.BlueShift = ReadIntKey(ini, kStandart, QStringLiteral("BlueShift"), BlueShift);

    ReadCurve(ini, kLinear, t.Linear);
    ReadCurve(ini, kParabola, t.Parabola);
    ReadCurve(ini, kSquare, t.Square);

    const int count = ReadIntKey(ini, kUF, QStringLiteral("Count"), 0);
    // A count above kMaxNodes fails the load; zero or a negative count reads no nodes and falls
    // back to DefaultNodes.
    if (count > kMaxNodes)
        throw PaletteFormatError(QStringLiteral("Too many palette nodes ([UF palette] Count=%1)").arg(count));
    t.Nodes.clear();
    if (count > 0) {
        // The section is parsed into a hash once here, instead of one ini lookup per node key;
        // missing node keys read as 0.
        NodeKeys keys(ini);
        t.Nodes.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const QString p = QStringLiteral("Node") + QString::number(i);
            t.Nodes.push_back(MakeNode(keys.value(p + 'x'), keys.value(p + 'r'), keys.value(p + 'g'),
                                       keys.value(p + 'b')));
        }
    }
    if (t.Nodes.empty())
        t.Nodes = DefaultNodes();

    // The move-assignment brings in t's empty handler, so the listener is held aside and put back;
    // the single BuildGradient then rebuilds and notifies once.
    ChangeHandler keep = std::move(OnChange);
    *this = std::move(t);
    OnChange = std::move(keep);
    BuildGradient();
}

void TFPal::SaveToFile(const QString &fileName) const
{
    IniFile ini(fileName);
    // With auto-flush off, the keys reach the file in the one updateFile call.
    ini.setAutoFlush(false);
    SaveToIni(ini);
    ini.updateFile();
}

void TFPal::LoadFromFile(const QString &fileName)
{
    QFileInfo fi(fileName);
    // A missing or unreadable path throws PaletteFormatError before any profile is opened.
    if (!fi.isFile() || !fi.isReadable())
        throw PaletteFormatError(QStringLiteral("Cannot open file %1").arg(fileName));
    IniFile ini(fileName);
    LoadFromIni(ini);
}

// --- stream form -----------------------------------------------------------------------------

void TFPal::SaveToStream(BinWriter &w) const
{
    // The write order is the format and LoadFromStream reads the same order; note that the
    // infinity colour goes blue, green, red.
    w.i32(PaletteType);
    w.i32(ColorOrder);
    w.boolean(Grayed);
    w.i32(Contrast);
    w.i32(Brightness);
    w.i32(Saturation);
    w.f32(UFDensity);
    w.i32(UFmappingMode);
    w.i32(IterChanging);
    w.u8(InfinityColor.b);
    w.u8(InfinityColor.g);
    w.u8(InfinityColor.r);
    w.boolean(NewUFpalette);
    w.i32(RedStep);
    w.i32(RedShift);
    w.i32(GreenStep);
    w.i32(GreenShift);
    w.i32(BlueStep);
    w.i32(BlueShift);
    WriteCurve(w, Linear);
    WriteCurve(w, Parabola);
    WriteCurve(w, Square);
    w.i32(NodeCount());
    for (const TFPalNode &n : Nodes) {
        w.i32(n.x);
        w.i32(n.r);
        w.i32(n.g);
        w.i32(n.b);
        // Each node's Reserved bytes are carried through unchanged.
        w.bytes(n.Reserved.data(), n.Reserved.size());
    }
}

void TFPal::LoadFromStream(BinReader &r)
{
    // Same copy-then-swap as LoadFromIni: a throw partway through leaves this palette as it was.
    TFPal t(*this);
    t.OnChange = nullptr;
    t.PaletteType = r.i32();
    t.ColorOrder = r.i32();
    t.Grayed = r.boolean();
    t.Contrast = r.i32();
    t.Brightness = r.i32();
    t.Saturation = r.i32();
    t.UFDensity = r.f32();
    // The same rule as the palette sections: a density that is no number is damage.
    if (!std::isfinite(t.UFDensity))
        throw StreamError("UFDensity out of range");
    t.UFmappingMode = r.i32();
    t.IterChanging = r.i32();
    t.InfinityColor.b = r.u8();
    t.InfinityColor.g = r.u8();
    t.InfinityColor.r = r.u8();
    t.NewUFpalette = r.boolean();
    t.RedStep = r.i32();
    t.RedShift = r.i32();
    t.GreenStep = r.i32();
    t.GreenShift = r.i32();
    t.BlueStep = r.i32();
    t.BlueShift = r.i32();
    ReadCurve(r, t.Linear);
    ReadCurve(r, t.Parabola);
    ReadCurve(r, t.Square);
    const uint32_t n = r.count(kMaxNodes, kStreamNodeSize);
    t.Nodes.clear();
    t.Nodes.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        TFPalNode node;
        node.x = r.i32();
        node.r = r.i32();
        node.g = r.i32();
        node.b = r.i32();
        r.bytes(node.Reserved.data(), node.Reserved.size());
        t.Nodes.push_back(node);
    }
    // An empty node list from the stream is replaced by DefaultNodes, as on the ini path.
    if (t.Nodes.empty())
        t.Nodes = DefaultNodes();

    // The listener is held aside across the move and restored, then the one rebuild notifies.
    ChangeHandler keep = std::move(OnChange);
    *this = std::move(t);
    OnChange = std::move(keep);
    BuildGradient();
}
