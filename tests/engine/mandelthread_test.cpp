// The escape-time render and the Julia preview: per-sample rules, supersampling, rotation,
// column order, messages, stopping, precision capture and the progressive passes.
#include "engine/fractalthread.h"
#include "engine/threadmanager.h"
#include "renderfakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kInf = 0x010203; // infinity colour of the test palettes

// Every value maps to one colour.
class FlatPalette : public IRenderPalette {
public:
    explicit FlatPalette(uint32_t c) : c_(c) {}
    uint32_t GetColor(float, float, float, float) const override { return c_; }
    uint32_t InfinityColor() const override { return kInf; }

private:
    uint32_t c_;
};

// B = 10 v, G = 2 for v = 8 else 0, R = v^2; the infinity colour for three zeros.
class CodePalette : public IRenderPalette {
public:
    uint32_t GetColor(float v1, float v2, float v3, float) const override
    {
        if (v1 + v2 + v3 == 0)
            return kInf;
        const uint32_t v = static_cast<uint32_t>(v1);
        return (10 * v) | ((v == 8 ? 2u : 0u) << 8) | ((v * v) << 16);
    }
    uint32_t InfinityColor() const override { return kInf; }
};

// Remembers the arguments of the last call.
class RecordingPalette : public IRenderPalette {
public:
    uint32_t GetColor(float v1, float v2, float v3, float limit) const override
    {
        last = {v1, v2, v3, limit};
        return v1 + v2 + v3 == 0 ? kInf : 0x445566u;
    }
    uint32_t InfinityColor() const override { return kInf; }
    mutable std::array<float, 4> last{};
};

// The job of a 4 x 4 image over [0, 3] x [-3, 0]: one plane unit per pixel.
TEscapeRenderJob MakeJob(TestImage &image, TCalcFormulaFunc calc,
                         std::shared_ptr<const IRenderPalette> pal)
{
    TEscapeRenderJob job;
    job.Target = image.target;
    job.CalcFormula = calc;
    job.ApplyFilter = &NullApplyFilter;
    job.ViewX = 0;
    job.ViewY = 0;
    job.ViewW = image.target.Width - 1;
    job.Params.MaxIter = 100;
    job.Params.BailOut = 4;
    job.Palette = std::move(pal);
    return job;
}

// ---- fake kernels ----

int32_t ReturnsOne(TFormulaParams &, long double, long double) { return 1; }
int32_t ReturnsFive(TFormulaParams &, long double, long double) { return 5; }
int32_t ReturnsNine(TFormulaParams &, long double, long double) { return 9; }

// Encodes the sample offset: 1 + (dx + 1) + 3 (dy + 1), dx and dy in -1, 0, 1 units of a
// quarter pixel, read from the fraction of the point.
int32_t OffsetFormula(TFormulaParams &, long double X, long double Y)
{
    auto unit = [](long double v) {
        const long double f = v - std::floor(v);
        return f == 0 ? 0 : f == 0.25L ? 1 : f == 0.75L ? -1 : 99;
    };
    return 1 + (unit(X) + 1) + 3 * (unit(Y) + 1);
}

std::vector<std::pair<long double, long double>> gPoints;
int32_t RecordingFormula(TFormulaParams &, long double X, long double Y)
{
    gPoints.emplace_back(X, Y);
    return 1;
}

std::atomic<TCustomFractalThread *> gStopTarget{nullptr};
long double gStopAtRe = 0;
int32_t StoppingFormula(TFormulaParams &, long double X, long double)
{
    if (X >= gStopAtRe)
        gStopTarget.load()->Terminate();
    return 1;
}

std::atomic<bool> gReached{false};
int32_t BlockingFormula(TFormulaParams &, long double X, long double)
{
    if (X >= gStopAtRe) {
        gReached = true;
        TCustomFractalThread *t;
        while (!(t = gStopTarget.load()) || !t->Terminated())
            std::this_thread::yield();
    }
    return 1;
}

// ---- the per-sample rules ----

struct RuleCase {
    const char *name;
    int32_t count;                                        // the kernel's result
    std::vector<std::pair<long double, long double>> orbit; // elements 0..n, n = Iteration
    bool smoothing, fmethod, keepBlk, noOutside, filterOnly, fault, fpuMask;
    int32_t filter;
    int32_t fc[3];
    double fv[3];
    float expected[3];
    float limit; // of the palette call
};

