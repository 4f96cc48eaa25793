// Palette: nodes, spline gradient, rotation, node operations, curve handles, ini sections,
// palette files and the stream form.
#include "engine/fpal.h"

#include "platform/binstream.h"
#include "platform/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Collects node positions in list order, so tests can check where nodes ended up after rotation or
// insertion without comparing colours.
std::vector<int> Xs(const TFPal &p)
{
    std::vector<int> out;
    for (const TFPalNode &n : p.NodeList())
        out.push_back(n.x);
    return out;
}

::testing::AssertionResult ColorIs(const TPalColor &c, int r, int g, int b)
{
    // Returns an AssertionResult rather than a bool, so a failed check prints both the actual and
    // the wanted colour.
    if (c.r == r && c.g == g && c.b == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(c.r) << ", " << int(c.g) << ", " << int(c.b)
                                         << "), want (" << r << ", " << g << ", " << b << ")";
}

// A palette with every field away from its default.
TFPal OddPalette()
{
    // Every field differs from its default, so a copy, file or stream round trip that drops or
    // mixes up any one field shows up in ExpectSameSettings.
    TFPal p;
    p.PaletteType = 99;
    p.ColorOrder = 3;
    p.Brightness = -7;
    p.Contrast = 12;
    p.Saturation = 130;
    p.Grayed = true;
    p.NewUFpalette = false;
    p.IterChanging = 4;
    p.UFDensity = 0.3f;
    p.UFmappingMode = 2;
    p.InfinityColor = PalColorRGB(11, 22, 33);
    p.RedStep = 3;
    p.GreenStep = -4;
    p.BlueStep = 6;
    p.RedShift = 17;
    p.GreenShift = -18;
    p.BlueShift = 19;
    p.Linear = TFPalCurve{1, 2, 3, 4, 5, 6};
    p.Parabola = TFPalCurve{7, 8, 9, 10, 11, 12};
    p.Square = TFPalCurve{13, 14, 15, 16, 17, 18};
    // Clearing the vector directly leaves no nodes. Each InsertNode then puts its node after the
    // given index, with -1 meaning the front, so the list reads 10, 200, 300.
    p.Nodes.clear();
    p.InsertNode(-1, 10, 1, 2, 3);
    p.InsertNode(0, 200, 40, 50, 60);
    p.InsertNode(1, 300, 250, 0, 120);
    return p;
}

// Compares every setting, the nodes by position and colour only (not their Reserved bytes), and
// finally the gradient. The gradient check shows that the receiving palette rebuilt its gradient
// from what it received.
void ExpectSameSettings(const TFPal &a, const TFPal &b)
{
    EXPECT_EQ(a.PaletteType, b.PaletteType);
    EXPECT_EQ(a.ColorOrder, b.ColorOrder);
    EXPECT_EQ(a.Brightness, b.Brightness);
    EXPECT_EQ(a.Contrast, b.Contrast);
    EXPECT_EQ(a.Saturation, b.Saturation);
    EXPECT_EQ(a.Grayed, b.Grayed);
    EXPECT_EQ(a.NewUFpalette, b.NewUFpalette);
    EXPECT_EQ(a.IterChanging, b.IterChanging);
    EXPECT_EQ(a.UFDensity, b.UFDensity);
    EXPECT_EQ(a.UFmappingMode, b.UFmappingMode);
    EXPECT_EQ(a.InfinityColor, b.InfinityColor);
    EXPECT_EQ(std::tie(a.RedStep, a.GreenStep, a.BlueStep, a.RedShift, a.GreenShift, a.BlueShift),
              std::tie(b.RedStep, b.GreenStep, b.BlueStep, b.RedShift, b.GreenShift, b.BlueShift));
    EXPECT_EQ(a.Linear, b.Linear);
    EXPECT_EQ(a.Parabola, b.Parabola);
    EXPECT_EQ(a.Square, b.Square);
    // ASSERT leaves this helper at once on a count mismatch, so the loop below never indexes past
    // the shorter list.
    ASSERT_EQ(a.NodeCount(), b.NodeCount());
    for (int i = 0; i < a.NodeCount(); ++i)
        EXPECT_EQ(std::tie(a.GetNode(i)->x, a.GetNode(i)->r, a.GetNode(i)->g, a.GetNode(i)->b),
                  std::tie(b.GetNode(i)->x, b.GetNode(i)->r, b.GetNode(i)->g, b.GetNode(i)->b));
    EXPECT_EQ(a.Gradient, b.Gradient);
}

} // namespace

// ---- defaults and gradient ----------------------------------------------------------------

TEST(FPalGradient, DefaultNodesGiveHandComputedEntries)
{
    // The default nodes are 0 (255,210,0), 89 (192,128,128), 179 (0,192,255) and 269 (0,0,0), as
    // the ini test below spells out.
    TFPal p;
    // At a node the curve passes through it.
    EXPECT_TRUE(ColorIs(p.Gradient[0], 255, 210, 0));
    EXPECT_TRUE(ColorIs(p.Gradient[89], 192, 128, 128));
    EXPECT_TRUE(ColorIs(p.Gradient[360], 255, 210, 0)); // the node at 0 comes round again
    // Midway between 89 and 179 (s = 1/2): y1/2 + m1/8 + y2/2 - m2/8; red: 96 - 15.9375 + 12.
    EXPECT_TRUE(ColorIs(p.Gradient[134], 92, 167, 215));
    // s = 45/89 between x 0 and 89, with the node at 269 taken as -91 before it.
    EXPECT_TRUE(ColorIs(p.Gradient[45], 251, 177, 57));
    // Overshoot below 0 is clamped (red -18.5, blue -23.8).
    EXPECT_TRUE(ColorIs(p.Gradient[200], 0, 156, 216));
    // Between the node at 269 and the node at 0, which is seen again at 360.
    EXPECT_TRUE(ColorIs(p.Gradient[300], 80, 53, 0));
}

