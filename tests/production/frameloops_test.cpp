// The frame loops against a recording document and a recording writer.
#include "production/frameloops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What the loop did to the document, frame by frame.
struct FakeDocument : IAnimationDocument
{
    // One SetCoords call: the view's x, y and width.
    struct View { long double x, y, w; };
    std::vector<View> coords;
    std::vector<std::array<long double, 8>> pvalues;
    std::vector<std::pair<long double, long double>> julia;
    std::vector<int32_t> recolors;
    std::vector<int32_t> maxIterAtCalculate;
    // Each vector records its call's arguments in call order, one element per call.
    std::vector<std::pair<float, float>> rotations;
    std::vector<TAttractorMorphBlock> attractor;
    // maxIterAtCalculate copies this at each Calculate, so tests see the limit a frame was
    // rendered with.
    int32_t maxIter = 0;
    int calculations = 0;
    // -2 and -1 mark that PrepareIFS or PrepareAttractor was never called.
    int ifsCount = -2;
    int attractorType = -1;
    TIFSTransform maps[kMaxIFSMaps] = {};

    void SetCoords(long double x, long double y, long double w) override { coords.push_back({x, y, w}); }
    void SetPValues(const long double p[8]) override
    {
        std::array<long double, 8> a;
        std::copy(p, p + 8, a.begin());
        pvalues.push_back(a);
    }
    void SetJuliaPoint(long double re, long double im) override { julia.emplace_back(re, im); }
    void RecolorToIterLimit(int32_t limit) override { recolors.push_back(limit); }
    int32_t GetMaxIter() override { return maxIter; }
    void SetMaxIter(int32_t n) override { maxIter = n; }
    void Calculate() override
    {
        ++calculations;
        maxIterAtCalculate.push_back(maxIter);
    }
    void Rotate(float a, float b) override { rotations.emplace_back(a, b); }
    void PrepareIFS(int32_t mapCount) override
    {
        ifsCount = mapCount;
        // Preparing also resets the limit to 1000.
        maxIter = 1000;
    }
    void SetIFSMap(int m, const double v[7]) override
    {
        // The seven values arrive in the order A to F, then P.
        maps[m].A = v[0]; maps[m].B = v[1]; maps[m].C = v[2]; maps[m].D = v[3];
        maps[m].E = v[4]; maps[m].F = v[5]; maps[m].P = v[6];
    }
    // All kMaxIFSMaps records are copied whole, so later maps overwrite every field.
    void SetIFSMaps(const TIFSTransform m[kMaxIFSMaps]) override { std::copy(m, m + kMaxIFSMaps, maps); }
    void PrepareAttractor(int32_t type) override { attractorType = type; }
    void SetAttractorValues(const TAttractorMorphBlock &v) override { attractor.push_back(v); }
};

// The writer's side: records the positions of the frames and can stop after a number of them.
struct FakeHost : IFrameLoopHost
{
    // The position passed to each successful WriteFrame, in order.
    std::vector<int64_t> positions;
    bool running = true;
    int32_t frameCount = 50;
    int32_t time = 1;
    int stopAfter = -1;  // running := false once this many frames are written
    int failAt = -1;     // the write of this frame fails
    int aviError = 0;
    int waits = 0, pumps = 0;
    int32_t progressMax = -1;

    bool Running() const override { return running; }
    bool WriteFrame(int64_t position) override
    {
        // failAt is compared with the frames written so far, so failAt = 2 fails the third write;
        // it is then reset, so only one write fails.
        if (static_cast<int>(positions.size()) == failAt) {
            failAt = -1;
            return false;
        }
        positions.push_back(position);
        // running is cleared after the write that reaches stopAfter, so that frame still counts as
        // written.
        if (static_cast<int>(positions.size()) == stopAfter)
            running = false;
        return true;
    }
    int AviErrorCode() const override { return aviError; }
    int32_t FrameCount() const override { return frameCount; }
    int32_t TimeOfFrame() const override { return time; }
    void SetProgressMax(int32_t max) override { progressMax = max; }
    void SetProgress(int32_t) override {}
    void ShowFrameNumber(int32_t) override {}
    // Counts each call and always reports the render as finished.
    bool WaitForRender() override
    {
        ++waits;
        return true;
    }
    void PumpOnce() override { ++pumps; }
};