const RuleCase *gCase = nullptr;
bool gOutputsWereZero = false;

int32_t CaseFormula(TFormulaParams &P, long double, long double)
{
    gOutputsWereZero = P.FilterCounts[0] == 0 && P.FilterCounts[1] == 0 &&
                       P.FilterCounts[2] == 0 && P.FilterValues[0] == 0 &&
                       P.FilterValues[1] == 0 && P.FilterValues[2] == 0;
    for (size_t i = 0; i < gCase->orbit.size(); ++i)
        P.OrbitBuffer[i] = {gCase->orbit[i].first, gCase->orbit[i].second};
    P.Iteration = gCase->orbit.empty() ? 1 : static_cast<int32_t>(gCase->orbit.size()) - 1;
    return gCase->count;
}

void CaseFilter(TFormulaParams &P)
{
    for (int i = 0; i < 3; ++i) {
        P.FilterCounts[i] = gCase->fc[i];
        P.FilterValues[i] = gCase->fv[i];
    }
    if (gCase->fault) {
        volatile double zero = 0;
        volatile double r = 1.0 / zero; // raises the division-by-zero flag
        (void)r;
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const float kSmooth = static_cast<float>(3 + (std::sqrt(12.0L) - 2) / 2);

// name, count, orbit, smoothing, fmethod, keepBlk, noOutside, filterOnly, fault, fpuMask,
// filter, counts, values, expected values, palette limit
const RuleCase kRules[] = {
    {"plain count", 7, {}, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, {7, 7, 7}, 100},
    {"inside stays inside with smoothing", 0, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}, 1, 0, 0, 0, 0, 0, 0,
     0, {}, {}, {0, 0, 0}, 100},
    {"smoothing through the parabola", 3, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}, 1, 0, 0, 0, 0, 0, 0, 0,
     {}, {}, {kSmooth, kSmooth, kSmooth}, 100},
    {"smoothing needs more than two iterations", 2, {{0, 0}, {1, 1}, {2, 1}}, 1, 0, 0, 0, 0, 0, 0,
     0, {}, {}, {2, 2, 2}, 100},
    {"smoothing of a converged Newton pixel", 3, {{0, 0}, {1, 0}, {0.5L + 1e-13L, 0}, {0.5L, 0}}, 1,
     1, 0, 0, 0, 0, 0, 0, {}, {}, {3.0004f, 3.0004f, 3.0004f}, 100},
    {"masked Newton smoothing that is no number is left out", 3,
     {{0, 0}, {1, 0}, {0.5L, 0}, {std::numeric_limits<long double>::quiet_NaN(), 0}}, 1, 1, 0, 0, 0, 0,
     1, 0, {}, {}, {3, 3, 3}, 100},
    {"smoothing fault drops the count", 3, {{0, 0}, {1, 0}, {2, 1}, {3, 0}}, 1, 0, 0, 0, 0, 0, 0, 0,
     {}, {}, {0, 0, 0}, 100},
    {"masked smoothing fault keeps the count", 3, {{0, 0}, {1, 0}, {2, 1}, {3, 0}}, 1, 0, 0, 0, 0, 0,
     1, 0, {}, {}, {3, 3, 3}, 100},
    {"KeepBlk inside", 0, {}, 0, 0, 1, 0, 0, 0, 0, 5, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 1},
    {"NoOutside outside", 4, {}, 0, 0, 0, 1, 0, 0, 0, 5, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 1},
    {"low filter with counts drops the count", 7, {}, 0, 0, 0, 0, 0, 0, 0, 5, {2, 3, 4},
     {0.5, -0.25, 0}, {502, -247, 4}, 100},
    {"high filter keeps the count", 7, {}, 0, 0, 0, 0, 0, 0, 0, 50, {2, 0, 0}, {0.5, 0, 0},
     {509, 7, 7}, 100},
    {"filter only", 7, {}, 0, 0, 0, 0, 1, 0, 0, 50, {0, 0, 0}, {0.001, 0, 0}, {1, 0, 0}, 100},
    {"values beyond 100 become +100", 7, {}, 0, 0, 0, 0, 0, 0, 0, 50, {0, 0, 0},
     {-250, 250, kInfinity}, {100007, 100007, 100007}, 100},
    {"a value that is no number becomes 0", 7, {}, 0, 0, 0, 0, 0, 0, 1, 50, {0, 0, 0},
     {kNaN, 0, 0}, {7, 7, 7}, 100},
    {"filter fault zeroes the values", 7, {}, 0, 0, 0, 0, 0, 1, 0, 50, {1, 0, 0}, {3, 3, 3},
     {8, 7, 7}, 100},
    {"masked filter fault keeps them", 7, {}, 0, 0, 0, 0, 0, 1, 1, 50, {1, 0, 0}, {3, 0, 0},
     {3008, 7, 7}, 100},
};

} // namespace