TEST(FPalGradient, SingleNodeFillsTheWholeGradient)
{
    TFPal p;
    // With the list cleared first, the one inserted node is the only node, and every gradient
    // entry takes its colour whatever its position.
    p.Nodes.clear();
    p.InsertNode(-1, 120, 12, 34, 56);
    for (const TPalColor &c : p.Gradient)
        ASSERT_TRUE(ColorIs(c, 12, 34, 56));
}

TEST(FPalGradient, NodesAtTheSamePositionTakeTheFirstColour)
{
    // 10 and 370 fall together once wrapped, and so do 0 and 360: no division by zero.
    TFPal p;
    p.Nodes.clear();
    // 370 lies past 360, so once wrapped it sits on the same spot as the node at 10.
    p.InsertNode(-1, 10, 200, 0, 0);
    p.InsertNode(0, 370, 0, 0, 200);
    EXPECT_TRUE(ColorIs(p.Gradient[5], 0, 0, 200)); // segment 370-360 .. 10 has no length
    EXPECT_TRUE(ColorIs(p.Gradient[10], 200, 0, 0));

    TFPal q;
    q.Nodes.clear();
    q.InsertNode(-1, 0, 10, 20, 30);
    q.InsertNode(0, 360, 40, 50, 60);
    EXPECT_TRUE(ColorIs(q.Gradient[0], 10, 20, 30));
    EXPECT_TRUE(ColorIs(q.Gradient[360], 40, 50, 60));

    EXPECT_EQ(TFPal::SplineInterpolate(5, 0, 1, 7, 99, 7, 3, 9, 4), 99);
}

TEST(FPalGradient, EmptyNodeListGivesBlackNotACrash)
{
    TFPal p;
    // Deleting from the last index down keeps each index valid as the list shrinks.
    for (int i = p.NodeCount() - 1; i >= 0; --i)
        p.DeleteNode(i);
    EXPECT_EQ(p.NodeCount(), 0);
    EXPECT_TRUE(ColorIs(p.Gradient[180], 0, 0, 0));
    p.SetRotation(30); // nothing to turn
    // The rotation is still recorded even though no node moved.
    EXPECT_EQ(p.NodeRotation, 30);
}

// ---- rotation and nodes -------------------------------------------------------------------

TEST(FPalNodes, RotationKeepsTheListAscending)
{
    struct Case {
        int degrees;
        std::vector<int> xs;
        int firstR; // red of the first node, to see which node moved
    };
    // For 100, the default nodes become 100, 189, 279 and 369, and 369 wraps to 9 at the front.
    // For -100, they become -100, -11, 79 and 169, and the two negatives wrap to 260 and 349 at
    // the end. In both cases the first node is then a black or blue-free node, hence red 0.
    const Case cases[] = {
        {100, {9, 100, 189, 279}, 0},   // 369 moves to the front as 9
        {-100, {79, 169, 260, 349}, 0}, // -100 and -11 move to the end
        {0, {0, 89, 179, 269}, 255},
    };
    for (const Case &c : cases) {
        TFPal p;
        p.SetRotation(c.degrees);
        EXPECT_EQ(Xs(p), c.xs) << c.degrees;
        EXPECT_EQ(p.GetNode(0)->r, c.firstR) << c.degrees;
        EXPECT_EQ(p.NodeRotation, c.degrees);
    }
    // Rotation is relative to the current one: 100 then 150 is 150 from the start.
    TFPal a, b;
    // SetRotation takes an absolute angle and shifts by the difference from NodeRotation. The
    // second call therefore turns by 50.
    a.SetRotation(100);
    a.SetRotation(150);
    b.SetRotation(150);
    EXPECT_EQ(Xs(a), Xs(b));
    EXPECT_EQ(a.Gradient, b.Gradient);
    // A node landing on exactly 360 stays where it is.
    TFPal c;
    c.SetRotation(91);
    // 269 + 91 is exactly 360. Only positions past 360 wrap, so this node stays last.
    EXPECT_EQ(Xs(c), (std::vector<int>{91, 180, 270, 360}));
}

