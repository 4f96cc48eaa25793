// The attractor render: projection through the three rotations, point marks, the image
// border, centring, smoothing and depth shading on small fixtures; the lighting factors; the
// progress interval; the stages it posts; and the ways a render ends without a picture.
#include "engine/attrthread.h"
#include "engine/customfractal.h"
#include "renderfakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <set>
#include <utility>

namespace {

constexpr uint32_t kInf = 0x102030; // infinity colour of the fixtures (B low byte)
constexpr double kHalfPi = 1.57079632679489661923;

// Puts the point at (A501, A502, A503) on every step: one fixed point.
void FixedPoint(T3dFracData &d, TAttractorRandom &)
{
    d.X = d.A(5, 1);
    d.Y = d.A(5, 2);
    d.Z = d.A(5, 3);
}

// Jumps between x = 3 (z = -1) and x = 5 (z = 1).
void TwoPoints(T3dFracData &d, TAttractorRandom &)
{
    const bool atThree = d.X == 3;
    d.X = atThree ? 5.0f : 3.0f;
    d.Y = 0;
    d.Z = atThree ? 1.0f : -1.0f;
}

// A 16 x 16 image over [-8, 7] x [-7, 8]: one unit a pixel, so the point (x, y) falls on
// column x + 8, row 8 - y.
struct Fixture
{
    explicit Fixture(TAttractorMapFunc map, float x = 0, float y = 0, float z = 0) : image(16, 16, false)
    {
        data.MapRoutine = map;
        data.A(5, 1) = x;
        data.A(5, 2) = y;
        data.A(5, 3) = z;
        data.ColorType = 0;
        job.Target = image.target;
        job.Data = &data;
        job.PointCount = 2000;
        job.ViewX = -8;
        job.ViewY = 8;
        job.ViewW = 15;
        job.InfinityColor = kInf;
        ColorToBGR(0xFFFFFF, job.Lights[0].Diffuse);
        colors.assign(image.bits.size(), 0xEE);
        job.ColorBuffer = colors.data();
    }
    void Run()
    {
        TAttrThread t(job);
        t.Start();
        t.WaitFor();
        DeliverPosted();
    }
    // The pixels that are not the infinity colour, as (column, row).
    std::set<std::pair<int, int>> Drawn() const
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (image.pixel(x, y) != kInf)
                    s.insert({x, y});
        return s;
    }
    static std::set<std::pair<int, int>> Plus(int c, int r)
    {
        return {{c, r}, {c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
    }
    uint32_t KeptColor(int x, int y) const
    {
        const uint8_t *p = colors.data() + (size_t(15 - y) * 16 + x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }

    TestImage image;
    T3dFracData data;
    TAttrRenderJob job;
    std::vector<uint8_t> colors;
};

class AttrThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { InitWindowMessages(); }
};

TEST_F(AttrThreadTest, PointSizeOneMarksThePlusAndShadesItByDepth)
{
    Fixture f(&FixedPoint);
    f.job.PointSize = 1;
    f.Run();
    ASSERT_EQ(f.Drawn(), Fixture::Plus(8, 8));
    // Depths: centre -1 (the nearer depth mark), arms 0; zmin -1, zmax 1. Smoothed: centre
    // (-1 + 4 x 0) / 5 = -0.2, each arm (0 + 0 + 0 - 1) / 4 = -0.25. White over black:
    // round((1 - v) x 255 / 2).
    EXPECT_EQ(f.image.pixel(8, 8), 0x999999u);  // 153
    EXPECT_EQ(f.image.pixel(7, 8), 0x9F9F9Fu);  // 159
    EXPECT_EQ(f.image.pixel(8, 9), 0x9F9F9Fu);
    // The colours kept for recolouring are the picture's (no stale memory anywhere).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(f.KeptColor(x, y), f.image.pixel(x, y)) << x << "," << y;
}

TEST_F(AttrThreadTest, SinglePixelPointsOfOneDepthOrOnTheBorderLeaveThePlainInfinityColour)
{
    struct Case
    {
        float x, y;
        float pointSize;
    } cases[] = {
        {0, 0, 0},   // one depth: zmin = zmax
        {-8, 0, 1},  // centre on column 0, its right arm on column 1 ...
        {7, 0, 1},   // ... centre on the last column
        {0, 8, 1},   // centre on row 0
    };
    for (const Case &c : cases) {
        Fixture f(&FixedPoint, c.x, c.y);
        f.job.PointSize = c.pointSize;
        f.Run();
        // Only one arm lies inside: one depth, nothing to shade.
        EXPECT_TRUE(f.Drawn().empty()) << c.x << "," << c.y;
    }
}

TEST_F(AttrThreadTest, RotationsApplyAboutXThenYThenZ)
{
    struct Case
    {
        float x, y, z;
        float a1, a2, a3;
        int col, row;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 9, 8},
        {1, 0, 0, 0, 0, float(kHalfPi), 8, 7},              // about z: (1,0,0) -> (0,1,0)
        {1, 0, 0, float(kHalfPi), 0, float(kHalfPi), 8, 8}, // y first: (1,0,0) -> (0,0,-1)
        {0, 1, 0, 0, float(kHalfPi), float(kHalfPi), 8, 8}, // x first: (0,1,0) -> (0,0,1)
        {0, 1, 0, 0, 0, float(kHalfPi), 7, 8},
    };
    for (const Case &c : cases) {
        Fixture f(&FixedPoint, c.x, c.y, c.z);
        f.job.PointSize = 1;
        f.job.A1 = c.a1;
        f.job.A2 = c.a2;
        f.job.A3 = c.a3;
        f.Run();
        EXPECT_EQ(f.Drawn(), Fixture::Plus(c.col, c.row)) << c.x << c.y << c.z << c.a1 << c.a2 << c.a3;
    }
}

TEST_F(AttrThreadTest, CompensationCentresTheAttractorOnTheViewOrigin)
{
    for (bool centring : {false, true}) {
        Fixture f(&TwoPoints);
        RecordingWindow window;
        f.job.Target.NotifyWindow = window.handle;
        f.job.Centering = centring;
        f.Run();
        const std::set<std::pair<int, int>> expected =
            centring ? std::set<std::pair<int, int>>{{7, 8}, {9, 8}} : std::set<std::pair<int, int>>{{11, 8}, {13, 8}};
        EXPECT_EQ(f.Drawn(), expected);
        const auto msgs = window.renderMessages();
        ASSERT_GE(msgs.size(), 2u);
        const RecordedMessage stage0{UM_RENDER_PROGRESS, 0, 0};
        EXPECT_EQ(msgs[1] == stage0, centring);
    }
}

TEST_F(AttrThreadTest, PostsItsStagesInOrderAndEndsWithTheDoneMessages)
{
    Fixture f(&TwoPoints);
    RecordingWindow window;
    f.job.Target.NotifyWindow = window.handle;
    f.job.Centering = true;
    f.job.PointCount = 100000;
    f.Run();
    const auto msgs = window.renderMessages();
    ASSERT_GE(msgs.size(), 4u);
    EXPECT_EQ(msgs.front().message, UM_RENDER_STARTED);
    EXPECT_EQ(msgs.back().message, UM_RENDER_DONE);
    const RecordedMessage final{UM_RENDER_PROGRESS, 1000, 1};
    EXPECT_EQ(msgs[msgs.size() - 2], final);
    qintptr lastStage = 0;
    std::set<qintptr> stages;
    int plotMessages = 0;
    for (size_t i = 1; i + 2 < msgs.size(); ++i) {
        ASSERT_EQ(msgs[i].message, UM_RENDER_PROGRESS);
        EXPECT_GE(msgs[i].lParam, lastStage);
        EXPECT_GE(msgs[i].wParam, 0);
        EXPECT_LE(msgs[i].wParam, 1000);
        lastStage = msgs[i].lParam;
        stages.insert(lastStage);
        plotMessages += lastStage == 1;
    }
    EXPECT_EQ(stages, (std::set<qintptr>{0, 1, 2, 3}));
    EXPECT_EQ(plotMessages, 51); // every 2000 points of 100001
}

TEST(AttrThread, ProgressIntervalFollowsThePointCountAndIsNeverZero)
{
    const std::pair<int64_t, int64_t> cases[] = {
        {10, 1}, {49, 1}, {100, 2}, {10000000, 200000}, {10000001, 100000},
        {50000001, 250000}, {100000001, 200000}, {250000001, 250000}, {1000000000, 1000000},
    };
    for (const auto &[n, k] : cases)
        EXPECT_EQ(TAttrThread::ProgressInterval(n), k) << n;
}

TEST_F(AttrThreadTest, RendersWithoutPointsMapOrKnownColourTypeGiveThePlainInfinityColour)
{
    enum Kind { NoPoints, NegativePoints, NoMap, ColourTypeFour, NotANumber } kinds[] = {
        NoPoints, NegativePoints, NoMap, ColourTypeFour, NotANumber};
    for (Kind k : kinds) {
        Fixture f(&TwoPoints);
        f.job.PointSize = 1;
        switch (k) {
        case NoPoints: f.job.PointCount = 0; break;
        case NegativePoints: f.job.PointCount = -5; break;
        case NoMap: f.data.MapRoutine = nullptr; break;
        case ColourTypeFour: f.data.ColorType = 4; break;
        case NotANumber:
            f.data.MapRoutine = &FixedPoint;
            f.data.A(5, 1) = std::nanf("");
            break;
        }
        f.Run();
        EXPECT_TRUE(f.Drawn().empty()) << k;
        EXPECT_EQ(f.KeptColor(5, 5), kInf) << k;
        EXPECT_EQ(f.KeptColor(0, 0), kInf) << k;
    }
}

TEST_F(AttrThreadTest, DepthBuffersThatCannotBeHadEndTheRenderWithAMessage)
{
    QStringList reported;
    TCustomFractal::SetErrorReport([&](const QString &, const QString &text) { reported << text; });
    const TAttractorAlloc saved = AttractorBufferAlloc;
    AttractorBufferAlloc = [](size_t) -> void * { return nullptr; };
    Fixture f(&TwoPoints);
    f.Run();
    AttractorBufferAlloc = saved;
    TCustomFractal::SetErrorReport(nullptr);
    EXPECT_TRUE(f.Drawn().empty());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], AttractorMemoryMessage(16 * 16 * 4));
}