TEST(MandelSample, RulesTable)
{
    std::vector<TComplex> orbit(16);
    auto pal = std::make_shared<RecordingPalette>();
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(c.name);
        TestImage image(4, 4);
        TEscapeRenderJob job = MakeJob(image, &CaseFormula, pal);
        job.ApplyFilter = &CaseFilter;
        job.Options.FPUMask = c.fpuMask;
        TMandelThread thread(job);
        TFormulaParams P = job.Params;
        SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
        P.Smoothing = c.smoothing;
        P.FMethod = c.fmethod;
        P.KeepBlk = c.keepBlk;
        P.NoOutside = c.noOutside;
        P.FilterOnly = c.filterOnly;
        P.Filter = c.filter;
        // Left-overs of an earlier sample must not reach the kernel or the filter.
        P.FilterCounts[0] = 9;
        P.FilterValues[2] = 9;
        gCase = &c;
        const TSampleResult r = thread.ComputeSample(P, 0.5L, 0.5L);
        EXPECT_TRUE(gOutputsWereZero);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.Values[i], c.expected[i], std::fabs(c.expected[i]) * 1e-6f) << i;
        EXPECT_EQ(pal->last[3], c.limit);
        const bool allZero = c.expected[0] == 0 && c.expected[1] == 0 && c.expected[2] == 0;
        EXPECT_EQ(r.Color, allZero ? kInf : 0x445566u);
    }
}

// A palette that encodes its arguments in the colour, counts its calls and raises the
// division fault flag (as a colour mapping may), and a kernel whose count is the real part.
class CountingPalette : public IRenderPalette {
public:
    uint32_t GetColor(float v1, float, float, float limit) const override
    {
        ++calls;
        volatile double zero = 0;
        volatile double r = 1 / zero;
        (void)r;
        return uint32_t(v1) * 1000u + uint32_t(limit);
    }
    uint32_t InfinityColor() const override { return 0; }
    mutable int calls = 0;
};
int32_t CountIsTheRealPart(TFormulaParams &, long double re, long double) { return int32_t(re); }

// Whole counts are coloured from a table kept per count and limit: the palette is asked once
// per count, again after the limit changed, and every sample leaves the fault flags clear.
TEST(MandelSample, ColoursOfWholeCountsAskThePaletteOncePerCountAndLimit)
{
    std::vector<TComplex> orbit(16);
    auto pal = std::make_shared<CountingPalette>();
    TestImage image(4, 4);
    TMandelThread thread(MakeJob(image, &CountIsTheRealPart, pal));
    TFormulaParams P;
    P.MaxIter = 10;
    SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
    struct Step { long double count; int32_t limit; uint32_t color; int calls; };
    const Step steps[] = {{3, 10, 3010, 1}, {5, 10, 5010, 2}, {3, 10, 3010, 2}, {0, 10, 10, 3},
                          {3, 20, 3020, 4}, {3, 20, 3020, 4}, {5, 20, 5020, 5}};
    for (const Step &st : steps) {
        P.MaxIter = st.limit;
        EXPECT_EQ(thread.ComputeSample(P, st.count, 0).Color, st.color) << double(st.count);
        EXPECT_EQ(pal->calls, st.calls) << double(st.count);
        EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
    }
}