// The turning rule written out step by step: every node shifted, then the last node turned
// back by 360 and moved to the front while it lies past 360, then the first node turned on by
// 360 and moved to the end while it lies below 0.
std::vector<TFPalNode> TurnOneNodeAtATime(std::vector<TFPalNode> nodes, int32_t from, int32_t to)
{
    if (to == from) // an equal rotation changes nothing
        return nodes;
    // The difference is taken in unsigned arithmetic, so extreme pairs such as kMax and kMin wrap
    // modulo 2^32 instead of overflowing a signed int. Node positions are shifted the same way.
    const uint32_t delta = uint32_t(to) - uint32_t(from);
    std::deque<TFPalNode> list(nodes.begin(), nodes.end());
    for (TFPalNode &n : list)
        n.x = int32_t(uint32_t(n.x) + delta);
    // Each pass turns only the current last node. A node still past 360 after one turn comes round
    // to the back again once the others have moved, so the loop ends only when the last node is
    // within 360.
    while (!list.empty() && list.back().x > 360) {
        TFPalNode n = list.back();
        list.pop_back();
        n.x -= 360;
        list.push_front(n);
    }
    // The mirror rule for the front: only a position below 0 is turned, so 0 itself stays.
    while (!list.empty() && list.front().x < 0) {
        TFPalNode n = list.front();
        list.pop_front();
        n.x += 360;
        list.push_back(n);
    }
    return {list.begin(), list.end()};
}

// Red is used as a tag in the cases below, so pairing it with x shows which node ended up where.
std::vector<std::pair<int, int>> XAndRed(const std::vector<TFPalNode> &nodes)
{
    std::vector<std::pair<int, int>> v;
    for (const TFPalNode &n : nodes)
        v.emplace_back(n.x, n.r);
    return v;
}

TEST(FPalNodes, RotationTurnsOneNodeAtATime)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Each row: node positions (empty: the four default nodes), then the rotations in turn.
    struct Case {
        std::vector<int32_t> xs;
        std::vector<int32_t> rotations;
    };
    const Case cases[] = {
        {{}, {100, 300, -50, 725}},
        {{}, {725, -725, 1081, -1, 359, 360, 361}},
        {{}, {-3600, 7200, 0, 123456}},
        {{0, 1000}, {1}},           // a node left past 360 at the front
        {{400, 800, 1300}, {1, 0, 5}}, // every node past 360
        {{-1000, -5, 10}, {-1, 0}},
        {{5, 3, 900, -700, 2}, {17, -17, 400}}, // not in order
        {{kMax, kMax - 1, kMin, kMin + 1}, {1, 0, -1}},
        {{}, {kMax, kMin, kMax}},
        {{kMax, kMax, kMax}, {1}},
    };
    for (const Case &c : cases) {
        TFPal p;
        // When a case gives its own positions, the defaults are removed. Each new node is inserted
        // after the one before it, so list order equals the given order, unsorted cases included,
        // and red carries the index as a tag.
        if (!c.xs.empty()) {
            while (p.NodeCount() > 0)
                p.DeleteNode(0);
            for (size_t i = 0; i < c.xs.size(); ++i)
                p.InsertNode(int(i) - 1, c.xs[i], int(i), 0, 0);
        }
        for (int32_t degrees : c.rotations) {
            // The reference result is computed from the list and NodeRotation as they stand before
            // SetRotation changes them.
            const std::vector<TFPalNode> expected = TurnOneNodeAtATime(p.NodeList(), p.NodeRotation, degrees);
            p.SetRotation(degrees);
            ASSERT_EQ(XAndRed(p.NodeList()), XAndRed(expected)) << "rotation " << degrees;
            // A palette built from scratch with the expected nodes must have the same gradient, so
            // rotation cannot leave a stale gradient behind.
            TFPal rebuilt;
            while (rebuilt.NodeCount() > 0)
                rebuilt.DeleteNode(0);
            for (size_t i = 0; i < expected.size(); ++i)
                rebuilt.InsertNode(int(i) - 1, expected[i].x, expected[i].r, expected[i].g, expected[i].b);
            EXPECT_EQ(p.Gradient, rebuilt.Gradient) << "rotation " << degrees;
        }
    }
    // The default nodes after 100, 300, -50 and 725 come back in order.
    TFPal d;
    for (int32_t degrees : {100, 300, -50, 725})
        d.SetRotation(degrees);
    // The net turn is 725, that is two full turns plus 5, so each default node moves by 5.
    EXPECT_EQ(Xs(d), (std::vector<int>{5, 94, 184, 274}));
}

TEST(FPalNodes, FarOutNodesTurnWithoutStepping)
{
    // Many nodes 2^31 away: the step-by-step rule would take about six million steps per node.
    TFPal p;
    while (p.NodeCount() > 0)
        p.DeleteNode(0);
    // Odd indices get kMax with red 1, even ones kMin with red 0.
    for (int i = 0; i < 20000; ++i)
        p.InsertNode(i - 1, i % 2 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min(), i % 2, 0, 0);
    p.SetRotation(1); // the positions wrap: every node lies about 2^31 below 0
    // Each needs 5965233 turns, so the walk stops at the first node on its last round: every
    // node is turned the same number of times and the order stays.
    ASSERT_EQ(p.NodeCount(), 20000);
    // After turning by 1, kMax wraps to -2^31. Then -2^31 + 5965233 * 360 = 232, and kMin + 1
    // gives 233 in the same way.
    for (int i = 0; i < 20000; ++i)
        EXPECT_EQ(p.NodeList()[size_t(i)].x, i % 2 ? 232 : 233) << i;
    EXPECT_EQ(p.NodeCount(), 20000);
}