// Nodes are x, y, width and frames to the next node; the 10 and 20 give 31 frames, and the last
// node's 7 adds none.
TAnimationInputs ThreeZoomNodes(int mode)
{
    TAnimationInputs in;
    in.SplineMode = mode;
    in.ZoomNodes = {{-2.0L, 1.5L, 3.0L, 10}, {-1.0L, 0.5L, 1.0L, 20}, {-0.5L, 0.25L, 0.25L, 7}};
    return in;
}

} // namespace

// Each row gives a kind, the host's frame count, the inputs and the frames expected. Params give
// N+1 (51), rotation N, rotation in degrees N+1, and iterations run through the limits and back
// (five limits give 9). Kinds the loop does not handle, and empty lists, write nothing.
TEST(FrameLoops, FrameCountsOfEveryKind)
{
    struct Case
    {
        std::string name;
        int32_t kind;
        int32_t frameCount;
        std::function<void(TAnimationInputs &)> setup;
        size_t frames;
    };
    const std::vector<Case> cases = {
        {"params N=50", akParams, 50, [](TAnimationInputs &) {}, 51},
        {"zoom 10+20", akZoom, 50, [](TAnimationInputs &in) { in = ThreeZoomNodes(0); }, 31},
        {"iterations last=4", akIterations, 8,
         [](TAnimationInputs &in) { in.IterationLimits = {500, 400, 300, 200, 100}; }, 9},
        {"iterations one entry", akIterations, 0, [](TAnimationInputs &in) { in.IterationLimits = {50}; }, 1},
        {"iterations empty", akIterations, 0, [](TAnimationInputs &) {}, 0},
        {"attractor 10 ping-pong", akAttractor, 10,
         [](TAnimationInputs &in) { in.MorphFrames = 10; in.MorphPingPong = true; }, 13},
        {"attractor 10", akAttractor, 10, [](TAnimationInputs &in) { in.MorphFrames = 10; }, 11},
        {"rotation N=36", akRotation, 36, [](TAnimationInputs &) {}, 36},
        {"rotation deg N=36", akRotationDeg, 36, [](TAnimationInputs &) {}, 37},
        {"IFS empty list", akIFS, 10, [](TAnimationInputs &) {}, 0},
        {"kind 9", akEmpty, 10, [](TAnimationInputs &) {}, 0},
        {"kind 0", 0, 10, [](TAnimationInputs &) {}, 0},
        {"kind 4", 4, 10, [](TAnimationInputs &) {}, 0},
        {"kind 8", 8, 10, [](TAnimationInputs &) {}, 0},
        {"kind -1", -1, 10, [](TAnimationInputs &) {}, 0},
        {"kind 12", 12, 10, [](TAnimationInputs &) {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDocument doc;
        FakeHost host;
        host.frameCount = c.frameCount;
        // TimeOfFrame is 3, so frame k must be written at position 3*k.
        host.time = 3;
        TAnimationInputs in;
        c.setup(in);
        RunFrameLoop(c.kind, doc, host, in);
        ASSERT_EQ(host.positions.size(), c.frames);
        for (size_t k = 0; k < host.positions.size(); ++k)
            EXPECT_EQ(host.positions[k], static_cast<int64_t>(3 * k));
    }
}

// A zero count that would be divided by throws TAnimationCountError before any frame is written.
// This covers N=0 for params and both rotations, 0 morph frames, 1 morph frame with ping-pong, and
// an IFS interval of 0 frames.
TEST(FrameLoops, DivisionsByAZeroCountStopWithAnError)
{
    struct Case
    {
        std::string name;
        int32_t kind;
        int32_t frameCount;
        std::function<void(TAnimationInputs &)> setup;
    };
    const std::vector<Case> cases = {
        {"params N=0", akParams, 0, [](TAnimationInputs &) {}},
        {"rotation N=0", akRotation, 0, [](TAnimationInputs &) {}},
        {"rotation deg N=0", akRotationDeg, 0, [](TAnimationInputs &) {}},
        {"attractor 0 frames", akAttractor, 10, [](TAnimationInputs &in) { in.MorphFrames = 0; }},
        {"attractor 1 frame ping-pong", akAttractor, 10,
         [](TAnimationInputs &in) { in.MorphFrames = 1; in.MorphPingPong = true; }},
        {"IFS interval of 0 frames", akIFS, 10, [](TAnimationInputs &in) {
             // Two nodes, so the first interval exists, and it has 0 frames.
             in.IFSNodes.resize(2);
             in.IFSNodes[0].Frames = 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDocument doc;
        FakeHost host;
        host.frameCount = c.frameCount;
        TAnimationInputs in;
        c.setup(in);
        EXPECT_THROW(RunFrameLoop(c.kind, doc, host, in), TAnimationCountError);
        EXPECT_TRUE(host.positions.empty());
    }
    EXPECT_STREQ(TAnimationCountError().what(), "Floating point division by zero");
}

TEST(FrameLoops, ParamsGoFromTheFromValuesToTheToValues)
{
    FakeDocument doc;
    FakeHost host;
    TAnimationInputs in;
    // Row r goes from r to r+5, so each value's start and end are known.
    for (int r = 0; r < 11; ++r) {
        in.ParamTable[r].From = r;
        in.ParamTable[r].To = r + 5.0;
    }
    RunFrameLoop(akParams, doc, host, in);
    ASSERT_EQ(doc.pvalues.size(), 51u);
    for (int i = 0; i < 8; ++i) {
        // The first frame takes the From values, the last (frame 50 of 50) the To values.
        EXPECT_DOUBLE_EQ(static_cast<double>(doc.pvalues.front()[i]), i);
        EXPECT_NEAR(static_cast<double>(doc.pvalues.back()[i]), i + 5.0, 1e-12);
    }
    // Rows 9 and 10 feed the Julia point; it ends at their To values, 9+5 and 10+5.
    EXPECT_NEAR(static_cast<double>(doc.julia.back().first), 14.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(doc.julia.back().second), 15.0, 1e-12);
    // The step is written back into the table: (5 - 0) / 50 = 0.1.
    EXPECT_DOUBLE_EQ(in.ParamTable[0].Step, 0.1);
}

TEST(FrameLoops, ZoomSplinesHitTheNodes)
{
    {
        FakeDocument doc;
        FakeHost host;
        TAnimationInputs in = ThreeZoomNodes(0);
        RunFrameLoop(akZoom, doc, host, in);
        // Mode 0 hits each node exactly at its frame: frame 10 is node 1 and frame 30 is node 2.
        ASSERT_EQ(doc.coords.size(), 31u);
        EXPECT_EQ(doc.coords[0].w, 3.0L);
        EXPECT_EQ(doc.coords[10].w, 1.0L); // exactly node 1's width
        EXPECT_EQ(static_cast<double>(doc.coords[10].x), -1.0);
        EXPECT_EQ(doc.coords[30].w, 0.25L); // node 2's view
        EXPECT_EQ(static_cast<double>(doc.coords[30].x), -0.5);
        EXPECT_EQ(static_cast<double>(doc.coords[30].y), 0.25);
    }
    {
        // Square spline from 2.8 to 0.0028 over 10 frames: a factor 10^-0.3 a frame.
        FakeDocument doc;
        FakeHost host;
        TAnimationInputs in;
        in.SplineMode = 1;
        // x goes from 0 to 1 while the width goes from 2.8 to 0.0028.
        in.ZoomNodes = {{0, 0, 2.8L, 10}, {1, 1, 0.0028L, 0}};
        RunFrameLoop(akZoom, doc, host, in);
        ASSERT_EQ(doc.coords.size(), 11u);
        for (int j = 1; j < 10; ++j)
            EXPECT_NEAR(static_cast<double>(doc.coords[j].w / doc.coords[j - 1].w), std::pow(10.0, -0.3), 1e-12);
        // One more step from frame 9 lands on the last node's width, so the ratio holds to the
        // end.
        EXPECT_NEAR(static_cast<double>(doc.coords[9].w * std::pow(10.0L, -0.3L)), 0.0028, 1e-15);
        // The view moves in step with the width.
        EXPECT_NEAR(static_cast<double>(doc.coords[5].x),
                    static_cast<double>((doc.coords[5].w - 2.8L) / (0.0028L - 2.8L)), 1e-15);
    }
    {
        // Cube spline: starts at W0 and would reach W1 at j = n with zero slope at both ends.
        EXPECT_EQ(ZoomWidth(2, 4.0L, 1.0L, 10, 0), 4.0L);
        EXPECT_NEAR(static_cast<double>(ZoomWidth(2, 4.0L, 1.0L, 10, 10)), 1.0, 1e-15);
        EXPECT_NEAR(static_cast<double>(ZoomWidth(2, 4.0L, 1.0L, 10, 5)), 2.25, 1e-15);
        // An unknown spline mode such as 7 gives a width of 0.
        EXPECT_EQ(ZoomWidth(7, 4.0L, 1.0L, 10, 3), 0.0L);
    }
    {
        // Equal widths: a linear move at constant width.
        FakeDocument doc;
        FakeHost host;
        TAnimationInputs in;
        // Over 4 frames x goes 0 to 4 and y 0 to -8, so each frame steps x by 1 and y by -2.
        in.ZoomNodes = {{0, 0, 2, 4}, {4, -8, 2, 0}};
        RunFrameLoop(akZoom, doc, host, in);
        ASSERT_EQ(doc.coords.size(), 5u);
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(doc.coords[j].w, 2.0L);
            EXPECT_EQ(static_cast<double>(doc.coords[j].x), j);
            EXPECT_EQ(static_cast<double>(doc.coords[j].y), -2.0 * j);
        }
    }
}

TEST(FrameLoops, StopEndsTheRunBeforeTheNextFrame)
{
    FakeDocument doc;
    FakeHost host;
    host.stopAfter = 5;
    TAnimationInputs in = ThreeZoomNodes(0);
    // Running is checked between setting a frame's view and writing it, so a stop after five
    // writes still leaves six views set.
    RunFrameLoop(akZoom, doc, host, in);
    EXPECT_EQ(host.positions.size(), 5u);
    EXPECT_EQ(doc.coords.size(), 6u); // the sixth view was rendered, not written

    FakeDocument doc2;
    FakeHost host2;
    host2.stopAfter = 3;
    TAnimationInputs morph;
    morph.MorphFrames = 10;
    morph.MorphPingPong = true;
    RunFrameLoop(akAttractor, doc2, host2, morph);
    // Stopping in the first half of a ping-pong morph skips the return half entirely.
    EXPECT_EQ(host2.positions.size(), 3u); // no return half
}

TEST(FrameLoops, IterationsPingPongThroughTheLimits)
{
    FakeDocument doc;
    FakeHost host;
    TAnimationInputs in;
    in.IterationLimits = {300, 200, 100};
    RunFrameLoop(akIterations, doc, host, in);
    // The limits are run forward, then back without repeating the last one: three limits give five
    // frames.
    EXPECT_EQ(doc.recolors, (std::vector<int32_t>{300, 200, 100, 200, 300}));
    // Each frame pumps events once instead of waiting for a render.
    EXPECT_EQ(host.pumps, 5);
    EXPECT_EQ(host.waits, 0); // recolouring does not render
}

TEST(FrameLoops, IFSMorphStepsMapsAndIterations)
{
    FakeDocument doc;
    FakeHost host;
    TAnimationInputs in;
    // Three nodes: two intervals (4 and 2 frames) and a final node that adds one frame.
    in.IFSNodes.resize(3);
    in.IFSNodes[0].Count = 1;
    in.IFSNodes[0].Maps[0].A = 0.0;
    in.IFSNodes[0].Frames = 4;
    in.IFSNodes[0].Iterations = 100;
    in.IFSNodes[1].Count = 2;
    in.IFSNodes[1].Maps[0].A = 1.0;
    in.IFSNodes[1].Maps[1].P = 0.5;
    in.IFSNodes[1].Frames = 2;
    in.IFSNodes[1].Iterations = 110; // step 10 / 4 = 2.5 -> 2 (ties to even)
    in.IFSNodes[2].Iterations = 113; // step 3 / 2 = 1.5 -> 2
    in.IFSNodes[2].Maps[0].A = 7.0;
    RunFrameLoop(akIFS, doc, host, in);
    // PrepareIFS receives the largest map count among the nodes, 2.
    EXPECT_EQ(doc.ifsCount, 2);
    EXPECT_EQ(host.positions.size(), 7u); // 4 + 2 + 1
    // Each frame adds the rounded step before it is calculated, so node 0's frames render at 102
    // to 108, not from 100; node 1 starts from its own 110, and the last frame uses 113 unchanged.
    EXPECT_EQ(doc.maxIterAtCalculate, (std::vector<int32_t>{102, 104, 106, 108, 112, 114, 113}));
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(doc.maps[0].A), 7.0); // the last node's maps, copied whole
}

TEST(FrameLoops, AttractorMorphValuesAndPositions)
{
    FakeDocument doc;
    FakeHost host;
    TAnimationInputs in;
    in.MorphFrames = 10;
    in.MorphPingPong = true;
    // MorphTypeFrom is what PrepareAttractor receives.
    in.MorphTypeFrom = 4;
    in.MorphFrom[0][0] = 0.0f;
    in.MorphTo[0][0] = 1.0f;
    in.MorphTo[0][12] = 9.0f; // an unused value is not morphed
    in.MorphTo[2][14] = 0.5f; // the probability is
    RunFrameLoop(akAttractor, doc, host, in);
    EXPECT_EQ(doc.attractorType, 4);
    ASSERT_EQ(doc.attractor.size(), 13u);
    // With 10 morph frames and ping-pong, the first half reaches the To value at frame 5 in steps
    // of 0.2, and the return half steps back down to -0.2 at frame 12.
    EXPECT_EQ(doc.attractor[0][0][0], 0.0f);
    EXPECT_FLOAT_EQ(doc.attractor[5][0][0], 1.0f);
    EXPECT_FLOAT_EQ(doc.attractor[5][2][14], 0.5f);
    EXPECT_EQ(doc.attractor[3][0][12], 0.0f);
    EXPECT_FLOAT_EQ(doc.attractor[6][0][0], 1.0f);    // the return half starts at the second
    EXPECT_NEAR(doc.attractor[12][0][0], -0.2f, 1e-6); // and ends one step beyond the first
    EXPECT_EQ(host.positions[6], 6); // N + 1 + 0
    EXPECT_EQ(host.positions[12], 12);
    // The progress bar's maximum is MorphFrames, not the 13 frames written.
    EXPECT_EQ(host.progressMax, 10);
}

TEST(FrameLoops, RotationPairsByDirection)
{
    struct Case { int32_t kind, dir; float first, second; };
    // Each direction 0 to 7 maps to a sign pair scaled by the step; the two rotation kinds use
    // different pairs for the same direction.
    const Case cases[] = {
        {akRotation, 0, 0, -1}, {akRotation, 1, 1, 0}, {akRotation, 2, -1, 0}, {akRotation, 3, 0, 1},
        {akRotation, 4, 1, 1}, {akRotation, 5, -1, 1}, {akRotation, 6, -1, -1}, {akRotation, 7, 1, -1},
        {akRotationDeg, 0, 1, 0}, {akRotationDeg, 1, 0, -1}, {akRotationDeg, 2, 0, 1}, {akRotationDeg, 3, -1, 0},
        {akRotationDeg, 4, -1, -1}, {akRotationDeg, 5, -1, 1}, {akRotationDeg, 6, 1, 1}, {akRotationDeg, 7, 1, -1},
    };
    for (const Case &c : cases) {
        float a = 0, b = 0;
        // A step of 2 makes every expected value twice the listed sign.
        RotationPair(c.kind, c.dir, 2.0f, a, b);
        EXPECT_EQ(a, 2 * c.first) << c.kind << " " << c.dir;
        EXPECT_EQ(b, 2 * c.second) << c.kind << " " << c.dir;
    }
    FakeDocument doc;
    FakeHost host;
    host.frameCount = 36;
    TAnimationInputs in;
    in.Direction = 4;
    RunFrameLoop(akRotationDeg, doc, host, in);
    ASSERT_EQ(doc.rotations.size(), 37u);
    // 36 frames in degrees give a step of 360/36 = 10, and direction 4 pairs to (-1, -1).
    EXPECT_EQ(doc.rotations[0], std::make_pair(-10.0f, -10.0f));
    FakeDocument doc2;
    RunFrameLoop(akRotation, doc2, host, in);
    // The plain rotation kind steps by 2π/36 in radians, with direction 4 pairing to (1, 1).
    EXPECT_EQ(doc2.rotations[0].first, static_cast<float>(2 * M_PI / 36));
}