TEST(MandelRender, SupersamplingPatternsAndWeights)
{
    struct ModeCase {
        int mode;
        uint32_t color;
        float kept;
    };
    // Samples of modes 1..3 are 1/4 pixel apart; see OffsetFormula and CodePalette.
    const ModeCase cases[] = {
        {0, 50 | (0 << 8) | (25u << 16), 5},
        {1, 40 | (1 << 8) | (25u << 16), 8}, // G 2/3 rounds up
        {2, 50 | (0 << 8) | (30u << 16), 8}, // G 2/4 rounds to even
        {3, 50 | (0 << 8) | (30u << 16), 5},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.mode);
        TestImage image(4, 4);
        TEscapeRenderJob job = MakeJob(image, &OffsetFormula, std::make_shared<CodePalette>());
        job.AntialiasMode = c.mode;
        job.AntialiasingLevel = 25;
        TMandelThread t(job);
        t.Start();
        t.WaitFor();
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                EXPECT_EQ(image.pixel(x, y), c.color) << x << "," << y;
                EXPECT_EQ(image.values(x, y)[0], c.kept);
            }
    }
}

TEST(MandelRender, FlatPaletteStaysFlatInEveryModeAndLevelsApply)
{
    for (int mode = 0; mode <= 3; ++mode) {
        TestImage image(5, 3); // stored 8 x 4: the margin is rendered too
        TEscapeRenderJob job = MakeJob(image, &ReturnsFive, std::make_shared<FlatPalette>(0x7F3C91));
        job.AntialiasMode = mode;
        TMandelThread t(job);
        t.Start();
        t.WaitFor();
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 4; ++y)
                ASSERT_EQ(image.pixel(x, y), 0x7F3C91u) << mode << " " << x << "," << y;
    }
    TestImage image(4, 4);
    TEscapeRenderJob job = MakeJob(image, &ReturnsFive, std::make_shared<FlatPalette>(0x402010));
    job.Levels.Active = true;
    job.Levels.HighR = job.Levels.HighG = job.Levels.HighB = 127;
    job.Levels.UpdateScales();
    TMandelThread t(job);
    t.Start();
    t.WaitFor();
    EXPECT_EQ(image.pixel(2, 2), 0x814020u); // 64 x 255 / 127 = 128.5 -> 129
}

TEST(MandelRender, ColumnOrderAndRotation)
{
    TestImage image(3, 3); // stored 4 x 4
    TEscapeRenderJob job = MakeJob(image, &RecordingFormula, std::make_shared<CodePalette>());
    job.ViewW = 2; // one unit per pixel
    gPoints.clear();
    {
        TMandelThread t(job);
        t.Start();
        t.WaitFor();
    }
    ASSERT_EQ(gPoints.size(), 16u);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(gPoints[x * 4 + y].first, x);
            EXPECT_EQ(gPoints[x * 4 + y].second, -y);
        }

    // A quarter turn counter-clockwise about the centre (1.5, -1.5): the top-left pixel shows
    // the point of the unrotated bottom-left one.
    job.Rotation = 90;
    gPoints.clear();
    {
        TMandelThread t(job);
        t.Start();
        t.WaitFor();
    }
    ASSERT_EQ(gPoints.size(), 16u);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            EXPECT_NEAR(double(gPoints[x * 4 + y].first), y, 1e-12);
            EXPECT_NEAR(double(gPoints[x * 4 + y].second), x - 3, 1e-12);
        }
}

TEST(MandelRender, MessagesOfAFullRender)
{
    InitWindowMessages();
    RecordingWindow w;
    TestImage image(16, 16);
    image.target.NotifyWindow = w.handle;
    TMandelThread t(MakeJob(image, &ReturnsOne, std::make_shared<CodePalette>()));
    t.Start();
    t.WaitFor();
    DeliverPosted();
    const std::vector<RecordedMessage> expected = {
        {UM_RENDER_STARTED, 0, 0},   {UM_RENDER_PROGRESS, 0, 0},
        {UM_RENDER_PROGRESS, 500, 0}, {UM_RENDER_PROGRESS, 1000, 1},
        {UM_RENDER_DONE, t.ElapsedTicks(), 0},
    };
    EXPECT_EQ(w.renderMessages(), expected);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) {
            ASSERT_EQ(image.pixel(x, y), 10u | (1u << 16));
            ASSERT_EQ(image.values(x, y)[2], 1.0f);
        }
}