TEST(FPalNodes, InsertDeleteSetAndGet)
{
    TFPal p;
    int changes = 0;
    p.OnChange = [&](TFPal &) { ++changes; };

    // InsertNode does not sort: a node at -5 put at the front stays there.
    p.InsertNode(-1, -5, 1, 2, 3);
    EXPECT_EQ(Xs(p), (std::vector<int>{-5, 0, 89, 179, 269}));
    // Inserting after the last index appends.
    p.InsertNode(p.NodeCount() - 1, 300, 1, 2, 3);
    EXPECT_EQ(p.NodeCount(), 6);
    EXPECT_EQ(p.GetNode(5)->x, 300);
    EXPECT_EQ(changes, 2);

    p.InsertNode(p.NodeCount(), 330, 1, 2, 3); // after the end: nothing
    // This call and the three after it use indices out of range. Each is ignored and raises no
    // OnChange, as the unchanged count and change total show.
    p.InsertNode(-2, 330, 1, 2, 3);
    p.DeleteNode(6);
    p.DeleteNode(-1);
    TFPalNode n;
    n.x = 1;
    p.SetNode(99, n);
    EXPECT_EQ(p.NodeCount(), 6);
    EXPECT_EQ(changes, 2);
    // GetNode answers an out-of-range index with nullptr.
    EXPECT_EQ(p.GetNode(6), nullptr);
    EXPECT_EQ(p.GetNode(-1), nullptr);

    n.x = 45;
    n.r = 9;
    n.g = 8;
    n.b = 7;
    // A non-zero Reserved byte, to show that SetNode does not carry it over.
    n.Reserved[0] = 0xAB;
    p.SetNode(1, n);
    EXPECT_EQ(std::tie(p.GetNode(1)->x, p.GetNode(1)->r, p.GetNode(1)->g, p.GetNode(1)->b),
              std::make_tuple(45, 9, 8, 7));
    EXPECT_EQ(p.GetNode(1)->Reserved[0], 0); // only position and colour are copied
    // SetNode rebuilds the gradient, so the entry at the node's new position takes its colour.
    EXPECT_TRUE(ColorIs(p.Gradient[45], 9, 8, 7));
    // Removing the front node at -5 leaves the node at 45 first. SetNode and DeleteNode each count
    // one change, giving 4.
    p.DeleteNode(0);
    EXPECT_EQ(p.GetNode(0)->x, 45);
    EXPECT_EQ(changes, 4);
}

TEST(FPalSetters, EqualValuesDoNothingOthersNotify)
{
    TFPal p;
    int changes = 0;
    p.OnChange = [&](TFPal &) { ++changes; };
    // Each value here equals the default one (the defaults also appear in the ini text below), so
    // none of these calls may notify.
    p.SetPaletteType(0);
    p.SetColorOrder(0);
    p.SetUFDensity(4.0f);
    p.SetUFMappingMode(4);
    p.SetIterChanging(0);
    p.SetContrast(0);
    p.SetSaturation(100);
    p.SetRotation(0);
    p.SetCurveParam(1, 0);
    p.SetCurveParam(0, 5); // no such handle
    EXPECT_EQ(changes, 0);

    p.SetPaletteType(99);
    p.SetColorOrder(2);
    p.SetUFDensity(2.5f);
    p.SetUFMappingMode(1);
    p.SetIterChanging(3);
    p.SetContrast(-4);
    p.SetSaturation(50);
    p.SetRotation(10);
    p.SetCurveParam(8, 77);
    // Each call with a new value notifies exactly once: nine calls, nine changes.
    EXPECT_EQ(changes, 9);
    EXPECT_EQ(std::tie(p.PaletteType, p.ColorOrder, p.UFmappingMode, p.IterChanging, p.Contrast, p.Saturation),
              std::make_tuple(99, 2, 1, 3, -4, 50));
    EXPECT_EQ(p.UFDensity, 2.5f);
    // Handle 8 is the middle parabola handle, which maps to Parabola.Red2.
    EXPECT_EQ(p.Parabola.Red2, 77);
}