std::atomic<int64_t> gSteps{0};

// TwoPoints, counting its steps.
void CountedTwoPoints(T3dFracData &d, TAttractorRandom &random)
{
    gSteps.fetch_add(1, std::memory_order_relaxed);
    TwoPoints(d, random);
}

TEST_F(AttrThreadTest, StopDuringTheLongPlotEndsTheRender)
{
    Fixture f(&CountedTwoPoints);
    f.job.PointCount = 1000000000;
    gSteps = 0;
    TAttrThread t(f.job);
    t.Start();
    while (gSteps.load(std::memory_order_relaxed) < 100000) // well into the plot
        std::this_thread::yield();
    t.Terminate();
    t.WaitFor(); // returns at the next progress point, at most a million points on
    EXPECT_TRUE(t.Finished());
    EXPECT_LT(gSteps.load(), 2000000);
    DeliverPosted();
}

TEST(AttractorLight, HandComputedCases)
{
    TLightSource light;
    light.X = 0;
    light.Y = 0;
    light.Z = -4;
    const double up[3] = {0, 0, 1}, away[3] = {0, 0, -1};
    // Straight above: L = (0, 0, 4), D = 1; R = (0, 0, -4) against V = (0, 0, 4): g = -1.
    TAttractorLightResult r = AttractorLight(light, false, 0, 0, 0, up, 0, 0, 1, 0, 0);
    EXPECT_DOUBLE_EQ(r.D, 1);
    EXPECT_DOUBLE_EQ(r.S, 1);
    // Facing away: nothing.
    r = AttractorLight(light, false, 0, 0, 0, away, 0, 0, 1, 0, 0);
    EXPECT_EQ(r.D, 0);
    EXPECT_EQ(r.S, 0);
    // Neighbour depths summing to -200 or less: no specular part.
    r = AttractorLight(light, false, 0, 0, 0, up, -150, -50, 1, 0, 0);
    EXPECT_DOUBLE_EQ(r.D, 1);
    EXPECT_EQ(r.S, 0);
    // Mirrored light at y 1: pixel row 2, step 0.5, top 1: L = (0, -(1 + 1) - 1, 4) = (0, -3, 4),
    // D = 4 / 5; R = (0, -3, -4) against V = (0, 0, 4): g = -0.8, S = 0.8^64.
    light.Y = 1;
    r = AttractorLight(light, true, 0, 2, 0, up, 0, 0, 0.5, 0, 1);
    EXPECT_NEAR(r.D, 0.8, 1e-7);
    EXPECT_NEAR(r.S, std::pow(0.8, 64), 1e-12);
    // The same light not mirrored: L = (0, 1 - 0, 4).
    r = AttractorLight(light, false, 0, 2, 0, up, 0, 0, 0.5, 0, 1);
    EXPECT_NEAR(r.D, 4 / std::sqrt(17.0), 1e-7);
}

} // namespace