TEST(MandelRender, ProgressWithoutPanelRoundsHalvesToEven)
{
    InitWindowMessages();
    RecordingWindow w;
    TestImage image(128, 4, false);
    image.target.NotifyWindow = w.handle;
    TMandelThread t(MakeJob(image, &ReturnsOne, std::make_shared<CodePalette>()));
    t.Start();
    t.WaitFor();
    DeliverPosted();
    std::vector<qintptr> progress;
    for (const RecordedMessage &m : w.renderMessages())
        if (m.message == UM_RENDER_PROGRESS && m.lParam == 0)
            progress.push_back(m.wParam);
    // Every 8th column: 8 x 1000 / 128 = 62.5 -> 62, 24 -> 187.5 -> 188, 40 -> 312.5 -> 312.
    ASSERT_EQ(progress.size(), 16u);
    EXPECT_EQ(progress[1], 62);
    EXPECT_EQ(progress[3], 188);
    EXPECT_EQ(progress[5], 312);
}

TEST(MandelRender, RenderStoppedHalfwayStillEndsWithDoneAndKeepsTheRest)
{
    InitWindowMessages();
    RecordingWindow w;
    TestImage image(16, 16);
    image.target.NotifyWindow = w.handle;
    TEscapeRenderJob job = MakeJob(image, &StoppingFormula, std::make_shared<CodePalette>());
    job.ViewW = 15;
    TMandelThread t(job);
    gStopTarget = &t;
    gStopAtRe = 5; // the stop request comes at the first pixel of column 5
    t.Start();
    t.WaitFor();
    DeliverPosted();
    const std::vector<RecordedMessage> expected = {
        {UM_RENDER_STARTED, 0, 0},
        {UM_RENDER_PROGRESS, 0, 0},
        {UM_RENDER_PROGRESS, 1000, 1},
        {UM_RENDER_DONE, t.ElapsedTicks(), 0},
    };
    EXPECT_EQ(w.renderMessages(), expected);
    // The stop is seen after the pixel that asked for it, not at the end of its column.
    EXPECT_EQ(image.pixel(4, 15), 10u | (1u << 16)); // earlier columns are finished
    EXPECT_EQ(image.pixel(5, 0), 10u | (1u << 16));  // the pixel during which the stop came
    EXPECT_EQ(image.pixel(5, 1), 0xEEEEEEu);         // the rest of its column never started
    EXPECT_EQ(image.pixel(6, 0), 0xEEEEEEu);
}

TEST(MandelRender, StopWhileTheGuiThreadIsBusyDoesNotDeadlock)
{
    // The GUI thread takes no events at all while the render runs and while it stops it: a
    // render that waited on the GUI thread for its column paints would never get here.
    InitWindowMessages();
    RecordingWindow w;
    RecordingPanel panel;
    TestImage image(64, 64);
    image.target.NotifyWindow = w.handle;
    image.target.Panel = &panel;
    TEscapeRenderJob job = MakeJob(image, &BlockingFormula, std::make_shared<CodePalette>());
    job.ViewW = 63;
    auto thread = std::make_unique<TMandelThread>(job);
    gStopTarget = thread.get();
    gStopAtRe = 20;
    gReached = false;
    TThreadManager m;
    const int slot = m.StartThread(std::move(thread));
    while (!gReached)
        std::this_thread::yield();
    m.StopThread(slot); // terminate, wait, free
    EXPECT_EQ(m.GetThread(slot), nullptr);

    DeliverPosted();
    // Columns 0..20 were offered to the panel in pairs, then the whole image.
    ASSERT_GE(panel.areas.size(), 2u);
    EXPECT_EQ(panel.areas.front(), QRect(0, 0, 1, 64));
    EXPECT_EQ(panel.areas[1], QRect(1, 0, 2, 64));
    EXPECT_TRUE(panel.areas.back().isNull());
    const auto msgs = w.renderMessages();
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(msgs.front().message, UM_RENDER_STARTED);
    EXPECT_EQ(msgs[msgs.size() - 2], (RecordedMessage{UM_RENDER_PROGRESS, 1000, 1}));
    EXPECT_EQ(msgs.back().message, UM_RENDER_DONE);
}