TEST(FPalCurves, HandlesMapToLevelsAndBoxPositions)
{
    TFPal p;
    struct Case {
        int handle;
        // Member pointers pick the curve and then the level within it, so one table covers all 21
        // handles.
        int32_t TFPalCurve::*level;
        TFPalCurve TFPal::*curve;
        int x; // for a box 200 wide
    };
    // Parabola handles 9, 12 and 15 reuse Red1, Green1 and Blue1 for the right end, so one level
    // drives both ends of that curve.
    const Case cases[] = {
        {1, &TFPalCurve::Red1, &TFPal::Linear, 1},      {2, &TFPalCurve::Red2, &TFPal::Linear, 198},
        {3, &TFPalCurve::Green1, &TFPal::Linear, 1},    {4, &TFPalCurve::Green2, &TFPal::Linear, 198},
        {5, &TFPalCurve::Blue1, &TFPal::Linear, 1},     {6, &TFPalCurve::Blue2, &TFPal::Linear, 198},
        {7, &TFPalCurve::Red1, &TFPal::Parabola, 1},    {8, &TFPalCurve::Red2, &TFPal::Parabola, 100},
        {9, &TFPalCurve::Red1, &TFPal::Parabola, 198},  {10, &TFPalCurve::Green1, &TFPal::Parabola, 1},
        {11, &TFPalCurve::Green2, &TFPal::Parabola, 100}, {12, &TFPalCurve::Green1, &TFPal::Parabola, 198},
        {13, &TFPalCurve::Blue1, &TFPal::Parabola, 1},  {14, &TFPalCurve::Blue2, &TFPal::Parabola, 100},
        {15, &TFPalCurve::Blue1, &TFPal::Parabola, 198}, {16, &TFPalCurve::Red1, &TFPal::Square, 1},
        {17, &TFPalCurve::Red2, &TFPal::Square, 198},   {18, &TFPalCurve::Green1, &TFPal::Square, 1},
        {19, &TFPalCurve::Green2, &TFPal::Square, 198}, {20, &TFPalCurve::Blue1, &TFPal::Square, 1},
        {21, &TFPalCurve::Blue2, &TFPal::Square, 198},
    };
    // Steps of 7 give each handle a distinct value, from 17 up to 157, so a handle writing the
    // wrong level would be caught.
    int v = 10;
    for (const Case &c : cases) {
        v += 7;
        p.SetCurveParam(c.handle, v);
        EXPECT_EQ((p.*c.curve).*c.level, v) << c.handle;
        EXPECT_EQ(p.CurveParam(c.handle), v) << c.handle;
        EXPECT_EQ(p.CurveHandlePos(c.handle, 200, 100).x(), c.x) << c.handle;
    }
    // y = height - round(level * (height - 1) / 255) - 1; 128 * 99/255 = 49.69 -> 50.
    p.SetCurveParam(1, 128);
    EXPECT_EQ(p.CurveHandlePos(1, 200, 100).y(), 100 - 50 - 1);
    p.SetCurveParam(1, 255);
    // 255 maps to the top row: 100 - 99 - 1 = 0. Level 0 maps to the bottom row, 99.
    EXPECT_EQ(p.CurveHandlePos(1, 200, 100).y(), 0);
    p.SetCurveParam(1, 0);
    EXPECT_EQ(p.CurveHandlePos(1, 200, 100).y(), 99);
}

// ---- copies ------------------------------------------------------------------------------

TEST(FPalCopy, AssignCopiesSettingsButNotTheHandler)
{
    TFPal src = OddPalette();
    // Set directly to check that Assign copies the rotation as well.
    src.NodeRotation = 33;
    int srcChanges = 0, dstChanges = 0;
    src.OnChange = [&](TFPal &) { ++srcChanges; };
    TFPal dst;
    dst.OnChange = [&](TFPal &) { ++dstChanges; };
    // Assign notifies the receiver's own handler once, keeps that handler, and never calls the
    // source's.
    dst.Assign(src);
    ExpectSameSettings(dst, src);
    EXPECT_EQ(dst.NodeRotation, 33);
    EXPECT_EQ(dstChanges, 1);
    EXPECT_EQ(srcChanges, 0);

    TFPal empty;
    empty.Nodes.clear();
    // Assigning from a palette with no nodes gives the four default nodes rather than an empty
    // list.
    dst.Assign(empty);
    EXPECT_EQ(Xs(dst), (std::vector<int>{0, 89, 179, 269}));
}

TEST(FPalCopy, SnapshotStaysAsItWasWhenThePaletteChanges)
{
    auto pal = std::make_unique<TFPal>();
    int changes = 0;
    pal->OnChange = [&](TFPal &) { ++changes; };
    // The snapshot is a const copy without a handler, so it never notifies and outlives the
    // palette it came from.
    std::shared_ptr<const TFPal> snap = pal->Snapshot();
    EXPECT_FALSE(snap->OnChange);
    const TPalColor before = snap->GetColor(20, 30, 40, 100);
    pal->SetPaletteType(4);
    pal->SetRotation(77);
    pal.reset(); // the document frees its palette; the render's copy lives on
    EXPECT_EQ(snap->GetColor(20, 30, 40, 100), before);
    EXPECT_EQ(snap->PaletteType, 0);
    // Only the two setters on the live palette notified. Taking and reading the snapshot counts
    // nothing.
    EXPECT_EQ(changes, 2);
}

// ---- ini sections -------------------------------------------------------------------------

TEST(FPalIni, DefaultPaletteWritesTheKnownSections)
{
    // Written into an empty ini, so the text holds only what SaveToIni produces: CRLF lines with a
    // blank line between sections.
    IniFile ini = IniFile::fromText(QByteArray());
    TFPal().SaveToIni(ini);
    const QByteArray want =
        "[Colors]\r\nPalette type=0\r\nColorOrder=0\r\nBrightness=0\r\nContrast=0\r\nSaturation=100\r\n"
        "Grayed=0\r\nNewUFpalette=1\r\nIterChanging=0\r\nIterChanging1=0\r\nUFDensity=4\r\n"
        "UFmappingMode=4\r\nInfinityRed=0\r\nInfinityGreen=0\r\nInfinityBlue=0\r\n\r\n"
        "[Standart palette]\r\nRedStep=5\r\nRedShift=128\r\nGreenStep=5\r\nGreenShift=0\r\nBlueStep=5\r\n"
        "BlueShift=-255\r\n\r\n"
        "[Linear palette]\r\nRed1=0\r\nRed2=255\r\nGreen1=0\r\nGreen2=255\r\nBlue1=128\r\nBlue2=0\r\n\r\n"
        "[Parabola palette]\r\nRed1=0\r\nRed2=255\r\nGreen1=0\r\nGreen2=255\r\nBlue1=255\r\nBlue2=0\r\n\r\n"
        "[Square palette]\r\nRed1=0\r\nRed2=128\r\nGreen1=0\r\nGreen2=0\r\nBlue1=0\r\nBlue2=255\r\n\r\n"
        "[UF palette]\r\nCount=4\r\n"
        "Node0x=0\r\nNode0r=255\r\nNode0g=210\r\nNode0b=0\r\n"
        "Node1x=89\r\nNode1r=192\r\nNode1g=128\r\nNode1b=128\r\n"
        "Node2x=179\r\nNode2r=0\r\nNode2g=192\r\nNode2b=255\r\n"
        "Node3x=269\r\nNode3r=0\r\nNode3g=0\r\nNode3b=0\r\n";
    EXPECT_EQ(ini.text(), want);
}

TEST(FPalIni, RoundTripKeepsEverySetting)
{
    for (int type : {0, 1, 2, 3, 7, 99}) {
        TFPal src = OddPalette();
        src.PaletteType = type;
        IniFile ini = IniFile::fromText(QByteArray());
        src.SaveToIni(ini);
        // IterChanging1 is written only when the type lies outside 1 to 3.
        EXPECT_EQ(ini.valueExists("Colors", "IterChanging1"), type < 1 || type > 3) << type;
        TFPal dst;
        int changes = 0;
        dst.OnChange = [&](TFPal &) { ++changes; };
        // A whole ini load notifies once, not once per key.
        dst.LoadFromIni(ini);
        // Grayed with Saturation 130 stays 130 (only a neutral 100 turns grey).
        ExpectSameSettings(dst, src);
        EXPECT_EQ(changes, 1);
    }
}

TEST(FPalIni, MissingKeysGiveTheirDefaults)
{
    TFPal p = OddPalette(); // current values, to see which keys default to them
    p.PaletteType = 7;
    p.BuildGradient();
    const TFPal before = p;
    // Only an empty Colors section. Missing Colors keys fall back to fixed defaults, except the
    // type, which keeps its current value. Missing step and curve sections leave their fields as
    // they were. A missing node section gives the default nodes.
    p.LoadFromIni(IniFile::fromText("[Colors]\r\n"));
    EXPECT_EQ(p.PaletteType, 7);   // the current type
    EXPECT_EQ(p.ColorOrder, 0);
    EXPECT_EQ(p.Brightness, 0);
    EXPECT_EQ(p.Contrast, 0);
    EXPECT_EQ(p.UFDensity, 4.0f);
    EXPECT_EQ(p.UFmappingMode, 4);
    EXPECT_EQ(p.Saturation, 100);
    EXPECT_FALSE(p.Grayed);
    EXPECT_FALSE(p.NewUFpalette); // missing means a file of the older form
    EXPECT_EQ(p.IterChanging, 0);
    EXPECT_EQ(p.InfinityColor, TPalColor{});
    EXPECT_EQ(std::tie(p.RedStep, p.GreenStep, p.BlueStep, p.RedShift, p.GreenShift, p.BlueShift),
              std::tie(before.RedStep, before.GreenStep, before.BlueStep, before.RedShift, before.GreenShift,
                       before.BlueShift));
    EXPECT_EQ(p.Linear, before.Linear);
    EXPECT_EQ(p.Parabola, before.Parabola);
    EXPECT_EQ(p.Square, before.Square);
    EXPECT_EQ(Xs(p), (std::vector<int>{0, 89, 179, 269}));
}

// Each case gives a Colors section body and the saturation, contrast and IterChanging it must load
// as.
TEST(FPalIni, LoadRulesOfOlderFiles)
{
    struct Case {
        const char *colors;
        int saturation, contrast, iterChanging;
    };
    // Grayed without a Saturation key, or with the neutral 100, loads as Saturation 0. Other
    // saturations stay. Contrast may carry a fraction, and the table fixes the whole number each
    // value loads as.
    const Case cases[] = {
        {"Grayed=1", 0, 0, 0},
        {"Grayed=1\r\nSaturation=100", 0, 0, 0},
        {"Grayed=1\r\nSaturation=40", 40, 0, 0},
        {"Contrast=0.5", 100, 0, 0},
        {"Contrast=-0.99", 100, 0, 0},
        {"Contrast=-2.6", 100, -3, 0},
        {"Contrast=2.5", 100, 2, 0}, // halves to even
        {"Contrast=7", 100, 7, 0},
        // IterChanging comes from IterChanging1 except for the curve types.
        {"Palette type=0\r\nIterChanging=5\r\nIterChanging1=3", 100, 0, 3},
        {"Palette type=0\r\nIterChanging=5", 100, 0, 0},
        {"Palette type=2\r\nIterChanging=5\r\nIterChanging1=3", 100, 0, 5},
        {"Palette type=2\r\nIterChanging1=3", 100, 0, 3},
        {"palette TYPE=3\r\niterchanging=6", 100, 0, 6}, // names match without regard to case
    };
    for (const Case &c : cases) {
        TFPal p;
        // Each case is wrapped in a Colors section before loading.
        p.LoadFromIni(IniFile::fromText(QByteArray("[Colors]\r\n") + c.colors + "\r\n"));
        EXPECT_EQ(p.Saturation, c.saturation) << c.colors;
        EXPECT_EQ(p.Contrast, c.contrast) << c.colors;
        EXPECT_EQ(p.IterChanging, c.iterChanging) << c.colors;
    }
}