TEST(MandelRender, ColumnPaintsCoverTheStoredWidth)
{
    RecordingPanel panel;
    TestImage image(301, 2); // stored 304 x 4
    image.target.Panel = &panel;
    TMandelThread t(MakeJob(image, &ReturnsOne, std::make_shared<CodePalette>()));
    t.Start();
    t.WaitFor();
    DeliverPosted();
    ASSERT_EQ(panel.areas.size(), 152u + 1u); // columns 0, 2, ..., 302 and the whole image
    EXPECT_EQ(panel.areas[0], QRect(0, 0, 1, 4));
    EXPECT_EQ(panel.areas[151], QRect(301, 0, 2, 4)); // the last pair: 301 and 302
    EXPECT_TRUE(panel.areas[152].isNull());
}

TEST(MandelRender, ARenderKeepsThePrecisionItStartedWith)
{
    const TCalcFormulaFunc saved = CurrentCalcFormula.load();
    {
        // The document's own pair wins over what another document selected.
        TestImage image(4, 4);
        TEscapeRenderJob job = MakeJob(image, &ReturnsFive, std::make_shared<CodePalette>());
        CurrentCalcFormula = &ReturnsNine;
        TMandelThread t(job);
        t.Start();
        t.WaitFor();
        EXPECT_EQ(image.values(1, 1)[0], 5.0f);
    }
    {
        // Without its own pair the render takes the current one once, when it is created.
        TestImage image(4, 4);
        TEscapeRenderJob job = MakeJob(image, nullptr, std::make_shared<CodePalette>());
        CurrentCalcFormula = &ReturnsNine;
        TMandelThread t(job);
        CurrentCalcFormula = &ReturnsFive; // another document switches precision
        t.Start();
        t.WaitFor();
        EXPECT_EQ(image.values(3, 3)[0], 9.0f);
    }
    CurrentCalcFormula = saved;
}

// ---- the Julia preview ----

std::atomic<int> gJuliaCalls{0};
int32_t gJuliaStopAt = 0;
int32_t JuliaFormula(TFormulaParams &P, long double X, long double)
{
    ++gJuliaCalls;
    if (gJuliaStopAt && P.MaxIter == gJuliaStopAt)
        gStopTarget.load()->Terminate();
    // Column x escapes from pass 8 + x on.
    return P.MaxIter >= 8 + static_cast<int32_t>(X) ? P.MaxIter : 0;
}

struct JuliaTest : ::testing::Test {
    RecordingPanel panel;
    TestImage image{8, 4};
    TFormulaParams record;
    TEscapeRenderJob job()
    {
        TEscapeRenderJob j = MakeJob(image, &JuliaFormula, std::make_shared<CodePalette>());
        j.Target.Panel = &panel;
        j.ViewW = 7;
        j.Record = &record;
        record.BailOut = 16;
        gJuliaCalls = 0;
        gJuliaStopAt = 0;
        return j;
    }
};

TEST_F(JuliaTest, BelowEightIterationsNothingIsComputed)
{
    TEscapeRenderJob j = job();
    record.MaxIter = 5;
    TJuliaThread t(j);
    t.Start();
    t.WaitFor();
    DeliverPosted();
    EXPECT_EQ(gJuliaCalls, 0);
    EXPECT_EQ(record.MaxIter, 5);
    EXPECT_EQ(record.BailOut, 16.0f); // the passes' bailout stays in the thread's copy
    EXPECT_EQ(image.values(0, 0)[0], 0.0f); // the kept values were cleared
    ASSERT_EQ(panel.areas.size(), 1u);      // only the final paint
}

TEST_F(JuliaTest, PassesSharpenThePictureAndEscapedPixelsKeepTheirValue)
{
    TEscapeRenderJob j = job();
    record.MaxIter = 200;
    TJuliaThread t(j);
    t.Start();
    t.WaitFor();
    DeliverPosted();
    EXPECT_EQ(panel.areas.size(), 193u + 1u); // a paint per pass, then the final one
    EXPECT_EQ(record.MaxIter, 200);
    // Column x is computed in passes 8 .. 8 + x and then kept.
    EXPECT_EQ(gJuliaCalls, 4 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(image.values(x, 3)[1], 8.0f + x);
        EXPECT_EQ(image.pixel(x, 3),
                  (10u * (8 + x)) | (x == 0 ? 2u << 8 : 0u) | ((8u + x) * (8u + x) << 16));
    }
}