TEST(FPalIni, NodeCountRules)
{
    TFPal p;
    // A zero count gives the default nodes and ignores Node0x. A negative count does the same.
    p.LoadFromIni(IniFile::fromText("[UF palette]\r\nCount=0\r\nNode0x=5\r\n"));
    EXPECT_EQ(Xs(p), (std::vector<int>{0, 89, 179, 269}));
    p.LoadFromIni(IniFile::fromText("[UF palette]\r\nCount=-3\r\n"));
    EXPECT_EQ(p.NodeCount(), 4);
    // Missing node keys are 0; key names match without regard to case.
    p.LoadFromIni(IniFile::fromText("[uf PALETTE]\r\ncount=2\r\nNODE0X=40\r\nnode0r=9\r\nNode1x=300\r\n"));
    ASSERT_EQ(p.NodeCount(), 2);
    EXPECT_EQ(std::tie(p.GetNode(0)->x, p.GetNode(0)->r, p.GetNode(0)->g), std::make_tuple(40, 9, 0));
    EXPECT_EQ(p.GetNode(1)->x, 300);
}

// Each text holds one unreadable or impossible value. The load must throw and leave every setting,
// including values that came before the bad key, as OddPalette made them, without notifying.
TEST(FPalIni, BadValuesAreErrorsAndChangeNothing)
{
    const char *bad[] = {
        "[Colors]\r\nContrast=abc\r\n",
        "[Colors]\r\nUFDensity=4,5\r\n",
        "[Colors]\r\nUFDensity=1e50\r\n", // beyond a 32-bit float
        "[Colors]\r\nSaturation=lots\r\n",
        "[Standart palette]\r\nRedStep=5x\r\n",
        "[UF palette]\r\nCount=2\r\nNode0x=1\r\nNode1r=red\r\n",
        "[UF palette]\r\nCount=100000\r\n", // no palette has that many nodes
    };
    for (const char *text : bad) {
        TFPal p = OddPalette();
        int changes = 0;
        p.OnChange = [&](TFPal &) { ++changes; };
        EXPECT_THROW(p.LoadFromIni(IniFile::fromText(text)), PaletteFormatError) << text;
        // Compared with a fresh OddPalette, since the one being loaded into may not serve as its
        // own reference.
        ExpectSameSettings(p, OddPalette());
        EXPECT_EQ(changes, 0);
    }
}

// ---- palette files -----------------------------------------------------------------------

TEST(FPalFile, EveryTypeColoursTheSameAfterAFileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("test.frp");
    // 99 and 42 are types beyond the listed ones, to show they survive a file too.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 99, 42}) {
        for (int ic : {0, 2, 6}) {
            TFPal src = OddPalette();
            src.PaletteType = type;
            src.IterChanging = ic;
            // 2.7f has no exact binary form, so the file has to keep enough digits for the float
            // to read back equal.
            src.UFDensity = 2.7f;
            // Fields were set directly, so the gradient is rebuilt before saving and comparing.
            src.BuildGradient();
            src.SaveToFile(path);
            TFPal dst;
            dst.LoadFromFile(path);
            ExpectSameSettings(dst, src);
            // Sample values run from -700 to past 900 in steps of 37.3, covering negative and
            // large inputs, and each must colour identically before and after the file.
            for (float v = -700.0f; v < 900.0f; v += 37.3f)
                ASSERT_EQ(dst.GetColor(v, v * 0.5f + 3, 250 - v, 500), src.GetColor(v, v * 0.5f + 3, 250 - v, 500))
                    << type << " " << ic << " " << v;
        }
    }
}

TEST(FPalFile, SavingKeepsOtherKeysAndLoadingNeedsAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("spot.frs");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file with a foreign section, an unknown Colors key and a stale sixth node, to see what
        // saving touches.
        f.write("[Main]\r\nTitle=kept\r\n[Colors]\r\nPalette type=5\r\nOldKey=1\r\n"
                "[UF palette]\r\nCount=6\r\nNode5x=99\r\n");
    }
    // Saving rewrites the palette keys but leaves the Main section and the unknown key alone. It
    // writes Count 4 and nodes 0 to 3, so Node5x stays in the file unread.
    TFPal().SaveToFile(path);
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Main", "Title", ""), "kept");
    EXPECT_EQ(ini.readString("Colors", "OldKey", ""), "1");
    EXPECT_EQ(ini.readInteger("Colors", "Palette type", -1), 0);
    EXPECT_EQ(ini.readInteger("UF palette", "Count", -1), 4);
    EXPECT_EQ(ini.readInteger("UF palette", "Node5x", -1), 99); // left as it was, not read

    TFPal p;
    p.LoadFromFile(path); // a spot file holds the same sections
    EXPECT_EQ(p.NodeCount(), 4);

    p.SetPaletteType(3);
    // A missing file throws and leaves the palette as it was. A path in a folder that does not
    // exist fails to write with its own error type.
    EXPECT_THROW(p.LoadFromFile(dir.filePath("missing.frp")), PaletteFormatError);
    EXPECT_EQ(p.PaletteType, 3);
    EXPECT_THROW(TFPal().SaveToFile(dir.filePath("no/such/folder/x.frp")), IniWriteError);
}

// ---- stream form -------------------------------------------------------------------------

TEST(FPalStream, SizeAndFieldOrder)
{
    TFPal p = OddPalette();
    BinWriter w;
    p.SaveToStream(w);
    // A fixed header plus one fixed-size record per node, with no padding or trailer.
    ASSERT_EQ(w.size(), size_t(TFPal::kStreamHeaderSize + 3 * TFPal::kStreamNodeSize));
    // 137 = nine 4-byte and 1-byte fields (37) + six steps and shifts (24) + eighteen curve levels
    // (72) + the node count (4).
    EXPECT_EQ(TFPal::kStreamHeaderSize, 137);

    BinReader r(w.data());
    EXPECT_EQ(r.i32(), 99);   // PaletteType
    EXPECT_EQ(r.i32(), 3);    // ColorOrder
    EXPECT_EQ(r.u8(), 1);     // Grayed
    EXPECT_EQ(r.i32(), 12);   // Contrast
    EXPECT_EQ(r.i32(), -7);   // Brightness
    EXPECT_EQ(r.i32(), 130);  // Saturation
    EXPECT_EQ(r.f32(), 0.3f); // UFDensity
    EXPECT_EQ(r.i32(), 2);    // UFmappingMode
    EXPECT_EQ(r.i32(), 4);    // IterChanging
    // The infinity colour is stored blue first, then green, then red.
    EXPECT_EQ(r.u8(), 33);    // infinity B, G, R
    EXPECT_EQ(r.u8(), 22);
    EXPECT_EQ(r.u8(), 11);
    EXPECT_EQ(r.u8(), 0);     // NewUFpalette
    // Each step is followed by its shift, one colour at a time: red, green, blue.
    const int steps[] = {3, 17, -4, -18, 6, 19};
    for (int s : steps)
        EXPECT_EQ(r.i32(), s);
    // OddPalette set the three curves to 1 through 18, so the levels read back as a counting
    // sequence.
    for (int i = 1; i <= 18; ++i)
        EXPECT_EQ(r.i32(), i); // linear, parabola, square levels in Red1, Red2 ... Blue2 order
    EXPECT_EQ(r.i32(), 3);     // node count
    EXPECT_EQ(r.pos(), size_t(137));
    const int nodes[3][4] = {{10, 1, 2, 3}, {200, 40, 50, 60}, {300, 250, 0, 120}};
    for (const auto &n : nodes) {
        for (int v : n)
            EXPECT_EQ(r.i32(), v);
        // Each node record ends in 24 Reserved bytes, all zero here.
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(r.u8(), 0);
    }
    EXPECT_TRUE(r.atEnd());
}

TEST(FPalStream, RoundTripKeepsSettingsAndReservedBytes)
{
    TFPal src = OddPalette();
    // A non-zero Reserved byte, which the stream, unlike SetNode, must carry over.
    src.Nodes[1].Reserved[5] = 0x5A;
    src.NodeRotation = 40;
    BinWriter w;
    src.SaveToStream(w);
    TFPal dst;
    int changes = 0;
    dst.OnChange = [&](TFPal &) { ++changes; };
    BinReader r(w.data());
    dst.LoadFromStream(r);
    ExpectSameSettings(dst, src);
    EXPECT_EQ(dst.Nodes[1].Reserved[5], 0x5A);
    EXPECT_EQ(dst.NodeRotation, 0); // not part of the stream
    EXPECT_EQ(changes, 1);
    // Saving the loaded palette again must give the very same bytes.
    BinWriter again;
    dst.SaveToStream(again);
    EXPECT_EQ(again.data(), w.data());
}

TEST(FPalStream, NoNodesGiveTheDefaultNodes)
{
    TFPal src;
    src.Nodes.clear();
    BinWriter w;
    // With no nodes, only the 137-byte header is written. Loading it replaces OddPalette's nodes
    // with the four default ones.
    src.SaveToStream(w);
    EXPECT_EQ(w.size(), size_t(137));
    TFPal dst = OddPalette();
    BinReader r(w.data());
    dst.LoadFromStream(r);
    EXPECT_EQ(Xs(dst), (std::vector<int>{0, 89, 179, 269}));
}

TEST(FPalStream, BadCountsAndShortStreamsAreErrorsAndChangeNothing)
{
    BinWriter w;
    OddPalette().SaveToStream(w);
    const QByteArray good = w.data();

    // The node count is the last header field, at 137 - 4 = 133. This writes an arbitrary count
    // over it.
    auto withCount = [&](int32_t n) {
        QByteArray b = good;
        std::memcpy(b.data() + 133, &n, 4);
        return b;
    };
    const QByteArray bad[] = {
        good.left(100),                    // cut inside the fixed part
        good.left(good.size() - 1),        // cut inside the last node
        withCount(4),                      // one node more than the bytes hold
        withCount(-1),
        withCount(0x7FFFFFFF),             // never sized by such a count
        withCount(TFPal::kMaxNodes + 1),
    };
    // Each bad stream must throw and leave the type at 6 and the four default nodes in place.
    for (const QByteArray &b : bad) {
        TFPal p;
        p.SetPaletteType(6);
        BinReader r(b);
        EXPECT_THROW(p.LoadFromStream(r), StreamError) << b.size();
        EXPECT_EQ(p.PaletteType, 6);
        EXPECT_EQ(p.NodeCount(), 4);
    }
}