TEST_F(JuliaTest, StopEndsThePassAndRestoresTheLimit)
{
    TEscapeRenderJob j = job();
    record.MaxIter = 200;
    TJuliaThread t(j);
    gStopTarget = &t;
    gJuliaStopAt = 10;
    t.Start();
    t.WaitFor();
    DeliverPosted();
    EXPECT_EQ(record.MaxIter, 200);
    // Passes 8 and 9 computed their 32 and 28 pixels, pass 10 stopped after its first.
    EXPECT_EQ(gJuliaCalls, 32 + 28 + 1);
    EXPECT_EQ(panel.areas.size(), 2u + 1u);
}

// ---- a document drives its render through the thread manager ----

#include "engine/customfractal.h"
#include "engine/fpal.h"

namespace {

TCalcFormulaFunc gDocFormula = &ReturnsFive;

// The smallest escape-time document: a record, a view and a Calculate that restarts the
// render; its ThreadClass fills the job the way the escape-time documents do.
class TestDocument : public TNullFractal {
public:
    TestDocument()
    {
        ThreadClass = &MakeThread;
        ViewX = 0;
        ViewY = 0;
        ViewW = 15;
        Params.MaxIter = 50;
        Params.BailOut = 4;
        SetOrbitBuffer(Params, orbit.data(), static_cast<int32_t>(orbit.size()));
    }
    ~TestDocument() override { Stop(); }

    static TCustomFractalThread *MakeThread(TCustomFractal *d)
    {
        auto *doc = static_cast<TestDocument *>(d);
        TEscapeRenderJob job;
        FillRenderJob(*doc, job);
        job.Params = doc->Params;
        job.CalcFormula = gDocFormula;
        job.ApplyFilter = &NullApplyFilter;
        return new TMandelThread(job);
    }

    int32_t GetMaxIter() const override { return Params.MaxIter; }
    void SetMaxIter(int32_t n) override { Params.MaxIter = n; }
    void Calculate() override
    {
        Stop();
        ThreadSlot = ThreadManager()->StartThread(this);
    }

    TFormulaParams Params;
    std::vector<TComplex> orbit = std::vector<TComplex>(64);
};

} // namespace

TEST(DocumentRender, StartStopAndTheMessagesOfADocument)
{
    InitWindowMessages();
    InitThreadManager();
    {
        RecordingWindow w;
        TestDocument doc;
        doc.SetSize(16, 16);
        ASSERT_NE(doc.Bits, nullptr);
        ASSERT_TRUE(doc.AllocateFloatData(int64_t(doc.StoredWidth()) * doc.StoredHeight() * 3, true));
        doc.NotifyWindow = w.handle;
        gDocFormula = &ReturnsFive;
        doc.Calculate();
        ASSERT_GE(doc.ThreadSlot, 0);
        while (doc.IsRunning())
            std::this_thread::yield();
        const int32_t elapsed = ThreadManager()->GetThread(doc.ThreadSlot)->ElapsedTicks();
        DeliverPosted();
        const auto msgs = w.renderMessages();
        ASSERT_EQ(msgs.size(), 5u);
        EXPECT_EQ(msgs.front().message, UM_RENDER_STARTED);
        EXPECT_EQ(msgs.back(), (RecordedMessage{UM_RENDER_DONE, elapsed, 0}));
        EXPECT_EQ(doc.RenderTicks, elapsed);
        EXPECT_EQ(doc.FloatData[3 * 17], 5.0f);
        const TPalColor c = doc.Palette->GetColor(5, 5, 5, 50);
        EXPECT_EQ(doc.GetPixelColor(3, 3), (TBGR{c.b, c.g, c.r}));

        // A new render replaces the finished one in the same slot; closing the document in the
        // middle of a render stops it.
        const int slot = doc.ThreadSlot;
        gDocFormula = &BlockingFormula;
        gStopAtRe = 4;
        gReached = false;
        gStopTarget = nullptr;
        doc.Calculate();
        EXPECT_EQ(doc.ThreadSlot, slot);
        gStopTarget = ThreadManager()->GetThread(doc.ThreadSlot);
        while (!gReached)
            std::this_thread::yield();
        EXPECT_TRUE(doc.IsRunning());
    }
    DeliverPosted();
    EXPECT_EQ(ThreadManager()->GetThread(0), nullptr);
    DoneThreadManager();
}
